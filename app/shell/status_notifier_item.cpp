/*
 * Offers the status icon on the session bus and turns a host's clicks into calls of the menu
 * callback. The constructor registers the D-Bus types and picks a bus name; registerWithWatcher()
 * then exports the object, claims the name and announces it, in that order. Later icon and tool
 * tip changes are stored first and then signalled, so a host that reads the properties again gets
 * the new values.
 */
#include "app/shell/status_notifier_item.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <atomic>

namespace tilewick {

// The order of the fields is the wire format, so the reading operator has to match it exactly.
QDBusArgument& operator<<(QDBusArgument& out, const NotifierPixmap& pixmap) {
  out.beginStructure();
  out << pixmap.width << pixmap.height << pixmap.argb;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, NotifierPixmap& pixmap) {
  in.beginStructure();
  in >> pixmap.width >> pixmap.height >> pixmap.argb;
  in.endStructure();
  return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const NotifierToolTip& tip) {
  out.beginStructure();
  out << tip.iconName << tip.pixmaps << tip.title << tip.text;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, NotifierToolTip& tip) {
  in.beginStructure();
  in >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
  in.endStructure();
  return in;
}

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
// The path is fixed, so one bus connection can export one item at a time; a second fails to
// register.
const QString itemPath = QStringLiteral("/StatusNotifierItem");

}  // namespace

StatusNotifierItem::StatusNotifierItem(std::function<void(int x, int y)> openMenu) : openMenu_(std::move(openMenu)) {
  qDBusRegisterMetaType<NotifierPixmap>();
  qDBusRegisterMetaType<NotifierPixmaps>();
  qDBusRegisterMetaType<NotifierToolTip>();
  // A name of its own each time: the watcher drops an item when its name goes.
  static std::atomic<int> serial = 0;
  // The process id and a running number make the name: process 4321 gets the ending 4321-1001 for
  // its first item and 4321-1002 for its next.
  service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(++serial + 1000);
}

StatusNotifierItem::~StatusNotifierItem() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(itemPath);
  bus.unregisterService(service_);
}

// True means the announcement was queued, not that a watcher accepted it. The object is exported
// before the name is claimed, so whoever sees the name finds the object there.
bool StatusNotifierItem::registerWithWatcher() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  if (!bus.registerObject(itemPath, this,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService(service_))
    return false;
  QDBusMessage call = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                     watcherService, QStringLiteral("RegisterStatusNotifierItem"));
  call << service_;
  // Not waited for: the watcher may answer late, and nothing here depends on it.
  return bus.send(call);
}

// QIcon may return a smaller picture than asked for, so widths already stored are skipped: an icon
// with only a 22-pixel picture answers 24, 32 and 48 with 22 again.
void StatusNotifierItem::setIcon(const QIcon& icon) {
  pixmaps_.clear();
  for (const int side : {16, 22, 24, 32, 48}) {
    const QImage image = icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    const bool known = std::any_of(pixmaps_.begin(), pixmaps_.end(),
                                   [&](const NotifierPixmap& p) { return p.width == image.width(); });
    if (image.isNull() || known) continue;
    NotifierPixmap pixmap{image.width(), image.height(), {}};
    // Rows of four-byte pixels have no padding, so 22 by 22 takes exactly 1936 bytes.
    pixmap.argb.resize(static_cast<qsizetype>(image.sizeInBytes()));
    auto* out = reinterpret_cast<quint32*>(pixmap.argb.data());
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
      // Hosts expect network byte order: 0xFF102030 is stored as FF 10 20 30 on any machine.
      for (int x = 0; x < image.width(); ++x) *out++ = qToBigEndian(row[x]);
    }
    pixmaps_.append(pixmap);
  }
  Q_EMIT NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& text) {
  toolTip_ = text;
  Q_EMIT NewToolTip();
}

// A click of either kind opens the menu, as on the XEmbed icon.
void StatusNotifierItem::Activate(int x, int y) { openMenu_(x, y); }
void StatusNotifierItem::SecondaryActivate(int x, int y) { openMenu_(x, y); }
void StatusNotifierItem::ContextMenu(int x, int y) { openMenu_(x, y); }
// The wheel does nothing, but the slot still has to exist for hosts that call it.
void StatusNotifierItem::Scroll(int, const QString&) {}

}  // namespace tilewick
