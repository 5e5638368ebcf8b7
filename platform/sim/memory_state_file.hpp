#pragma once
// state.json in memory, with a switch that makes reads or writes fail.
#include <optional>
#include <string>
#include <vector>

#include "platform/state_file.hpp"

namespace tilewick {

class MemoryStateFile final : public StateFile {
 public:
  std::optional<std::string> read() override { return contents; }
  quire::Result<bool, std::string> write(const std::string& bytes) override {
    if (writeError) return quire::fail(*writeError);
    contents = bytes;
    writes.push_back(bytes);
    return true;
  }

  std::optional<std::string> contents;  // nothing: no file
  std::optional<std::string> writeError;
  std::vector<std::string> writes;
};

}  // namespace tilewick
