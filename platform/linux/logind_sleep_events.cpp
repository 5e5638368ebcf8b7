/*
 * Turns two D-Bus signals, sleep and screen saver, into calls of the same handlers, so one trip to
 * sleep may run them twice. The inhibitor is taken at construction, let go some time after the
 * handlers ran for a sleep, and taken again on waking.
 */
#include "platform/linux/logind_sleep_events.hpp"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QTimer>

namespace tilewick {

namespace {
constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
// How long the handlers' work may hold off sleep.
constexpr int kReleaseAfterMs = 1000;
}  // namespace

LogindSleepEvents::LogindSleepEvents() {
  QDBusConnection::systemBus().connect(kLogin, kLoginPath, kLoginManager, "PrepareForSleep", this,
                                       SLOT(prepareForSleep(bool)));
  for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
    // The empty service name accepts the signal from whichever program sends it, on either path.
    QDBusConnection::sessionBus().connect(QString(), path, kScreenSaver, "ActiveChanged", this,
                                          SLOT(screenSaverActiveChanged(bool)));
  }
  takeInhibitor();
}

void LogindSleepEvents::onSleep(std::function<void()> handler) { handlers_.push_back(std::move(handler)); }

void LogindSleepEvents::takeInhibitor() {
  QDBusInterface login(kLogin, kLoginPath, kLoginManager, QDBusConnection::systemBus());
  if (!login.isValid()) return;
  QDBusReply<QDBusUnixFileDescriptor> reply =
      login.call("Inhibit", "sleep", "Tilewick", "Saving the window arrangement", "delay");
  // The descriptor is the lock itself: logind delays sleep for as long as it stays open.
  if (reply.isValid()) inhibitor_ = reply.value();
}

void LogindSleepEvents::fire() {
  for (auto& handler : handlers_) handler();
}

void LogindSleepEvents::prepareForSleep(bool starting) {
  if (!starting) {
    takeInhibitor();
    return;
  }
  fire();
  // Assigning an empty descriptor closes the held one and lets sleep go on. With this as the
  // timer's context, the callback is dropped if the object is gone first.
  QTimer::singleShot(kReleaseAfterMs, this, [this] { inhibitor_ = QDBusUnixFileDescriptor(); });
}

void LogindSleepEvents::screenSaverActiveChanged(bool active) {
  if (active) fire();
}

}  // namespace tilewick
