/*
 * Runs placeWindow against a simulated desktop with one application and one window, and checks the
 * steps, the mode and the frame it reports. Scene builds that desktop, lets a test bend the
 * window's behaviour before the window is added, and makes the call on a fake clock. The
 * misbehaviour comes from finite lists, one entry per write, so the length of a list decides which
 * write is the first to land exactly. The last tests check the text forms of strategies, modes and
 * results without a desktop.
 */
#include "app/window/placement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "platform/fake_time.hpp"
#include "platform/sim/sim_desktop.hpp"

namespace tilewick {
namespace {

using quire::Point;
using quire::Rect;
using quire::Size;
using sim::SimDesktop;
using sim::SimWindow;
using Mode = PlacementResult::Mode;

constexpr Pid kPid = 42;
// The window starts as 300x200 at 0,0. Centred here it lands at 100 + (800 - 300) / 2 = 350 and 50
// + (600 - 200) / 2 = 250, the place the fixed-size rows expect.
const Rect kTarget(100, 50, 800, 600);

// The step labels of a result, without their times.
std::string labels(const std::string& steps) {
  std::stringstream in(steps);
  std::string item, out;
  while (std::getline(in, item, ',')) {
    // The leading space has to go before the cut at the last space, or an item without a time
    // would be cut to nothing. "check-eui 1.3, eui-off 1.3" becomes "check-eui, eui-off".
    item.erase(0, item.find_first_not_of(' '));
    item = item.substr(0, item.rfind(' '));
    out += (out.empty() ? "" : ", ") + item;
  }
  return out;
}

struct Scene {
  SimDesktop desktop;
  FakeClock clock;
  WindowHandle window;

  // change runs after the defaults are set, so it can override them, but it must leave pid and
  // number alone: place() names the window by kPid and 7. An empty eui means the switch can't be
  // read.
  explicit Scene(const std::function<void(SimWindow&)>& change, std::optional<bool> eui = std::nullopt) {
    sim::SimApp app;
    app.pid = kPid;
    app.appId = "org.example.Editor";
    app.name = "Editor";
    app.enhancedUserInterface = eui;
    desktop.addApp(app);
    SimWindow w;
    w.pid = kPid;
    w.frame = Rect(0, 0, 300, 200);
    w.number = 7;
    change(w);
    window = desktop.addWindow(w);
  }
  PlacementResult place(PlacementStrategy strategy = PlacementStrategy::sizeMoveSize, Rect target = kTarget,
                        std::optional<Rect> bounds = std::nullopt) {
    auto access = desktop.windowAccessFactory().make();
    return placeWindow(*access, desktop.applications(), clock, WindowRef{window, kPid, 7}, target, strategy, bounds);
  }
  // Counts separate position writes. The combined write is recorded as setFrame, so zero here
  // doesn't mean that the window was left untouched.
  size_t moves() const {
    auto calls = desktop.callTexts();
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
      return c.rfind("setPosition", 0) == 0;
    }));
  }
};

struct OutcomeCase {
  const char* name;
  PlacementStrategy strategy;
  // The rows expect eui-off and eui-on just where this is true, with eui-on as the last step,
  // after any correction.
  std::optional<bool> eui;
  std::function<void(SimWindow&)> window;
  const char* steps;
  Mode mode;
  // Dereferenced when it is compared with the simulated window's frame, so a row has to fill it
  // in.
  std::optional<Rect> actual;
};

