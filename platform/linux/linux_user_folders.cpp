/*
 * Works out the home, config and state folders from environment variables, with the user database
 * as fallback for home. The rules sit in a function that gets its lookup and fallback as
 * arguments; currentUserFolders feeds it the real ones.
 */
#include "platform/linux/linux_user_folders.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace tilewick {

UserFolders userFoldersFrom(const std::function<std::optional<std::string>(const char*)>& environment,
                            const std::string& passwdHome) {
  // Unset, empty and relative values all count as nothing, for HOME too.
  auto absolute = [&](const char* name) -> std::optional<std::string> {
    auto value = environment(name);
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return value;
  };
  UserFolders folders;
  // Home comes first because both defaults below build on it: /home/ann gives /home/ann/.config.
  folders.home = absolute("HOME").value_or(passwdHome);
  folders.config = absolute("XDG_CONFIG_HOME").value_or(folders.home + "/.config");
  folders.state = absolute("XDG_STATE_HOME").value_or(folders.home + "/.local/state");
  return folders;
}

UserFolders currentUserFolders() {
  std::string passwdHome;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) passwdHome = entry->pw_dir;
  return userFoldersFrom(
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
      },
      passwdHome);
}

std::string userDefaultsPath(const UserFolders& folders) { return folders.config + "/Tilewick.conf"; }

}  // namespace tilewick
