/*
 * Cycles stacks of windows that share a zone on a simulated desktop and checks which window comes
 * forward and what the panel announcing it shows. A test calls start(), builds its windows with
 * stackOf() and then calls cycle(), which also runs the queued work, so the checks see the
 * finished result. Shown panels collect in stackPanels.panels, and lastShown() reads the newest.
 * The later tests cover windows that don't count, windows outside the zones, the timing of the
 * fade and chains that stop halfway.
 */
#include <gtest/gtest.h>

#include "tests/services/arranger_fixture.hpp"

namespace tilewick {
namespace {

using quire::Rect;

// Halves on the built-in display, Grid 2×2 on the external one.
class StackCycleTest : public ArrangerFixture {
 public:
  // One application per window, each window focused in its application; the
  // first one given ends up in front.
  std::vector<WindowHandle> stackOf(const std::vector<Rect>& frames, Pid firstPid = 10) {
    std::vector<WindowHandle> out(frames.size());
    // Windows are added from back to front, so index 0 comes last and lies on top. Three frames
    // with firstPid 10 add pids 12, 11, 10 with window numbers 102, 101, 100.
    for (size_t i = frames.size(); i-- > 0;) {
      const Pid pid = firstPid + static_cast<Pid>(i);
      desktop.addApp(pid, "org.example.app" + std::to_string(i), "App " + std::to_string(i));
      giveIcon("org.example.app" + std::to_string(i));
      out[i] = addWindow(pid, frames[i], static_cast<WindowNumber>(100 + i));
      desktop.setFocusedWindow(pid, out[i]);
    }
    desktop.setFrontmostApp(firstPid);
    return out;
  }
  void cycle() {
    arranger->cycleStack();
    runAll();
  }
  // Needs at least one shown panel, since back() on an empty vector is undefined.
  const StackPanelContent& lastShown() { return stackPanels.panels.back()->content; }
  // Takes positions in the stackOf() list, not pids. at() throws for an application that was never
  // given an icon.
  std::vector<ImageRef> iconsOf(std::vector<size_t> apps) {
    std::vector<ImageRef> out;
    for (size_t i : apps) out.push_back(icons.at("org.example.app" + std::to_string(i)));
    return out;
  }
  std::vector<ImageRef> shownIcons() {
    std::vector<ImageRef> out;
    for (const auto& icon : lastShown().icons) out.push_back(icon.image);
    return out;
  }
  // Zone 1, the left half of the 1440 × 900 display. Its centre (360, 450) is where the panel is
  // expected.
  static constexpr Rect kLeft{0, 0, 720, 900};
};

TEST_F(StackCycleTest, CyclingRotatesTheStackAndShowsItsNewOrder) {
  start();
  stackOf({kLeft, kLeft, kLeft});  // app0 in front of app1 in front of app2
  cycle();
  ASSERT_EQ(stackPanels.panels.size(), 1u);
  EXPECT_EQ(lastShown().text, "Zone 1 \u00B7 3 windows");
  // The back window moves to the front and the others keep their order: 0 1 2 becomes 2 0 1, then
  // 1 2 0, then 0 1 2 again.
  EXPECT_EQ(shownIcons(), iconsOf({2, 0, 1}));
  ASSERT_EQ(lastShown().icons.size(), 3u);
  EXPECT_DOUBLE_EQ(lastShown().icons[0].side, 56);
  EXPECT_DOUBLE_EQ(lastShown().icons[0].alpha, 1.0);
  EXPECT_DOUBLE_EQ(lastShown().icons[1].side, 44.8);
  EXPECT_DOUBLE_EQ(lastShown().icons[2].alpha, 0.7);
  // Centred on the zone, 3 × 68 + 36 wide.
  EXPECT_EQ(lastShown().frame, Rect(360 - 120, 450 - 62, 240, 124));
  EXPECT_EQ(iconSizes.front(), 96);
  EXPECT_EQ(desktop.applications().frontmost()->pid, 12);

  cycle();
  EXPECT_EQ(shownIcons(), iconsOf({1, 2, 0}));
  cycle();
  EXPECT_EQ(shownIcons(), iconsOf({0, 1, 2}));
  EXPECT_EQ(desktop.applications().frontmost()->pid, 10);
}

TEST_F(StackCycleTest, PanelSizeFollowsTheShownIcons) {
  struct Case {
    const char* name;
    size_t windows;
    double width, height;
    size_t icons;
    const char* text;
  };
  // Eight icons give 8 × 68 + 36 = 580. One icon would need only 104, so the width stays at its
  // minimum of 220.
  const Case cases[] = {
      {"ten windows show eight icons", 10, 580, 124, 8, "Zone 1 \u00B7 10 windows"},
      {"one window", 1, 220, 124, 1, "Only window in zone 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    arranger.reset();
    snap.reset();
    start();
    stackOf(std::vector<Rect>(c.windows, kLeft), c.windows == 1 ? 200 : 300);
    cycle();
    EXPECT_EQ(lastShown().text, c.text);
    EXPECT_EQ(lastShown().icons.size(), c.icons);
    EXPECT_DOUBLE_EQ(lastShown().frame.width(), c.width);
    EXPECT_DOUBLE_EQ(lastShown().frame.height(), c.height);
    // The range covers the pids of both cases, 300 to 309 and 200, so no window is left to join
    // the next case's stack.
    for (Pid p = 200; p < 320; ++p) desktop.quitApp(p);
  }
}

TEST_F(StackCycleTest, ASpanStacksOnlyWithWindowsOfExactlyTheSameZones) {
  start();
  // The external display's top row (zones 1 and 2) in window-access coordinates.
  const Rect topRow(1440, -180, 1920, 540);
  const Rect topLeft(1440, -180, 960, 540);
  // The middle window overlaps the other two but covers only zone 1, so it is neither counted nor
  // rotated.
  stackOf({topRow, topLeft, topRow});
  cycle();
  EXPECT_EQ(lastShown().text, "Zone 1+2 \u00B7 2 windows");
  EXPECT_EQ(shownIcons(), iconsOf({2, 0}));
  EXPECT_EQ(lastShown().frame.midX(), 1440 + 960);
  // Panel frames count upwards from the bottom of the 900 high primary display: the row's middle
  // is at -180 + 270 = 90 from the top, which gives 900 - 90 = 810.
  EXPECT_EQ(lastShown().frame.midY(), 810);
}

TEST_F(StackCycleTest, WindowsOfNonRegularApplicationsAreNotPartOfTheStack) {
  start();
  stackOf({kLeft, kLeft});
  desktop.editApp(11, [](sim::SimApp& a) { a.regular = false; });
  cycle();
  EXPECT_EQ(lastShown().text, "Only window in zone 1");
  EXPECT_EQ(shownIcons(), iconsOf({0}));
}

TEST_F(StackCycleTest, AWindowOutsideTheZonesIsCentredOnTheScreenUnderThePointer) {
  start();
  stackOf({Rect(100, 100, 300, 200)});
  // The window is on the built-in display, the pointer on the external one. The panel follows the
  // pointer, to that display's centre (2400, 540).
  pointer.at = quire::Point{2000, 500};
  cycle();
  EXPECT_EQ(lastShown().text, "This window isn't in a zone");
  EXPECT_TRUE(lastShown().icons.empty());
  EXPECT_EQ(lastShown().frame, Rect(2400 - 110, 540 - 32, 220, 64));

  // No focused window gives the same answer; off every screen the primary one counts.
  desktop.setFocusedWindow(10, std::nullopt);
  pointer.at = quire::Point{-5000, -5000};
  cycle();
  EXPECT_EQ(stackPanels.panels.size(), 2u);
  EXPECT_EQ(lastShown().frame, Rect(720 - 110, 450 - 32, 220, 64));
}

TEST_F(StackCycleTest, ANewerPanelTakesOverTheFade) {
  start();
  stackOf({kLeft, kLeft});
  cycle();
  pass(1.0);
  cycle();
  ASSERT_EQ(stackPanels.panels.size(), 2u);
  auto first = stackPanels.panels[0];
  auto second = stackPanels.panels[1];
  EXPECT_FALSE(first->onScreen);
  EXPECT_TRUE(second->onScreen);
  // Now 2.2 seconds after the first panel and 1.2 after the second. The first one's fade never
  // starts, because the second has replaced it.
  pass(1.2);
  EXPECT_FALSE(first->fading);
  EXPECT_FALSE(second->fading);
  // At 1.35 seconds the second panel starts to fade, so its wait lies between 1.2 and 1.35
  // seconds.
  pass(0.15);
  EXPECT_FALSE(first->fading);
  EXPECT_TRUE(second->fading);
  EXPECT_DOUBLE_EQ(second->fadeSeconds, 0.25);
  stackPanels.finishFade(1);
  EXPECT_FALSE(second->onScreen);
  EXPECT_EQ(arranger->hud.token, 2);
}

TEST_F(StackCycleTest, AChainThatLosesItsFootingEndsQuietly) {
  start();
  stackOf({kLeft, kLeft});
  // No frontmost application: nothing at all.
  desktop.setFrontmostApp(std::nullopt);
  cycle();
  EXPECT_TRUE(stackPanels.panels.empty());

  // The back window's element is gone: nothing focused, no panel.
  desktop.clearCalls();
  // Number 555 belongs to no window on the desktop, so the back window that should come forward
  // can't be found.
  const std::vector<OnScreenWindow> onScreen{{100, 10, kLeft}, {555, 11, kLeft}};
  arranger->cycleStackWithOnScreen(onScreen, 0, ZoneSet{0});
  runAll();
  EXPECT_TRUE(stackPanels.panels.empty());
  for (const auto& call : desktop.callTexts()) EXPECT_EQ(call.find("setFrontmost"), std::string::npos) << call;

  // The displays changed while the list was read.
  arranger->cycleStackWithOnScreen(onScreen, 5, ZoneSet{0});
  runAll();
  EXPECT_TRUE(stackPanels.panels.empty());
}

}  // namespace
}  // namespace tilewick
