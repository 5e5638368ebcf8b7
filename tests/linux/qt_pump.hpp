#pragma once
// Runs Qt's events in a test until something happens.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace tilewick {

// Runs Qt's events until the condition holds or 5 s pass.
inline bool pumpUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 5000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

inline void pumpFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  pumpUntil([&] { return timer.elapsed() >= ms; });
}

}  // namespace tilewick
