#pragma once
// Application icons by app id and size, cached for the life of the cache's owner
// (one per process, made by the shell and handed to whoever draws icons).
// Main thread only.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/window/visuals/drawn_image.hpp"
#include "platform/applications.hpp"

namespace tilewick {

// App ids are desktop-file ids or window classes; anything else could steer the
// icon lookup to a file of the caller's choosing.
bool isValidAppId(std::string_view appId);

class AppIconCache {
 public:
  explicit AppIconCache(Applications& applications);

  // The application's icon as a size × size image, or null when no application
  // with that app id is known (or its icon cannot be read). Misses are not
  // cached, so an application installed later is found on the next request.
  // Requests whose sizes have the same whole part share the first one's image.
  ImagePtr appIcon(std::string_view appId, double size);

  std::size_t entryCount() const { return cache_.size(); }

 private:
  Applications& applications_;
  std::unordered_map<std::string, ImagePtr> cache_;
};

}  // namespace tilewick
