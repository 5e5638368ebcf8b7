/*
 * Converts a QImage to 32-bit ARGB and packs its rows one after another into the ports' plain
 * image.
 */
#include "platform/linux/qt_raster_image.hpp"

namespace tilewick {

ImageRef toRasterImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  auto out = std::make_shared<RasterImage>();
  out->width = argb.width();
  out->height = argb.height();
  out->pixels.reserve(static_cast<size_t>(out->width) * static_cast<size_t>(out->height));
  for (int y = 0; y < argb.height(); ++y) {
    // Read through the scan line, so the padding a row may have stays out.
    const auto* line = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
    out->pixels.insert(out->pixels.end(), line, line + argb.width());
  }
  return out;
}

}  // namespace tilewick
