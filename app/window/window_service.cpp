/*
 * Runs window requests on queues and hands their results back on the main thread. Most methods
 * post a closure to one of three queues, each paired with its own WindowAccess: one for work on
 * single windows, one for capturing whole applications and one for the on-screen list. The
 * closures refer to the main executor and, where they need them, to the applications, the creation
 * source and the clock by reference, so these must outlive the queued work. The free functions at
 * the end decide which windows count.
 */
#include "app/window/window_service.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "app/window/support.hpp"
#include "core/snap_memory.hpp"

namespace tilewick {

namespace {

// Builds the reference the callers keep. A number of 0 is stored as no number at all, so it cannot
// pass for an identity.
WindowRef ref(WindowAccess& ax, WindowHandle element, Pid pid) {
  auto number = ax.number(element);
  if (number == WindowNumber{0}) number.reset();
  return {element, pid, number};
}

// An empty optional does not equal true, so an unknown answer counts as false.
bool isTrue(const std::optional<bool>& v) { return v == true; }

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here, so
// queueAccess_ has to be declared before ownPID_, which is read through it.
WindowService::WindowService(Executors executors, WindowAccessFactory& factory, WindowCreationSource& creation,
                             Applications& apps, const Clock& clock)
    : main_(executors.main),
      queue_(executors.queue),
      scanQueue_(executors.scanQueue),
      listQueue_(executors.listQueue),
      queueAccess_(factory.make()),
      scanAccess_(factory.make()),
      listAccess_(factory.make()),
      creation_(creation),
      apps_(apps),
      clock_(clock),
      ownPID_(queueAccess_->ownPid()) {}

std::optional<quire::Rect> WindowService::readFrame(WindowAccess& ax, WindowHandle window) {
  return ax.frame(window);
}

// The completion is called in either case: with two empty values when there is no focused window,
// and with a window but no frame when the frame cannot be read.
void WindowService::focusedWindow(Pid pid, WindowAndFrame completion) {
  queue_.post([ax = queueAccess_, &main = main_, pid, completion = std::move(completion)]() mutable {
    std::optional<WindowRef> window;
    std::optional<quire::Rect> frame;
    if (auto element = ax->focusedWindow(pid)) {
      window = ref(*ax, *element, pid);
      frame = readFrame(*ax, *element);
    }
    onMain(main, [completion = std::move(completion), window, frame] { completion(window, frame); });
  });
}

void WindowService::findWindow(Pid pid, WindowNumber number,
                               std::function<void(std::optional<WindowRef>)> completion) {
  queue_.post([ax = queueAccess_, &main = main_, pid, number, completion = std::move(completion)]() mutable {
    std::optional<WindowRef> found;
    // A window list that cannot be read is treated as an empty one, so the completion gets no
    // window.
    for (WindowHandle element : ax->windows(pid).value_or(std::vector<WindowHandle>{})) {
      auto n = ax->number(element);
      // The number 0 identifies no window, so a request for 0 finds nothing even if an element
      // reports it.
      if (n && *n != 0 && *n == number) {
        found = WindowRef{element, pid, n};
        break;
      }
    }
    onMain(main, [completion = std::move(completion), found] { completion(found); });
  });
}

void WindowService::focus(WindowRef window, std::function<void()> completion) {
  queue_.post([ax = queueAccess_, &main = main_, window, completion = std::move(completion)]() mutable {
    ax->setFrontmost(window.pid);
    ax->setMain(window.element);
    ax->raise(window.element);
    // The completion tells that the three calls were made, not that the window has come to the
    // front. An empty function is skipped, because calling one would throw.
    if (completion) onMain(main, std::move(completion));
  });
}

void WindowService::captureWindows(std::vector<AppInfo> apps,
                                   std::function<void(std::vector<CapturedWindow>)> completion) {
  scanQueue_.post([ax = scanAccess_, &main = main_, apps = std::move(apps), completion = std::move(completion)]() mutable {
    std::vector<CapturedWindow> captured;
    for (const AppInfo& app : apps) {
      auto windows = ax->windows(app.pid);
      // An application whose windows cannot be read is left out, and the scan goes on with the
      // next one.
      if (!windows) continue;
      for (WindowHandle element : *windows) {
        if (!isStandardWindow(*ax, element)) continue;
        auto frame = readFrame(*ax, element);
        // A window is of no use here without a frame and is dropped, whereas a missing title just
        // becomes an empty string.
        if (!frame) continue;
        WindowRef window = ref(*ax, element, app.pid);
        captured.push_back({window, app.appId, app.name, ax->title(element).value_or(""), *frame});
      }
    }
    onMain(main, [completion = std::move(completion), captured = std::move(captured)]() mutable {
      completion(std::move(captured));
    });
  });
}

void WindowService::inspectWindow(
    WindowHandle element, Pid pid,
    std::function<void(std::optional<WindowRef>, std::string, std::optional<quire::Rect>)> completion) {
  queue_.post([ax = queueAccess_, &main = main_, element, pid, completion = std::move(completion)]() mutable {
    std::optional<WindowRef> window;
    std::string title;
    std::optional<quire::Rect> frame;
    // The window must be standard and known to be movable. If not, the completion still runs, with
    // no window, an empty title and no frame.
    if (isStandardWindow(*ax, element) && isTrue(ax->positionSettable(element))) {
      window = ref(*ax, element, pid);
      title = ax->title(element).value_or("");
      frame = readFrame(*ax, element);
    }
    onMain(main, [completion = std::move(completion), window, title = std::move(title), frame]() mutable {
      completion(window, std::move(title), frame);
    });
  });
}

void WindowService::windowUnderPointer(quire::Point point, std::optional<uint64_t> modifierFlags,
                                       PressedWindow completion, Where where) {
  queue_.post([ax = queueAccess_, &main = main_, own = ownPID_, point, modifierFlags, where,
               completion = std::move(completion)]() mutable {
    // The request may have waited in the queue, so pointerNow asks for the position again at this
    // moment. The point passed in serves when that fails.
    if (where == Where::pointerNow) point = ax->pointerLocation().value_or(point);
    // The window and its frame are read first, while they are still where
    // the press found them; the longer look at what else is on screen after.
    std::optional<WindowRef> window = windowElement(*ax, point, own);
    std::optional<quire::Rect> frame;
    PressGrip grip;
    if (window) frame = readFrame(*ax, window->element);
    // The grip is looked up only for a window with a readable frame and when modifier flags were
    // given; otherwise it keeps its default value.
    if (window && frame && modifierFlags) {
      grip = ax->pressGrip(window->element, point, *modifierFlags);
    }
    // When one of the program's own windows is on top at this point, the window found does not
    // count. All three values are cleared, so the caller sees the same as for an empty spot.
    if (window && ownWindowIsFrontmost(*ax, point, own)) {
      window.reset();
      frame.reset();
      grip = {};
    }
    onMain(main, [completion = std::move(completion), window, frame, grip] { completion(window, frame, grip); });
  });
}

void WindowService::windowOfTopLevel(WindowNumber topLevel, quire::Rect topLevelAt, WindowAndFrame completion) {
  queue_.post([ax = queueAccess_, &main = main_, own = ownPID_, topLevel, topLevelAt,
               completion = std::move(completion)]() mutable {
    std::optional<WindowRef> window;
    std::optional<quire::Rect> frame;
    if (const auto found = ax->clientOfTopLevel(topLevel)) {
      const auto pid = ax->pid(found->client);
      if (pid && *pid != own && isTrue(ax->positionSettable(found->client))) {
        window = ref(*ax, found->client, *pid);
        // Carries the client to where the caller places the top level, by the distance between the
        // two top-level corners. With the client at (105, 130), the top level found at (100, 100)
        // and topLevelAt at (300, 200), the shift is (200, 100) and the client comes to (305,
        // 230).
        frame = found->frame.offsetBy(topLevelAt.minX() - found->topLevel.minX(),
                                      topLevelAt.minY() - found->topLevel.minY());
      }
    }
    onMain(main, [completion = std::move(completion), window, frame] { completion(window, frame); });
  });
}

void WindowService::frameOf(WindowRef window, std::function<void(std::optional<quire::Rect>)> completion) {
  queue_.post([ax = queueAccess_, &main = main_, window, completion = std::move(completion)]() mutable {
    auto frame = readFrame(*ax, window.element);
    onMain(main, [completion = std::move(completion), frame] { completion(frame); });
  });
}

void WindowService::frameAfterInput(WindowRef window, std::function<void(std::optional<quire::Rect>)> completion) {
  queue_.post([ax = queueAccess_, &main = main_, window, completion = std::move(completion)]() mutable {
    // The wait has to come before the read, or the frame returned would be the one from before it.
    // This is the one step that frameOf does not have.
    ax->awaitManager();
    auto frame = readFrame(*ax, window.element);
    onMain(main, [completion = std::move(completion), frame] { completion(frame); });
  });
}

void WindowService::onScreenWindows(std::function<void(std::vector<OnScreenWindow>)> completion) {
  listQueue_.post([ax = listAccess_, &main = main_, own = ownPID_, completion = std::move(completion)]() mutable {
    std::vector<OnScreenWindow> list;
    for (const RawWindowInfo& entry : ax->onScreenList(false)) {
      // Entries that parseWindowInfo refuses are left out; the others keep the order of the list.
      if (auto window = parseWindowInfo(entry, own)) list.push_back(*window);
    }
    onMain(main, [completion = std::move(completion), list = std::move(list)]() mutable {
      completion(std::move(list));
    });
  });
}

void WindowService::place(WindowRef window, quire::Rect target, PlacementStrategy strategy,
                          std::function<void(PlacementResult)> completion, std::optional<quire::Rect> bounds) {
  queue_.post([ax = queueAccess_, &main = main_, &apps = apps_, &clock = clock_, window, target, strategy, bounds,
               completion = std::move(completion)]() mutable {
    PlacementResult result = placeWindow(*ax, apps, clock, window, target, strategy, bounds);
    onMain(main, [completion = std::move(completion), result = std::move(result)]() mutable {
      completion(std::move(result));
    });
  });
}

void WindowService::observeWindowCreation(Pid pid, WindowCreationSource::Since since,
                                          std::function<void(WindowHandle)> callback,
                                          std::function<void(std::optional<WindowObserverHandle>)> completion) {
  // Observers live on the main thread; the hop through the queue keeps the
  // registration in order with the service's other requests.
  queue_.post([&main = main_, &creation = creation_, pid, since, callback = std::move(callback),
               completion = std::move(completion)]() mutable {
    onMain(main, [&creation, pid, since, callback = std::move(callback),
                  completion = std::move(completion)]() mutable {
      std::optional<WindowObserverHandle> handle;
      // Without an id nothing is being observed, and the completion gets an empty handle.
      if (auto id = creation.observe(pid, since, std::move(callback))) handle = WindowObserverHandle{*id};
      completion(handle);
    });
  });
}

// Goes straight to the source without a queue, so it belongs on the main thread, where the
// observers live. A registration still on its way has no handle yet and cannot be removed here.
void WindowService::removeWindowObserver(WindowObserverHandle handle) { creation_.remove(handle.observer); }

void WindowService::resizeAnchored(WindowHandle element, quire::Size size, quire::Point pointer,
                                   quire::Point pressOrigin,
                                   std::function<void(double, std::optional<quire::Rect>)> completion) {
  queue_.post([ax = queueAccess_, &main = main_, &clock = clock_, element, size, pointer, pressOrigin,
               completion = std::move(completion)]() mutable {
    // The clock starts when the request runs, so time spent waiting in the queue is not counted.
    Nanos start = clock.uptimeNanos();
    std::optional<quire::Rect> after;
    if (auto frame = readFrame(*ax, element)) {
      quire::Point origin = quire::SnapMemory::restoredOrigin(*frame, size, pointer);
      // A size or origin that is infinite or NaN is not passed on. The frame is still read below
      // and reported.
      if (std::isfinite(size.width) && std::isfinite(size.height) && std::isfinite(origin.x) &&
          std::isfinite(origin.y)) {
        ax->setFrameWhileMoving(element, {origin, size}, pressOrigin);
      }
      // Read again rather than assumed, since the window may end up with another frame than the
      // one asked for.
      after = readFrame(*ax, element);
    }
    // Nanoseconds to milliseconds: 2,500,000 gives 2.5.
    double millis = static_cast<double>(clock.uptimeNanos() - start) / 1'000'000.0;
    onMain(main, [completion = std::move(completion), millis, after] { completion(millis, after); });
  });
}

void WindowService::beginMove(WindowHandle element, quire::Point press, std::function<void(bool)> completion) {
  queue_.post([ax = queueAccess_, &main = main_, element, press, completion = std::move(completion)]() mutable {
    bool started = ax->beginMove(element, press);
    onMain(main, [completion = std::move(completion), started] { completion(started); });
  });
}

// Uses the same queue as beginMove, so that an end posted after a begin keeps its place behind it.
// There is no completion to wait for.
void WindowService::endMove(WindowHandle element) {
  queue_.post([ax = queueAccess_, element] { ax->endMove(element); });
}

// The type has to be normal, but the other two tests rule a window out only on a definite yes. A
// window whose minimized or full-screen state is unknown still counts as standard.
bool isStandardWindow(WindowAccess& ax, WindowHandle window) {
  if (ax.windowType(window) != WindowType::normal) return false;
  if (isTrue(ax.minimized(window))) return false;
  return !isTrue(ax.fullScreen(window));
}

std::vector<AppInfo> regularApps(const std::vector<RunningApp>& running, Pid ownPid) {
  std::vector<AppInfo> out;
  for (const RunningApp& app : running) {
    if (!app.regular || app.hidden || app.pid == ownPid || app.appId.empty()) continue;
    // An application without a name goes by its id, which the test above has made sure is not
    // empty.
    out.push_back(AppInfo{app.pid, app.appId, app.name.empty() ? app.appId : app.name});
  }
  return out;
}

// Finds a window of another program that can be moved. Unlike in isStandardWindow, an unknown
// answer rejects the window here: no process id, or no word on whether its position can be set,
// gives nothing.
std::optional<WindowRef> windowElement(WindowAccess& ax, quire::Point point, Pid ownPid) {
  auto element = ax.windowAt(point);
  if (!element) return std::nullopt;
  auto pid = ax.pid(*element);
  if (!pid || *pid == ownPid) return std::nullopt;
  if (!isTrue(ax.positionSettable(*element))) return std::nullopt;
  return ref(ax, *element, *pid);
}

// The first visible entry that contains the point decides, so the result relies on the list
// running from front to back. A missing alpha counts as visible, an entry without bounds is passed
// over, and a deciding entry without an owner gives false.
bool ownWindowIsFrontmost(WindowAccess& ax, quire::Point point, Pid ownPid) {
  for (const RawWindowInfo& entry : ax.onScreenList(true)) {
    if (entry.alpha && *entry.alpha <= 0.01) continue;
    if (!entry.bounds || !entry.bounds->contains(point)) continue;
    return entry.ownerPid && *entry.ownerPid == ownPid;
  }
  return false;
}

std::optional<OnScreenWindow> parseWindowInfo(const RawWindowInfo& entry, Pid ownPid) {
  // A missing layer is refused as well, because an empty optional does not equal 0.
  if (entry.layer != int64_t{0}) return std::nullopt;
  // The negated form also refuses NaN; a missing alpha is accepted.
  if (entry.alpha && !(*entry.alpha > 0)) return std::nullopt;
  // The range is checked before the narrowing casts at the end, which could otherwise turn a large
  // value into the number of some other window.
  if (!entry.number || *entry.number < 0 || *entry.number > std::numeric_limits<WindowNumber>::max())
    return std::nullopt;
  if (!entry.ownerPid || *entry.ownerPid < std::numeric_limits<Pid>::min() ||
      *entry.ownerPid > std::numeric_limits<Pid>::max() || *entry.ownerPid == ownPid)
    return std::nullopt;
  if (!entry.bounds) return std::nullopt;
  const quire::Rect& b = *entry.bounds;
  // Both limits are exclusive: 61 by 41 passes, while a width of 60 or a height of 40 does not.
  // NaN fails too.
  if (!(b.size.width > 60) || !(b.size.height > 40)) return std::nullopt;
  return OnScreenWindow{static_cast<WindowNumber>(*entry.number), static_cast<Pid>(*entry.ownerPid), b};
}

}  // namespace tilewick
