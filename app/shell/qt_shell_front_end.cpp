#include "app/shell/qt_shell_front_end.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusServiceWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QInputDialog>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "app/diagnostics/debug_view.hpp"
#include "app/shell/status_menu.hpp"
#include "app/shell/status_notifier_item.hpp"
#include "app/ui/layout_editor.hpp"
#include "app/window/log.hpp"
#include "app/ui/settings_view.hpp"
#include "app/window/visuals/qt_screens.hpp"
#include "app/window/visuals/system_symbols.hpp"
#include "platform/linux/qt_alerts.hpp"

namespace tilewick {

namespace {

constexpr double iconHeight = 14;
constexpr double iconMaxWidth = 24;
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// A template image in one colour, at the ratios a tray asks for; with a halo,
// ringed by a pixel of that colour, so that it reads on a panel of either
// lightness.
QIcon tintedIcon(const DrawnImage& image, const QColor& color, std::optional<QColor> halo = std::nullopt) {
  auto tinted = [](QImage pixels, const QColor& c) {
    QPainter p(&pixels);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pixels.rect(), c);
    return pixels;
  };
  QIcon out;
  for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
    QImage glyph = image.render(ratio);
    glyph.setDevicePixelRatio(1);  // drawn in pixels below
    QImage pixels(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    {
      QPainter p(&pixels);
      if (halo) {
        const QImage ring = tinted(glyph, *halo);
        for (const QPoint step : {QPoint(-1, -1), QPoint(0, -1), QPoint(1, -1), QPoint(-1, 0), QPoint(1, 0),
                                  QPoint(-1, 1), QPoint(0, 1), QPoint(1, 1)})
          p.drawImage(step, ring);
      }
      p.drawImage(QPoint(), tinted(glyph, color));
    }
    pixels.setDevicePixelRatio(ratio);
    out.addPixmap(QPixmap::fromImage(pixels));
  }
  return out;
}

// The icon's pixmaps, answering also to a name in the icon theme: a
// status-notifier host that draws named icons takes the installed one.
class NamedIconEngine : public QIconEngine {
 public:
  NamedIconEngine(QIcon icon, QString name) : icon_(std::move(icon)), name_(std::move(name)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon_.paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon_.actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon_.pixmap(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon_.availableSizes(mode, state);
  }
  QString iconName() override { return name_; }
  QIconEngine* clone() const override { return new NamedIconEngine(icon_, name_); }

 private:
  QIcon icon_;
  QString name_;
};

}  // namespace

QtShellFrontEnd::QtShellFrontEnd(Applications& applications, UserDefaults& defaults, Alerts& alerts,
                                 Beeper& beeper, Scheduler& scheduler)
    : applications_(applications),
      alerts_(alerts),
      beeper_(beeper),
      scheduler_(scheduler),
      icons_(applications),
      settingsHost_("Tilewick Settings", QSize(620, 940), defaults),
      debugHost_("Tilewick Debug", QSize(660, 780), defaults) {}

QtShellFrontEnd::~QtShellFrontEnd() { delete namePrompt_.data(); }

void QtShellFrontEnd::showStatusItem() {
  menu_ = std::make_unique<KeyHintMenu>();
  QObject::connect(menu_.get(), &QMenu::aboutToShow, [this] {
    menu_->clear();
    if (buildMenu) buildMenu(*menu_);
  });
  // Before Qt's icon asks the same question.
  const bool qtFollowsWatcher = qtTakesStatusNotifier();
  tray_ = std::make_unique<QSystemTrayIcon>();
  // Until the services run: the split-rectangle symbol, named "Tilewick".
  statusImage_ = symbolImage("rectangle.split.2x1", 16, SymbolWeight::regular, std::nullopt);
  refreshTrayIcon();
  tray_->setToolTip("Tilewick");
  tray_->setContextMenu(menu_.get());
  // A left click opens the menu too.
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) openStatusMenu();
  });
  if (!qtFollowsWatcher) followWatcher();
  if (!notifierItem_) tray_->show();
  probeTray(8);
}

