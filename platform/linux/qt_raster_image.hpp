#pragma once
// Qt images as the plain images of the ports.
#include <QImage>

#include "platform/overlay_window.hpp"

namespace tilewick {

// Nothing for a null image.
ImageRef toRasterImage(const QImage& image);

}  // namespace tilewick
