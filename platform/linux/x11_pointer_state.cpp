/*
 * Takes the pointer's place from Qt, converted by the screen mapping, and its buttons from the X
 * server over a display connection of its own, kept as long as the object lives.
 */
#include "platform/linux/x11_pointer_state.hpp"

#include <QCursor>
#include <X11/Xlib.h>

#include "platform/linux/qt_screen_mapping.hpp"

namespace tilewick {

X11PointerState::X11PointerState() : display_(XOpenDisplay(nullptr)) {}

X11PointerState::~X11PointerState() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

quire::Point X11PointerState::location() { return ScreenMapping::current().fromQt(QCursor::pos()); }

bool X11PointerState::anyButtonPressed() {
  // Without a display the buttons count as released.
  if (display_ == nullptr) return false;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int mask = 0;
  // Also false when the pointer is on another screen than the default one.
  if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &x, &y, &mask))
    return false;
  // The wheel's buttons are momentary and do not count as held.
  return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}

}  // namespace tilewick
