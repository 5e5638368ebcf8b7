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

// A test's private home once the test is over: removed when it passed; kept
// when it failed, and named with the crash and hang reports in it (the files
// of its Diagnostics folders), so that they can be read after the run.
void removeUnlessFailed(const std::string& home, bool failed);

struct MonitorSpec {
  std::string name;
  quire::Rect frame;
  bool primary = false;
};

struct SessionOptions {
  std::string windowManager;  // empty: TILEWICK_TEST_WM, else openbox; "none": no manager
  bool compositor = false;    // xcompmgr
  bool tray = false;          // trayer
  std::vector<std::string> trayArguments = {};  // more for trayer: its colours
  // A whole desktop (kde, xfce, lxqt, mate, cinnamon, gnome) instead of a bare
  // manager: its manager, panel and compositor as its own session starts them.
  std::string desktop = {};
};

// A desktop as its session starts it.
struct DesktopSpec {
  std::string name;
  std::vector<std::vector<std::string>> programs;  // the manager first
  std::vector<std::pair<std::string, std::string>> environment;
  bool statusNotifierHost = false;  // its panel hosts StatusNotifierItems; else only XEmbed icons, or none
  bool tray = true;                 // it shows tray icons at all
};

class XSession {
 public:
  static std::string defaultWindowManager();
  // TILEWICK_TEST_DESKTOP, else xfce.
  static std::string defaultDesktop();
  static const std::vector<DesktopSpec>& desktops();
  static const DesktopSpec* desktop(const std::string& name);
  // Why the desktop cannot run on this machine; empty when it can.
  static std::string unavailable(const std::string& desktop);
  // Absent with a reason in `error` when the server or the manager can't start.
  static std::unique_ptr<XSession> start(const SessionOptions& = {}, std::string* error = nullptr);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& displayName() const { return displayName_; }
  const std::string& windowManager() const { return windowManager_; }
  // The session bus of the desktop or manager; empty without one.
  const std::string& busAddress() const { return busAddress_; }
  // What a program started in the session sees of it (its bus, the desktop's name).
  std::vector<std::pair<std::string, std::string>> programEnvironment() const;
  Display* display() const { return display_; }
  Window root() const;
  Atom atom(const char* name) const;

  // xcompmgr started or stopped while the session runs; true once the
  // manager selection has its new owner.
  bool startCompositor();
  bool stopCompositor();

  // Replaces the monitors with these (the first takes the server's output).
  bool setMonitors(const std::vector<MonitorSpec>&);
  bool addMonitor(const MonitorSpec&);

  // Input through XTest, as a user's hand would give it.
  void movePointer(int x, int y);
  void button(unsigned button, bool down);
  void key(unsigned long keysym, bool down);
  // Whether the pointer is over the client or its frame, with nothing that
  // takes input (a shell's stage, a panel) in between.
  bool pointerOver(Window client);

  // The frame a user sees: the client grown by _NET_FRAME_EXTENTS and shrunk
  // by _GTK_FRAME_EXTENTS (invisible borders and shadows are not part of it).
  std::optional<quire::Rect> visibleFrame(Window client);
  // The manager's _NET_FRAME_EXTENTS: left, right, top, bottom (zeros when none).
  std::vector<unsigned long> frameExtents(Window client);
  // _NET_WORKAREA of the first desktop: the screen less the manager's panels.
  quire::Rect workArea();
  // Whether another client could take the keyboard now (a grab left behind
  // by the manager or anyone else answers AlreadyGrabbed); gives it back.
  bool keyboardFree();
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
  // xfwm4, metacity, marco and mutter (GTK) and kwin_x11 (KDE) want a session bus.
  static bool needsSessionBus(const std::string& wm);
  bool startWindowManager(std::string* error);
  bool startDesktop(const DesktopSpec&, std::string* error);
  bool startBus(const std::vector<std::pair<std::string, std::string>>& env, std::string* error);
  std::vector<std::pair<std::string, std::string>> privateFolders() const;
  bool waitForWindowManager();

  std::string tempDir_;
  std::string displayName_;
  std::string windowManager_;
  std::string busAddress_;
  std::vector<std::pair<std::string, std::string>> desktopEnvironment_;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
  Display* display_ = nullptr;
  std::optional<ChildProcess> server_;
  std::vector<ChildProcess> helpers_;  // manager first
  std::optional<ChildProcess> compositor_;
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
