#include <gtest/gtest.h>
// Qt, then Xlib's macros.
#include "harness/x11_service.hpp"
#include "harness/session_fixture.hpp"

#include <cmath>
#include <string>

namespace tilewick::x11test {
namespace {

// The step labels of a result, without their times.
std::string labels(const std::string& steps) {
  std::string out;
  size_t at = 0;
  while (at < steps.size()) {
    size_t end = steps.find(", ", at);
    if (end == std::string::npos) end = steps.size();
    const std::string item = steps.substr(at, end - at);
    out += (out.empty() ? "" : ", ") + item.substr(0, item.rfind(' '));
    at = end + 2;
  }
  return out;
}

class PlacementTest : public SessionTest {
 protected:
  void SetUp() override {
    qtApp();
    SessionTest::SetUp();
    x11 = std::make_unique<X11Service>();
  }
  void TearDown() override {
    x11.reset();
    SessionTest::TearDown();
  }
  static WindowRef ref(const TestClient& c) { return {WindowHandle{c.window()}, c.pid(), c.window()}; }
  // A rectangle at an offset inside the work area, which panels make smaller
  // than the screen on most managers.
  quire::Rect inWorkArea(double x, double y, double width, double height) {
    const quire::Rect a = session->workArea();
    return {a.minX() + x, a.minY() + y, width, height};
  }
  // The client's own configure follows the manager's frame (openbox redraws
  // its decoration in between): the frame as the user sees it once it has.
  std::optional<quire::Rect> visibleFrame(Window w, const std::optional<quire::Rect>& expected) {
    session->waitUntil([&] { return session->visibleFrame(w) == expected; }, std::chrono::seconds(2));
    return session->visibleFrame(w);
  }
  std::unique_ptr<X11Service> x11;
};

TEST_F(PlacementTest, ResizableWindowLandsOnTheTargetUnderBothStrategies) {
  auto client = launch();
  ASSERT_TRUE(client);
  // The application's name may become known after its window does.
  ASSERT_TRUE(session->waitUntil([&] {
    const auto app = x11->apps.byPid(client->pid());
    return app && app->name == "tilewick-test";
  }, std::chrono::seconds(15)));
  const quire::Rect area = session->workArea();
  const double halfWidth = std::floor(area.width() / 2), halfHeight = std::floor(area.height() / 2);
  // The corners of the work area (where panels and frame gravity show), and a
  // frame inside it.
  quire::Rect targets[] = {inWorkArea(0, 0, halfWidth, halfHeight),
                           inWorkArea(area.width() - halfWidth, area.height() - halfHeight, halfWidth, halfHeight),
                           inWorkArea(333, 222, 777, 555), inWorkArea(0, 8, 900, 700)};
  for (auto strategy : allPlacementStrategies) {
    for (const auto& target : targets) {
      auto result = x11->place(ref(*client), target, strategy);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->mode, PlacementResult::Mode::resized);
      EXPECT_EQ(result->actual, target) << result->steps;
      EXPECT_EQ(visibleFrame(client->window(), target), target);
      EXPECT_EQ(result->appName, "tilewick-test");
      // One request and its answer: no strategy step, no read back. fluxbox
      // may answer with the old size on the way, and mutter, which paints
      // every frame in software, may answer after the program stopped
      // waiting on a busy machine; the strategy's steps finish then.
      if (session->windowManager() != "fluxbox" && session->windowManager() != "mutter") {
        EXPECT_EQ(labels(result->steps), "check-eui, check-resizable, move+resize") << result->steps;
      }
    }
  }
}

// Whatever gravity a window asks for itself (Qt windows ask for static
// gravity), the visible frame lands on the target.
TEST_F(PlacementTest, TheWindowsOwnGravityLeavesTheFrameExact) {
  struct Case {
    const char* name;
    int gravity;
  } cases[] = {{"north-west", NorthWestGravity}, {"static", StaticGravity}, {"south-east", SouthEastGravity},
               {"centre", CenterGravity}};
  const quire::Rect area = session->workArea();
  quire::Rect targets[] = {inWorkArea(0, 8, 900, 700), inWorkArea(area.width() - 901, area.height() - 601, 901, 601)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientOptions o;
    o.gravity = c.gravity;
    auto client = launch(o);
    ASSERT_TRUE(client);
    for (const auto& target : targets) {
      auto result = x11->place(ref(*client), target, PlacementStrategy::sizeMoveSize);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->actual, target) << result->steps;
      EXPECT_EQ(visibleFrame(client->window(), target), target);
    }
  }
}

