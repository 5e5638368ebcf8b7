#pragma once
// Moves the previous product's storage into this one's, once, before anything
// else reads it: its folders, and the choice of where the configuration lives.
#include <string>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/logger.hpp"
#include "platform/user_defaults.hpp"

namespace tilewick {

struct LegacyStorage {
  // Pairs of (old folder, new folder) in the order they are tried.
  std::vector<std::pair<std::string, std::string>> folders;
  // The old settings suites, newest first; the first holding the key wins.
  std::vector<UserDefaults*> oldSuites;
};

// Moves the old folder to the new place only when the old one exists and the
// new one does not; logs what happened.
void moveLegacyFolder(FileSystem& files, Logger& logger, const std::string& from, const std::string& to);

void migrateLegacyStorage(FileSystem& files, UserDefaults& defaults, Logger& logger, const LegacyStorage& legacy,
                          const std::string& key);

}  // namespace tilewick
