#pragma once
// An in-memory desktop behind every port: applications, their windows with the
// quirks real windows show (minimum and maximum sizes, size increments, a
// maximised state that ignores moves, frames that stop reading, misplaced moves),
// the on-screen list, displays and the small services. Every port call is
// recorded so that tests can assert the exact calls made. Safe to use from
// several worker threads; observers and change callbacks run on the caller's
// thread when the test triggers them.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/app_launcher.hpp"
#include "platform/app_notifications.hpp"
#include "platform/applications.hpp"
#include "platform/beeper.hpp"
#include "platform/displays.hpp"
#include "platform/logger.hpp"
#include "platform/window_access.hpp"

namespace tilewick::sim {

struct SimWindow {
  Pid pid = 0;
  quire::Rect frame;  // window-access coordinates (top-left origin)
  std::optional<WindowNumber> number;  // nothing: the number cannot be read
  std::optional<WindowType> windowType = WindowType::normal;
  std::optional<std::string> title;
  bool minimized = false;
  bool fullScreen = false;
  bool maximized = false;  // ignores moves and resizes until unmaximised
  double titleBarHeight = 0;  // the band at the frame's top where a press can start a move
  std::optional<bool> positionSettable = true;
  std::optional<bool> sizeSettable = true;
  std::optional<quire::Size> minSize, maxSize;
  std::optional<quire::Size> sizeIncrement;  // sizes round down to base (min size) + k·increment
  // Frame reads (position then size) that succeed before the frame turns unreadable.
  std::optional<int> frameReadsLeft;
  // Each move lands displaced by the next offset of this list (then exactly).
  std::deque<quire::Point> moveDisplacements;
  // Each resize comes out larger by the next excess of this list (then as constrained).
  std::deque<quire::Size> resizeExcess;
  // The manager answers every move with the frame as it was.
  bool refusesMoves = false;
  // The manager refuses a move that would take the frame out of this area.
  std::optional<quire::Rect> keptInside;
  // A managed window is one the window manager handles; own panels and overlays are not.
  bool managed = true;
  bool desktopElement = false;  // listed only with desktop elements
  std::optional<int64_t> layer = 0;
  std::optional<double> alpha;
  bool rawNumberMissing = false;  // the on-screen list carries no number for it
  bool rawOwnerMissing = false;
  bool rawBoundsMissing = false;
};

struct SimApp {
  Pid pid = 0;
  std::string appId;
  std::string name;
  bool regular = true;
  bool hidden = false;
  std::optional<bool> enhancedUserInterface;  // nothing: unreadable (as on X11)
  bool windowsReadable = true;
  bool running = true;
};

// One recorded port call: which window-access instance made it and what it was,
// e.g. "setSize #3 800x600" or "enhancedUserInterface pid 42".
struct SimCall {
  int connection = 0;  // 0 for ports other than window access
  std::string text;
};

class SimDesktop {
 public:
  SimDesktop();
  ~SimDesktop();
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  // ---- building the scene ----
  void setOwnPid(Pid pid);
  Pid ownPid() const;
  void addApp(SimApp app);  // replaces an app with the same pid
  void addApp(Pid pid, std::string appId = {}, std::string name = {});
  void quitApp(Pid pid);    // the process is gone; its windows vanish; quit handlers hear of it
  // Adds (or replaces) a running app with the windows it maps at once, in
  // X11's order: the windows appear (announced as by announceWindow), then the
  // launch handlers hear of the app. Its name may be empty and come later.
  std::vector<WindowHandle> launchApp(SimApp app, std::vector<SimWindow> windows);
  // The app's id and name arrive after its launch; identified handlers hear of it.
  void identifyApp(Pid pid, std::string appId, std::string name);
  void setFrontmostApp(std::optional<Pid> pid);
  // Adds a window in front of all others; returns its handle.
  WindowHandle addWindow(SimWindow window);
  void removeWindow(WindowHandle handle);
  void raiseToFront(WindowHandle handle);
  void setFocusedWindow(Pid pid, std::optional<WindowHandle> handle);
  // Edits a window in place (under the desktop's lock).
  void edit(WindowHandle handle, const std::function<void(SimWindow&)>& change);
  void editApp(Pid pid, const std::function<void(SimApp&)>& change);
  std::optional<SimWindow> window(WindowHandle handle) const;
  std::optional<SimApp> app(Pid pid) const;
  // Where window access reads the pointer; unreadable until set.
  void setPointer(std::optional<quire::Point> at);