TEST_F(PlacementTest, MaximisedWindowIsUnmaximisedAndPlaced) {
  ClientOptions o;
  o.maximized = true;
  auto client = launch(o);
  ASSERT_TRUE(client);
  const quire::Rect target = inWorkArea(640, 360, 1280, 720);
  auto result = x11->place(ref(*client), target, PlacementStrategy::sizeMoveSize);
  ASSERT_TRUE(result);
  // xfwm4 and marco allow a resize only once the window is no longer maximised.
  EXPECT_EQ(result->mode, PlacementResult::Mode::resized) << result->steps;
  EXPECT_EQ(result->actual, target) << result->steps;
  for (Atom state : session->netWmState(client->window())) {
    EXPECT_NE(state, session->atom("_NET_WM_STATE_MAXIMIZED_VERT"));
    EXPECT_NE(state, session->atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
  }
}

// A hotkey snap looks up the focused window and places a window as soon as
// that answers, on reads the lookup sent ahead: the window it found, plain
// or maximised, lands on the target; another window placed next is placed on
// its own reads and the one found stays where it was.
TEST_F(PlacementTest, PlacementRightAfterAFocusedWindowLookupIsExact) {
  struct Case {
    const char* name;
    bool maximized;
    bool placeAnother;
  };
  const Case cases[] = {{"found window", false, false},
                        {"found window, maximised", true, false},
                        {"another window", false, true}};
  const quire::Rect targets[] = {inWorkArea(0, 0, 800, 600), inWorkArea(500, 300, 700, 500)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientOptions o;
    o.maximized = c.maximized;
    auto found = launch(o);
    auto other = launch();
    ASSERT_TRUE(found && other);
    const WindowRef placed = c.placeAnother ? ref(*other) : ref(*found);
    // The window found sits where the other one goes first: its frame read
    // ahead must not tell that the other one is there already.
    if (c.placeAnother) {
      auto first = x11->place(ref(*found), targets[0], PlacementStrategy::sizeMoveSize);
      ASSERT_TRUE(first && first->actual == targets[0]);
      ASSERT_EQ(visibleFrame(found->window(), targets[0]), targets[0]);
    }
    for (const quire::Rect& target : targets) {
      std::optional<WindowRef> lookedUp;
      std::optional<PlacementResult> result;
      x11->service->focusedWindow(found->pid(), [&](std::optional<WindowRef> window, std::optional<quire::Rect>) {
        lookedUp = window;
        x11->service->place(placed, target, PlacementStrategy::sizeMoveSize,
                            [&](PlacementResult r) { result = std::move(r); });
      });
      ASSERT_TRUE(runLoopUntil([&] { return result.has_value(); }));
      ASSERT_TRUE(lookedUp);
      EXPECT_EQ(lookedUp->element, WindowHandle{found->window()});
      EXPECT_EQ(result->mode, PlacementResult::Mode::resized) << result->steps;
      EXPECT_EQ(result->actual, target) << result->steps;
      EXPECT_EQ(visibleFrame(static_cast<Window>(placed.element.raw), target), target);
      if (c.placeAnother) {
        EXPECT_EQ(session->visibleFrame(found->window()), targets[0]);
      }
    }
    for (Atom state : c.placeAnother ? std::vector<Atom>{} : session->netWmState(found->window())) {
      EXPECT_NE(state, session->atom("_NET_WM_STATE_MAXIMIZED_VERT"));
      EXPECT_NE(state, session->atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }
    found.reset();
    other.reset();
  }
}

// A window placed before is placed on what the program knows of it: a move
// by another program in between, or a change of state, counts.
TEST_F(PlacementTest, ChangesBetweenTwoPlacementsCount) {
  const quire::Rect target = inWorkArea(0, 8, 900, 700);
  auto client = launch();
  ASSERT_TRUE(client);
  const Window w = client->window();
  auto first = x11->place(ref(*client), target, PlacementStrategy::sizeMoveSize);
  ASSERT_TRUE(first && first->actual == target);
  ASSERT_EQ(visibleFrame(w, target), target);
  runLoopFor(std::chrono::milliseconds(300));

  // Moved away and placed where it was: it goes back.
  const quire::Rect elsewhere = inWorkArea(400, 300, 600, 400);
  session->requestClientArea(w, elsewhere);
  // fluxbox may resize first and move after: both have shown.
  ASSERT_TRUE(session->waitUntil([&] {
    auto now = session->visibleFrame(w);
    return now && now->origin == elsewhere.origin && now->size != target.size;
  }));
  auto back = x11->place(ref(*client), target, PlacementStrategy::sizeMoveSize);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->actual, target) << back->steps;
  EXPECT_EQ(visibleFrame(w, target), target) << back->steps;
  runLoopFor(std::chrono::milliseconds(300));

  // Made full screen: its size is not the placement's to set (and the move
  // the manager may refuse).
  session->setNetWmState(w, true, "_NET_WM_STATE_FULLSCREEN");
  ASSERT_TRUE(session->waitUntil([&] { return session->hasNetWmState(w, "_NET_WM_STATE_FULLSCREEN"); }));
  auto full = x11->place(ref(*client), inWorkArea(100, 100, 800, 600), PlacementStrategy::sizeMoveSize);
  ASSERT_TRUE(full);
  EXPECT_NE(full->mode, PlacementResult::Mode::resized) << full->steps;
  EXPECT_EQ(labels(full->steps).find("resize"), std::string::npos) << full->steps;
}

TEST_F(PlacementTest, FixedSizeWindowIsCentredAndIncrementsReportTheRealSize) {
  ClientOptions fixed;
  fixed.minSize = fixed.maxSize = quire::Size{300, 200};
  fixed.geometry = {{50, 50}, {300, 200}};
  auto fixedClient = launch(fixed);
  ClientOptions terminal;
  terminal.increments = quire::Size{9, 17};
  terminal.baseSize = quire::Size{4, 6};
  auto terminalClient = launch(terminal);
  ASSERT_TRUE(fixedClient && terminalClient);

  const quire::Rect target = inWorkArea(100, 100, 1000, 800);
  auto centred = x11->place(ref(*fixedClient), target, PlacementStrategy::sizeMoveSize);
  ASSERT_TRUE(centred && centred->actual);
  EXPECT_EQ(centred->mode, PlacementResult::Mode::centredFixedSize);
  EXPECT_NEAR(centred->actual->midX(), target.midX(), 1);
  EXPECT_NEAR(centred->actual->midY(), target.midY(), 1);

  auto rounded = x11->place(ref(*terminalClient), target, PlacementStrategy::sizeMoveSize);
  ASSERT_TRUE(rounded && rounded->actual);
  EXPECT_EQ(rounded->mode, PlacementResult::Mode::resized);
  EXPECT_EQ(rounded->actual->origin, target.origin);
  EXPECT_LE(target.width() - rounded->actual->width(), 9);
  EXPECT_LE(target.height() - rounded->actual->height(), 17);
  EXPECT_EQ(visibleFrame(terminalClient->window(), rounded->actual), rounded->actual);
}

TEST_F(PlacementTest, WindowDestroyedDuringPlacementGivesNoFrame) {
  auto client = launch();
  ASSERT_TRUE(client);
  std::optional<PlacementResult> result;
  x11->service->place(ref(*client), {{10, 10}, {900, 900}}, PlacementStrategy::sizeMoveSize,
                      [&](PlacementResult r) { result = std::move(r); });
  client->destroy(client->window());
  ASSERT_TRUE(runLoopUntil([&] { return result.has_value(); }));
  // Either it finished before the window went, or it reads nothing back.
  if (result->actual) {
    EXPECT_EQ(result->actual, (quire::Rect{{10, 10}, {900, 900}}));
  }
  auto after = x11->place(ref(*client), {{10, 10}, {500, 500}}, PlacementStrategy::sizeMoveSize);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->actual);
}

}  // namespace
}  // namespace tilewick::x11test
