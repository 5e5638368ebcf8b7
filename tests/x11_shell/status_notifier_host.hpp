#pragma once
// A StatusNotifierWatcher with a host on a private session bus, answering on a
// thread of its own: with it on the bus, Qt's tray icon becomes a
// StatusNotifierItem whose menu is exported over com.canonical.dbusmenu.
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tilewick::x11test {

class StatusNotifierWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

 public:
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList registeredItems() const;
  // Each item as its bus name and object path.
  std::vector<std::pair<std::string, std::string>> items() const;

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service);
  void RegisterStatusNotifierHost(const QString& service);

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> items_;
};

class StatusNotifierHost {
 public:
  // Connects to the bus at the address and takes the watcher's name; none when that failed.
  static std::unique_ptr<StatusNotifierHost> start(const std::string& busAddress);
  ~StatusNotifierHost();

  std::vector<std::pair<std::string, std::string>> items() const { return watcher_->items(); }

 private:
  StatusNotifierHost() = default;
  QThread thread_;
  StatusNotifierWatcher* watcher_ = nullptr;
  QString connectionName_;
};

}  // namespace tilewick::x11test
