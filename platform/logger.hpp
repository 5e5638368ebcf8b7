/*
 * Accepts messages at two levels; implementations decide where they go.
 */
#pragma once
#include <string_view>

namespace tilewick {

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void notice(std::string_view) = 0;  // default level
  virtual void error(std::string_view) = 0;
};

}  // namespace tilewick
