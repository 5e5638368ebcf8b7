// A real window dragged by its title bar with XTest while the window manager,
// on its stock configuration, moves it: the overlay appears under the drag key,
// and the drop lands the window's visible frame on the zone's frame. Zones are
// those of Grid 2×2 on the work area.
#include "drag_session.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>

namespace tilewick::dragx11 {
namespace {

// Frames of zones differ by at most a pixel from halves of the work area:
// the layout works in fractions, the window manager in whole pixels.
bool near(const std::optional<quire::Rect>& a, const quire::Rect& b) {
  return a && std::fabs(a->minX() - b.minX()) <= 1 && std::fabs(a->minY() - b.minY()) <= 1 &&
         std::fabs(a->maxX() - b.maxX()) <= 1 && std::fabs(a->maxY() - b.maxY()) <= 1;
}

std::string text(const std::optional<quire::Rect>& r) { return r ? quire::toString(*r) : std::string("none"); }

// Parts of the work area, as fractions of it.
const quire::Rect kTopLeft(0, 0, 0.5, 0.5), kTopRight(0.5, 0, 0.5, 0.5), kBottomRight(0.5, 0.5, 0.5, 0.5),
    kBottomLeft(0, 0.5, 0.5, 0.5), kTopHalf(0, 0, 1, 0.5);

class DragTest : public testing::Test {
 protected:
  void start(quire::Settings settings = {}) {
    std::string error;
    s = DragSession::start(&error, settings);
    ASSERT_TRUE(s) << error;
  }
  std::unique_ptr<x11test::TestClient> launch(quire::Rect geometry = {{100, 100}, {640, 480}}) {
    x11test::ClientOptions o;
    o.geometry = geometry;
    auto client = x11test::TestClient::launch(*s->session, o);
    EXPECT_TRUE(client) << s->session->log();
    s->pump(100ms);
    return client;
  }
  void TearDown() override {
    if (HasFailure() && s) {
      for (const auto& line : s->logTexts()) std::cerr << line << "\n";
      if (s->session) std::cerr << s->session->log();
    }
    s.reset();
  }
  // Drags with Shift, the default drag key, pressed once the window moves.
  bool snap(Window w, const quire::Rect& zone) {
    const quire::Rect target = s->ofWorkArea(zone);
    const bool dragged = s->drag(
        w, {target.midX(), target.midY()}, {}, [&] { s->session->key(XK_Shift_L, true); },
        [&] { s->waitUntil([&] { return SnapControllerInternals(*s->controller).overlays.at(0)->isVisible(); }); });
    s->session->key(XK_Shift_L, false);
    return dragged && s->waitUntil([&] { return near(s->session->visibleFrame(w), target); });
  }

  std::unique_ptr<DragSession> s;
};

struct Case {
  const char* what;
  bool shiftBeforePress = false;
  bool shiftDuringDrag = false;
  quire::Point to;                      // where the title bar is let go, in fractions of the work area
  std::optional<KeySym> key;            // pressed while the zones show
  std::optional<quire::Rect> expected;  // the frame after the drop; none: not snapped
};

class WindowDragX11 : public DragTest, public testing::WithParamInterface<Case> {};

TEST_P(WindowDragX11, DragByTheTitleBar) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  const bool shiftBeforePress = c.shiftBeforePress, shiftDuringDrag = c.shiftDuringDrag;
  auto client = launch();
  ASSERT_TRUE(client);
  const Window w = client->window();
  const quire::Rect before = *s->session->visibleFrame(w);
  x11test::XSession& x = *s->session;
  const bool targeting = shiftBeforePress || shiftDuringDrag;

  // Stock bindings move a window on a plain title-bar drag only; with the
  // drag key held before the press, the program asks the manager to move it.
  const bool moved = s->drag(
      w, s->inWorkArea(c.to.x, c.to.y), [&] { if (shiftBeforePress) x.key(XK_Shift_L, true); },
      [&] { if (shiftDuringDrag) x.key(XK_Shift_L, true); },
      [&] {
        if (targeting) {
          EXPECT_TRUE(s->waitUntil([&] { return SnapControllerInternals(*s->controller).overlays.at(0)->isVisible(); })) << "the overlay shows";
        } else {
          EXPECT_FALSE(SnapControllerInternals(*s->controller).overlays.at(0)->isVisible());
        }
        if (c.key) {
          x.key(*c.key, true);
          x.key(*c.key, false);
          // The controller has the key before the drop.
          EXPECT_TRUE(s->waitUntil([&] {
            SnapControllerInternals inside(*s->controller);
            return *c.key == XK_Escape ? inside.cancelled : inside.keyedZones.has_value();
          }));
        }
      });
  ASSERT_TRUE(moved) << "the window manager moves the window from " << text(before) << ", now "
                     << text(x.visibleFrame(w));
  if (targeting) x.key(XK_Shift_L, false);

