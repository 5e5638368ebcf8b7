#include <gtest/gtest.h>
// Xlib's macros after gtest's headers.
#include "harness/qt_loop.hpp"
#include "harness/session_fixture.hpp"
#include "platform/linux/qt_main_executor.hpp"
#include "platform/linux/x11_displays.hpp"

#include <X11/Xatom.h>

#include <chrono>

namespace tilewick::x11test {
namespace {

class DisplaysTest : public SessionTest {
 protected:
  void SetUp() override {
    qtApp();
    SessionTest::SetUp();
  }
  // A panel as managers expect one: a managed dock reserving a strut
  // (left, right, top, bottom and their ranges, as _NET_WM_STRUT_PARTIAL).
  void mapDock(const quire::Rect& frame, std::vector<long> strut) {
    Display* d = session->display();
    Window dock = XCreateSimpleWindow(d, session->root(), static_cast<int>(frame.minX()), static_cast<int>(frame.minY()),
                                      static_cast<unsigned>(frame.width()), static_cast<unsigned>(frame.height()), 0,
                                      0, 0);
    long type = static_cast<long>(session->atom("_NET_WM_WINDOW_TYPE_DOCK"));
    XChangeProperty(d, dock, session->atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    XChangeProperty(d, dock, session->atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut.data()), static_cast<int>(strut.size()));
    XMapWindow(d, dock);
    XSync(d, False);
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
  mapDock({1280, 0, 1280, 30}, {0, 0, 30, 0, 0, 0, 0, 0, 1280, 2559, 0, 0});
  // openbox may leave the dock's MapRequest pending until some other event
  // arrives: nudged now and then while waiting.
  auto nudged = std::chrono::steady_clock::now();
  EXPECT_TRUE(session->waitUntil(
      [&] {
        if (std::chrono::steady_clock::now() - nudged > std::chrono::milliseconds(100)) {
          session->nudgeWindowManager();
          nudged = std::chrono::steady_clock::now();
        }
        return session->workArea().height() < 1440;
      },
      std::chrono::milliseconds(10000)));
  X11Displays displays(scheduler);
  auto screens = displays.screens();
  ASSERT_EQ(screens.size(), 2u);
  if (session->windowManager() == "openbox") {
    EXPECT_EQ(screens[0].visibleFrame, screens[0].frame);
    EXPECT_EQ(screens[1].visibleFrame, (quire::Rect{{1280, 0}, {1280, 1410}}));
  } else {
    // Others publish the dock's room in their own time (fluxbox may take a
    // while under load); a later work-area change rebuilds the screens.
    EXPECT_TRUE(session->waitUntil([&] {
      auto now = X11Displays(scheduler).screens();
      return now.size() == 2 && now[1].visibleFrame.maxY() <= 1410;
    }));
  }
}

// A panel that comes up after the start (icewm's taskbar does, a moment after
// the manager) changes the work area the manager publishes: screens are
// rebuilt. The new area is written here as a manager would write it.
TEST_F(DisplaysTest, AWorkAreaChangedLaterIsNotified) {
  X11Displays displays(scheduler);
  int calls = 0;
  displays.onChange([&] { ++calls; });
  Display* d = session->display();
  auto readAreas = [&](const char* name) {
    std::vector<long> out;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, session->root(), session->atom(name), 0, 1024, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count >= 4) {
      out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    }
    if (data != nullptr) XFree(data);
    return out;
  };
  std::vector<long> areas;
  // The manager publishes it some time after it has started; KWin publishes
  // none while no panel takes part of the screen, which is the work area then.
  if (session->windowManager() == "kwin_x11") {
    const quire::Rect screen = session->workArea();
    areas = {static_cast<long>(screen.minX()), static_cast<long>(screen.minY()), static_cast<long>(screen.width()),
             static_cast<long>(screen.height())};
  } else {
    ASSERT_TRUE(session->waitUntil([&] {
      areas = readAreas("_NET_WORKAREA");
      return !areas.empty();
    }));
  }
  runLoopFor(std::chrono::milliseconds(600));  // changes of the start-up are behind us
  // GTK-based managers (metacity, marco) publish their own per-monitor areas,
  // which take precedence: the panel goes into both.
  std::vector<long> gtkAreas = readAreas("_GTK_WORKAREAS_D0");
  for (auto* list : {&areas, &gtkAreas}) {
    for (size_t i = 0; i + 3 < list->size(); i += 4) {
      (*list)[i + 1] += 40;  // a 40 px panel along the top
      (*list)[i + 3] -= 40;
    }
  }
  auto publish = [&] {
    for (const auto& [name, list] : {std::pair{"_NET_WORKAREA", &areas}, std::pair{"_GTK_WORKAREAS_D0", &gtkAreas}}) {
      if (list->empty()) continue;
      XChangeProperty(d, session->root(), session->atom(name), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list->data()), static_cast<int>(list->size()));
    }
    XSync(d, False);
  };
  calls = 0;
  publish();
  EXPECT_TRUE(runLoopUntil([&] { return calls > 0; }));
  // Written again unchanged: nothing to rebuild.
  runLoopFor(std::chrono::milliseconds(600));
  calls = 0;
  publish();
  runLoopFor(std::chrono::milliseconds(600));
  EXPECT_EQ(calls, 0);

  // GTK's work area of the current desktop counts too; other root properties
  // don't, nor the current desktop written again unchanged.
  auto settle = [&] {
    runLoopFor(std::chrono::milliseconds(600));
    calls = 0;
  };
  std::vector<long> gtkArea(areas.begin(), areas.begin() + 4);
  gtkArea[3] -= 20;  // and 20 px along the bottom
  auto setOnRoot = [&](const char* name) {
    XChangeProperty(d, session->root(), session->atom(name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(gtkArea.data()), 4);
    XSync(d, False);
  };
  settle();
  setOnRoot("_GTK_WORKAREAS_D0");
  EXPECT_TRUE(runLoopUntil([&] { return calls > 0; }));
  settle();
  setOnRoot("_GTK_WORKAREAS_D1");
  setOnRoot("TILEWICK_TEST_OTHER");
  // The same desktop written again, as managers do.
  const long desktop = 0;
  XChangeProperty(d, session->root(), session->atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&desktop), 1);
  XSync(d, False);
  runLoopFor(std::chrono::milliseconds(600));
  EXPECT_EQ(calls, 0);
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
