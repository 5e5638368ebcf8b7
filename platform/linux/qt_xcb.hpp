#pragma once
// Qt's own X connection, for the drawing that goes past Qt, and the screen
// that DISPLAY names. Main thread.
#include <xcb/xcb.h>

namespace tilewick {

// Null off the xcb platform or without a QGuiApplication.
xcb_connection_t* qtXcbConnection();
// The number after the dot of DISPLAY, 0 when there is none.
int defaultScreenNumber();
xcb_screen_t* defaultScreen(xcb_connection_t* c);

}  // namespace tilewick
