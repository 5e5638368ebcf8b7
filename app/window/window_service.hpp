#pragma once
// The one component that reads and moves other applications' windows. Called on
// the main thread, it never blocks it: each operation runs on one of its worker
// queues with that queue's own window access and completes, always later, on the
// main executor. Failed reads leave values absent; nothing here logs.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/placement.hpp"
#include "app/window/window_types.hpp"
#include "platform/applications.hpp"
#include "platform/execution.hpp"
#include "platform/window_access.hpp"

namespace tilewick {

class WindowService {
 public:
  // The executors the service runs on. The three worker queues are serial; each
  // gets its own window access from the factory.
  struct Executors {
    Executor& main;
    Executor& queue;      // single-window work, in request order
    Executor& scanQueue;  // captures of whole applications
    Executor& listQueue;  // the on-screen list
  };

  // Labels for the worker queues, after the program's app id.
  static constexpr const char* queueLabel = "io.tilewick.ax";
  static constexpr const char* scanQueueLabel = "io.tilewick.ax-scan";
  static constexpr const char* listQueueLabel = "io.tilewick.ax-list";

  WindowService(Executors executors, WindowAccessFactory& factory, WindowCreationSource& creation,
                Applications& apps, const Clock& clock);

  using WindowAndFrame = std::function<void(std::optional<WindowRef>, std::optional<quire::Rect>)>;

  void focusedWindow(Pid pid, WindowAndFrame completion);
  void findWindow(Pid pid, WindowNumber number, std::function<void(std::optional<WindowRef>)> completion);
  void focus(WindowRef window, std::function<void()> completion = {});
  void captureWindows(std::vector<AppInfo> apps, std::function<void(std::vector<CapturedWindow>)> completion);
  void inspectWindow(WindowHandle element, Pid pid,
                     std::function<void(std::optional<WindowRef>, std::string, std::optional<quire::Rect>)> completion);
  using PressedWindow = std::function<void(std::optional<WindowRef>, std::optional<quire::Rect>, PressGrip)>;
  // The window under a press and its frame; with the modifiers held at the
  // press, also what the press starts in the window manager's own bindings.
  // `Where::pointerNow` looks where the pointer is when the lookup runs
  // (`point` when that cannot be read), which a window the manager carries
  // with the pointer never leaves.
  enum class Where { point, pointerNow };
  void windowUnderPointer(quire::Point point, std::optional<uint64_t> modifierFlags, PressedWindow completion,
                          Where where = Where::point);
  // The window whose top-level the manager moved, and its frame as it stood
  // when the top-level stood at `topLevelAt` (a move keeps the size).
  void windowOfTopLevel(WindowNumber topLevel, quire::Rect topLevelAt, WindowAndFrame completion);
  void frameOf(WindowRef window, std::function<void(std::optional<quire::Rect>)> completion);
  // The frame once the window manager has handled the input so far (a resize
  // it applies at the button's release included).
  void frameAfterInput(WindowRef window, std::function<void(std::optional<quire::Rect>)> completion);
  void onScreenWindows(std::function<void(std::vector<OnScreenWindow>)> completion);
  // `bounds`: the visible frame of the target's display, which a window larger
  // than the target stays inside.
  void place(WindowRef window, quire::Rect target, PlacementStrategy strategy,
             std::function<void(PlacementResult)> completion, std::optional<quire::Rect> bounds = std::nullopt);
  // The callback runs on the main thread with each new window of the process
  // (and, `since` its launch, the ones no observer got yet).
  void observeWindowCreation(Pid pid, WindowCreationSource::Since since, std::function<void(WindowHandle)> callback,
                             std::function<void(std::optional<WindowObserverHandle>)> completion);
  // Main thread: stops the observer's notifications.
  void removeWindowObserver(WindowObserverHandle handle);
  // Gives the window being dragged a new size, keeping the grab point's
  // relative place under the pointer (not to a drag taken back); the completion gets the frame read back
  // afterwards (absent when unreadable).
  // `pressOrigin`: where the frame stood at the drag's press.
  void resizeAnchored(WindowHandle element, quire::Size size, quire::Point pointer, quire::Point pressOrigin,
                      std::function<void(double millis, std::optional<quire::Rect> after)> completion);
  // Asks the window manager to move the window with the pointer, as from a
  // title-bar drag started at `press`; the completion gets false when the
  // press was not on its title bar.
  void beginMove(WindowHandle element, quire::Point press, std::function<void(bool)> completion);
  // Ends a move asked for with beginMove, should the manager still hold it.
  void endMove(WindowHandle element);

  Pid ownPID() const { return ownPID_; }

  // ---- blocking helpers for the worker queues ----
  // Position then size; nothing unless both read.
  static std::optional<quire::Rect> readFrame(WindowAccess& ax, WindowHandle window);

 private:
  Executor& main_;
  Executor& queue_;
  Executor& scanQueue_;
  Executor& listQueue_;
  // One access per worker queue; jobs hold them so that they outlive the service.
  std::shared_ptr<WindowAccess> queueAccess_;
  std::shared_ptr<WindowAccess> scanAccess_;
  std::shared_ptr<WindowAccess> listAccess_;
  WindowCreationSource& creation_;
  Applications& apps_;
  const Clock& clock_;
  Pid ownPID_;
};

// A standard window that is neither minimised nor full screen; unreadable flags
// count as false, a missing window type as not standard.
bool isStandardWindow(WindowAccess& ax, WindowHandle window);

// The running applications whose windows captures and rules look at: regular,
// visible, with an application id, and not this process.
std::vector<AppInfo> regularApps(const std::vector<RunningApp>& running, Pid ownPid);

// The movable window of another process at a point.
std::optional<WindowRef> windowElement(WindowAccess& ax, quire::Point point, Pid ownPid);

// Whether the topmost visible window at the point is one of this process's.
bool ownWindowIsFrontmost(WindowAccess& ax, quire::Point point, Pid ownPid);

// One entry of the on-screen list, when it is a normal, visible, large enough
// window of another process.
std::optional<OnScreenWindow> parseWindowInfo(const RawWindowInfo& entry, Pid ownPid);

}  // namespace tilewick
