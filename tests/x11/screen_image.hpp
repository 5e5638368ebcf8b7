#pragma once
// The screen as the user sees it, read back from the X server: the root
// window's pixels, which a compositor such as xcompmgr paints as well.
// Needs QtGui; include Qt's headers before Xlib's macros.
#include <QImage>
#include <QRect>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tilewick::x11test {

// The whole screen, or the part of it in `area`.
inline QImage screenImage(Display* display, QRect area = {}) {
  const int screen = DefaultScreen(display);
  if (area.isEmpty()) area = QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
  XImage* raw = XGetImage(display, RootWindow(display, screen), area.x(), area.y(),
                          static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
  if (raw == nullptr) return {};
  QImage image(area.width(), area.height(), QImage::Format_RGB32);
  for (int y = 0; y < area.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < area.width(); ++x) line[x] = 0xff000000u | static_cast<QRgb>(XGetPixel(raw, x, y) & 0xffffffu);
  }
  XDestroyImage(raw);
  return image;
}

}  // namespace tilewick::x11test
