// The real program inside a whole desktop (TILEWICK_TEST_DESKTOP, else xfce),
// started as its own session starts it: the tray icon through the protocol its
// panel offers, hotkeys beside the desktop's own bindings, a drag with the drag
// key and exact placements with its compositor running. A desktop that cannot
// run here is skipped with the reason.
#include <X11/keysym.h>

#include <fstream>
#include <regex>

#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

class DesktopTest : public ProgramTest {
 protected:
  void SetUp() override {
    const std::string why = XSession::unavailable(XSession::defaultDesktop());
    if (!why.empty()) GTEST_SKIP() << XSession::defaultDesktop() << ": " << why;
    ProgramTest::SetUp();
    if (HasFatalFailure()) return;
    // The program lives in the desktop's session: its bus and its name.
    busAddress = session->busAddress();
    for (const auto& variable : session->programEnvironment()) {
      if (variable.first != "DBUS_SESSION_BUS_ADDRESS") extraEnvironment.push_back(variable);
    }
    // Under a desktop Qt loads its platform theme, whose fontconfig caches
    // live until the process ends: the leak checker ignores them, and only them.
    const auto suppressions = home / "leaks.supp";
    std::ofstream(suppressions) << "leak:libfontconfig.so\n";
    extraEnvironment.emplace_back("LSAN_OPTIONS", "suppressions=" + suppressions.string());
  }
  void TearDown() override {
    if (session) ProgramTest::TearDown();
  }
  SessionOptions options() const override {
    SessionOptions o;
    o.desktop = XSession::defaultDesktop();
    return o;
  }
  const DesktopSpec& desktop() const { return *XSession::desktop(XSession::defaultDesktop()); }

  // Half of the work area, in whole pixels: the zones of the default layout.
  quire::Rect half(bool right) {
    const quire::Rect a = session->workArea();
    const double middle = a.minX() + std::floor(a.width() / 2);
    return right ? quire::Rect{middle, a.minY(), a.maxX() - middle, a.height()}
                 : quire::Rect{a.minX(), a.minY(), middle - a.minX(), a.height()};
  }
  // The visible frame fills the zone, give or take the layout's spacing.
  bool fills(Window w, const quire::Rect& zone) {
    const auto f = session->visibleFrame(w);
    return f && zone.contains({f->midX(), f->midY()}) && f->width() >= zone.width() - 40 &&
           f->width() <= zone.width() && f->height() >= zone.height() - 40 && f->height() <= zone.height();
  }
  // The program's tray icon: a window bearing its name inside another
  // client's window (the panel's tray) rather than managed on its own.
  Window embeddedIcon() {
    Display* d = session->display();
    std::vector<std::pair<Window, int>> todo = {{DefaultRootWindow(d), 0}};
    while (!todo.empty()) {
      const auto [w, depth] = todo.back();
      todo.pop_back();
      if (depth >= 3 && titleOf(w) == "Tilewick") return w;
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (depth < 8 && XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) todo.emplace_back(children[i], depth + 1);
      }
      if (children) XFree(children);
    }
    return None;
  }
  // Mapped override-redirect windows (menus) on the root.
  int popups() {
    Display* d = session->display();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable) ++n;
      }
    }
    if (children) XFree(children);
    return n;
  }
  int placements() const { return timesLogged("Placed: "); }
};

TEST_F(DesktopTest, TheTrayIconShowsThroughTheDesktopsProtocolAndItsMenuRunsAnItem) {
  startProgram();
  // Without a tray the log says where the menu went; with one it is quiet about it.
  const bool noTrayLogged = session->waitUntil(
      [&] { return readLog().find("No system tray is running") != std::string::npos; }, 2000ms);
  EXPECT_EQ(noTrayLogged, !desktop().tray);
  if (desktop().statusNotifierHost) {
    // The panel's watcher lists the program's item (by its connection's unique
    // name and path); its menu opens the settings.
    std::string items;
    std::optional<std::pair<std::string, std::string>> ours;
    auto findOurs = [&] {
      items = toolOutput({"gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                          "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                          "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"})
                  .value_or("");
      const std::regex item("'([^'/]+)(/[^']*)?'");
      for (std::sregex_iterator it(items.begin(), items.end(), item), end; it != end; ++it) {
        const auto pid = toolOutput({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                     "/org/freedesktop/DBus", "--method",
                                     "org.freedesktop.DBus.GetConnectionUnixProcessID", (*it)[1].str()});
        if (pid && pid->find("(uint32 " + std::to_string(program->pid()) + ",)") != std::string::npos) {
          ours = std::pair{(*it)[1].str(), (*it)[2].matched ? (*it)[2].str() : "/StatusNotifierItem"};
        }
      }
      return ours.has_value();
    };
    ASSERT_TRUE(session->waitUntil(findOurs, 20000ms)) << "registered: " << items;
    ASSERT_NO_FATAL_FAILURE(findMenuOf(ours->first, ours->second));
    ASSERT_TRUE(clickMenuItem("Settings\u2026")) << openMenu();
    EXPECT_TRUE(session->waitUntil([&] { return windowTitled("Tilewick Settings"); }, 15000ms));
  } else if (desktop().tray) {
    // The icon is embedded in the panel's tray (XEmbed), and a click opens its menu.
    Window icon = None;
    ASSERT_TRUE(session->waitUntil([&] { return (icon = embeddedIcon()) != None; }, 30000ms));
    const auto popupsBefore = popups();
    const auto [x, y] = rootCorner(icon);
    click(x + 4, y + 4);
    EXPECT_TRUE(session->waitUntil([&] { return popups() > popupsBefore; }, 10000ms));
    session->key(XK_Escape, true);
    session->key(XK_Escape, false);
  }
}