  if (c.expected) {
    const quire::Rect expected = s->ofWorkArea(*c.expected);
    EXPECT_TRUE(s->waitUntil([&] { return near(x.visibleFrame(w), expected); }))
        << text(x.visibleFrame(w)) << " instead of " << text(expected);
    EXPECT_TRUE(s->waitUntil([&] { return s->logged("Placed: "); }));
  } else {
    s->pump(500ms);
    EXPECT_EQ(x.visibleFrame(w)->size, before.size) << text(x.visibleFrame(w));
    EXPECT_FALSE(s->logged("Placed: "));
  }
  if (c.key == std::optional<KeySym>(XK_Escape)) {
    EXPECT_TRUE(s->logged("Drag snap cancelled with Esc"));
  }
  EXPECT_FALSE(SnapControllerInternals(*s->controller).overlays.at(0)->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowDragX11,
    testing::Values(Case{"shift held before the press", true, false, {0.75, 0.2}, std::nullopt, kTopRight},
                    Case{"shift pressed during the drag", false, true, {0.75, 0.2}, std::nullopt, kTopRight},
                    Case{"no drag key", false, false, {0.75, 0.2}, std::nullopt, std::nullopt},
                    Case{"Esc cancels", true, false, {0.75, 0.2}, XK_Escape, std::nullopt},
                    Case{"a digit picks zone 4", true, false, {0.25, 0.2}, XK_4, kBottomRight},
                    Case{"a span of two zones", true, false, {0.5, 0.2}, std::nullopt, kTopHalf}),
    [](const testing::TestParamInfo<Case>& param) {
      std::string name;
      for (const char* p = param.param.what; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Quick drags with the drag key held from the press, as a hand flicks a window
// into a zone: a 150 ms one is placed, and none leaves the program or,
// through its move request, the window manager holding the pointer or the
// keyboard.
TEST_F(DragTest, QuickDragKeyDragsArePlacedAndLeaveNoGrab) {
  struct Quick {
    const char* what;
    int moves;                  // 8 ms apart
    std::chrono::milliseconds release;  // after the press
    bool placed;  // else it may or may not be, as the program's answers race the release
  };
  const Quick cases[] = {
      {"17 moves, released at 150 ms", 17, 150ms, true},
      {"3 moves, released at the third", 3, 24ms, false},
  };
  ASSERT_NO_FATAL_FAILURE(start());
  auto client = launch();
  ASSERT_TRUE(client);
  const Window w = client->window();
  x11test::XSession& x = *s->session;
  const quire::Rect home = *x.visibleFrame(w);
  const std::optional<quire::Rect> homeClient = client->geometry();
  ASSERT_TRUE(homeClient);
  const quire::Rect target = s->ofWorkArea(kTopRight);
  for (const Quick& c : cases) {
    SCOPED_TRACE(c.what);
    auto grip = s->titleBar(w);
    ASSERT_TRUE(grip);
    x.movePointer(static_cast<int>(grip->x), static_cast<int>(grip->y));
    x.key(XK_Shift_L, true);
    s->pump(60ms);
    auto placedCount = [&] {
      const auto texts = s->logTexts();
      return std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("Placed: ", 0) == 0; });
    };
    const auto placedBefore = placedCount();
    const auto pressed = std::chrono::steady_clock::now();
    x.button(1, true);
    for (int i = 1; i <= c.moves; ++i) {
      const double t = static_cast<double>(i) / 17;
      x.movePointer(static_cast<int>(grip->x + (target.midX() - grip->x) * t),
                    static_cast<int>(grip->y + (target.midY() - grip->y) * t));
      while (std::chrono::steady_clock::now() < pressed + i * 8ms) s->pump(1ms);
    }
    while (std::chrono::steady_clock::now() < pressed + c.release) s->pump(1ms);
    x.button(1, false);
    x.key(XK_Shift_L, false);
    if (c.placed) {
      EXPECT_TRUE(s->waitUntil([&] { return near(x.visibleFrame(w), target); }))
          << text(x.visibleFrame(w)) << " instead of " << text(target);
    } else {
      s->pump(300ms);
    }
    if (c.placed) {
      EXPECT_TRUE(s->waitUntil([&] { return placedCount() > placedBefore; }));
      s->pump(100ms);
      EXPECT_EQ(placedCount() - placedBefore, 1);
    }
    // Another client takes the pointer and the keyboard: nobody holds them.
    s->pump(100ms);
    Display* other = XOpenDisplay(x.displayName().c_str());
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    EXPECT_EQ(XGrabPointer(other, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    EXPECT_EQ(XGrabKeyboard(other, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XCloseDisplay(other);
    // KWin tiles a window dropped with Shift held into one of its own tiles
    // when the program did not take the drag, and keeps it there against
    // outside moves until it leaves the tile: maximised and back, it has.
    if (x.windowManager() == "kwin_x11") {
      for (const bool add : {true, false}) {
        x.setNetWmState(w, add, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        EXPECT_TRUE(s->waitUntil([&] { return x.hasNetWmState(w, "_NET_WM_STATE_MAXIMIZED_VERT") == add; }));
      }
    }
    x.requestClientArea(w, {home.origin, homeClient->size});
    EXPECT_TRUE(s->waitUntil([&] { return x.visibleFrame(w) == home; })) << text(x.visibleFrame(w));
  }
}

// The program reads nothing from the press to the release, as when its main
// thread is busy: the manager's moves of the frame, in the order the server
// sent them, still tell which window the hand dragged and from where.
TEST_F(DragTest, ADragReadOnlyAfterItsReleaseIsPlacedWhereItWasLetGo) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto client = launch();
  ASSERT_TRUE(client);
  const Window w = client->window();
  x11test::XSession& x = *s->session;
  const quire::Rect target = s->ofWorkArea(kTopRight);
  auto grip = s->titleBar(w);
  ASSERT_TRUE(grip);
  x.movePointer(static_cast<int>(grip->x), static_cast<int>(grip->y));
  s->pump(100ms);
  const auto glideUnread = [&](quire::Point from, quire::Point to) {
    for (int i = 1; i <= 12; ++i) {
      const double t = static_cast<double>(i) / 12;
      x.movePointer(static_cast<int>(from.x + (to.x - from.x) * t), static_cast<int>(from.y + (to.y - from.y) * t));
      std::this_thread::sleep_for(40ms);
    }
  };
  const quire::Point midway{(grip->x + target.midX()) / 2, (grip->y + target.midY()) / 2};
  x.button(1, true);
  glideUnread(*grip, midway);
  x.key(XK_Shift_L, true);
  glideUnread(midway, {target.midX(), target.midY()});
  x.button(1, false);
  x.key(XK_Shift_L, false);
  EXPECT_TRUE(s->waitUntil([&] { return near(x.visibleFrame(w), target); }))
      << text(x.visibleFrame(w)) << " instead of " << text(target);
  EXPECT_TRUE(s->logged("Window drag told after its release"));
}

TEST_F(DragTest, DraggedOutOfItsZoneTheWindowGetsItsSizeBack) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto client = launch();
  ASSERT_TRUE(client);
  const Window w = client->window();
  const quire::Size original = s->session->visibleFrame(w)->size;
  ASSERT_TRUE(snap(w, kTopLeft)) << text(s->session->visibleFrame(w));

  // Out of the zone without the drag key: the size comes back during the
  // drag, and stays when the window manager's move goes on; xfwm4 and icewm
  // cannot take a new size and go on moving, so there it comes at the drop.
  const bool duringDrag = s->session->windowManager() != "xfwm4" && s->session->windowManager() != "icewm";
  bool restoredDuringDrag = false;
  ASSERT_TRUE(s->drag(w, s->inWorkArea(0.6, 0.6), {}, {}, [&] {
    if (duringDrag) restoredDuringDrag = s->waitUntil([&] { return s->session->visibleFrame(w)->size == original; });
  }));
  EXPECT_EQ(restoredDuringDrag, duringDrag) << text(s->session->visibleFrame(w));
  EXPECT_TRUE(s->waitUntil([&] { return s->session->visibleFrame(w)->size == original; }))
      << text(s->session->visibleFrame(w));
  // The move went on to where the hand let go.
  const quire::Point dropped = s->inWorkArea(0.6, 0.6);
  EXPECT_TRUE(s->session->visibleFrame(w)->contains(dropped))
      << text(s->session->visibleFrame(w)) << " left behind " << quire::toString(dropped);
  // The log says what the window manager made of it.
  const std::string size = std::to_string(static_cast<int>(original.width)) + "\u00D7" +
                           std::to_string(static_cast<int>(original.height));
  EXPECT_TRUE(s->waitUntil([&] { return s->logged("Restored size " + size + " on drag-out ("); }));
  bool readBack = false;
  for (const auto& line : s->logTexts()) {
    if (line.rfind("Restored size ", 0) == 0) readBack = line.find(" " + size + ")") != std::string::npos;
  }
  EXPECT_TRUE(readBack) << "the frame read back has the restored size";
  // The manager's move has ended with the release: it holds no grab of the
  // keyboard, which would leave every other program without keys.
  EXPECT_TRUE(s->session->waitUntil([&] { return s->session->keyboardFree(); }))
      << "the keyboard is still grabbed after the drop";
}

TEST_F(DragTest, DraggedOutOfItsZoneAMaximisedWindowGetsTheSizeItHadBeforeItsMaximise) {
  ASSERT_NO_FATAL_FAILURE(start());
  x11test::ClientOptions o;
  o.maximized = true;
  auto client = x11test::TestClient::launch(*s->session, o);
  ASSERT_TRUE(client) << s->session->log();
  const Window w = client->window();
  x11test::XSession& x = *s->session;
  const auto maximised = [&] { return x.hasNetWmState(w, "_NET_WM_STATE_MAXIMIZED_VERT"); };
  ASSERT_TRUE(x.waitUntil(maximised));
  // The size the user had before the maximise is the one its manager gives
  // back on un-maximising.
  x.setNetWmState(w, false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  ASSERT_TRUE(x.waitUntil([&] { return !maximised(); }));
  s->pump(300ms);
  const std::optional<quire::Rect> restored = x.visibleFrame(w);
  ASSERT_TRUE(restored);
  x.setNetWmState(w, true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  ASSERT_TRUE(x.waitUntil(maximised));
  ASSERT_TRUE(x.ensureActive(w));
  const quire::Rect zone = s->ofWorkArea(kTopLeft);
  std::optional<RunningApp> app;
  ASSERT_TRUE(s->waitUntil([&] { return (app = s->applications->byPid(client->pid())).has_value(); }));
  s->controller->snapFocusedWindow(SnapController::KeyTarget::zoneId(0), app);
  ASSERT_TRUE(s->waitUntil([&] { return near(x.visibleFrame(w), zone); })) << text(x.visibleFrame(w));

  // Out of the zone: the size the client had before it was maximised, not
  // the whole screen, and never more than the work area.
  const quire::Rect area = s->session->workArea();
  const quire::Size expected{std::min(restored->width(), area.width()), std::min(restored->height(), area.height())};
  ASSERT_TRUE(s->drag(w, s->inWorkArea(0.6, 0.6)));
  ASSERT_TRUE(s->waitUntil([&] { return s->logged("Restored size "); }));
  EXPECT_TRUE(s->waitUntil([&] {
    const auto now = x.visibleFrame(w);
    return now && std::fabs(now->width() - expected.width) <= 1 && std::fabs(now->height() - expected.height) <= 1;
  })) << text(x.visibleFrame(w)) << " instead of the size " << quire::toString(expected);
  const auto after = s->session->visibleFrame(w);
  ASSERT_TRUE(after);
  EXPECT_LE(after->width(), area.width()) << text(after) << " in " << text(area);
  EXPECT_LE(after->height(), area.height()) << text(after) << " in " << text(area);
  EXPECT_FALSE(s->session->hasNetWmState(w, "_NET_WM_STATE_MAXIMIZED_VERT"));
}

// Esc takes the drag back. A manager that then puts the window where the
// press found it (xfwm4) leaves it the frame it had there, spanned size
// included: the size from before its snap belongs to a drag that goes on.
TEST_F(DragTest, EscTakesADragBackToTheSpannedFrameItHadAtThePress) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto client = launch();
  ASSERT_TRUE(client);
  const Window w = client->window();
  x11test::XSession& x = *s->session;
  ASSERT_TRUE(snap(w, kTopHalf)) << text(x.visibleFrame(w));
  const quire::Rect spanned = *x.visibleFrame(w);
  ASSERT_TRUE(s->drag(w, s->inWorkArea(0.6, 0.7), [&] { x.key(XK_Shift_L, true); }, {}, [&] {
    x.key(XK_Escape, true);
    x.key(XK_Escape, false);
    EXPECT_TRUE(s->waitUntil([&] { return SnapControllerInternals(*s->controller).cancelled; }));
  }));
  x.key(XK_Shift_L, false);
  ASSERT_TRUE(s->waitUntil([&] { return s->logged("Drag snap cancelled with Esc"); }));
  const auto putBack = [&] {
    const auto now = x.visibleFrame(w);
    return now && std::fabs(now->minX() - spanned.minX()) <= 1 && std::fabs(now->minY() - spanned.minY()) <= 1;
  };
  if (x.windowManager() == "xfwm4") {
    EXPECT_TRUE(s->waitUntil(putBack)) << text(x.visibleFrame(w));
  }
  if (s->waitUntil(putBack, 2000ms)) {
    s->pump(500ms);  // a size given at the release would have come by now
    EXPECT_TRUE(near(x.visibleFrame(w), spanned)) << text(x.visibleFrame(w)) << " instead of " << text(spanned);
  }
  const auto texts = s->logTexts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("Placed: ", 0) == 0; }),
            1)
      << "only the snap before the drag";
}

TEST_F(DragTest, AfterADragWithTheDragKeyHeldFromThePressPlacementsStillResize) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto client = launch();
  ASSERT_TRUE(client);
  const Window w = client->window();
  // The manager is asked to move the window: the drag key was down at the press.
  const quire::Rect topRight = s->ofWorkArea(kTopRight);
  ASSERT_TRUE(s->drag(w, {topRight.midX(), topRight.midY()}, [&] { s->session->key(XK_Shift_L, true); }, {},
                      [&] { s->waitUntil([&] { return SnapControllerInternals(*s->controller).overlays.at(0)->isVisible(); }); }));
  s->session->key(XK_Shift_L, false);
  ASSERT_TRUE(s->waitUntil([&] { return near(s->session->visibleFrame(w), topRight); })) << text(s->session->visibleFrame(w));

  // The manager's move is over: the window takes another size, and a
  // placement that follows moves and resizes it.
  s->session->requestClientArea(w, {{300, 300}, {500, 400}});
  ASSERT_TRUE(s->waitUntil([&] { return client->geometry()->size == quire::Size(500, 400); }))
      << text(client->geometry());
  std::optional<RunningApp> app;
  ASSERT_TRUE(s->waitUntil([&] { return (app = s->applications->byPid(client->pid())).has_value(); }));
  const quire::Rect bottomLeft = s->ofWorkArea({0, 0.5, 0.5, 0.5});
  s->controller->snapFocusedWindow(SnapController::KeyTarget::zoneId(2), app);
  EXPECT_TRUE(s->waitUntil([&] { return near(s->session->visibleFrame(w), bottomLeft); }))
      << text(s->session->visibleFrame(w)) << " instead of " << text(bottomLeft);
  for (const auto& line : s->logTexts()) EXPECT_EQ(line.find("app enforces a minimum size"), std::string::npos) << line;
}

TEST_F(DragTest, DropOntoAnOccupiedZoneSwapsAndTheOccupantShowsDuringTheDrag) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto a = launch({{100, 100}, {640, 480}});
  auto b = launch({{1500, 800}, {500, 400}});  // clear of the top left zone, where A goes
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(snap(a->window(), kTopLeft)) << text(s->session->visibleFrame(a->window()));
  ASSERT_TRUE(snap(b->window(), kTopRight)) << text(s->session->visibleFrame(b->window()));

  // A from the top left onto B's zone: B is shown as its occupant during the
  // drag, and goes where A came from.
  const quire::Rect topLeft = s->ofWorkArea(kTopLeft), topRight = s->ofWorkArea(kTopRight);
  bool occupantShown = false;
  ASSERT_TRUE(s->drag(
      a->window(), {topRight.midX(), topRight.midY()}, {}, [&] { s->session->key(XK_Shift_L, true); },
      [&] {
        occupantShown = s->waitUntil([&] {
          for (const auto& [screen, list] : SnapControllerInternals(*s->controller).occupants) {
            for (const auto& o : list) {
              if (o.window.id == b->window() && o.zones == ZoneSet{1}) return true;
            }
          }
          return false;
        });
      }));
  s->session->key(XK_Shift_L, false);
  EXPECT_TRUE(occupantShown);
  EXPECT_TRUE(s->waitUntil([&] { return near(s->session->visibleFrame(a->window()), topRight); }))
      << text(s->session->visibleFrame(a->window()));
  EXPECT_TRUE(s->waitUntil([&] { return near(s->session->visibleFrame(b->window()), topLeft); }))
      << text(s->session->visibleFrame(b->window()));
}

TEST_F(DragTest, ResizingAWindowByItsEdgeMovesTheNeighbourSharingIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto a = launch({{100, 100}, {640, 480}});
  auto b = launch({{1500, 800}, {500, 400}});
  ASSERT_TRUE(a && b);
  // The manager's grip on the edge A shares with B, pulled 120 px away from
  // A: its lower right corner with B to its right, or, where the frame has no
  // border at the side and bottom (KWin's Breeze), the top edge of its title
  // bar with B above it. Some managers resize only at the release (fluxbox
  // draws an outline until then).
  const auto extents = s->session->frameExtents(a->window());
  const bool corner = extents[1] > 0 && extents[3] > 0;
  ASSERT_TRUE(snap(a->window(), corner ? kTopLeft : kBottomLeft)) << text(s->session->visibleFrame(a->window()));
  ASSERT_TRUE(snap(b->window(), corner ? kTopRight : kTopLeft)) << text(s->session->visibleFrame(b->window()));
  // A on top: the bands some managers resize from around B's frame (mutter's
  // invisible borders, KWin's borderless sides) reach over A's grip.
  s->session->activate(a->window());
  ASSERT_TRUE(s->session->ensureActive(a->window()));
  const quire::Rect first = *s->session->visibleFrame(a->window()), other = *s->session->visibleFrame(b->window());
  const quire::Point grip = corner ? quire::Point{first.maxX() - 3, first.maxY() - 3}
                                   : quire::Point{first.midX(), first.minY() + 1};
  const quire::Point pulled = corner ? quire::Point{grip.x + 120, grip.y} : quire::Point{grip.x, grip.y - 120};
  auto grown = [&] {
    const quire::Rect now = *s->session->visibleFrame(a->window());
    return corner ? now.width() - first.width() : now.height() - first.height();
  };
  s->session->movePointer(static_cast<int>(grip.x), static_cast<int>(grip.y));
  s->pump(50ms);
  s->session->button(1, true);
  ASSERT_TRUE(s->waitUntil([&] { return SnapControllerInternals(*s->controller).dragWindow.has_value(); }));
  s->glide(grip, pulled);
  s->session->button(1, false);
  ASSERT_TRUE(s->waitUntil([&] { return grown() > 100; }))
      << "the manager resizes A from " << text(first) << ", now " << text(s->session->visibleFrame(a->window()));

  // B's edge follows A's, the gap between them kept; B's far edge stays.
  const double gap = corner ? other.minX() - first.maxX() : first.minY() - other.maxY();
  auto expected = [&] {
    const quire::Rect now = *s->session->visibleFrame(a->window());
    return corner ? quire::Rect{now.maxX() + gap, other.minY(), other.maxX() - now.maxX() - gap, other.height()}
                  : quire::Rect{other.minX(), other.minY(), other.width(), now.minY() - gap - other.minY()};
  };
  EXPECT_TRUE(s->waitUntil([&] { return near(s->session->visibleFrame(b->window()), expected()); }))
      << text(s->session->visibleFrame(b->window())) << " instead of " << text(expected()) << " after A went to "
      << text(s->session->visibleFrame(a->window()));
  EXPECT_TRUE(s->logged("Linked edges: resizing 1 neighbour(s)"));
  EXPECT_GT(grown(), 100) << "A keeps the size given to it";
}

TEST_F(DragTest, RightMouseAsTheDragKey) {
  quire::Settings settings;
  settings.dragModifier = quire::Settings::DragModifier::rightMouse;
  ASSERT_NO_FATAL_FAILURE(start(settings));
  auto client = launch();
  ASSERT_TRUE(client);
  const Window w = client->window();
  const quire::Rect target = s->ofWorkArea(kBottomRight);
  // A right click during the drag shows the zones; the left release drops.
  ASSERT_TRUE(s->drag(
      w, {target.midX(), target.midY()}, {},
      [&] {
        s->session->button(3, true);
        s->session->button(3, false);
        EXPECT_TRUE(s->waitUntil([&] { return SnapControllerInternals(*s->controller).overlays.at(0)->isVisible(); })) << "the zones show";
      },
      [&] { s->pump(100ms); }));
  EXPECT_TRUE(s->waitUntil([&] { return near(s->session->visibleFrame(w), target); }))
      << text(s->session->visibleFrame(w)) << " instead of " << text(target);
}

}  // namespace
}  // namespace tilewick::dragx11
