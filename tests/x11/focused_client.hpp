#pragma once
// Another program's focused window, and a connection of our own that sees the
// key presses it gets (several clients may listen for them).
#include <chrono>
#include <memory>

#include "harness/x_session.hpp"

#include <X11/Xlib.h>

namespace tilewick::x11test {

struct FocusedClient {
  std::unique_ptr<TestClient> client;
  Display* display = nullptr;
  bool focused = false;

  explicit FocusedClient(XSession& session) : client(TestClient::launch(session)) {
    if (!client) return;
    display = XOpenDisplay(session.displayName().c_str());
    if (display == nullptr) return;
    XSelectInput(display, client->window(), KeyPressMask);
    XSync(display, False);
    auto hasFocus = [&] {
      Window focus = None;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      return focus == client->window();
    };
    focused = session.waitUntil(hasFocus, std::chrono::milliseconds(2000));
    if (!focused) {
      session.activate(client->window());
      focused = session.waitUntil(hasFocus);
    }
  }
  ~FocusedClient() {
    if (display != nullptr) XCloseDisplay(display);
  }
  FocusedClient(const FocusedClient&) = delete;
  FocusedClient& operator=(const FocusedClient&) = delete;

  // Presses of this key that reached the window since the last call.
  int pressesOf(KeySym keysym) {
    XSync(display, False);
    const KeyCode code = XKeysymToKeycode(display, keysym);
    int count = 0;
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == KeyPress && e.xkey.keycode == code) ++count;
    }
    return count;
  }
};

}  // namespace tilewick::x11test