TEST(Placement, EveryOutcomeRecordsItsSteps) {
  const auto smm = PlacementStrategy::sizeMoveSize;
  const auto mr = PlacementStrategy::moveThenResize;
  auto none = [](SimWindow&) {};
  // The combined write uses up the first displacement and the first excess. After it, sizeMoveSize
  // makes one move and two resizes, moveThenResize one of each. So two displacements, or three
  // excesses under sizeMoveSize, last through the strategy and leave the correction exact.
  const OutcomeCase cases[] = {
      // One write for position and size; the strategy's steps only after an
      // answer that misses.
      {"first attempt, switch on", smm, true, none, "check-eui, eui-off, check-resizable, move+resize, eui-on",
       Mode::resized, kTarget},
      {"first attempt, switch off", smm, false, none, "check-eui, check-resizable, move+resize", Mode::resized,
       kTarget},
      {"first attempt, switch unreadable", mr, std::nullopt, none, "check-eui, check-resizable, move+resize",
       Mode::resized, kTarget},
      {"first attempt, move then resize, switch on", mr, true, none,
       "check-eui, eui-off, check-resizable, move+resize, eui-on", Mode::resized, kTarget},
      {"strategy after a missed answer", smm, true, [](SimWindow& w) { w.moveDisplacements = {{10, 0}}; },
       "check-eui, eui-off, check-resizable, move+resize, resize, move, resize, read, eui-on", Mode::resized,
       kTarget},
      {"position corrected", smm, true, [](SimWindow& w) { w.moveDisplacements = {{10, 0}, {10, 0}}; },
       "check-eui, eui-off, check-resizable, move+resize, resize, move, resize, read, fix-move, read, eui-on",
       Mode::resized, kTarget},
      {"position corrected, move then resize", mr, std::nullopt,
       [](SimWindow& w) { w.moveDisplacements = {{0, -3}, {0, -3}}; },
       "check-eui, check-resizable, move+resize, move, resize, read, fix-move, read", Mode::resized, kTarget},
      {"size corrected", smm, true, [](SimWindow& w) { w.resizeExcess = {{40, 0}, {40, 0}, {40, 0}}; },
       "check-eui, eui-off, check-resizable, move+resize, resize, move, resize, read, fix-resize, read, eui-on",
       Mode::resized, kTarget},
      {"size then position corrected", mr, std::nullopt,
       [](SimWindow& w) {
         w.resizeExcess = {{0, 40}, {0, 40}};
         w.moveDisplacements = {{5, 5}, {5, 5}};
       },
       "check-eui, check-resizable, move+resize, move, resize, read, fix-resize, read, fix-move, read", Mode::resized,
       kTarget},
      {"minimum size enforced, no position fix after centring", smm, true,
       [](SimWindow& w) {
         // Resizing to 800x600 gives 840x700 however often it is tried, so fix-resize can't help
         // and the mode changes. The displacements are spent by then: the centring move lands on
         // 100,50 and does the work of a fix-move, although the last reading showed 130,80.
         w.minSize = Size{840, 700};
         w.moveDisplacements = {{30, 30}, {30, 30}};
       },
       "check-eui, eui-off, check-resizable, move+resize, resize, move, resize, read, fix-resize, read, centre, read, "
       "eui-on",
       Mode::centredMinimumSize, Rect(100, 50, 840, 700)},
      {"not resizable", smm, true, [](SimWindow& w) { w.sizeSettable = false; },
       "check-eui, eui-off, check-resizable, read, move, read, eui-on", Mode::centredFixedSize,
       Rect(350, 250, 300, 200)},
      {"resizability unknown counts as not resizable", mr, std::nullopt,
       [](SimWindow& w) { w.sizeSettable.reset(); }, "check-eui, check-resizable, read, move, read",
       Mode::centredFixedSize, Rect(350, 250, 300, 200)},
      {"maximised", smm, std::nullopt, [](SimWindow& w) { w.maximized = true; },
       "check-eui, unmaximize, read, check-resizable, move+resize", Mode::resized, kTarget},
      {"maximised, move then resize, switch on", mr, true, [](SimWindow& w) { w.maximized = true; },
       "check-eui, eui-off, unmaximize, read, check-resizable, move+resize, eui-on", Mode::resized, kTarget},
      {"maximised and not resizable", smm, std::nullopt,
       [](SimWindow& w) {
         // Two readings come before the move: one after unmaximizing, and one for the size to
         // centre.
         w.maximized = true;
         w.sizeSettable = false;
       },
       "check-eui, unmaximize, read, check-resizable, read, move, read", Mode::centredFixedSize,
       Rect(350, 250, 300, 200)},
      // A manager that keeps the window where it is (a quick-tiled window) is
      // asked once, and its refusal is no minimum size.
      {"move refused", smm, std::nullopt, [](SimWindow& w) { w.refusesMoves = true; },
       "check-eui, check-resizable, move+resize, read", Mode::refused, Rect(0, 0, 800, 600)},
      {"move refused, move then resize", mr, true, [](SimWindow& w) { w.refusesMoves = true; },
       "check-eui, eui-off, check-resizable, move+resize, read, eui-on", Mode::refused, Rect(0, 0, 800, 600)},
      {"not resizable, move refused", smm, std::nullopt,
       [](SimWindow& w) {
         // The steps are those of a successful centring. What makes the mode refused is the last
         // reading, which still shows the window at 0,0.
         w.sizeSettable = false;
         w.refusesMoves = true;
       },
       "check-eui, check-resizable, read, move, read", Mode::refused, Rect(0, 0, 300, 200)},
  };
  for (const auto& c : cases) {
    // Placing uses up the lists and changes the frame, so a row can't share its scene with the
    // next.
    Scene scene(c.window, c.eui);
    PlacementResult result = scene.place(c.strategy);
    EXPECT_EQ(labels(result.steps), c.steps) << c.name;
    EXPECT_EQ(result.mode, c.mode) << c.name;
    EXPECT_EQ(result.actual, c.actual) << c.name;
    EXPECT_EQ(result.requested, kTarget) << c.name;
    EXPECT_EQ(result.strategy, c.strategy) << c.name;
    EXPECT_EQ(result.unmaximized.has_value(), std::string(c.steps).find("unmaximize") != std::string::npos) << c.name;
    EXPECT_EQ(scene.desktop.app(kPid)->enhancedUserInterface, c.eui) << c.name << ": the switch is put back";
    // Compares with the window itself, so a result that just echoed the target would fail in the
    // refused and centred rows.
    EXPECT_EQ(scene.desktop.window(scene.window)->frame, *c.actual) << c.name;
    EXPECT_FALSE(scene.desktop.window(scene.window)->maximized) << c.name;
  }
}

