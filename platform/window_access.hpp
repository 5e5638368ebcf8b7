#pragma once
// Reading and moving other applications' windows. Every call blocks and may fail
// (an absent value); calls are made only on the window service's worker queues,
// each of which owns its own instance.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "platform/ids.hpp"

namespace tilewick {

// An opaque reference to another application's window (X11: the client window id).
struct WindowHandle {
  uint64_t raw = 0;
  friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

// One unfiltered entry of the on-screen list; frames in window-access coordinates.
struct RawWindowInfo {
  std::optional<int64_t> layer, number, ownerPid;
  std::optional<double> alpha;
  std::optional<quire::Rect> bounds;
};

// A window's _NET_WM_WINDOW_TYPE as the program tells them apart; a window with
// no type is normal, or a dialog when it is transient for another (ICCCM).
enum class WindowType { normal, dialog, utility, other };

// A press on a window as the window manager's own bindings take it.
struct PressGrip {
  bool onTitleBar = false;  // on the manager's title bar of the window
  // Whether a title-bar drag with the press's modifiers held is a move of the
  // manager's own; absent for a manager (or modifiers) the program doesn't know.
  std::optional<bool> managerMoves;
  friend bool operator==(const PressGrip&, const PressGrip&) = default;
};

class WindowAccess {
 public:
  virtual ~WindowAccess() = default;
  // application level
  virtual std::optional<WindowHandle> focusedWindow(Pid) = 0;
  virtual std::optional<std::vector<WindowHandle>> windows(Pid) = 0;
  virtual std::optional<bool> enhancedUserInterface(Pid) = 0;  // X11: nullopt
  virtual void setEnhancedUserInterface(Pid, bool) = 0;
  virtual void setFrontmost(Pid) = 0;
  // window level; position and size are of the outer frame, top-left origin
  virtual std::optional<quire::Point> position(WindowHandle) = 0;
  virtual std::optional<quire::Size> size(WindowHandle) = 0;
  virtual std::optional<quire::Rect> frame(WindowHandle) = 0;  // position and size in one read
  virtual void setPosition(WindowHandle, quire::Point) = 0;  // X11: request, then wait to settle
  virtual void setSize(WindowHandle, quire::Size) = 0;
  // Position and size together, in one request where the platform has one.
  // The frame the window settled at, when the answer showed it there; absent
  // otherwise (the caller reads the frame then).
  virtual std::optional<quire::Rect> setFrame(WindowHandle, quire::Rect) = 0;
  // Whether the manager refused the last position write on this window: it
  // answered with the frame as it was (KWin's quick-tiled windows refuse
  // outside moves).
  virtual bool moveRefused(WindowHandle) = 0;
  virtual std::optional<bool> positionSettable(WindowHandle) = 0;
  virtual std::optional<bool> sizeSettable(WindowHandle) = 0;
  virtual std::optional<bool> maximized(WindowHandle) = 0;
  virtual void unmaximize(WindowHandle) = 0;
  virtual std::optional<WindowType> windowType(WindowHandle) = 0;
  virtual std::optional<bool> minimized(WindowHandle) = 0;
  virtual std::optional<bool> fullScreen(WindowHandle) = 0;
  virtual std::optional<std::string> title(WindowHandle) = 0;
  virtual std::optional<WindowNumber> number(WindowHandle) = 0;
  virtual std::optional<Pid> pid(WindowHandle) = 0;
  virtual void setMain(WindowHandle) = 0;
  virtual void raise(WindowHandle) = 0;
  // What a press at `press` with these modifiers held (modifierFlag bits)
  // starts in the window manager's own bindings.
  virtual PressGrip pressGrip(WindowHandle, quire::Point press, uint64_t modifierFlags) = 0;
  // Asks the window manager to move the window with the pointer, as a drag on
  // its title bar from `press` does (for a press its own bindings ignored);
  // false when the press was not on the window's title bar.
  virtual bool beginMove(WindowHandle, quire::Point press) = 0;
  // Ends a move asked for with beginMove that the manager may still hold
  // after the button went up (it started once the button was already up).
  virtual void endMove(WindowHandle) = 0;
  // A new frame for a window the user is dragging. A manager that re-applies
  // its own size while it moves a window has its move stopped and started
  // again around the change; one that cannot take a new size and go on
  // moving gets it when the window is let go, unless its manager put it back
  // at `pressOrigin`, where the drag began (Esc took the drag back).
  virtual void setFrameWhileMoving(WindowHandle, quire::Rect frame, quire::Point pressOrigin) = 0;
  // Returns once the window manager has handled the input that came before
  // the call: one that sizes a window only when the button that drags its
  // edge goes up (an outline resize) has done so by then.
  virtual void awaitManager() = 0;
  // system wide
  virtual std::optional<WindowHandle> windowAt(quire::Point) = 0;
  // The client inside a top-level window (the manager's frame, or the client
  // itself), the top-level's rectangle and the client's frame, read together.
  struct TopLevelClient {
    WindowHandle client;
    quire::Rect topLevel;
    quire::Rect frame;
  };
  virtual std::optional<TopLevelClient> clientOfTopLevel(WindowNumber topLevel) = 0;
  // Where the pointer is once every request before has been handled; nothing
  // when that cannot be read.
  virtual std::optional<quire::Point> pointerLocation() = 0;
  virtual std::vector<RawWindowInfo> onScreenList(bool includeDesktopElements) = 0;  // front to back
  virtual Pid ownPid() const = 0;
};

// Makes one WindowAccess per worker thread.
class WindowAccessFactory {
 public:
  virtual ~WindowAccessFactory() = default;
  virtual std::unique_ptr<WindowAccess> make() = 0;
};

// New-window notifications per process; used on the main thread. Each new
// window reaches the observers of its process once.
class WindowCreationSource {
 public:
  virtual ~WindowCreationSource() = default;
  using ObserverId = uint64_t;
  // Which windows a new observer gets besides the ones that appear after it.
  // On X11 a process becomes known with its first window, so an observer set
  // up in answer to that launch (or to its name arriving later) must also get
  // the windows of the process that appeared before it and that no observer
  // got yet; windows open before a rule existed stay out of its reach.
  enum class Since { subscription, launch };
  // Nothing when the observer could not be set up. Earlier windows, for
  // `launch`, are delivered before this returns.
  virtual std::optional<ObserverId> observe(Pid, Since, std::function<void(WindowHandle)>) = 0;
  virtual void remove(ObserverId) = 0;
};

}  // namespace tilewick
