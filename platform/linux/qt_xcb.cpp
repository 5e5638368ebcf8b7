/*
 * Finds Qt's X connection and walks its list of screens to the one DISPLAY names.
 */
#include "platform/linux/qt_xcb.hpp"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace tilewick {

xcb_connection_t* qtXcbConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

int defaultScreenNumber() {
  const char* name = std::getenv("DISPLAY");
  if (!name) return 0;
  const char* dot = std::strrchr(name, '.');
  const char* colon = std::strrchr(name, ':');
  // A dot before the colon belongs to the host name: :0.1 gives 1, but a.b:0 gives 0.
  if (!dot || (colon && dot < colon)) return 0;
  return std::atoi(dot + 1);
}

xcb_screen_t* defaultScreen(xcb_connection_t* c) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Stops at the last screen when the number is too large, so it.data stays valid.
  for (int i = 0; i < defaultScreenNumber() && it.rem > 1; ++i) xcb_screen_next(&it);
  return it.data;
}

}  // namespace tilewick