// A manager that keeps windows on the screen (icewm) refuses the zone's place
// to a window that cannot be made as narrow as the zone: the centred place
// inside the display fits, and is taken.
TEST(Placement, AWindowWiderThanItsZoneGoesWhereItFitsWhenTheZonesPlaceIsRefused) {
  // From x = 100 the window would end at 940, beyond 900, so that place is refused. It moves to
  // 900 - 840 = 60 instead, while 50 + 700 = 750 just fits and y stays at 50.
  const Rect display(0, 0, 900, 750);
  Scene scene([&](SimWindow& w) {
    w.minSize = Size{840, 700};
    w.keptInside = display;
  });
  const PlacementResult result = scene.place(PlacementStrategy::sizeMoveSize, kTarget, display);
  EXPECT_EQ(labels(result.steps), "check-eui, check-resizable, move+resize, read, centre, read");
  EXPECT_EQ(result.mode, Mode::centredMinimumSize);
  EXPECT_EQ(result.actual, Rect(60, 50, 840, 700));
  EXPECT_EQ(scene.desktop.window(scene.window)->frame, Rect(60, 50, 840, 700));
}

// A constant error in size and position, with the steps it must cause. Rows at 2 and 2.5 lie on
// either side of the limit.
struct BoundaryCase {
  const char* name;
  Size excess;  // of every resize
  Point displacement;  // of every move
  const char* tail;    // the steps after check-resizable
  Mode mode;
};

TEST(Placement, ToleranceIsTwoPointsAndStrict) {
  const BoundaryCase cases[] = {
      {"2 wider", {2, 0}, {0, 0}, "move+resize", Mode::resized},
      {"2 higher, 2 right", {0, 2}, {2, 0}, "move+resize", Mode::resized},
      {"2.5 wider", {2.5, 0}, {0, 0}, "move+resize, resize, move, resize, read, fix-resize, read", Mode::resized},
      {"2.5 higher", {0, 2.5}, {0, 0}, "move+resize, resize, move, resize, read, fix-resize, read", Mode::resized},
      {"2.5 left", {0, 0}, {-2.5, 0}, "move+resize, resize, move, resize, read, fix-move, read", Mode::resized},
      {"2.5 down", {0, 0}, {0, 2.5}, "move+resize, resize, move, resize, read, fix-move, read", Mode::resized},
      {"narrower: only the position is corrected", {-200, -100}, {20, 0},
       "move+resize, resize, move, resize, read, fix-move, read", Mode::resized},
  };
  for (const auto& c : cases) {
    Scene scene([&](SimWindow& w) {
      // The lists cover the combined write and the strategy's writes, so a correction lands
      // exactly and one is enough. An excess of 2 leaves the window 802 wide and is accepted. In
      // the narrower row the window stays at 600x500: a size below the target isn't corrected, the
      // 20-point shift is.
      w.resizeExcess = {c.excess, c.excess, c.excess};
      w.moveDisplacements = {c.displacement, c.displacement};
    });
    PlacementResult result = scene.place();
    EXPECT_EQ(labels(result.steps), std::string("check-eui, check-resizable, ") + c.tail) << c.name;
    EXPECT_EQ(result.mode, c.mode) << c.name;
  }
}