TEST_F(DesktopTest, HotkeysTheDesktopLeavesFreeSnapTheFocusedWindowAndTheOthersAreNamed) {
  auto client = launch();
  ASSERT_TRUE(client);
  ASSERT_TRUE(session->ensureActive(client->window()));
  startProgram();
  const std::string log = readLog();
  std::smatch counted;
  ASSERT_TRUE(std::regex_search(log, counted, std::regex(R"(Hotkeys on ([^:]+): (\d+) of (\d+) registered)"))) << log;
  const int registered = std::stoi(counted[2].str()), requested = std::stoi(counted[3].str());
  // Each one the desktop holds is named by its keys.
  int named = 0;
  for (size_t at = log.find("Hotkey Alt+Super"); at != std::string::npos; at = log.find("Hotkey Alt+", at + 1)) ++named;
  EXPECT_EQ(named, requested - registered) << log;

  // Pressed as a person does, Alt first.
  struct Case {
    KeySym key;
    const char* keys;
    bool right;
  };
  for (const Case& c : {Case{XK_2, "Alt+Super+2", true}, Case{XK_1, "Alt+Super+1", false},
                        Case{XK_Right, "Alt+Super+\u2192", true}}) {
    if (log.find("Hotkey " + std::string(c.keys) + " failed") != std::string::npos) continue;
    const int before = placements();
    for (KeySym k : {KeySym{XK_Alt_L}, KeySym{XK_Super_L}, c.key}) session->key(k, true);
    for (KeySym k : {c.key, KeySym{XK_Super_L}, KeySym{XK_Alt_L}}) session->key(k, false);
    EXPECT_TRUE(session->waitUntil([&] { return placements() > before && fills(client->window(), half(c.right)); },
                                   15000ms))
        << c.keys << ": " << quire::toString(*session->visibleFrame(client->window()));
  }
}

TEST_F(DesktopTest, ATitleBarDragWithTheDragKeySnaps) {
  auto client = launch();
  ASSERT_TRUE(client);
  const Window w = client->window();
  ASSERT_TRUE(session->ensureActive(w));
  startProgram();
  const auto frame = session->visibleFrame(w);
  const auto area = client->geometry();
  ASSERT_TRUE(frame && area && area->minY() > frame->minY());
  const quire::Point grip{frame->midX(), std::floor((frame->minY() + area->minY()) / 2)};
  const quire::Rect target = half(true);
  auto glide = [&](quire::Point from, quire::Point to) {
    for (int i = 1; i <= 15; ++i) {
      const double t = i / 15.0;
      session->movePointer(static_cast<int>(from.x + (to.x - from.x) * t), static_cast<int>(from.y + (to.y - from.y) * t));
      session->waitUntil([] { return false; }, 30ms);
    }
  };
  // A hand waits to see the title bar under it: Cinnamon's stage takes the
  // whole screen's input for a moment after the program starts.
  session->movePointer(static_cast<int>(grip.x), static_cast<int>(grip.y));
  ASSERT_TRUE(session->waitUntil([&] { return session->pointerOver(w); }, 15000ms)) << "the title bar never took input";
  session->button(1, true);
  const quire::Point midway{(grip.x + target.midX()) / 2, (grip.y + target.midY()) / 2};
  glide(grip, midway);
  // The manager moves the window; then the drag key shows the zones.
  int wiggle = 0;
  EXPECT_TRUE(session->waitUntil(
      [&] {
        session->movePointer(static_cast<int>(midway.x) + (++wiggle % 2) * 6, static_cast<int>(midway.y));
        return session->visibleFrame(w)->origin != frame->origin;
      },
      10000ms));
  session->key(XK_Shift_L, true);
  glide(midway, {target.midX(), target.midY()});
  session->button(1, false);
  session->key(XK_Shift_L, false);
  EXPECT_TRUE(session->waitUntil([&] { return fills(w, target); }, 15000ms))
      << quire::toString(*session->visibleFrame(w)) << " instead of " << quire::toString(target);
}

TEST_F(DesktopTest, PlacementsAreExactForAnXtermAndAGtkWindowWithClientSideDecorations) {
  startProgram();
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::string title;
  };
  const Case cases[] = {
      {"xterm", {"xterm", "-title", "desktop-xterm", "-geometry", "80x24+200+200"}, "desktop-xterm"},
      {"GTK 3 with a header bar",
       {"/usr/bin/python3", "-c",
        "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk\n"
        "w = Gtk.Window(title='desktop-gtk'); h = Gtk.HeaderBar(title='desktop-gtk', show_close_button=True)\n"
        "w.set_titlebar(h); w.set_default_size(500, 400); w.connect('destroy', Gtk.main_quit); w.show_all(); Gtk.main()"},
       "desktop-gtk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto started = runTool(c.argv);
    ASSERT_TRUE(started);
    ChildProcess window = std::move(*started);
    Window w = None;
    ASSERT_TRUE(session->waitUntil([&] { return (w = windowWithTitle(c.title)) != None; }, 20000ms));
    ASSERT_TRUE(session->ensureActive(w));
    for (const bool right : {true, false}) {
      const int before = placements();
      auto handing = run({right ? "tilewick://snap/2" : "tilewick://snap/1"}, "second.log");
      ASSERT_TRUE(handing);
      EXPECT_EQ(handing->waitExit(15000ms), 0);
      ASSERT_TRUE(session->waitUntil([&] { return placements() > before; }, 15000ms)) << readLog();
      EXPECT_TRUE(session->waitUntil([&] { return fills(w, half(right)); }))
          << quire::toString(*session->visibleFrame(w)) << " in " << quire::toString(half(right));
    }
    window.stop(2000ms);
  }
}

}  // namespace
}  // namespace tilewick::x11test
