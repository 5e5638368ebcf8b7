/*
 * Keeps each log message in order with a flag for errors, as its own copy of the text, so that
 * tests can compare whole lists of lines.
 */
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/logger.hpp"

namespace tilewick {

struct LogLine {
  bool error;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

class RecordingLogger final : public Logger {
 public:
  void notice(std::string_view text) override { lines.push_back({false, std::string(text)}); }
  void error(std::string_view text) override { lines.push_back({true, std::string(text)}); }
  std::vector<LogLine> lines;
};

}  // namespace tilewick