bool QtShellFrontEnd::qtTakesStatusNotifier() {
  // The question Qt asks before its first tray icon: a yes makes that icon a
  // StatusNotifierItem for good, which registers again with a new watcher itself.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // One property read; a QDBusInterface would introspect the watcher first.
  auto get = QDBusMessage::createMethodCall(watcherService, "/StatusNotifierWatcher",
                                            "org.freedesktop.DBus.Properties", "Get");
  get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().front().value<QDBusVariant>().variant().toBool();
}

void QtShellFrontEnd::followWatcher() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  watcher_ = std::make_unique<QDBusServiceWatcher>(
      watcherService, bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
  QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, [this] { useNotifierItem(true); });
  QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered, [this] { useNotifierItem(false); });
  if (bus.interface()->isServiceRegistered(watcherService)) useNotifierItem(true);
}

void QtShellFrontEnd::useNotifierItem(bool use) {
  notifierItem_.reset();
  if (use) {
    notifierItem_ = std::make_unique<StatusNotifierItem>([this](int x, int y) {
      // Where the host shows the icon; a later --open-menu opens there too.
      hostPlace_ = QPoint(x, y);
      if (menu_) menu_->popup(*hostPlace_);
    });
    refreshTrayIcon();
    notifierItem_->setToolTip(tray_->toolTip());
    if (!notifierItem_->registerWithWatcher()) {
      log().error("Couldn't register the tray item with the StatusNotifierWatcher; the icon stays in the XEmbed tray");
      notifierItem_.reset();
    }
  }
  log().notice(notifierItem_ ? "Tray icon: a StatusNotifierItem, for the watcher that came onto the bus"
                           : "Tray icon: in the XEmbed tray");
  tray_->setVisible(!notifierItem_);
}

void QtShellFrontEnd::probeTray(int triesLeft) {
  if (!tray_ || !trayGlyphColor) return;
  const auto rgb = trayGlyphColor();
  if (rgb && (!glyphColor_ || glyphColor_->rgb() != QColor::fromRgb(static_cast<QRgb>(*rgb)).rgb())) {
    glyphColor_ = QColor::fromRgb(static_cast<QRgb>(*rgb));
    refreshTrayIcon();
  }
  if (triesLeft > 0) QTimer::singleShot(500, tray_.get(), [this, triesLeft] { probeTray(triesLeft - 1); });
}

void QtShellFrontEnd::refreshTrayIcon() {
  if (!tray_ || !statusImage_) return;
  // A template is a mask: the glyph takes the colour that reads on the panel,
  // where black alone disappears on a dark one. A panel that can't be looked
  // at (a StatusNotifierItem host draws the icon itself) gets it ringed.
  auto drawn = [this](const std::optional<QColor>& glyph) {
    QIcon icon = statusImage_->icon();
    if (statusImage_->isTemplate())
      icon = glyph ? tintedIcon(*statusImage_, *glyph) : tintedIcon(*statusImage_, Qt::black, Qt::white);
    // There is no disabled tray icon: the icon in its disabled look.
    if (!statusEnabled_) icon = QIcon(icon.pixmap(QSize(22, 22), QIcon::Disabled));
    // A layout has no installed icon: a name would hide it behind the symbol.
    if (statusIsSymbol_)
      icon = QIcon(new NamedIconEngine(icon, statusEnabled_ ? "tilewick-status" : "tilewick-status-disabled"));
    return icon;
  };
  tray_->setIcon(drawn(glyphColor_));
  if (notifierItem_) notifierItem_->setIcon(drawn(std::nullopt));
}

void QtShellFrontEnd::setStatusItemEnabled(bool enabled) {
  statusEnabled_ = enabled;
  refreshTrayIcon();
}

void QtShellFrontEnd::setStatusIcon(const quire::Layout& layout, double aspect, const std::string& tooltip) {
  if (!tray_) return;
  if (auto image = thumbnails_.layoutThumbnail(layout, true, aspect, iconHeight, iconMaxWidth)) {
    statusImage_ = image;
    statusIsSymbol_ = false;
    refreshTrayIcon();
  }
  tray_->setToolTip(QString::fromStdString(tooltip));
  if (notifierItem_) notifierItem_->setToolTip(tray_->toolTip());
}

