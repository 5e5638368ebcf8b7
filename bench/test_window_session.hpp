#pragma once
// A private X server with openbox and one test window, for the benches that
// drive the whole program from outside it: the window's place to come back
// to between two measurements, and the manager's frame around it.
#include "bench_support.hpp"
#include "x_session.hpp"

#include <memory>
#include <string>

namespace tilewick::bench {

struct TestWindowSession {
  std::unique_ptr<x11test::XSession> session;
  std::unique_ptr<x11test::TestClient> client;
  quire::Rect home;        // the visible frame the window came up with
  quire::Rect homeClient;  // its client area then, in root coordinates
  Window frame = None;     // the manager's top-level around it

  // Absent with the reason when the server, the manager or the window does not come up.
  static std::unique_ptr<TestWindowSession> start(std::string* error) {
    auto s = std::make_unique<TestWindowSession>();
    s->session = x11test::XSession::start({"openbox", false, false}, error);
    if (!s->session) return nullptr;
    x11test::XSession& x = *s->session;
    drawOnWholeScreen(x.displayName());
    {
      ManagerNudge nudge(x.displayName());
      x11test::ClientOptions o;
      o.geometry = {{300, 300}, {640, 480}};
      s->client = x11test::TestClient::launch(x, o);
    }
    if (!s->client) {
      *error = "the test client did not come up";
      return nullptr;
    }
    const Window w = s->client->window();
    s->home = *x.visibleFrame(w);
    s->homeClient = clientArea(x, w);
    s->frame = bench::topLevelOf(x.display(), w);
    return s;
  }

  // The window back home: asked of the manager as a pager asks, else moved by itself.
  void putHome() {
    x11test::XSession& x = *session;
    const Window w = client->window();
    if (x.visibleFrame(w) == home) return;
    x.requestClientArea(w, homeClient);
    if (x.waitUntil([&] { return x.visibleFrame(w) == home; }, std::chrono::seconds(3))) return;
    XMoveResizeWindow(x.display(), w, static_cast<int>(homeClient.minX()), static_cast<int>(homeClient.minY()),
                      static_cast<unsigned>(homeClient.width()), static_cast<unsigned>(homeClient.height()));
    XSync(x.display(), False);
    x.waitUntil([&] { return x.visibleFrame(w) == home; }, std::chrono::seconds(3));
  }

 private:
  static quire::Rect clientArea(x11test::XSession& x, Window w) {
    XWindowAttributes a{};
    Window child = None;
    int cx = 0, cy = 0;
    XGetWindowAttributes(x.display(), w, &a);
    XTranslateCoordinates(x.display(), w, x.root(), 0, 0, &cx, &cy, &child);
    return quire::Rect(cx, cy, a.width, a.height);
  }
};

}  // namespace tilewick::bench
