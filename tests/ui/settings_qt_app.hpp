#pragma once
// The settings window's widget tests: the shared offscreen QApplication and a
// way to let the form settle.
#include <QCoreApplication>
#include <QEvent>

#include "visuals/qt_app.hpp"

namespace tilewick::testing {

// Runs what is queued (the form's rebuild) and deletes what was let go.
inline void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace tilewick::testing
