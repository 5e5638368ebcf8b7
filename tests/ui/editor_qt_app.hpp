#pragma once
// Small fakes for the editor's tests.
#include <string>
#include <vector>

#include "platform/beeper.hpp"
#include "platform/logger.hpp"

namespace tilewick::testing {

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
