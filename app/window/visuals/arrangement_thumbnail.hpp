#pragma once
// A picture of a recorded arrangement: the windows, one colour per application,
// over outlines of the current displays. Made anew at each request.
#include <optional>
#include <vector>

#include "app/window/visuals/drawn_image.hpp"
#include "core/arrangement.hpp"
#include "core/screen_geometry.hpp"

namespace tilewick {

class AppIconCache;

// The side of the icon drawn on a window of that size in the picture: 0.85 ×
// the shorter side, which counts at most 13; nothing below 7 points.
std::optional<double> arrangementIconSide(double width, double height);

// At most `maxWidth` × `maxHeight`; null when the displays have neither width
// nor height or the maximum size is no positive size.
ImagePtr arrangementThumbnail(const quire::Arrangement& arrangement, const std::vector<quire::ScreenInfo>& screens,
                              double maxHeight, double maxWidth, AppIconCache& icons);

}  // namespace tilewick
