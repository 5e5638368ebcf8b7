/*
 * Judges from the environment, and then from the server, whether windows can be managed here, and
 * puts the obstacle into words. One connection is kept between calls and replaced once it has
 * failed, so repeated checks notice a display or a window manager that appears later.
 */
#include "platform/linux/x11_session_trust.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

#include "platform/linux/x11_connection.hpp"

namespace tilewick {

bool isWaylandOrHeadless() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("DISPLAY");
  return (type && std::string_view(type) == "wayland") || !display || !*display;
}

bool displayAnswers() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool answers = xcb_connection_has_error(c) == 0;
  // xcb_connect returns an object even on failure, and that one has to be released as well.
  xcb_disconnect(c);
  return answers;
}

// Defined here because deleting the connection needs its full type, which the header only
// declares.
X11SessionTrust::X11SessionTrust() = default;
X11SessionTrust::~X11SessionTrust() = default;

std::string X11SessionTrust::reason() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (type && std::string_view(type) == "wayland")
    return "This is a Wayland session, where one program can't move another's windows. Log in to an X11 (Xorg) "
           "session to use Tilewick.";
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "There is no X display (DISPLAY isn't set). Start Tilewick in an X11 desktop session.";
  if (isTrusted()) return "";
  // Relies on the isTrusted call just before: it leaves connection_ empty when the display failed,
  // and set when only the window manager check did.
  if (!connection_)
    return std::string("The X display ") + display + " can't be reached. Start Tilewick in an X11 desktop session.";
  return "No window manager that follows the EWMH standard is running. Start one (Openbox, Xfwm, KWin, Mutter); "
         "Tilewick starts by itself once it runs.";
}

bool X11SessionTrust::isTrusted() {
  if (isWaylandOrHeadless()) return false;
  if (!connection_ || !connection_->ok()) {
    connection_ = std::make_unique<x11::Connection>();
    if (!connection_->ok()) {
      connection_.reset();
      return false;
    }
  }
  auto& c = *connection_;
  const auto check = c.windowList(c.root(), "_NET_SUPPORTING_WM_CHECK");
  if (check.empty()) return false;
  // A stale property outlives its window manager: the window must name itself.
  const auto self = c.windowList(check.front(), "_NET_SUPPORTING_WM_CHECK");
  // If the root names window 0x400001, that window must name 0x400001 too.
  return !self.empty() && self.front() == check.front();
}

}  // namespace tilewick
