#pragma once
// Plain images of the ports to and from Qt images.
#include <QImage>

#include "platform/overlay_window.hpp"

namespace tilewick {

// A null image when the raster is empty or short of pixels.
QImage toQImage(const RasterImage& image);
QImage toQImage(const ImageRef& image);
ImageRef toRasterImage(const QImage& image);

}  // namespace tilewick
