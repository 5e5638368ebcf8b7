/*
 * Drives WindowService by hand against a simulated desktop and checks which executor does the
 * work, when completions arrive and what they carry. The fixture hands the service four manual
 * executors, whose jobs wait until a test runs them. A call puts its work on queue, scan or list,
 * and the result comes back as a job on main, so a test has to run the worker first and main after
 * it. settle() does this until nothing is left. Tests about order run the executors one by one
 * instead.
 */
#include "app/window/window_service.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "platform/fake_time.hpp"
#include "platform/sim/sim_desktop.hpp"

namespace tilewick {
namespace {

using quire::Point;
using quire::Rect;
using quire::Size;
using sim::SimDesktop;
using sim::SimWindow;

// The pid the service must treat as its own: windows with it are left out of lists and can block
// the search under the pointer.
constexpr Pid kOwn = 1;

// A null title leaves the simulated window's default in place, which the capture test expects to
// read as an empty string.
SimWindow windowOf(Pid pid, Rect frame, std::optional<WindowNumber> number, const char* title = nullptr) {
  SimWindow w;
  w.pid = pid;
  w.frame = frame;
  w.number = number;
  if (title) w.title = title;
  return w;
}

// The service is declared last and so destroyed first, before the desktop, clock and executors it
// was built with.
class WindowServiceTest : public ::testing::Test {
 protected:
  WindowServiceTest() {
    desktop.setOwnPid(kOwn);
    desktop.addApp(kOwn, "io.tilewick", "Tilewick");
    desktop.addApp(10, "org.example.editor", "Editor");
    desktop.addApp(20, "org.example.viewer", "Viewer");
    service = std::make_unique<WindowService>(WindowService::Executors{main, queue, scan, list},
                                              desktop.windowAccessFactory(), desktop.windowCreationSource(),
                                              desktop.applications(), clock);
  }
  // Runs every worker job, then the main thread's.
  void settle() {
    // The sum makes all four executors run in each round, where a short-circuiting operator could
    // skip some. The loop ends after a round that ran nothing, so work posted by a completion is
    // run as well.
    while (queue.runAll() + scan.runAll() + list.runAll() + main.runAll() > 0) {
    }
  }

