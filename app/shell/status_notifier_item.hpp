#pragma once
// The tray item for a StatusNotifierWatcher that comes onto the session bus
// after the start. Qt asks once, at the start, whether a watcher is there and
// keeps the answer, so its tray icon would stay an XEmbed icon that a panel of
// that kind never shows. The menu is the program's own, popped up where the
// host asks.
#include <QDBusArgument>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace tilewick {

struct NotifierPixmap {
  int width = 0;
  int height = 0;
  QByteArray argb;  // network byte order
};
using NotifierPixmaps = QList<NotifierPixmap>;

struct NotifierToolTip {
  QString iconName;
  NotifierPixmaps pixmaps;
  QString title;
  QString text;
};

class StatusNotifierItem : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(QString IconName READ iconName)
  Q_PROPERTY(tilewick::NotifierPixmaps IconPixmap READ iconPixmap)
  Q_PROPERTY(tilewick::NotifierToolTip ToolTip READ toolTip)
  Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)

 public:
  // Called with the root position where the host wants the menu.
  explicit StatusNotifierItem(std::function<void(int x, int y)> openMenu);
  ~StatusNotifierItem() override;

  // Puts the item on the session bus and registers it with the watcher.
  bool registerWithWatcher();
  void setIcon(const QIcon& icon);
  void setToolTip(const QString& text);

  QString category() const { return QStringLiteral("ApplicationStatus"); }
  QString id() const { return QStringLiteral("tilewick"); }
  QString title() const { return QStringLiteral("Tilewick"); }
  QString status() const { return QStringLiteral("Active"); }
  QString iconName() const { return {}; }
  NotifierPixmaps iconPixmap() const { return pixmaps_; }
  NotifierToolTip toolTip() const { return {{}, {}, toolTip_, {}}; }
  bool itemIsMenu() const { return true; }

 public Q_SLOTS:
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void ContextMenu(int x, int y);
  void Scroll(int delta, const QString& orientation);

 Q_SIGNALS:
  void NewIcon();
  void NewToolTip();

 private:
  std::function<void(int, int)> openMenu_;
  QString service_;
  NotifierPixmaps pixmaps_;
  QString toolTip_;
};

}  // namespace tilewick

Q_DECLARE_METATYPE(tilewick::NotifierPixmap)
Q_DECLARE_METATYPE(tilewick::NotifierPixmaps)
Q_DECLARE_METATYPE(tilewick::NotifierToolTip)
