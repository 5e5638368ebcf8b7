#include "app/window/visuals/app_icon_cache.hpp"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <optional>

#include "core/geometry.hpp"

namespace tilewick {
namespace {

// "appId@32": the size cut to a whole number.
std::optional<std::string> cacheKey(std::string_view appId, double size) {
  const auto whole = quire::wholePoints(size);
  if (!whole) return std::nullopt;
  return std::string(appId) + "@" + std::to_string(*whole);
}

// The icon an entry's Icon= value names: an absolute file path or a name in
// the icon theme.
QIcon loadIcon(const std::string& value) {
  const QString text = QString::fromStdString(value);
  if (text.startsWith(QLatin1Char('/'))) {
    if (!QFileInfo(text).isFile() || !QImageReader(text).canRead()) return {};
    return QIcon(text);
  }
  // A theme name is a bare name; a path-like one is not looked up.
  if (text.isEmpty() || text.contains(QLatin1Char('/'))) return {};
  return QIcon::fromTheme(text);
}

}  // namespace

bool isValidAppId(std::string_view appId) {
  if (appId.empty()) return false;
  for (const char c : appId) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

AppIconCache::AppIconCache(Applications& applications) : applications_(applications) {}

ImagePtr AppIconCache::appIcon(std::string_view appId, double size) {
  if (!isValidAppId(appId) || !(size > 0)) return nullptr;
  const auto key = cacheKey(appId, size);
  if (!key) return nullptr;
  if (const auto it = cache_.find(*key); it != cache_.end()) return it->second;

  const auto value = applications_.iconPath(std::string(appId));
  if (!value) return nullptr;
  const QIcon icon = loadIcon(*value);
  if (icon.isNull()) return nullptr;

  auto image = std::make_shared<DrawnImage>(
      QSizeF(size, size), [icon](QPainter& painter, const QRectF& bounds) { drawIcon(painter, icon, bounds); });
  cache_.emplace(*key, image);
  return image;
}

}  // namespace tilewick