TEST(Placement, ReadFailuresKeepWhatWasKnown) {
  {  // nothing readable after the strategy's steps
    Scene scene([](SimWindow& w) { w.frameReadsLeft = 0; });
    auto result = scene.place();
    // With no reading there is nothing to compare, so no correction follows. The empty actual, not
    // the mode, shows that the frame is unknown.
    EXPECT_EQ(labels(result.steps), "check-eui, check-resizable, move+resize, resize, move, resize, read");
    EXPECT_EQ(result.mode, Mode::resized);
    EXPECT_EQ(result.actual, std::nullopt);
  }
  {  // a window that cannot be resized nor read is not moved at all
    // Centring needs the window's size, which no reading supplies. The mode still says
    // centredFixedSize, so it doesn't prove that a move took place.
    Scene scene([](SimWindow& w) {
      w.frameReadsLeft = 0;
      w.sizeSettable = false;
    });
    auto result = scene.place();
    EXPECT_EQ(labels(result.steps), "check-eui, check-resizable, read");
    EXPECT_EQ(result.mode, Mode::centredFixedSize);
    EXPECT_EQ(result.actual, std::nullopt);
    EXPECT_EQ(scene.moves(), 0u);
  }
  {  // not resizable: the frame stops reading after the centring move
    Scene scene([](SimWindow& w) {
      // The one good reading supplies the size for centring. It shows the frame before the move,
      // so it isn't reported as the result.
      w.frameReadsLeft = 1;
      w.sizeSettable = false;
    });
    auto result = scene.place();
    EXPECT_EQ(labels(result.steps), "check-eui, check-resizable, read, move, read");
    EXPECT_EQ(result.actual, std::nullopt);
  }
  {  // the reading after fix-resize fails: the earlier reading stays and still overshoots
    Scene scene([](SimWindow& w) {
      // The reading after the strategy shows 840x600 and is the last to succeed. fix-resize then
      // lands at 800x600 in the simulation, but the code can't see that, so it goes on to centre
      // and reports the older reading.
      w.frameReadsLeft = 1;
      w.resizeExcess = {{40, 0}, {40, 0}, {40, 0}};
    });
    auto result = scene.place();
    EXPECT_EQ(labels(result.steps),
              "check-eui, check-resizable, move+resize, resize, move, resize, read, fix-resize, read, centre, read");
    EXPECT_EQ(result.actual, Rect(100, 50, 840, 600));
    EXPECT_EQ(result.mode, Mode::centredMinimumSize);
  }
  {  // one position correction at most
    // The third displacement hits fix-move as well, leaving the window at 110. That error is
    // reported, not corrected again.
    Scene scene([](SimWindow& w) { w.moveDisplacements = {{10, 0}, {10, 0}, {10, 0}}; });
    auto result = scene.place();
    EXPECT_EQ(labels(result.steps), "check-eui, check-resizable, move+resize, resize, move, resize, read, fix-move, read");
    EXPECT_EQ(result.actual, Rect(110, 50, 800, 600));
  }
}

TEST(Placement, StepsAreTimedAndTheApplicationIsNamed) {
  Scene scene([](SimWindow&) {}, true);
  // A clock reading advances time by 1.26 ms, so a step between two readings prints as 1.3. Five
  // steps make 10 readings, 12 with start and end, hence 11 ticks or 13.86 ms.
  scene.clock.setTickPerRead(1'260'000);
  auto result = scene.place(PlacementStrategy::moveThenResize);
  EXPECT_EQ(result.steps, "check-eui 1.3, eui-off 1.3, check-resizable 1.3, move+resize 1.3, eui-on 1.3");
  // Start, two readings per step, end.
  EXPECT_DOUBLE_EQ(result.millis, 1.26 * 11);
  EXPECT_EQ(result.appName, "Editor");
  EXPECT_EQ(result.appId, std::optional<std::string>("org.example.Editor"));

  // An empty name falls back to the pid, and an empty appId is reported as none, not as an empty
  // string.
  scene.desktop.editApp(kPid, [](sim::SimApp& a) {
    a.name.clear();
    a.appId.clear();
  });
  result = scene.place();
  EXPECT_EQ(result.appName, "pid 42");
  EXPECT_EQ(result.appId, std::nullopt);

  scene.desktop.quitApp(kPid);
  result = scene.place();
  EXPECT_EQ(result.appName, "pid 42");
  EXPECT_EQ(result.appId, std::nullopt);
  EXPECT_EQ(result.actual, std::nullopt);
}

