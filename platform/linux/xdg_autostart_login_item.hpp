#pragma once
// The login item as an XDG autostart entry: a desktop file named tilewick.desktop
// in the user's autostart folder, which the session starts at login.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/login_item.hpp"

namespace tilewick {

class XdgAutostartLoginItem final : public LoginItem {
 public:
  XdgAutostartLoginItem(std::filesystem::path autostartFolder, std::string programPath);
  // $XDG_CONFIG_HOME/autostart (else ~/.config/autostart) and the installed
  // program when it exists, else this process's executable (a build tree's
  // program moves or goes away; the installed one stays).
  static std::unique_ptr<XdgAutostartLoginItem> forThisProgram(const std::filesystem::path& installedProgram = {});

  // Enabled while the entry exists, is not hidden or switched off, and opens
  // this program; anything else counts as not registered.
  Status status() override;
  // Writes the entry (atomically, making the folder when needed) or removes it;
  // removing an entry that is not there succeeds.
  std::optional<std::string> setEnabled(bool enabled) override;
  std::string programPath() override { return programPath_; }

  std::filesystem::path entryPath() const { return folder_ / "tilewick.desktop"; }

 private:
  std::filesystem::path folder_;
  std::string programPath_;
};

// The entry's text for a program; nothing when the path holds a control
// character (a line break would end the Exec line) or is empty.
std::optional<std::string> autostartEntry(std::string_view programPath);

// The program an entry opens: the first argument of its Exec line, unquoted;
// nothing when the entry has no Exec, is hidden or is switched off.
std::optional<std::string> autostartProgram(std::string_view entry);

}  // namespace tilewick
