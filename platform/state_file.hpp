#pragma once
// The file that keeps the display memory (state.json). Main thread.
#include <optional>
#include <string>

#include "core/result.hpp"

namespace tilewick {

class StateFile {
 public:
  virtual ~StateFile() = default;
  // The whole file; nothing when it cannot be read (missing, no access).
  virtual std::optional<std::string> read() = 0;
  // Replaces the file atomically; on failure a description of what went wrong.
  virtual quire::Result<bool, std::string> write(const std::string& bytes) = 0;
};

}  // namespace tilewick