TEST(Placement, AFrameTakenAtOnceCostsOneWrite) {
  Scene scene([](SimWindow&) {});
  auto result = scene.place();
  EXPECT_EQ(result.actual, kTarget);
  std::vector<std::string> writes;
  // The prefix catches setPosition as well as setFrame, so an extra move would lengthen the list.
  for (const auto& call : scene.desktop.callTexts()) {
    if (call.rfind("set", 0) == 0) writes.push_back(call);
  }
  EXPECT_EQ(writes, std::vector<std::string>{"setFrame #1 100,50 800x600"});
}

TEST(Placement, NonFiniteTargetsAreNotSentButStillRecorded) {
  Scene scene([](SimWindow&) {});
  double nan = std::numeric_limits<double>::quiet_NaN();
  // One NaN coordinate is enough to leave out the combined write. The strategy's steps are still
  // recorded, but no position write reaches the desktop.
  auto result = scene.place(PlacementStrategy::moveThenResize, Rect(nan, 0, 800, 600));
  EXPECT_EQ(labels(result.steps), "check-eui, check-resizable, move, resize, read");
  EXPECT_EQ(scene.moves(), 0u);
}

TEST(Placement, RawValuesConvertBothWays) {
  EXPECT_EQ(rawValue(PlacementStrategy::moveThenResize), "move \u2192 resize");
  EXPECT_EQ(rawValue(PlacementStrategy::sizeMoveSize), "resize \u2192 move \u2192 resize");
  for (auto s : allPlacementStrategies) EXPECT_EQ(placementStrategyFromRawValue(rawValue(s)), s);
  for (auto m : {Mode::resized, Mode::centredFixedSize, Mode::centredMinimumSize, Mode::refused})
    EXPECT_EQ(placementModeFromRawValue(rawValue(m)), m);
  EXPECT_EQ(rawValue(Mode::centredFixedSize), "centred (window can't be resized)");
  EXPECT_EQ(rawValue(Mode::centredMinimumSize), "centred (app enforces a minimum size)");
  // Parsing is an exact match: an ASCII arrow, a different case, the beginning of a valid text or
  // a trailing space gives no value.
  for (const char* other : {"", "move -> resize", "Move \u2192 resize", "resize \u2192 move", "Resized", "resized "}) {
    EXPECT_EQ(placementStrategyFromRawValue(other), std::nullopt) << other;
    EXPECT_EQ(placementModeFromRawValue(other), std::nullopt) << other;
  }
}

// The log names the place a window larger than its zone really got.
TEST(Placement, TheTextNamesThePlaceAWindowLargerThanItsZoneGot) {
  const Rect zone(1280, 0, 1280, 1440), display(0, 0, 2560, 1440);
  struct Case {
    const char* name;
    Mode mode;
    std::optional<Rect> actual;
    std::optional<Rect> bounds;
    const char* text;
  };
  // For 1500x1380, x is 2560 - 1500 = 1060, against the right edge. Centring would put y at (1440
  // - 1380) / 2 = 30, above bounds that begin at 40, so the top edge is named too. Without a frame
  // the text falls back to plain "centred".
  const std::vector<Case> cases = {
      {"resized", Mode::resized, zone, display, "resized"},
      {"centred", Mode::centredFixedSize, Rect(1720, 520, 400, 400), display, "centred (window can't be resized)"},
      {"pushed left by the right edge", Mode::centredMinimumSize, Rect(1160, 0, 1400, 1440), display,
       "kept on the display against its right edge (app enforces a minimum size)"},
      {"pushed into a corner", Mode::centredMinimumSize, Rect(1060, 40, 1500, 1380), Rect(0, 40, 2560, 1400),
       "kept on the display against its right and top edges (app enforces a minimum size)"},
      {"wider, inside the display", Mode::centredMinimumSize, Rect(1280, 420, 1200, 600), Rect(1280, 0, 1200, 800),
       "from the zone's left edge, centred top to bottom (app enforces a minimum size)"},
      {"no bounds", Mode::centredMinimumSize, Rect(1280, 0, 1400, 1500), std::nullopt,
       "from the zone's top-left corner (app enforces a minimum size)"},
      {"not read back", Mode::centredMinimumSize, std::nullopt, display, "centred (app enforces a minimum size)"},
  };
  for (const Case& c : cases) {
    PlacementResult r;
    // This row needs a zone narrower than its 1200-point window; in the usual 1280 it would fit.
    // The row is picked by its name, so renaming it changes the zone under test.
    r.requested = c.name == std::string("wider, inside the display") ? Rect(1280, 0, 1000, 1440) : zone;
    r.mode = c.mode;
    r.actual = c.actual;
    r.bounds = c.bounds;
    EXPECT_EQ(placementText(r), c.text) << c.name;
  }
}

}  // namespace
}  // namespace tilewick
