#pragma once
// state.json in memory, with a switch that makes reads or writes fail.
#include <optional>
#include <string>
#include <vector>

#include "platform/state_file.hpp"

namespace tilewick {

class MemoryStateFile final : public StateFile {
 public:
  quire::Result<std::string, FileError> read() override {
    if (readError) return quire::fail(FileError{*readError});
    if (!contents) return quire::fail(FileError{"No such file or directory", true});
    return *contents;
  }
  quire::Result<bool, std::string> write(const std::string& bytes) override {
    if (writeError) return quire::fail(*writeError);
    contents = bytes;
    writes.push_back(bytes);
    return true;
  }

  std::optional<std::string> contents;  // nothing: no file
  std::optional<std::string> readError;  // a file that exists but cannot be read
  std::optional<std::string> writeError;
  std::vector<std::string> writes;
};

}  // namespace tilewick
