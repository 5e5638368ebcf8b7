#pragma once
// The built `tilewick` on a private X server with openbox, with its own HOME
// and XDG folders and, when a test asks for it, its own session bus.
#include <algorithm>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "x11/harness/session_fixture.hpp"
#include "tests/file_text.hpp"

namespace tilewick::x11test {

// A session with no window manager at all.
inline SessionOptions withoutWindowManager() {
  SessionOptions o;
  o.windowManager = "none";
  return o;
}

// A chord as a person types it: the modifiers pressed one at a time, the key,
// then all let go.
inline void type(XSession& session, const std::vector<KeySym>& modifiers, KeySym key) {
  for (KeySym m : modifiers) session.key(m, true);
  session.key(key, true);
  session.key(key, false);
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) session.key(*it, false);
}

class ProgramTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    // One folder: a parameterised test's name has a slash.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    home = std::filesystem::temp_directory_path() / ("tilewick-home-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    runtimeDir = makeRuntimeDir(home.string());
  }
  void TearDown() override {
    for (auto* p : {&second, &program}) {
      if (*p) p->reset();
    }
    if (HasFailure()) std::cerr << "program log:\n" << readLog();
    if (bus) bus.reset();
    SessionTest::TearDown();
    // The session first, with what was left of the program's: nothing writes
    // into the home once it is removed.
    session.reset();
    removeUnlessFailed(home.string(), HasFailure());
  }

  std::vector<std::pair<std::string, std::string>> environment() const {
    auto env = extraEnvironment;
    env.insert(env.end(), {{"DISPLAY", session->displayName()},
                           {"HOME", home.string()},
                           {"XDG_CONFIG_HOME", (home / "config").string()},
                           {"XDG_STATE_HOME", (home / "state").string()},
                           {"XDG_RUNTIME_DIR", runtimeDir},
                           {"QT_QPA_PLATFORM", "xcb"},
                           {"DBUS_SESSION_BUS_ADDRESS", busAddress.empty() ? "unix:path=/nonexistent" : busAddress}});
    return env;
  }

  std::optional<ChildProcess> run(std::vector<std::string> args, const std::string& logName) {
    std::vector<std::string> argv{TILEWICK_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess::spawn({argv, environment(), false, false, (home / logName).string(), -1});
  }
  // Any other program, in the same environment; its output is captured.
  std::optional<ChildProcess> runTool(std::vector<std::string> args) {
    return ChildProcess::spawn({std::move(args), environment(), false, true, (home / "tool.log").string(), -1});
  }
  // The tool's whole output once it has ended; none when it failed.
  std::optional<std::string> toolOutput(const std::vector<std::string>& args) {
    auto tool = runTool(args);
    if (!tool) return std::nullopt;
    std::string out;
    // Bounds for a tool that waits on a program starved by a full load.
    while (auto line = tool->readLine(std::chrono::milliseconds(120000))) out += *line + "\n";
    if (tool->waitExit(std::chrono::milliseconds(120000)) != 0) {
      std::cerr << args.front() << " failed: " << testing::fileText(home / "tool.log") << "\n";
      return std::nullopt;
    }
    return out;
  }

  void startBus() {
    // What the bus starts on demand (the accessibility bus) keeps to the private folders.
    auto daemon = ChildProcess::spawn(
        {{"dbus-daemon", "--session", "--nofork", "--print-address"}, environment(), false, true, {}, -1});
    ASSERT_TRUE(daemon);
    bus = std::make_unique<ChildProcess>(std::move(*daemon));
    auto line = bus->readLine(std::chrono::milliseconds(5000));
    ASSERT_TRUE(line);
    busAddress = *line;
  }

  // Starts the program without waiting for it.
  void spawnProgram(std::vector<std::string> args = {}) {
    auto started = run(std::move(args), "first.log");
    ASSERT_TRUE(started);
    program = std::make_unique<ChildProcess>(std::move(*started));
  }
  // Starts the program and waits until its services run.
  void startProgram(std::vector<std::string> args = {}) {
    ASSERT_NO_FATAL_FAILURE(spawnProgram(std::move(args)));
    ASSERT_TRUE(session->waitUntil([&] { return readLog().find("Services started") != std::string::npos; },
                                   std::chrono::milliseconds(15000)));
  }

  std::string readLog() const {
    std::string out;
    for (const char* name : {"first.log", "second.log", "tool.log"}) out += testing::fileText(home / name);
    return out;
  }

  // How many times `text` stands in the log so far.
  int timesLogged(const std::string& text) const {
    const std::string log = readLog();
    int n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  std::string configText() const { return testing::fileText(home / "config" / "Tilewick" / "config.json"); }

  // The mapped top-level windows whose title is given (or starts so).
  std::vector<Window> windowsWithTitle(const std::string& title, bool prefix = false) {
    Display* d = session->display();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) collectTitled(children[i], title, prefix, 2, found);
    if (children) XFree(children);
    // The program's own windows: managed ones, or top-level ones without a
    // manager. Its tray icon, embedded in a panel's tray (fluxbox's), bears
    // the name too.
    const auto clients = session->clientList();
    std::erase_if(found, [&](Window w) {
      Window treeRoot = 0, treeParent = 0;
      Window* treeChildren = nullptr;
      unsigned treeCount = 0;
      if (!XQueryTree(d, w, &treeRoot, &treeParent, &treeChildren, &treeCount)) return true;
      if (treeChildren) XFree(treeChildren);
      return treeParent != treeRoot && std::find(clients.begin(), clients.end(), w) == clients.end();
    });
    return found;
  }
  bool windowTitled(const std::string& title, bool prefix = false) { return !windowsWithTitle(title, prefix).empty(); }
  Window windowWithTitle(const std::string& title, bool prefix = false) {
    const auto all = windowsWithTitle(title, prefix);
    return all.empty() ? None : all.front();
  }
  // The window's top-left corner on the root.
  std::pair<int, int> rootCorner(Window w) {
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(session->display(), w, DefaultRootWindow(session->display()), 0, 0, &x, &y, &child);
    return {x, y};
  }
  void click(int x, int y) {
    session->movePointer(x, y);
    session->button(1, true);
    session->button(1, false);
  }

  // The window fills the right half of the screen, less the layout's gaps.
  bool inRightHalf(Window w) {
    auto frame = session->visibleFrame(w);
    const double half = DisplayWidth(session->display(), DefaultScreen(session->display())) / 2.0;
    return frame && frame->minX() >= half && frame->minX() <= half + 20 && frame->width() >= half - 40 &&
           frame->width() <= half;
  }

  // The focused window into zone 1 with Alt+Super+1, `times` times; each
  // snap is logged before the next key comes.
  void snapToFirstZoneByHotkey(int times) {
    const auto placed = [&] { return timesLogged("via hotkey"); };
    for (int i = 0; i < times; ++i) {
      const int before = placed();
      type(*session, {XK_Super_L, XK_Alt_L}, XK_1);
      ASSERT_TRUE(session->waitUntil([&] { return placed() > before; }, std::chrono::milliseconds(15000))) << i;
    }
  }

  // The program's mapped windows that bypass the manager (zones, draw
  // panels, the stack HUD), as root rectangles; with `seen`, only those a
  // user sees: while a compositor runs, one at opacity 0 is not.
  std::vector<quire::Rect> programPanels(bool seen = false) {
    Display* d = session->display();
    const bool composited =
        XGetSelectionOwner(d, session->atom(("_NET_WM_CM_S" + std::to_string(DefaultScreen(d))).c_str())) != None;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<quire::Rect> found;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      XClassHint hint{};
      if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable ||
          !attributes.override_redirect || !XGetClassHint(d, children[i], &hint)) {
        continue;
      }
      if (hint.res_class != nullptr && std::string(hint.res_class).find("ilewick") != std::string::npos &&
          !(seen && composited && transparent(children[i])))
        found.push_back({{static_cast<double>(attributes.x), static_cast<double>(attributes.y)},
                         {static_cast<double>(attributes.width), static_cast<double>(attributes.height)}});
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    if (children) XFree(children);
    return found;
  }
  // _NET_WM_WINDOW_OPACITY is 0.
  bool transparent(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool zero = false;
    if (XGetWindowProperty(session->display(), w, session->atom("_NET_WM_WINDOW_OPACITY"), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data) {
      zero = count == 1 && *reinterpret_cast<unsigned long*>(data) == 0;
      XFree(data);
    }
    return zero;
  }
  // The zones are up: one of the program's windows that bypass the manager is mapped.
  // Seen, not merely mapped: with a compositor the overlay stays mapped, clear.
  bool zonesShown() { return !programPanels(true).empty(); }

  // Drags the window by its manager's title bar to (x, y) with `key` held from
  // the moment the manager moves it until the drop; true when the program
  // showed its zones on the way.
  bool dragWithKey(Window w, KeySym key, int x, int y) {
    // The frame with its title band above the client: a manager that has
    // just placed the window or seen a compositor go may not have set its
    // extents yet.
    std::optional<quire::Rect> frame;
    auto corner = rootCorner(w);
    session->waitUntil(
        [&] {
          frame = session->visibleFrame(w);
          corner = rootCorner(w);
          return frame && corner.second > frame->minY();
        },
        std::chrono::milliseconds(5000));
    const int clientY = corner.second;
    if (!frame || clientY <= frame->minY()) return false;
    const int fromX = static_cast<int>(frame->midX()), fromY = static_cast<int>((frame->minY() + clientY) / 2);
    session->movePointer(fromX, fromY);
    session->button(1, true);
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
      const auto before = rootCorner(w);
      session->movePointer(fromX + (x - fromX) * i / kSteps, fromY + (y - fromY) * i / kSteps);
      // The manager moves the window along with each step of the hand.
      session->waitUntil([&] { return rootCorner(w) != before; }, std::chrono::milliseconds(2000));
      if (i == 2) session->key(key, true);
    }
    // Under load the program learns late that the drag moves a window: the
    // hand keeps still but for a twitch until the zones show, or long enough
    // to say they don't. The twitch moves the window by more than a click's
    // jitter, so that a press seen only now still finds a window drag.
    int polls = 0;
    const bool shown = session->waitUntil(
        [&] {
          if (++polls % 10 == 0) session->movePointer(x + 5 * ((polls / 10) % 2), y);
          return zonesShown();
        },
        key == XK_Control_L ? std::chrono::milliseconds(15000) : std::chrono::milliseconds(2000));
    session->button(1, false);
    session->key(key, false);
    return shown;
  }

  // The program's tray menu as a StatusNotifierItem host reads it, over
  // com.canonical.dbusmenu.
  std::optional<std::string> menuCall(const std::vector<std::string>& call) {
    // gdbus's own 25 s ran out while the program was starved under load.
    std::vector<std::string> args = {"gdbus", "call", "--session", "--timeout", "120", "--dest", trayService,
                                     "--object-path", trayMenuPath, "--method"};
    args.push_back(call.front());
    // "-1" and the like are arguments, not options.
    args.push_back("--");
    args.insert(args.end(), call.begin() + 1, call.end());
    return toolOutput(args);
  }
  // The menu as the host reads it when it opens.
  std::string openMenu() {
    menuCall({"com.canonical.dbusmenu.AboutToShow", "0"});
    return menuCall({"com.canonical.dbusmenu.GetLayout", "0", "-1", "[]"}).value_or("");
  }
  static std::optional<std::string> menuItemId(const std::string& layout, const std::string& label) {
    std::smatch match;
    const std::regex item("\\((\\d+), \\{[^{}]*'label': <'" + label + "'>");
    if (!std::regex_search(layout, match, item)) return std::nullopt;
    return match[1].str();
  }
  bool clickMenuItem(const std::string& label) {
    const auto id = menuItemId(openMenu(), label);
    return id && menuCall({"com.canonical.dbusmenu.Event", *id, "clicked", "<0>", "0"});
  }
  // The menu of the item at that bus name and path.
  void findMenuOf(const std::string& service, const std::string& itemPath) {
    trayService = service;
    const auto menu = toolOutput({"gdbus", "call", "--session", "--timeout", "120", "--dest", service, "--object-path",
                                  itemPath, "--method", "org.freedesktop.DBus.Properties.Get",
                                  "org.kde.StatusNotifierItem", "Menu"});
    ASSERT_TRUE(menu);
    std::smatch path;
    ASSERT_TRUE(std::regex_search(*menu, path, std::regex("objectpath '([^']+)'"))) << *menu;
    trayMenuPath = path[1].str();
  }

  std::filesystem::path home;
  std::string runtimeDir;
  std::string trayService, trayMenuPath;
  std::string busAddress;
  // More variables for the program, such as a scale factor.
  std::vector<std::pair<std::string, std::string>> extraEnvironment;
  std::unique_ptr<ChildProcess> bus, program, second;

  // _NET_WM_NAME, else WM_NAME, whatever its text type.
  std::string titleOf(Window w) {
    Display* d = session->display();
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      const Atom atom = XInternAtom(d, property, False);
      if (XGetWindowProperty(d, w, atom, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
              Success &&
          data) {
        std::string text(reinterpret_cast<char*>(data), format == 8 ? count : 0);
        XFree(data);
        if (!text.empty()) return text;
      }
    }
    return {};
  }

 private:
  // The window or one of its descendants (window managers reparent) is mapped and titled so.
  void collectTitled(Window w, const std::string& title, bool prefix, int depth, std::vector<Window>& found) {
    Display* d = session->display();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable) return;
    const std::string own = titleOf(w);
    if (prefix ? own.rfind(title, 0) == 0 : own == title) {
      found.push_back(w);
      return;
    }
    if (depth == 0) return;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) collectTitled(children[i], title, prefix, depth - 1, found);
    if (children) XFree(children);
  }
};

// The program beside an XEmbed tray (trayer) on its stock panel.
class ProgramWithTrayTest : public ProgramTest {
 protected:
  SessionOptions options() const override {
    SessionOptions o;
    o.tray = true;
    return o;
  }
};

}  // namespace tilewick::x11test
