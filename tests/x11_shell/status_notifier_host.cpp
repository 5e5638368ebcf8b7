/*
 * Runs a StatusNotifierWatcher on a thread of its own, so that programs can register tray items
 * while the test thread waits. Registrations arrive as D-Bus calls on that thread and are appended
 * to a list; the test thread reads copies of it, and a mutex guards both sides.
 */
#include "x11_shell/status_notifier_host.hpp"

#include <QDBusMessage>
#include <QMetaObject>

#include "qt_loop.hpp"

namespace tilewick::x11test {

QStringList StatusNotifierWatcher::registeredItems() const {
  QStringList out;
  for (const auto& [service, path] : items()) out << QString::fromStdString(service + path);
  return out;
}

std::vector<std::pair<std::string, std::string>> StatusNotifierWatcher::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

// Keeps duplicates and removes nothing. "/Foo" sent by ":1.7" is stored as {":1.7", "/Foo"}; a
// plain bus name gets the default path.
void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
  // The argument is a bus name or, from some items, an object path on the caller's name.
  std::string name = service.toStdString(), path = "/StatusNotifierItem";
  if (service.startsWith('/')) {
    path = name;
    name = message().service().toStdString();
  }
  {
    std::lock_guard lock(mutex_);
    items_.emplace_back(name, path);
  }
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) {}

std::unique_ptr<StatusNotifierHost> StatusNotifierHost::start(const std::string& busAddress) {
  qtApp();
  std::unique_ptr<StatusNotifierHost> host(new StatusNotifierHost());
  static int serial = 0;
  // Qt looks connections up by name across the process, so each start needs a fresh one.
  host->connectionName_ = QString("watcher-%1").arg(++serial);
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), host->connectionName_);
  if (!bus.isConnected()) return nullptr;
  host->thread_.start();
  host->watcher_ = new StatusNotifierWatcher();
  host->watcher_->moveToThread(&host->thread_);
  if (!bus.registerObject("/StatusNotifierWatcher", host->watcher_,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
      !bus.registerService("org.kde.StatusNotifierWatcher")) {
    // The destructor stops the started thread and deletes the watcher.
    return nullptr;
  }
  return host;
}

StatusNotifierHost::~StatusNotifierHost() {
  {
    QDBusConnection bus(connectionName_);
    bus.unregisterObject("/StatusNotifierWatcher");
  }
  QDBusConnection::disconnectFromBus(connectionName_);
  // Deleted on its own thread, which must still be running its event loop: quitting first would
  // block this call forever.
  if (watcher_) QMetaObject::invokeMethod(watcher_, [w = watcher_] { delete w; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

}  // namespace tilewick::x11test
