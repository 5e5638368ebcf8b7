#pragma once
// A private X server for one test process: Xvfb (2560x1440x24) with an EWMH
// window manager, optionally a compositor and a tray. DISPLAY points at it
// while the session lives; everything it started is stopped when it ends,
// and killed by the kernel if the test process dies first.
#include "child_process.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.hpp"

namespace tilewick::x11test {

// XDG_RUNTIME_DIR for a program started with a private home: a folder inside
// it, private to the user as the variable asks. What the program and its
// libraries keep there (libpulse's runtime folder among them) goes away with
// the home instead of staying behind in /tmp.
std::string makeRuntimeDir(const std::string& home);

struct MonitorSpec {
  std::string name;
  quire::Rect frame;
  bool primary = false;
};

struct SessionOptions {
  std::string windowManager;  // empty: TILEWICK_TEST_WM, else openbox; "none": no manager
  bool compositor = false;    // xcompmgr
  bool tray = false;          // trayer
};

class XSession {
 public:
  static std::string defaultWindowManager();
  // Absent with a reason in `error` when the server or the manager can't start.
  static std::unique_ptr<XSession> start(const SessionOptions& = {}, std::string* error = nullptr);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& displayName() const { return displayName_; }
  const std::string& windowManager() const { return windowManager_; }
  Display* display() const { return display_; }
  Window root() const;
  Atom atom(const char* name) const;

  // Replaces the monitors with these (the first takes the server's output).
  bool setMonitors(const std::vector<MonitorSpec>&);
  bool addMonitor(const MonitorSpec&);

  // Input through XTest, as a user's hand would give it.
  void movePointer(int x, int y);
  void button(unsigned button, bool down);
  void key(unsigned long keysym, bool down);

  // The frame a user sees: the client grown by _NET_FRAME_EXTENTS and shrunk
  // by _GTK_FRAME_EXTENTS (invisible borders and shadows are not part of it).
  std::optional<quire::Rect> visibleFrame(Window client);
  // _NET_WORKAREA of the first desktop: the screen less the manager's panels.
  quire::Rect workArea();
  // Sends the manager an event of no meaning, to wake it.
  void nudgeWindowManager();
  std::vector<Window> clientList();
  std::vector<Atom> netWmState(Window);
  bool hasNetWmState(Window, const char* state);
  void setNetWmState(Window, bool add, const char* state1, const char* state2 = nullptr);
  // Asks the manager, as a pager does, for a window's client area at a place
  // and size (root coordinates; north-west gravity); sent, not waited for.
  void requestClientArea(Window, const quire::Rect& client);
  // Asks the manager to make a window active, as a pager would (xfwm4's
  // focus-stealing guard may keep a new window from the focus on a busy machine).
  void activate(Window);
  // Waits for the window to be the active one, asking for it when the
  // manager does not make it so by itself.
  bool ensureActive(Window);
  void iconify(Window);

  // Re-evaluates the condition after every X event on the root (and at least
  // every 20 ms) until it holds or the timeout passes.
  bool waitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  std::string log() const;  // what the children wrote to stderr

 private:
  XSession() = default;
  // xfwm4, metacity and marco: GTK programs that want a session bus.
  static bool isGtkManager(const std::string& wm);
  bool startWindowManager(std::string* error);
  bool waitForWindowManager();

  std::string tempDir_;
  std::string displayName_;
  std::string windowManager_;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
  Display* display_ = nullptr;
  std::optional<ChildProcess> server_;
  std::vector<ChildProcess> helpers_;  // manager first
};

struct ClientOptions {
  std::string wmClass = "tilewick-test";
  std::string title = "Test window";
  std::string type = "normal";  // normal, dialog, utility, none
  quire::Rect geometry{{100, 100}, {640, 480}};
  std::optional<quire::Size> minSize, maxSize, increments, baseSize;
  std::optional<int> gravity;  // win_gravity of WM_NORMAL_HINTS (X's gravity numbers)
  std::optional<std::vector<int>> csdExtents;  // left, right, top, bottom
  std::string gtkAppId;
  std::optional<double> opacity;
  bool maximized = false;
  bool transient = false;
  bool noPid = false;
  bool noClass = false;  // no WM_CLASS until setClass
  int windows = 1;       // windows the process maps one after another at start
};

// One process of the test client, with its first window managed.
class TestClient {
 public:
  static std::unique_ptr<TestClient> launch(XSession&, const ClientOptions& = {});
  Window window() const { return windows_.front(); }
  const std::vector<Window>& windows() const { return windows_; }
  pid_t pid() const { return process_.pid(); }
  // The client's own view of a window's client area (root coordinates).
  std::optional<quire::Rect> geometry(Window = None);
  // A second window, managed; with its own WM_CLASS when one is given.
  std::optional<Window> openAnother(const std::string& wmClass = {});
  bool destroy(Window);
  bool setTitle(Window, const std::string&);
  bool setClass(Window, const std::string&);
  void kill();

 private:
  TestClient(XSession& s, ChildProcess p) : session_(s), process_(std::move(p)) {}
  std::optional<Window> awaitManagedWindow();
  XSession& session_;
  ChildProcess process_;
  std::vector<Window> windows_;
};

}  // namespace tilewick::x11test
