#pragma once
// Pictures of a layout's zones: template images for the tray, coloured ones for
// the palette, menus and settings. Cached by zones, whole-point size and style
// for the life of the cache's owner (one per process). Main thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/window/visuals/drawn_image.hpp"
#include "core/layout.hpp"

namespace tilewick {

// The cache key: "id:minX,minY,width,height" per zone joined by ";", then
// "|", the whole width "x" the whole height, "|" and "true" or "false".
// Nothing when a size is no number a 64-bit integer can hold.
std::optional<std::string> layoutThumbnailKey(const std::vector<quire::Zone>& unitZones, double width,
                                              double height, bool isTemplate);

// The width of a thumbnail: aspect × height, at least half the height, at most
// the maximum width.
double layoutThumbnailWidth(double aspect, double height, double maxWidth);

class LayoutThumbnails {
 public:
  // The picture, `height` high; null when the size cannot be used.
  ImagePtr layoutThumbnail(const quire::Layout& layout, bool isTemplate, double aspect, double height,
                           double maxWidth);

  std::size_t entryCount() const { return cache_.size(); }

 private:
  std::unordered_map<std::string, ImagePtr> cache_;
};

}  // namespace tilewick
