#pragma once
// Where the user's files live. Plain paths, found once at start-up (see the
// Linux implementation) and handed to the services that keep files.
#include <string>

namespace tilewick {

struct UserFolders {
  std::string home;    // the home folder
  std::string config;  // settings and config.json go below this
  std::string state;   // state.json and diagnostics go below this
};

}  // namespace tilewick