  // ---- displays ----
  struct SimScreen {
    PlatformScreen screen;
    std::optional<std::string> uuid;
    bool builtIn = false;
  };
  void setScreens(std::vector<SimScreen> screens);
  void setEdgeTiling(std::optional<bool> setting);
  // Whether the manager moves a window itself on a title-bar drag with the
  // drag key held, as pressGrip tells it; absent: not known.
  void setManagerMovesTitleBarDrag(std::optional<bool> moves);
  void fireDisplayChange();

  // ---- window creation ----
  void failObservers(Pid pid, bool fail);
  // Tells the observers of the window's process that it appeared; with none,
  // the window waits for an observer set up since the process's launch.
  void announceWindow(WindowHandle handle);
  size_t observerCount() const;

  // ---- installed applications ----
  // Makes the app id startable from the location; opening it is recorded as
  // "open <location>" and starts nothing by itself (a test calls launchApp).
  void installApp(std::string appId, std::string location);
  // Opening the location fails with the error text from now on.
  void failOpening(std::string location, std::string error);

  // ---- what happened ----
  std::vector<SimCall> calls() const;
  std::vector<std::string> callTexts() const;
  void clearCalls();
  int beeps() const;
  struct LogLine {
    bool error = false;
    std::string text;
  };
  std::vector<LogLine> logLines() const;

  // ---- the ports ----
  WindowAccessFactory& windowAccessFactory();
  WindowCreationSource& windowCreationSource();
  Displays& displays();
  Applications& applications();
  AppNotifications& appNotifications();
  AppLauncher& appLauncher();
  Beeper& beeper();
  Logger& logger();
  // A window-access instance not tied to a worker (connection number given).
  std::unique_ptr<WindowAccess> makeAccess(int connection);

 private:
  class Access;
  class Factory;
  class Creation;
  class DisplaysPort;
  class AppsPort;
  class NotificationsPort;
  class LauncherPort;
  class BeeperPort;
  class LoggerPort;

  struct Entry {
    uint64_t id = 0;
    SimWindow window;
    bool moveRefused = false;  // the last move
  };
  Entry* find(uint64_t id);
  const Entry* find(uint64_t id) const;
  const SimApp* findApp(Pid pid) const;
  void record(int connection, std::string text);
  static quire::Size constrained(const SimWindow& w, quire::Size requested);

  mutable std::mutex mutex_;
  Pid ownPid_ = 1;
  std::vector<SimApp> apps_;
  std::optional<Pid> frontmost_;
  std::map<Pid, uint64_t> focused_;
  std::vector<Entry> windows_;  // front to back
  std::optional<quire::Point> pointer_;
  uint64_t nextWindowId_ = 1;
  std::vector<SimScreen> screens_;
  std::optional<bool> edgeTiling_;
  std::optional<bool> managerMovesTitleBarDrag_;
  std::vector<std::function<void()>> displayCallbacks_;
  struct Observer {
    Pid pid;
    std::function<void(WindowHandle)> callback;
  };
  std::map<uint64_t, Observer> observers_;
  uint64_t nextObserverId_ = 1;
  std::set<Pid> failingObservers_;
  std::vector<uint64_t> unclaimed_;  // announced windows no observer got, in order
  std::vector<std::function<void(const RunningApp&)>> launchHandlers_, quitHandlers_, identifiedHandlers_;
  std::map<std::string, std::string> installed_;      // app id -> location
  std::map<std::string, std::string> failingOpens_;   // location -> error
  std::vector<SimCall> calls_;
  int beeps_ = 0;
  std::vector<LogLine> log_;
  int nextConnection_ = 1;

  std::unique_ptr<Factory> factory_;
  std::unique_ptr<Creation> creation_;
  std::unique_ptr<DisplaysPort> displaysPort_;
  std::unique_ptr<AppsPort> appsPort_;
  std::unique_ptr<NotificationsPort> notificationsPort_;
  std::unique_ptr<LauncherPort> launcherPort_;
  std::unique_ptr<BeeperPort> beeperPort_;
  std::unique_ptr<LoggerPort> loggerPort_;
};

}  // namespace tilewick::sim
