/*
 * Checks the X11 WindowAccess on real client windows under a running window manager, mostly by
 * comparing its frames and states with what the session reads of the same window. The fixture
 * makes one access per test; a test launches clients, wraps their window ids in handles, and acts
 * through the access or the session. A frame read straight after a write through the access has to
 * be right at once, while states that the manager changes in its own time are polled with
 * waitUntil. Reads give optionals, absent once the window is gone.
 */
#include <gtest/gtest.h>
// Xlib's macros after gtest's headers.
#include "platform/linux/x11_window_access.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cmath>
#include <thread>
#include <unistd.h>

#include "harness/session_fixture.hpp"

namespace tilewick::x11test {
namespace {

class WindowAccessTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    access = X11WindowAccessFactory().make();
  }
  static WindowHandle handle(const TestClient& c) { return WindowHandle{c.window()}; }
  // Joins two separate reads; if the window goes between them the result is absent, never half a
  // rectangle.
  std::optional<quire::Rect> frameOf(WindowHandle h) {
    auto p = access->position(h);
    auto s = access->size(h);
    if (!p || !s) return std::nullopt;
    return quire::Rect{*p, *s};
  }
  std::unique_ptr<WindowAccess> access;
};

TEST_F(WindowAccessTest, FrameMatchesTheManagersFrame) {
  auto client = launch();
  ASSERT_TRUE(client);
  auto ours = frameOf(handle(*client));
  auto theirs = session->visibleFrame(client->window());
  ASSERT_TRUE(ours);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(*ours, *theirs);
  // The client area sits inside the frame the user sees.
  auto inner = client->geometry();
  ASSERT_TRUE(inner);
  // The union equals `ours` only if no side of the client area sticks out of it.
  EXPECT_EQ(ours->unionWith(*inner), *ours);
}

// Both orders of the placement steps land on the outer frame, to the pixel.
TEST_F(WindowAccessTest, FrameWritesLandOnTheOuterFrameInEitherOrder) {
  struct Case {
    const char* name;
    bool sizeFirst;
    quire::Rect target;
  } cases[] = {
      {"resize, move, resize", true, {{300, 200}, {800, 600}}},
      {"move, resize", false, {{40, 60}, {1000, 700}}},
      {"shrink in place", true, {{100, 100}, {400, 300}}},
  };
  auto client = launch();
  ASSERT_TRUE(client);
  auto h = handle(*client);
  const quire::Point corner = session->workArea().origin;  // clear of panels
  // One window runs through all the cases, each starting where the last one ended: the third
  // shrinks it from 1000x700 to 400x300.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Targets are written relative to the work area: with a corner at 0, 30 the second becomes 40,
    // 90.
    c.target = c.target.offsetBy(corner.x, corner.y);
    if (c.sizeFirst) {
      access->setSize(h, c.target.size);
      access->setPosition(h, c.target.origin);
      access->setSize(h, c.target.size);
    } else {
      access->setPosition(h, c.target.origin);
      access->setSize(h, c.target.size);
    }
    // No wait here: the access's own frame must be right when its writes return. The manager's
    // frame may follow later, so the session's reading gets time, and the check after it reports
    // the difference if that runs out.
    EXPECT_EQ(frameOf(h), c.target);
    session->waitUntil([&] { return session->visibleFrame(client->window()) == c.target; });
    EXPECT_EQ(session->visibleFrame(client->window()), c.target);
  }
}

TEST_F(WindowAccessTest, ClientSideDecorationIsNotPartOfTheFrame) {
  ClientOptions o;
  o.csdExtents = std::vector<int>{10, 12, 8, 14};
  auto client = launch(o);
  ASSERT_TRUE(client);
  auto h = handle(*client);
  auto visible = session->visibleFrame(client->window());
  auto inner = client->geometry();
  ASSERT_TRUE(visible && inner);
  EXPECT_EQ(frameOf(h), visible);
  // The shadow is cut off: the frame's sides lie inside the client's own area
  // (no tested manager's side border is 10 px wide).
  EXPECT_GT(visible->minX(), inner->minX());
  EXPECT_LT(visible->maxX(), inner->maxX());
  // The target is the visible frame, so the client's own area has to reach past its left and right
  // sides by the shadow.
  quire::Rect target{{500, 300}, {700, 500}};
  access->setSize(h, target.size);
  access->setPosition(h, target.origin);
  EXPECT_EQ(frameOf(h), target);
}

