/*
 * Turns SIGTERM, SIGINT and SIGHUP into a byte on a non-blocking pipe, which a socket notifier on
 * the Qt event loop drains before it asks the application to quit; apart from saving errno, the
 * handler does nothing but write.
 */
#include "platform/linux/termination_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace tilewick {

namespace {

int wakeFds[2] = {-1, -1};

void onTerminationSignal(int sig) {
  // The interrupted code may be about to read errno, which write can change.
  const int savedErrno = errno;
  const char byte = static_cast<char>(sig);
  [[maybe_unused]] const ssize_t n = write(wakeFds[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

void quitOnTerminationSignals() {
  if (wakeFds[0] >= 0 || pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[16];
    while (read(wakeFds[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  // SA_RESETHAND restores a signal's default action on its first delivery, so the same signal
  // again ends the process.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace tilewick
