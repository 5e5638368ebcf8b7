#include "platform/linux/qt_raster_image.hpp"

#include <algorithm>

namespace tilewick {

QImage toQImage(const RasterImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return {};
  QImage out(image.width, image.height, QImage::Format_ARGB32);
  for (int y = 0; y < image.height; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(out.scanLine(y));
    std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width, image.width, line);
  }
  return out;
}

QImage toQImage(const ImageRef& image) { return image ? toQImage(*image) : QImage(); }

ImageRef toRasterImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  auto out = std::make_shared<RasterImage>();
  out->width = argb.width();
  out->height = argb.height();
  out->pixels.reserve(static_cast<size_t>(out->width) * static_cast<size_t>(out->height));
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
    out->pixels.insert(out->pixels.end(), line, line + argb.width());
  }
  return out;
}

}  // namespace tilewick