TEST_F(WindowAccessTest, MaximisedWindowIsPlacedAfterUnmaximize) {
  ClientOptions o;
  o.maximized = true;
  auto client = launch(o);
  ASSERT_TRUE(client);
  auto h = handle(*client);
  ASSERT_TRUE(session->waitUntil([&] { return access->maximized(h) == true; }));
  access->unmaximize(h);
  // Checked without a wait: unmaximize has to be done when it returns, since some managers refuse
  // to resize a window that is still maximised.
  EXPECT_EQ(access->maximized(h), false);
  quire::Rect target{{200, 150}, {900, 500}};
  access->setSize(h, target.size);
  access->setPosition(h, target.origin);
  access->setSize(h, target.size);
  EXPECT_EQ(frameOf(h), target);
}

TEST_F(WindowAccessTest, SizeIncrementsAreReportedAtTheRealSize) {
  ClientOptions o;
  o.increments = quire::Size{9, 17};
  o.baseSize = quire::Size{4, 6};
  o.minSize = quire::Size{40, 40};
  // Base size plus 60 by 20 steps, 544x346, so the client starts on a whole increment and its
  // growth can be counted in steps.
  o.geometry = {{100, 100}, {4 + 9 * 60, 6 + 17 * 20}};
  auto client = launch(o);
  ASSERT_TRUE(client);
  auto h = handle(*client);
  auto before = frameOf(h);
  ASSERT_TRUE(before);
  access->setSize(h, {before->size.width + 100, before->size.height + 100});
  auto inner = client->geometry();
  auto after = frameOf(h);
  ASSERT_TRUE(inner);
  ASSERT_TRUE(after);
  // The client grew by whole increments, and the frame read says so.
  EXPECT_EQ(static_cast<int>(inner->size.width - 4) % 9, 0);
  EXPECT_EQ(static_cast<int>(inner->size.height - 6) % 17, 0);
  // 100 more pixels hold 11 steps of 9, or 99, and 5 steps of 17, or 85; a sixth would need 102.
  // The decoration stays the same, so the outer frame grows by just as much as the client.
  EXPECT_EQ(after->size.width - before->size.width, 99);
  EXPECT_EQ(after->size.height - before->size.height, 85);
  EXPECT_EQ(session->visibleFrame(client->window()), after);
}

TEST_F(WindowAccessTest, SettableChecksFollowHintsAndType) {
  ClientOptions fixed;
  // Equal minimum and maximum hints are what make this window fixed in size; it can still be
  // moved.
  fixed.minSize = fixed.maxSize = quire::Size{300, 200};
  fixed.geometry = {{50, 50}, {300, 200}};
  auto fixedClient = launch(fixed);
  ClientOptions dialog;
  dialog.type = "dialog";
  auto dialogClient = launch(dialog);
  auto normal = launch();
  ASSERT_TRUE(fixedClient && dialogClient && normal);

  EXPECT_EQ(access->sizeSettable(handle(*fixedClient)), false);
  EXPECT_EQ(access->positionSettable(handle(*fixedClient)), true);
  EXPECT_EQ(access->sizeSettable(handle(*normal)), true);
  EXPECT_EQ(access->windowType(handle(*normal)), WindowType::normal);
  EXPECT_EQ(access->windowType(handle(*dialogClient)), WindowType::dialog);
  // A NORMAL window that belongs to another one is a dialog all the same.
  ClientOptions owned;
  owned.transient = true;
  auto ownedClient = launch(owned);
  ASSERT_TRUE(ownedClient);
  auto ownedDialog = ownedClient->openAnother();
  ASSERT_TRUE(ownedDialog);
  EXPECT_EQ(access->windowType(handle(*ownedClient)), WindowType::normal);
  EXPECT_EQ(access->windowType(WindowHandle{static_cast<uint64_t>(*ownedDialog)}), WindowType::dialog);

  // A fixed-size window is centred in a target by moving it alone.
  auto size = access->size(handle(*fixedClient));
  ASSERT_TRUE(size);
  quire::Rect target{{1000, 400}, {800, 600}};
  // Centres the outer frame, not the client area. floor keeps whole pixels: the middle of the
  // target is 1400, 700, so a frame 301 wide would start at 1249.5, taken as 1249, and the exact
  // comparison below can hold.
  quire::Point centred{std::floor(target.midX() - size->width / 2), std::floor(target.midY() - size->height / 2)};
  access->setPosition(handle(*fixedClient), centred);
  EXPECT_EQ(frameOf(handle(*fixedClient)), (quire::Rect{centred, *size}));
}

