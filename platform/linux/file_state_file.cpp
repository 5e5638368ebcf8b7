/*
 * Keeps the state in one file whose path is fixed at construction; files_ is only a reference, so
 * the file system must outlive this object.
 */
#include "platform/linux/file_state_file.hpp"

namespace tilewick {

FileStateFile::FileStateFile(FileSystem& files, std::string folder)
    : files_(files), folder_(std::move(folder)), path_(folder_ + "/state.json") {}

std::optional<std::string> FileStateFile::read() {
  auto bytes = files_.read(path_);
  // Any failed read gives nothing, whatever its cause.
  if (!bytes) return std::nullopt;
  return bytes.value();
}

quire::Result<bool, std::string> FileStateFile::write(const std::string& bytes) {
  // The folder is made before the first write.
  files_.createFolder(folder_);
  if (auto error = files_.writeAtomically(path_, bytes)) return quire::fail(error->description);
  return true;
}

}  // namespace tilewick