  SimDesktop desktop;
  FakeClock clock;
  ManualExecutor main, queue, scan, list;
  std::unique_ptr<WindowService> service;
};

TEST_F(WindowServiceTest, CompletionsArriveOnlyOnTheMainExecutorInQueueOrder) {
  auto w = desktop.addWindow(windowOf(10, Rect(0, 0, 300, 200), 5, "Doc"));
  std::vector<std::string> done;
  service->place({w, 10, 5}, Rect(10, 10, 400, 300), PlacementStrategy::sizeMoveSize,
                 [&](PlacementResult) { done.push_back("place"); });
  // The size tells whether the capture saw the window before or after the placement: 300x200 gives
  // "before", 400x300 "after".
  service->captureWindows({{10, "org.example.editor", "Editor"}},
                          [&](std::vector<CapturedWindow> c) { done.push_back(c.at(0).frame.size == Size{400, 300} ? "after" : "before"); });
  service->captureWindows({}, [&](std::vector<CapturedWindow> c) { done.push_back("empty " + std::to_string(c.size())); });
  service->frameOf({w, 10, 5}, [&](std::optional<Rect>) { done.push_back("frame"); });
  // The placement and the frame request share one queue, the two captures the other. The capture
  // of no applications takes the same route as a full one and doesn't complete on the spot.
  EXPECT_EQ(queue.pending(), 2u);
  EXPECT_EQ(scan.pending(), 2u);

  // The scan queue runs first: its captures may overtake the placement.
  scan.runAll();
  EXPECT_TRUE(done.empty()) << "nothing completes off the main thread";
  EXPECT_EQ(main.pending(), 2u);
  main.runAll();
  queue.runAll();
  // The placement and the frame reading have run by now, but their completions wait on main, so
  // the count is still two.
  EXPECT_EQ(done.size(), 2u);
  main.runAll();
  EXPECT_EQ(done, (std::vector<std::string>{"before", "empty 0", "place", "frame"}));
}

TEST_F(WindowServiceTest, CompletionsOutliveTheService) {
  auto w = desktop.addWindow(windowOf(10, Rect(0, 0, 300, 200), 5));
  std::optional<Rect> frame;
  service->frameOf({w, 10, 5}, [&](std::optional<Rect> f) { frame = f; });
  // The service goes before its job has run. The queued work must therefore hold what it needs
  // itself and not reach back into the service.
  service.reset();
  settle();
  EXPECT_EQ(frame, Rect(0, 0, 300, 200));
}

TEST_F(WindowServiceTest, CaptureKeepsStandardVisibleReadableWindowsInOrder) {
  // Added back to front: each new window goes in front.
  auto untitled = desktop.addWindow(windowOf(10, Rect(0, 0, 100, 100), 11));
  // This window and the four after it differ from a capturable one in a single property, so each
  // filter is tested alone.
  desktop.addWindow([] {
    auto w = windowOf(10, Rect(0, 0, 100, 100), 12, "minimised");
    w.minimized = true;
    return w;
  }());
  desktop.addWindow([] {
    auto w = windowOf(10, Rect(0, 0, 100, 100), 13, "full screen");
    w.fullScreen = true;
    return w;
  }());
  desktop.addWindow([] {
    auto w = windowOf(10, Rect(0, 0, 100, 100), 14, "dialog");
    w.windowType = WindowType::dialog;
    return w;
  }());
  desktop.addWindow([] {
    auto w = windowOf(10, Rect(0, 0, 100, 100), 15, "no window type");
    w.windowType.reset();
    return w;
  }());
  desktop.addWindow([] {
    auto w = windowOf(10, Rect(0, 0, 100, 100), 16, "unreadable");
    w.frameReadsLeft = 0;
    return w;
  }());
  // The number 0 counts as no number: the window is captured, but its reference carries none.
  auto front = desktop.addWindow(windowOf(10, Rect(5, 6, 700, 500), 0, "Front"));
  auto viewer = desktop.addWindow(windowOf(20, Rect(1, 2, 300, 400), 21, "Pic"));
  desktop.addApp(30, "org.example.silent", "Silent");
  // An application whose windows can't be read adds nothing to the result and doesn't stop the
  // ones after it.
  desktop.editApp(30, [](sim::SimApp& a) { a.windowsReadable = false; });

  std::optional<std::vector<CapturedWindow>> got;
  service->captureWindows({{20, "org.example.viewer", "Viewer"}, {30, "org.example.silent", "Silent"},
                           {10, "org.example.editor", "Editor"}},
                          [&](std::vector<CapturedWindow> c) { got = std::move(c); });
  settle();
  ASSERT_TRUE(got);
  // The applications keep the order of the request, and the windows of one application run front
  // to back. That puts the viewer first and "Front" before the older untitled window.
  std::vector<CapturedWindow> expected = {
      {{viewer, 20, 21}, "org.example.viewer", "Viewer", "Pic", Rect(1, 2, 300, 400)},
      {{front, 10, std::nullopt}, "org.example.editor", "Editor", "Front", Rect(5, 6, 700, 500)},
      {{untitled, 10, 11}, "org.example.editor", "Editor", "", Rect(0, 0, 100, 100)},
  };
  EXPECT_EQ(*got, expected);
  // The whole request must share one connection, so the calls that carry one are compared with the
  // first call. Calls with connection 0 are left out.
  for (const auto& call : desktop.calls())
    if (call.connection != 0) {
      EXPECT_EQ(call.connection, desktop.calls().front().connection) << call.text;
    }
}

struct ParseCase {
  const char* name;
  RawWindowInfo entry;
  bool listed;
};

TEST(ParseWindowInfo, FiltersEntriesInTheListedWay) {
  // Starts from an entry that just passes, 61x41 with layer 0, and applies one change, so a
  // rejected row fails for that reason alone.
  auto entry = [](const std::function<void(RawWindowInfo&)>& change) {
    RawWindowInfo e;
    e.layer = 0;
    e.number = 77;
    e.ownerPid = 10;
    e.bounds = Rect(0, 0, 61, 41);
    change(e);
    return e;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The limits are strict: 60 wide or 40 high is too small. A missing layer rejects the entry
  // while a missing alpha doesn't, and an alpha that isn't a number is treated like 0. The number
  // has to fit 32 unsigned bits, so 4294967295 passes and one more fails; the owner has to fit 32
  // signed bits, so 2147483648 fails.
  const ParseCase cases[] = {
      {"61 x 41", entry([](RawWindowInfo&) {}), true},
      {"60 wide", entry([](RawWindowInfo& e) { e.bounds = Rect(0, 0, 60, 41); }), false},
      {"40 high", entry([](RawWindowInfo& e) { e.bounds = Rect(0, 0, 61, 40); }), false},
      {"no layer", entry([](RawWindowInfo& e) { e.layer.reset(); }), false},
      {"layer 3", entry([](RawWindowInfo& e) { e.layer = 3; }), false},
      {"no alpha", entry([](RawWindowInfo& e) { e.alpha.reset(); }), true},
      {"alpha 0", entry([](RawWindowInfo& e) { e.alpha = 0.0; }), false},
      {"alpha 0.01", entry([](RawWindowInfo& e) { e.alpha = 0.01; }), true},
      {"alpha not a number", entry([&](RawWindowInfo& e) { e.alpha = nan; }), false},
      {"no number", entry([](RawWindowInfo& e) { e.number.reset(); }), false},
      {"negative number", entry([](RawWindowInfo& e) { e.number = -1; }), false},
      {"number beyond 32 bits", entry([](RawWindowInfo& e) { e.number = int64_t{1} << 32; }), false},
      {"largest number", entry([](RawWindowInfo& e) { e.number = (int64_t{1} << 32) - 1; }), true},
      {"no owner", entry([](RawWindowInfo& e) { e.ownerPid.reset(); }), false},
      {"own window", entry([](RawWindowInfo& e) { e.ownerPid = kOwn; }), false},
      {"owner beyond 32 bits", entry([](RawWindowInfo& e) { e.ownerPid = int64_t{1} << 31; }), false},
      {"no bounds", entry([](RawWindowInfo& e) { e.bounds.reset(); }), false},
  };
  for (const auto& c : cases) {
    auto parsed = parseWindowInfo(c.entry, kOwn);
    EXPECT_EQ(parsed.has_value(), c.listed) << c.name;
    // The number and bounds are dereferenced below, so they are checked first. A row that wrongly
    // passes without them is then reported by the check above and doesn't crash the test.
    if (parsed && c.entry.number && c.entry.bounds) {
      EXPECT_EQ(*parsed, (OnScreenWindow{static_cast<WindowNumber>(*c.entry.number), 10, *c.entry.bounds})) << c.name;
    }
  }
}

TEST_F(WindowServiceTest, OnScreenWindowsRunOnTheirOwnQueueFrontToBack) {
  desktop.addWindow(windowOf(10, Rect(0, 0, 400, 300), 3));
  desktop.addWindow([] {
    auto w = windowOf(kOwn, Rect(0, 0, 400, 300), 4);
    w.managed = false;
    return w;
  }());
  desktop.addWindow(windowOf(20, Rect(10, 10, 400, 300), 5));
  // At 60 wide this window is too small to be listed, although it is the frontmost one.
  desktop.addWindow(windowOf(20, Rect(10, 10, 60, 300), 6));
  std::optional<std::vector<OnScreenWindow>> got;
  service->onScreenWindows([&](std::vector<OnScreenWindow> l) { got = std::move(l); });
  // Nothing waits on the other two workers, so a slow placement or capture can't hold up this
  // list.
  EXPECT_EQ(queue.pending() + scan.pending(), 0u);
  settle();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (std::vector<OnScreenWindow>{{5, 20, Rect(10, 10, 400, 300)}, {3, 10, Rect(0, 0, 400, 300)}}));
}

// One arrangement of windows at the pointer. ownAlpha and ownManaged matter just where own is
// true.
struct PointerCase {
  const char* name;
  bool own;  // one of this process's windows lies in front at the pointer
  std::optional<double> ownAlpha;
  bool ownManaged;
  bool otherSettable;
  bool found;
};

TEST_F(WindowServiceTest, WindowUnderThePointerIgnoresOwnAndImmovableWindows) {
  const PointerCase cases[] = {
      {"plain", false, std::nullopt, false, true, true},
      {"own panel in front", true, 1.0, false, true, false},
      {"own panel without alpha", true, std::nullopt, false, true, false},
      {"own overlay at alpha 0.01", true, 0.01, false, true, true},
      {"own overlay at alpha 0.02", true, 0.02, false, true, false},
      {"own managed window", true, 1.0, true, true, false},
      {"position not settable", false, std::nullopt, false, false, false},
  };
  for (const auto& c : cases) {
    // The windows differ per row, so each gets its own desktop and service instead of the
    // fixture's.
    SimDesktop d;
    d.setOwnPid(kOwn);
    d.addApp(kOwn);
    d.addApp(10, "org.example.editor", "Editor");
    FakeClock clk;
    ManualExecutor m, q, s, l;
    WindowService svc({m, q, s, l}, d.windowAccessFactory(), d.windowCreationSource(), d.applications(), clk);
    auto other = windowOf(10, Rect(0, 0, 500, 500), 9);
    other.positionSettable = c.otherSettable;
    auto handle = d.addWindow(other);
    if (c.own) {
      // Added last, so it lies in front, and its span from 50 to 150 covers the pointer at 60,60.
      // It hides the window behind it unless its alpha is as low as 0.01; a missing alpha hides it
      // too.
      auto own = windowOf(kOwn, Rect(50, 50, 100, 100), 2);
      own.alpha = c.ownAlpha;
      own.managed = c.ownManaged;
      d.addWindow(own);
    }
    std::optional<WindowRef> window;
    std::optional<Rect> frame;
    bool completed = false;
    svc.windowUnderPointer({60, 60}, std::nullopt, [&](std::optional<WindowRef> w, std::optional<Rect> f, PressGrip) {
      completed = true;
      window = w;
      frame = f;
    });
    q.runAll();
    // The search has run on the worker, yet the completion waits for main. It also comes when no
    // window was found, with both values empty.
    EXPECT_FALSE(completed) << c.name;
    m.runAll();
    EXPECT_TRUE(completed) << c.name;
    EXPECT_EQ(window, c.found ? std::optional<WindowRef>(WindowRef{handle, 10, 9}) : std::nullopt) << c.name;
    EXPECT_EQ(frame.has_value(), c.found) << c.name;
  }
}

TEST_F(WindowServiceTest, FindFocusAndInspectSingleWindows) {
  // The order of these calls fixes the handles in the recorded calls: seven is the third window
  // added, #3, and dialog is #4.
  auto unnumbered = desktop.addWindow(windowOf(10, Rect(0, 0, 100, 100), std::nullopt));
  auto zero = desktop.addWindow(windowOf(10, Rect(0, 0, 100, 100), 0));
  auto seven = desktop.addWindow(windowOf(10, Rect(1, 2, 300, 200), 7, "Seven"));
  auto dialog = desktop.addWindow([] {
    auto w = windowOf(10, Rect(0, 0, 100, 100), 8, "Dialog");
    w.windowType = WindowType::dialog;
    return w;
  }());
  desktop.setFocusedWindow(10, zero);

  std::vector<std::optional<WindowRef>> found;
  // Looking for 0 finds nothing, although one window has that number and another has none: 0
  // doesn't identify a window.
  for (WindowNumber n : {0u, 7u, 99u}) service->findWindow(10, n, [&](std::optional<WindowRef> w) { found.push_back(w); });
  std::optional<WindowRef> focused;
  std::optional<Rect> focusedFrame;
  service->focusedWindow(10, [&](std::optional<WindowRef> w, std::optional<Rect> f) {
    focused = w;
    focusedFrame = f;
  });
  bool noFocus = false;
  service->focusedWindow(20, [&](std::optional<WindowRef> w, std::optional<Rect> f) { noFocus = !w && !f; });
  std::vector<std::tuple<std::optional<WindowRef>, std::string, std::optional<Rect>>> inspected;
  for (auto h : {seven, dialog})
    service->inspectWindow(h, 10, [&](std::optional<WindowRef> w, std::string t, std::optional<Rect> f) {
      inspected.emplace_back(w, t, f);
    });
  settle();

  EXPECT_EQ(found, (std::vector<std::optional<WindowRef>>{std::nullopt, WindowRef{seven, 10, 7}, std::nullopt}));
  // The focused window is found although it has no usable number; its reference then leaves the
  // number empty.
  EXPECT_EQ(focused, (WindowRef{zero, 10, std::nullopt}));
  EXPECT_EQ(focusedFrame, Rect(0, 0, 100, 100));
  EXPECT_TRUE(noFocus);
  ASSERT_EQ(inspected.size(), 2u);
  EXPECT_EQ(inspected[0], std::make_tuple(std::optional<WindowRef>(WindowRef{seven, 10, 7}), std::string("Seven"),
                                          std::optional<Rect>(Rect(1, 2, 300, 200))));
  // A dialog isn't reported by inspectWindow: the reference, title and frame come back empty,
  // although the window has a title and a readable frame.
  EXPECT_EQ(inspected[1], std::make_tuple(std::optional<WindowRef>(), std::string(), std::optional<Rect>()));
  (void)unnumbered;

  // Drops the calls made so far, so the list below holds the two focus requests alone.
  desktop.clearCalls();
  bool focusedDone = false;
  service->focus({seven, 10, 7}, [&] { focusedDone = true; });
  // The completion is optional. The dialog is focused although inspectWindow turns it down, in the
  // same order: application to the front, then main window, then raise.
  service->focus({dialog, 10, 8});
  settle();
  EXPECT_TRUE(focusedDone);
  EXPECT_EQ(desktop.callTexts(), (std::vector<std::string>{"setFrontmost pid 10", "setMain #3", "raise #3",
                                                          "setFrontmost pid 10", "setMain #4", "raise #4"}));
}

TEST_F(WindowServiceTest, ResizeAnchoredKeepsTheGrabPointInPlace) {
  auto w = desktop.addWindow(windowOf(10, Rect(100, 40, 400, 300), 7));
  auto unreadable = desktop.addWindow([] {
    auto u = windowOf(10, Rect(100, 40, 400, 300), 8);
    u.frameReadsLeft = 0;
    return u;
  }());
  // Half a millisecond per clock reading, so the expected 0.5 means one reading at the start and
  // one at the end.
  clock.setTickPerRead(500'000);
  std::vector<double> millis;
  std::vector<std::optional<Rect>> after;
  auto record = [&](double ms, std::optional<Rect> frame) {
    millis.push_back(ms);
    after.push_back(frame);
  };
  service->resizeAnchored(w, {800, 600}, {200, 60}, {0, 0}, record);
  service->resizeAnchored(unreadable, {800, 600}, {200, 60}, {0, 0}, record);
  settle();
  // The grab point 200,60 keeps its share of the width: 100 of 400 before, 200 of 800 after, which
  // puts the left edge at 0. Vertically it stays 20 below the top, so y remains 40.
  EXPECT_EQ(desktop.window(w)->frame, Rect(0, 40, 800, 600));
  // Without a frame there is nothing to anchor to, so the window is left as it was. The completion
  // still comes, with a time and no frame.
  EXPECT_EQ(desktop.window(unreadable)->frame, Rect(100, 40, 400, 300));
  EXPECT_EQ(millis, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(after, (std::vector<std::optional<Rect>>{Rect(0, 40, 800, 600), std::nullopt}));
}

TEST_F(WindowServiceTest, WindowCreationObserversDeliverOnTheMainThread) {
  std::vector<WindowHandle> seen;
  std::optional<WindowObserverHandle> handle;
  bool failedEmpty = false;
  desktop.failObservers(20, true);
  // The window that made the process known came before the observer asked for since its launch.
  auto first = desktop.addWindow(windowOf(10, Rect(0, 0, 100, 100), 2));
  // Announced before anyone observes. With Since::launch the observer still gets this window, once
  // it is registered.
  desktop.announceWindow(first);
  service->observeWindowCreation(10, WindowCreationSource::Since::launch, [&](WindowHandle h) { seen.push_back(h); },
                                 [&](std::optional<WindowObserverHandle> h) { handle = h; });
  service->observeWindowCreation(20, WindowCreationSource::Since::subscription, [&](WindowHandle) {},
                                 [&](std::optional<WindowObserverHandle> h) { failedEmpty = !h; });
  // Running the worker alone registers nothing; the observer appears and both completions arrive
  // when main runs.
  queue.runAll();
  EXPECT_EQ(desktop.observerCount(), 0u) << "registration happens on the main thread";
  main.runAll();
  ASSERT_TRUE(handle);
  // A failed registration is reported as an empty handle, and the completion still comes.
  EXPECT_TRUE(failedEmpty);
  EXPECT_EQ(seen, std::vector<WindowHandle>{first});
  auto w = desktop.addWindow(windowOf(10, Rect(0, 0, 100, 100), 3));
  desktop.announceWindow(w);
  EXPECT_EQ(seen, (std::vector<WindowHandle>{first, w}));
  // Removal takes effect at once: announcing the same window again leaves the count at two.
  service->removeWindowObserver(*handle);
  desktop.announceWindow(w);
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace tilewick