TEST_F(WindowAccessTest, MinimisedAndFullScreenStates) {
  auto client = launch();
  ASSERT_TRUE(client);
  auto h = handle(*client);
  EXPECT_EQ(access->minimized(h), false);
  EXPECT_EQ(access->fullScreen(h), false);
  session->setNetWmState(client->window(), true, "_NET_WM_STATE_FULLSCREEN");
  EXPECT_TRUE(session->waitUntil([&] { return access->fullScreen(h) == true; }));
  // A full-screen window counts as one that can't be moved, unlike the fixed-size one, which only
  // refuses a new size.
  EXPECT_EQ(access->positionSettable(h), false);
  session->setNetWmState(client->window(), false, "_NET_WM_STATE_FULLSCREEN");
  session->iconify(client->window());
  EXPECT_TRUE(session->waitUntil([&] { return access->minimized(h) == true; }));
  for (const auto& entry : access->onScreenList(false)) EXPECT_NE(entry.number, int64_t(client->window()));
}

TEST_F(WindowAccessTest, TitlesAreAlwaysValidUtf8) {
  auto client = launch();
  ASSERT_TRUE(client);
  auto h = handle(*client);
  EXPECT_EQ(access->title(h), "Test window");
  // The first two escaped bytes are a valid é; 0xff and 0xfe occur nowhere in UTF-8. The checks
  // want the valid text on both sides kept and the 0xff byte gone, and leave open what stands in
  // its place.
  ASSERT_TRUE(client->setTitle(client->window(), "Caf\xc3\xa9 \xff\xfe end"));
  auto title = access->title(h);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->rfind("Caf\xc3\xa9 ", 0), 0u);
  EXPECT_EQ(title->find('\xff'), std::string::npos);
  EXPECT_NE(title->find("end"), std::string::npos);
}

TEST_F(WindowAccessTest, ProcessWindowsFocusAndStacking) {
  auto a = launch();
  auto b = launch();
  ASSERT_TRUE(a && b);
  auto second = a->openAnother();
  ASSERT_TRUE(second);
  EXPECT_EQ(access->pid(handle(*a)), a->pid());
  auto windows = access->windows(a->pid());
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->size(), 2u);
  EXPECT_EQ(access->number(handle(*b)), b->window());
  // Placed once, as a placement does it: the window's facts are watched from
  // then on, and the lookups below may take them.
  ASSERT_TRUE(access->maximized(handle(*a)).has_value());
  access->setFrame(handle(*a), quire::Rect{{60, 60}, {500, 400}});

  access->setMain(handle(*a));
  EXPECT_TRUE(session->waitUntil([&] {
    auto f = access->focusedWindow(a->pid());
    return f && f->raw == a->window();
  }));
  // The process's windows come topmost first, so raising one shows as a change at the front of the
  // list.
  access->raise(handle(*a));
  EXPECT_TRUE(session->waitUntil([&] {
    auto list = access->windows(a->pid());
    return list && !list->empty() && list->front().raw == a->window();
  }));
  // B's focused window is its topmost one when it isn't active.
  EXPECT_EQ(access->focusedWindow(b->pid()), WindowHandle{b->window()});
  EXPECT_FALSE(access->focusedWindow(999999));

  // The window found last time is no answer once another one of the process
  // is active, nor once it is gone; nor are the facts the watch keeps of it
  // (read a moment after the placement).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(access->focusedWindow(a->pid()), WindowHandle{a->window()});
  // From here a remembered answer would be wrong twice: first another window of A becomes active,
  // then that one is destroyed and the first has to be found again.
  access->setMain(WindowHandle{*second});
  EXPECT_TRUE(session->waitUntil([&] {
    auto f = access->focusedWindow(a->pid());
    return f && f->raw == *second;
  }));
  ASSERT_TRUE(a->destroy(*second));
  EXPECT_TRUE(session->waitUntil([&] {
    auto f = access->focusedWindow(a->pid());
    return f && f->raw == a->window();
  }));
  EXPECT_FALSE(access->frame(WindowHandle{*second}));
}

