#pragma once
// state.json in the user's state folder ($XDG_STATE_HOME/Tilewick, by default
// ~/.local/state/Tilewick), replaced atomically; the folder is made before a write.
#include <string>

#include "platform/state_file.hpp"

namespace tilewick {

class XdgStateFile final : public StateFile {
 public:
  explicit XdgStateFile(std::string path = defaultPath());
  static std::string defaultPath();

  quire::Result<std::string, FileError> read() override;
  quire::Result<bool, std::string> write(const std::string& bytes) override;
  bool hasSibling(const std::string& name) override;
  std::optional<FileError> moveAside(const std::string& name) override;
  const std::string& path() const { return path_; }
  // What interrupted saves left in state.json's folder; how many files were removed.
  int removeLeftoverTemporaries();

 private:
  std::string sibling(const std::string& name) const;

  std::string path_;
};

}  // namespace tilewick
