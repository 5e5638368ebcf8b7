/*
 * Runs jobs on the Qt event loop, either queued at once from any thread or after a delay.
 * QtScheduler keeps each pending timer in timers_ under its id until it fires or is cancelled.
 */
#include "platform/linux/qt_main_executor.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tilewick {

void QtMainExecutor::post(Job job) {
  QObject* app = QCoreApplication::instance();
  if (app == nullptr) return;  // no event loop: nothing would ever run it
  QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
}

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;  // the timers are the context's children

TimerId QtScheduler::after(double seconds, Job job) {
  TimerId id = next_++;
  auto* timer = new QTimer(context_.get());
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  // 2.5 seconds become 2500 ms; negative, infinite and NaN delays become 0, and long ones stop at
  // the largest int.
  double millis = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 2147483647.0) : 0.0;
  timer->setInterval(static_cast<int>(std::lround(millis)));
  QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, job = std::move(job)] {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->deleteLater();
    // Erased before the job runs, so a job that cancels its own id does nothing.
    timers_.erase(it);
    job();
  });
  timers_[id] = timer;
  timer->start();
  return id;
}

void QtScheduler::cancel(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

}  // namespace tilewick
