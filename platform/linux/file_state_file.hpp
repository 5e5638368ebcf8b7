#pragma once
// state.json at a fixed path, through the file port.
#include <string>

#include "platform/file_system.hpp"
#include "platform/state_file.hpp"

namespace tilewick {

class FileStateFile final : public StateFile {
 public:
  FileStateFile(FileSystem& files, std::string folder);
  std::optional<std::string> read() override;
  quire::Result<bool, std::string> write(const std::string& bytes) override;

 private:
  FileSystem& files_;
  std::string folder_;
  std::string path_;
};

}  // namespace tilewick
