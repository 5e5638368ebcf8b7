#pragma once
// The settings window's widget tests: the shared offscreen QApplication and a
// way to let the form settle.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include "visuals/qt_app.hpp"

namespace tilewick::testing {

// Runs what is queued (the form's rebuild) and deletes what was let go.
inline void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Turns the mouse wheel by notches (positive: down) over the middle of `at`, as
// the window system delivers it.
inline void wheel(QWidget* at, int notches) {
  const QPointF local(at->width() / 2.0, at->height() / 2.0);
  QWheelEvent event(local, at->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&event);
  QApplication::sendEvent(at, &event);
}

}  // namespace tilewick::testing
