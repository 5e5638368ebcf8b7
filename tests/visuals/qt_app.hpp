#pragma once
// One offscreen QApplication per test program, whichever test asks first.
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QImage>

// Fontconfig keeps its caches until the process ends and Qt never frees them, so
// the leak checker ignores them (and only them) in every program that makes the
// application. Weak, so that each file including this header may give it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "leak:libfontconfig.so\n";
}

namespace tilewick::testing {

inline QApplication& qtApp() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  static int argc = 1;
  static char name[] = "tilewick_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // A test may give the offscreen screen a configuration (its font DPI).
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The pixel at a point given in points, of an image rendered at any ratio.
inline QColor pixelAt(const QImage& image, double x, double y) {
  const double r = image.devicePixelRatio();
  return image.pixelColor(static_cast<int>(x * r), static_cast<int>(y * r));
}

// Whether two colours have the same hue within a small tolerance on each channel
// (alpha ignored: thumbnails fill with translucent colours).
inline bool sameRgb(const QColor& a, const QColor& b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace tilewick::testing
