#pragma once
// state.json in memory, with a switch that makes reads or writes fail.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/state_file.hpp"

namespace tilewick {

class MemoryStateFile final : public StateFile {
 public:
  quire::Result<std::string, FileError> read() override {
    if (readError) return quire::fail(FileError{*readError, false, true});
    if (!contents) return quire::fail(FileError{"No such file or directory", true});
    return *contents;
  }
  quire::Result<bool, std::string> write(const std::string& bytes) override {
    if (writeError) return quire::fail(*writeError);
    contents = bytes;
    writes.push_back(bytes);
    return true;
  }
  bool hasSibling(const std::string& name) override { return siblings.count(name) > 0; }
  std::optional<FileError> moveAside(const std::string& name) override {
    if (moveError) return FileError{*moveError};
    if (!contents || hasSibling(name)) return FileError{"No such file or directory"};
    siblings[name] = *std::exchange(contents, std::nullopt);
    return std::nullopt;
  }

  std::optional<std::string> contents;  // nothing: no file
  std::optional<std::string> readError;  // a file that exists but cannot be read
  std::optional<std::string> writeError;
  std::optional<std::string> moveError;
  std::map<std::string, std::string> siblings;  // files kept beside it, by name
  std::vector<std::string> writes;
};

}  // namespace tilewick