void QtShellFrontEnd::openStatusMenu() {
  if (!menu_) return;
  menu_->popup(statusMenuPlace());
}

QPoint QtShellFrontEnd::statusMenuPlace() {
  // At the icon where the tray says where it is: a host passes its place when
  // it opens the menu; an XEmbed icon is a window of ours.
  if (notifierItem_) {
    if (hostPlace_) return *hostPlace_;
  } else if (tray_ && tray_->isVisible()) {
    const QRect icon = tray_->geometry();
    if (icon.isValid() && !icon.isEmpty()) {
      const QScreen* screen = QGuiApplication::screenAt(icon.center());
      // Below an icon in the upper half of its screen, above one in the lower.
      const bool upper = screen == nullptr || icon.center().y() < screen->geometry().center().y();
      return upper ? icon.bottomLeft() + QPoint(0, 1) : icon.topLeft() - QPoint(0, menu_->sizeHint().height() + 1);
    }
  }
  return QCursor::pos();
}

void QtShellFrontEnd::showAlert(const std::string& message, const std::string& informative) {
  AlertRequest request;
  request.message = message;
  request.informativeText = informative;
  alerts_.ask(request);
}

void QtShellFrontEnd::askWorkspaceName(const std::string& proposed,
                                       std::function<void(std::optional<std::string>)> answered) {
  // One prompt at a time: asked again, the open one comes to the front.
  if (namePrompt_) {
    namePrompt_->raise();
    namePrompt_->activateWindow();
    return;
  }
  auto* dialog = new QInputDialog();
  dialog->setWindowTitle("Tilewick");
  dialog->setLabelText(
      "<b>Save Current Arrangement</b><br><br>Records where every visible window is now, on every display. Using an "
      "existing name replaces that workspace.");
  dialog->setTextValue(QString::fromStdString(proposed));
  dialog->setOkButtonText("Save");
  dialog->setCancelButtonText("Cancel");
  dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answered = std::move(answered)](int result) {
    if (!answered) return;
    if (result != QDialog::Accepted) answered(std::nullopt);
    else answered(dialog->textValue().toStdString());
  });
  namePrompt_ = dialog;
  showQuestion(dialog);
}

bool QtShellFrontEnd::openSystemSettings(const std::string& page) {
  // Only KDE has a page for its screen-edge tiling.
  if (page != "edge-tiling") return false;
  for (const char* program : {"kcmshell6", "kcmshell5"}) {
    const QString path = QStandardPaths::findExecutable(program);
    if (!path.isEmpty()) return QProcess::startDetached(path, {"kcm_kwinscreenedges"});
  }
  const QString settings = QStandardPaths::findExecutable("systemsettings");
  return !settings.isEmpty() && QProcess::startDetached(settings, {"kcm_kwinscreenedges"});
}

void QtShellFrontEnd::quit() { QCoreApplication::quit(); }

void QtShellFrontEnd::useLightAppearance() {
  if (auto* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
  QApplication::setPalette(QApplication::style()->standardPalette());
}

void QtShellFrontEnd::showSettings(SettingsModel& model) {
  settingsHost_.show([&] { return new SettingsView(model, icons_, thumbnails_); });
}

void QtShellFrontEnd::showDebug(DebugModel model) {
  debugHost_.show([&] { return new DebugView(std::move(model), icons_); });
}

bool QtShellFrontEnd::openLayoutEditor(const EditorRequest& request,
                                       std::function<void(LayoutEditorModel::Outcome)> finish) {
  QScreen* screen = qtScreenForFrame(request.display.frame);
  if (!screen) return false;
  editor_ = std::make_unique<LayoutEditor>(
      screen, request.display, request.layout, request.subtitle, request.canDelete, request.isNew, beeper_,
      scheduler_, [this, finish = std::move(finish)](LayoutEditorModel::Outcome outcome) {
        // The editor goes once its window has closed, not while it reports.
        QTimer::singleShot(0, [this] { editor_.reset(); });
        finish(std::move(outcome));
      });
  editor_->show();
  return true;
}

void QtShellFrontEnd::revealFile(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absolutePath()));
}

}  // namespace tilewick
