#pragma once
// One offscreen QApplication for the editor's widget tests, and small fakes.
#include <QApplication>
#include <string>
#include <vector>

#include "platform/beeper.hpp"
#include "platform/logger.hpp"

namespace tilewick::testing {

inline QApplication& editorQtApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct CountingBeeper final : Beeper {
  int beeps = 0;
  void beep() override { ++beeps; }
};

struct CapturingLogger final : Logger {
  std::vector<std::string> lines;
  void notice(std::string_view line) override { lines.emplace_back(line); }
  void error(std::string_view line) override { lines.emplace_back(line); }
};

}  // namespace tilewick::testing
