#pragma once
// The file that keeps the display memory (state.json). Main thread.
#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/file_system.hpp"

namespace tilewick {

class StateFile {
 public:
  virtual ~StateFile() = default;
  // The whole file, or why it cannot be read (`missing` when there is none).
  virtual quire::Result<std::string, FileError> read() = 0;
  // Replaces the file atomically; on failure a description of what went wrong.
  virtual quire::Result<bool, std::string> write(const std::string& bytes) = 0;
  // Whether a file of that name is beside state.json.
  virtual bool hasSibling(const std::string& name) = 0;
  // Renames state.json to `name` in its folder, never replacing a file there.
  virtual std::optional<FileError> moveAside(const std::string& name) = 0;
};

}  // namespace tilewick