TEST_F(WindowAccessTest, WindowAtAPointIsTheTopmostFrameHoldingIt) {
  ClientOptions lower;
  lower.geometry = {{100, 100}, {600, 400}};
  auto below = launch(lower);
  ClientOptions upper;
  upper.geometry = {{400, 300}, {600, 400}};
  auto above = launch(upper);
  ASSERT_TRUE(below && above);
  // setPosition moves outer frames, so these put the visible corners at the given points. The
  // windows then overlap from 400, 300 on: 450, 350 lies in both and the stacking decides, while
  // 150, 150 lies in the lower one alone.
  access->setPosition(handle(*below), {100, 100});
  access->setPosition(handle(*above), {400, 300});
  access->raise(handle(*above));
  ASSERT_TRUE(session->waitUntil([&] { return access->windowAt({450, 350}) == WindowHandle{above->window()}; }));
  EXPECT_EQ(access->windowAt({150, 150}), WindowHandle{below->window()});
  EXPECT_FALSE(access->windowAt({2500, 1400}));
  // A frame's own edges count (half-open: the far edges do not). Midway
  // along them: a rounded corner (marco's) leaves its corner pixel to what
  // is below.
  auto f = frameOf(handle(*above));
  ASSERT_TRUE(f);
  EXPECT_EQ(access->windowAt({f->midX(), f->minY()}), WindowHandle{above->window()});
  EXPECT_EQ(access->windowAt({f->minX(), f->midY()}), WindowHandle{above->window()});
  EXPECT_NE(access->windowAt({f->maxX(), f->midY()}), WindowHandle{above->window()});
  EXPECT_NE(access->windowAt({f->midX(), f->maxY()}), WindowHandle{above->window()});

  // The stacking list is no authority: xfwm4 publishes none while it manages
  // one client, jwm lists it top first. The root's children give the order.
  Display* d = session->display();
  const Atom stacking = session->atom("_NET_CLIENT_LIST_STACKING");
  struct Case {
    const char* name;
    std::vector<Window> list;  // empty: the property is removed
  } cases[] = {
      {"no stacking list", {}},
      {"stacking list top first", {above->window(), below->window()}},
      {"stacking list naming one window", {below->window()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.list.empty()) {
      XDeleteProperty(d, session->root(), stacking);
    } else {
      // Xlib takes 32-bit property items as an array of long, even where long has 64 bits, so the
      // window ids are copied into that type first.
      std::vector<long> items(c.list.begin(), c.list.end());
      XChangeProperty(d, session->root(), stacking, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(items.data()), static_cast<int>(items.size()));
    }
    // Xlib buffers requests; without the sync the reads below could still see the old list.
    XSync(d, False);
    EXPECT_EQ(access->windowAt({450, 350}), WindowHandle{above->window()});
    EXPECT_EQ(access->windowAt({150, 150}), WindowHandle{below->window()});
    auto windows = access->windows(above->pid());
    ASSERT_TRUE(windows);
    EXPECT_EQ(*windows, std::vector<WindowHandle>{WindowHandle{above->window()}});
    auto list = access->onScreenList(false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().number, int64_t(above->window()));
  }
}

TEST_F(WindowAccessTest, OnScreenListReportsLayerAlphaOwnerAndBounds) {
  ClientOptions faded;
  faded.opacity = 0.5;
  auto a = launch(faded);
  auto b = launch();
  ASSERT_TRUE(a && b);
  session->setNetWmState(b->window(), true, "_NET_WM_STATE_ABOVE");
  // The manager applies the state in its own time, so the list is read again until B's layer is no
  // longer 0.
  ASSERT_TRUE(session->waitUntil([&] {
    for (const auto& e : access->onScreenList(false)) {
      if (e.number == int64_t(b->window())) return e.layer != 0;
    }
    return false;
  }));
  auto list = access->onScreenList(false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.front().number, int64_t(b->window()));  // raised above: front
  for (const auto& e : list) {
    bool isA = e.number == int64_t(a->window());
    EXPECT_EQ(e.ownerPid, isA ? a->pid() : b->pid());
    EXPECT_EQ(e.bounds, session->visibleFrame(isA ? a->window() : b->window()));
    ASSERT_TRUE(e.alpha);
    EXPECT_NEAR(*e.alpha, isA ? 0.5 : 1.0, 0.001);
    if (isA) {
      EXPECT_EQ(e.layer, 0);
    }
  }

  // Own windows show in the list with desktop elements, owned by this process.
  Display* d = session->display();
  XSetWindowAttributes attrs{};
  // Override-redirect keeps the manager from framing or moving the window, so its bounds are
  // exactly those given here.
  attrs.override_redirect = True;
  Window own = XCreateWindow(d, session->root(), 10, 10, 200, 100, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect, &attrs);
  XMapRaised(d, own);
  XSync(d, False);
  auto all = access->onScreenList(true);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().number, int64_t(own));
  // The window was given no property naming its process, so the owner has to be found without one.
  EXPECT_EQ(all.front().ownerPid, access->ownPid());
  EXPECT_EQ(all.front().bounds, (quire::Rect{{10, 10}, {200, 100}}));
  EXPECT_EQ(access->ownPid(), getpid());
}

