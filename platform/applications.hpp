#pragma once
// The running applications. Thread-safe.
#include <optional>
#include <string>
#include <vector>

#include "platform/ids.hpp"

namespace tilewick {

struct RunningApp {
  Pid pid = 0;
  std::string appId;  // empty when the application has none
  std::string name;   // empty when the application has none
  bool regular = true;
  bool hidden = false;
  friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

class Applications {
 public:
  virtual ~Applications() = default;
  virtual std::vector<RunningApp> running() = 0;  // the system's order
  virtual std::optional<RunningApp> byPid(Pid) = 0;
  virtual std::optional<RunningApp> frontmost() = 0;
  virtual std::optional<std::string> iconPath(const std::string& appId) = 0;
};

}  // namespace tilewick
