#include <gtest/gtest.h>
// Xlib's macros after gtest's headers.
#include "harness/qt_loop.hpp"
#include "harness/session_fixture.hpp"
#include "platform/linux/qt_main_executor.hpp"
#include "platform/linux/x11_displays.hpp"

#include <X11/Xatom.h>

namespace tilewick::x11test {
namespace {

class DisplaysTest : public SessionTest {
 protected:
  void SetUp() override {
    qtApp();
    SessionTest::SetUp();
  }
  QtScheduler scheduler;
};

TEST_F(DisplaysTest, TwoMonitorsWithNamesFramesAndVisibleFrames) {
  ASSERT_TRUE(session->setMonitors({{"RIGHT", {{1280, 0}, {1280, 1440}}, false},
                                    {"LEFT", {{0, 0}, {1280, 1440}}, true}}));
  X11Displays displays(scheduler);
  auto screens = displays.screens();
  ASSERT_EQ(screens.size(), 2u);
  // Primary first; screen coordinates with the origin at its bottom left.
  EXPECT_EQ(screens[0].name, "LEFT");
  EXPECT_EQ(screens[1].name, "RIGHT");
  EXPECT_EQ(screens[0].frame, (quire::Rect{{0, 0}, {1280, 1440}}));
  EXPECT_EQ(screens[1].frame, (quire::Rect{{1280, 0}, {1280, 1440}}));
  for (const auto& s : screens) {
    EXPECT_EQ(s.frame.unionWith(s.visibleFrame), s.frame) << s.name;  // the visible frame lies inside
    ASSERT_TRUE(s.displayNumber);
    // Xvfb monitors have no EDID: no UUID, and nothing built in.
    EXPECT_FALSE(displays.uuid(*s.displayNumber));
    EXPECT_FALSE(displays.isBuiltIn(*s.displayNumber));
  }
  EXPECT_NE(screens[0].displayNumber, screens[1].displayNumber);
  if (session->windowManager() == "openbox" || session->windowManager() == "fluxbox") {
    // No panel: the whole monitor is visible.
    EXPECT_EQ(screens[0].visibleFrame, screens[0].frame);
  }
}

TEST_F(DisplaysTest, PanelStrutsShrinkTheVisibleFrame) {
  ASSERT_TRUE(session->setMonitors({{"LEFT", {{0, 0}, {1280, 1440}}, true}, {"RIGHT", {{1280, 0}, {1280, 1440}}, false}}));
  // A dock along the top of the right monitor only.
  Display* d = session->display();
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  Window dock = XCreateWindow(d, session->root(), 1280, 0, 1280, 30, 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWOverrideRedirect, &attrs);
  long strut[12] = {0, 0, 30, 0, 0, 0, 0, 0, 1280, 2559, 0, 0};
  XChangeProperty(d, dock, session->atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(strut), 12);
  XMapWindow(d, dock);
  XSync(d, False);
  X11Displays displays(scheduler);
  auto screens = displays.screens();
  ASSERT_EQ(screens.size(), 2u);
  if (session->windowManager() == "openbox") {
    EXPECT_EQ(screens[0].visibleFrame, screens[0].frame);
    EXPECT_EQ(screens[1].visibleFrame, (quire::Rect{{1280, 0}, {1280, 1410}}));
  } else {
    EXPECT_LE(screens[1].visibleFrame.maxY(), 1410);
  }
}

TEST_F(DisplaysTest, MonitorAddedAtRunTimeIsNotifiedOnce) {
  X11Displays displays(scheduler);
  int calls = 0;
  displays.onChange([&] { ++calls; });
  ASSERT_EQ(displays.screens().size(), 1u);
  ASSERT_TRUE(session->setMonitors({{"LEFT", {{0, 0}, {1280, 1440}}, true}, {"RIGHT", {{1280, 0}, {1280, 1440}}, false}}));
  EXPECT_TRUE(runLoopUntil([&] { return calls > 0; }));
  runLoopFor(std::chrono::milliseconds(600));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(displays.screens().size(), 2u);
}

}  // namespace
}  // namespace tilewick::x11test
