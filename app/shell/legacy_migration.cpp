/*
 * Moves folders first and the stored choice second, and leaves any target that already exists
 * alone, so a repeated run keeps earlier results.
 */
#include "app/shell/legacy_migration.hpp"

namespace tilewick {

void moveLegacyFolder(FileSystem& files, Logger& logger, const std::string& from, const std::string& to) {
  if (!files.exists(from) || files.exists(to)) return;
  if (auto error = files.moveAside(from, to)) {
    logger.error("Couldn't move " + from + ": " + error->description);
    return;
  }
  const auto slash = to.find_last_of('/');
  // Logs only the last part of the target: "/a/b/New" shows as "New".
  logger.notice("Moved " + from + " to " + (slash == std::string::npos ? to : to.substr(slash + 1)));
}

void migrateLegacyStorage(FileSystem& files, UserDefaults& defaults, Logger& logger, const LegacyStorage& legacy,
                          const std::string& key) {
  for (const auto& [from, to] : legacy.folders) moveLegacyFolder(files, logger, from, to);
  // Tests presence, not value: a stored false also ends the search.
  if (defaults.boolValue(key)) return;
  for (UserDefaults* suite : legacy.oldSuites) {
    if (auto value = suite->boolValue(key)) {
      defaults.setBool(key, *value);
      return;
    }
  }
}

}  // namespace tilewick
