#pragma once
// A Qt event loop for the tests of main-thread ports.
#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace tilewick::x11test {

inline QCoreApplication& qtApp() {
  static int argc = 1;
  static char name[] = "x11_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);  // one per process, never torn down
  return *app;
}

// Runs the event loop until the condition holds or the timeout passes.
inline bool runLoopUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  qtApp();
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// Runs the event loop for a while, for the tests that something does not
// happen again.
inline void runLoopFor(std::chrono::milliseconds span) {
  auto deadline = std::chrono::steady_clock::now() + span;
  runLoopUntil([&] { return std::chrono::steady_clock::now() >= deadline; }, span + std::chrono::milliseconds(100));
}

}  // namespace tilewick::x11test