TEST_F(WindowAccessTest, GoneWindowsGiveAbsentValuesWithoutNoise) {
  auto client = launch();
  ASSERT_TRUE(client);
  auto h = handle(*client);
  // Destroy it while a placement runs on a worker thread, as the window
  // service does; then every read of it is absent.
  std::thread worker([&] {
    // The worker makes its own access, so it shares only the handle with the test's thread.
    auto mine = X11WindowAccessFactory().make();
    for (int i = 0; i < 20; ++i) {
      // Each turn asks for a new size and place, up to 590x300 at 195, 100, so there is a change
      // to make whenever the window goes.
      mine->setSize(h, {400.0 + i * 10, 300});
      mine->setPosition(h, {100.0 + i * 5, 100});
    }
  });
  ASSERT_TRUE(client->destroy(client->window()));
  worker.join();
  // EXPECT_FALSE on an optional tests for absence, not for the value: a `maximized` that answered
  // false would fail here, since false is an answer about a window that exists.
  EXPECT_FALSE(access->position(h));
  EXPECT_FALSE(access->size(h));
  EXPECT_FALSE(access->positionSettable(h));
  EXPECT_FALSE(access->sizeSettable(h));
  EXPECT_FALSE(access->maximized(h));
  EXPECT_FALSE(access->minimized(h));
  EXPECT_FALSE(access->fullScreen(h));
  EXPECT_FALSE(access->windowType(h));
  EXPECT_FALSE(access->title(h));
  EXPECT_FALSE(access->pid(h));
  // Writes give nothing to compare; the point is that each one returns. The last check wants an id
  // other than the client's to read as absent too.
  access->setSize(h, {300, 300});
  access->setPosition(h, {0, 0});
  access->unmaximize(h);
  access->raise(h);
  access->setMain(h);
  EXPECT_FALSE(access->position(WindowHandle{0x7fffffff}));
}

}  // namespace
}  // namespace tilewick::x11test
