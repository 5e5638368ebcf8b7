/*
 * These tests pin down how the simulated desktop answers, since other tests rely on it in place of
 * a real one. Each describes windows as SimWindow values, adds them under an application's pid,
 * and then acts on the returned handles through a connection made by the window access factory.
 * The desktop holds the state and the call record, so what one connection does shows through
 * another.
 */
#include "platform/sim/sim_desktop.hpp"

#include <gtest/gtest.h>

namespace tilewick::sim {
namespace {

using quire::Point;
using quire::Rect;
using quire::Size;

struct SizeCase {
  const char* name;
  SimWindow window;
  Size requested;
  Size expected;
};

TEST(SimDesktop, WindowsTakeSizesWithinTheirConstraints) {
  // Starts from a 300×200 window, so an expected 300×200 below means the request was refused and
  // the old size kept.
  auto with = [](auto change) {
    SimWindow w;
    w.pid = 10;
    w.frame = Rect(0, 0, 300, 200);
    change(w);
    return w;
  };
  const SizeCase cases[] = {
      {"free", with([](SimWindow&) {}), {640, 480}, {640, 480}},
      {"minimum", with([](SimWindow& w) { w.minSize = Size{700, 500}; }), {640, 480}, {700, 500}},
      {"maximum", with([](SimWindow& w) { w.maxSize = Size{600, 400}; }), {640, 480}, {600, 400}},
      {"increments from the minimum",
       with([](SimWindow& w) {
         // Sizes grow from the minimum in whole steps. The width fits exactly, (640 - 10) / 9 =
         // 70, but 460 / 17 is just over 27, so the height becomes 20 + 27 * 17 = 479.
         w.minSize = Size{10, 20};
         w.sizeIncrement = Size{9, 17};
       }),
       {640, 480}, {10 + 70 * 9, 20 + 27 * 17}},
      {"not settable", with([](SimWindow& w) { w.sizeSettable = false; }), {640, 480}, {300, 200}},
      {"settable unknown", with([](SimWindow& w) { w.sizeSettable.reset(); }), {640, 480}, {300, 200}},
      {"maximised", with([](SimWindow& w) { w.maximized = true; }), {640, 480}, {300, 200}},
  };
  for (const auto& c : cases) {
    // A new desktop for each case keeps one window's constraints from affecting the next.
    SimDesktop desktop;
    desktop.addApp(10, "org.example.app", "App");
    auto handle = desktop.addWindow(c.window);
    auto access = desktop.windowAccessFactory().make();
    access->setSize(handle, c.requested);
    EXPECT_EQ(access->size(handle), std::optional<Size>(c.expected)) << c.name;
  }
}

TEST(SimDesktop, MovesLandDisplacedThenExactlyAndMaximisedWindowsStayUntilUnmaximised) {
  SimDesktop desktop;
  desktop.addApp(10);
  SimWindow w;
  w.pid = 10;
  w.frame = Rect(0, 0, 300, 200);
  // Holds one displacement, used up by the first move that takes effect: (100, 100) lands at (105,
  // 97), and the same request repeated lands exactly.
  w.moveDisplacements = {{5, -3}};
  w.maximized = true;
  auto h = desktop.addWindow(w);
  auto access = desktop.windowAccessFactory().make();
  // Refused while maximised, and the displacement is not spent, as the first move after unmaximize
  // still shows it.
  access->setPosition(h, {100, 100});
  EXPECT_EQ(access->position(h), std::optional<Point>(Point{0, 0}));
  EXPECT_EQ(access->maximized(h), std::optional<bool>(true));
  access->unmaximize(h);
  access->setPosition(h, {100, 100});
  EXPECT_EQ(access->position(h), std::optional<Point>(Point{105, 97}));
  access->setPosition(h, {100, 100});
  EXPECT_EQ(access->position(h), std::optional<Point>(Point{100, 100}));
}

TEST(SimDesktop, FramesTurnUnreadableAfterTheGivenReadsAndCallsAreRecordedPerConnection) {
  SimDesktop desktop;
  desktop.addApp(10);
  SimWindow w;
  w.pid = 10;
  w.frame = Rect(1, 2, 3, 4);
  // The allowance belongs to the window, not the connection: the first connection's position and
  // size use it up together, and the second gets neither.
  w.frameReadsLeft = 1;
  auto h = desktop.addWindow(w);
  auto first = desktop.windowAccessFactory().make();
  auto second = desktop.windowAccessFactory().make();
  EXPECT_TRUE(first->position(h));
  EXPECT_TRUE(first->size(h));
  EXPECT_FALSE(second->position(h));
  EXPECT_FALSE(second->size(h));
  auto calls = desktop.calls();
  // Reads that fail are recorded as well, so two answered and two unanswered calls make four.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].text, "position #1");
  EXPECT_EQ(calls[1].text, "size #1");
  EXPECT_NE(calls[0].connection, calls[2].connection);
  EXPECT_EQ(calls[2].connection, calls[3].connection);
}

TEST(SimDesktop, OnScreenListAndWindowAtSeeOnlyWhatTheDesktopShows) {
  SimDesktop desktop;
  desktop.setOwnPid(1);
  desktop.addApp(1);
  desktop.addApp(10);
  SimWindow normal;
  normal.pid = 10;
  normal.frame = Rect(0, 0, 500, 500);
  auto back = desktop.addWindow(normal);
  // Copies the frame, so all three windows cover the point (10, 10) and only their state decides
  // which one is found.
  SimWindow minimised = normal;
  minimised.minimized = true;
  desktop.addWindow(minimised);
  SimWindow overlay = normal;
  overlay.pid = 1;
  overlay.managed = false;
  overlay.layer = 25;
  auto front = desktop.addWindow(overlay);
  auto access = desktop.windowAccessFactory().make();

  auto managed = access->onScreenList(false);
  ASSERT_EQ(managed.size(), 1u);
  EXPECT_EQ(managed[0].ownerPid, std::optional<int64_t>(10));
  // Passing true adds the unmanaged overlay, listed first because it is in front; the minimised
  // window is in neither list.
  auto all = access->onScreenList(true);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].ownerPid, std::optional<int64_t>(1));
  // The overlay was given no number, so its handle's raw value stands in.
  EXPECT_EQ(all[0].number, std::optional<int64_t>(static_cast<int64_t>(front.raw)));
  // The search passes over the overlay in front and the minimised window to reach the one at the
  // back.
  EXPECT_EQ(access->windowAt({10, 10}), std::optional<WindowHandle>(back));
  EXPECT_EQ(access->windowAt({500, 10}), std::nullopt);  // right edge is outside

  desktop.quitApp(10);
  EXPECT_EQ(access->windowAt({10, 10}), std::nullopt);
  // An application that has quit gives no list at all, which differs from an empty one.
  EXPECT_EQ(access->windows(10), std::nullopt);
  EXPECT_EQ(desktop.applications().byPid(10), std::nullopt);
}

}  // namespace
}  // namespace tilewick::sim
