#pragma once
// The user's folders by the XDG base directory rules.
#include <functional>
#include <optional>
#include <string>

#include "platform/user_folders.hpp"

namespace tilewick {

// `environment` reads one variable (nothing when unset); `passwdHome` is the
// home folder from the user database, used when HOME is unset or empty.
// Relative XDG paths are ignored, as the rules ask.
UserFolders userFoldersFrom(const std::function<std::optional<std::string>(const char*)>& environment,
                            const std::string& passwdHome);
// The folders of this process.
UserFolders currentUserFolders();
// The user defaults file: Tilewick.conf in the config folder.
std::string userDefaultsPath(const UserFolders& folders);

}  // namespace tilewick
