#pragma once
// One offscreen QApplication for the settings window's widget tests (shared with
// any other widget test of this folder that made one first).
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

namespace tilewick::testing {

inline QApplication& settingsQtApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Runs what is queued (the form's rebuild) and deletes what was let go.
inline void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace tilewick::testing
