/*
 * Holds a light and a dark value for each named colour and picks one at each call from the
 * application palette. Nothing is cached, so a colour fetched earlier stays as it was when the
 * palette changes.
 */
#include "app/window/visuals/system_colors.hpp"

#include <QGuiApplication>
#include <QPalette>
#include <array>

namespace tilewick {
namespace {

struct Variants {
  QRgb light;
  QRgb dark;
};

// In the order of SystemColor.
constexpr std::array<Variants, 15> kColors{{
    {qRgb(0, 122, 255), qRgb(10, 132, 255)},                  // blue
    {qRgb(48, 176, 199), qRgb(64, 200, 224)},                 // teal
    {qRgb(255, 149, 0), qRgb(255, 159, 10)},                  // orange
    {qRgb(255, 45, 85), qRgb(255, 55, 95)},                   // pink
    {qRgb(52, 199, 89), qRgb(48, 209, 88)},                   // green
    {qRgb(175, 82, 222), qRgb(191, 90, 242)},                 // purple
    {qRgb(255, 204, 0), qRgb(255, 214, 10)},                  // yellow
    {qRgb(88, 86, 214), qRgb(94, 92, 230)},                   // indigo
    {qRgb(0, 199, 190), qRgb(99, 230, 226)},                  // mint
    {qRgb(255, 59, 48), qRgb(255, 69, 58)},                   // red
    {qRgb(162, 132, 94), qRgb(172, 142, 104)},                // brown
    {qRgb(50, 173, 230), qRgb(100, 210, 255)},                // cyan
    {qRgba(0, 0, 0, 216), qRgba(255, 255, 255, 216)},         // label
    {qRgba(60, 60, 67, 153), qRgba(235, 235, 245, 153)},      // secondary label
    {qRgba(60, 60, 67, 73), qRgba(84, 84, 88, 153)},          // separator
}};

}  // namespace

bool darkAppearance() {
  // Without an application object the light variants are used.
  if (QGuiApplication::instance() == nullptr) return false;
  // Lightness runs from 0 to 255, so 128 splits the range in half.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor systemColor(SystemColor color) {
  // The enum value is the table index; at() throws for a value past the end.
  const auto& v = kColors.at(static_cast<std::size_t>(color));
  // fromRgba keeps the alpha of the label and separator entries, which the QColor(QRgb)
  // constructor would drop.
  return QColor::fromRgba(darkAppearance() ? v.dark : v.light);
}

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

}  // namespace tilewick
