/*
 * Gives a test its own X display and drives it. XSession::start launches Xvfb, reads the display
 * number back over a pipe, connects, and then brings up either a bare window manager or a whole
 * desktop, with a compositor and tray on request. Started processes are kept as members, so an
 * early return from start leaves their cleanup to the destructor. Readiness is judged from root
 * window properties and selection owners, polled through waitUntil. TestClient talks to the test
 * program in single lines over pipes and uses the session's connection to see when a window is
 * managed; it holds a reference to the session, which must therefore outlive it.
 */
#include "x_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sys/prctl.h>
#include <sstream>
#include <unistd.h>

namespace tilewick::x11test {

// Throws filesystem_error when the folder cannot be made or its mode set. Calling it again for the
// same home is fine, because create_directories accepts an existing folder.
std::string makeRuntimeDir(const std::string& home) {
  const std::filesystem::path dir = std::filesystem::path(home) / "runtime";
  std::filesystem::create_directories(dir);
  // Replacing the mode, rather than adding to it, drops whatever group and other bits the umask
  // let through, leaving exactly 0700.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  return dir.string();
}
// An empty home does nothing. Filesystem errors on both paths go into ec, so trouble while
// cleaning up does not surface as an exception from a finished test.
void removeUnlessFailed(const std::string& home, bool failed) {
  std::error_code ec;
  if (home.empty()) return;
  if (!failed) {
    std::filesystem::remove_all(home, ec);
    return;
  }
  std::cerr << "kept the test's home: " << home << "\n";
  // When the folder cannot be opened the iterator starts out equal to the end, so nothing is
  // listed.
  for (auto it = std::filesystem::recursive_directory_iterator(home, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Only files directly inside a Diagnostics folder count: Diagnostics/a.txt is named,
    // Diagnostics/old/a.txt is not. Empty files are passed over.
    if (it->path().parent_path().filename() == "Diagnostics" && it->is_regular_file(ec) && it->file_size(ec) > 0)
      std::cerr << "  report: " << it->path().string() << "\n";
  }
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Xlib's default handler ends the process on any protocol error, and windows under test can vanish
// between two requests. With this one installed, callers learn of a failure only from return
// values and empty results.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// A missing or unreadable file gives an empty string, which log() uses to leave it out.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// mkdtemp fills in the XXXXXX in place, so the same string is the template before the call and the
// folder's name after it. An empty result means failure.
std::string mkTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tilewick-x11-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Window properties as 32-bit items; empty when absent.
std::vector<unsigned long> longProperty(Display* d, Window w, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  // The length is counted in 32-bit units, so at most 4096 items come back and longer lists are
  // cut. An absent property also returns Success, with format 0, which is why the format is tested
  // as well.
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && format == 32) {
    // Xlib hands out format-32 items as C longs, 8 bytes each on 64-bit Linux, so reading them as
    // 32-bit integers would give wrong values.
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  // Xlib can allocate a buffer even for a result that is rejected above, so it is freed on every
  // path.
  if (data != nullptr) XFree(data);
  return out;
}

// Builds xrandr's width/mm x height/mm + x + y form. A 1920x1080 monitor at the origin becomes
// 1920/508x1080/285+0+0, the millimetres being cut, not rounded (1080 * 25.4 / 96 is 285.75).
std::string monitorGeometry(const quire::Rect& r) {
  std::ostringstream s;
  // Physical sizes only matter for DPI; 96 dpi keeps them plausible.
  s << r.size.width << "/" << static_cast<int>(r.size.width * 25.4 / 96) << "x" << r.size.height << "/"
    << static_cast<int>(r.size.height * 25.4 / 96) << "+" << r.origin.x << "+" << r.origin.y;
  return s.str();
}

}  // namespace

// A variable that is set but empty counts as unset, here and in defaultDesktop.
std::string XSession::defaultWindowManager() {
  const char* wm = std::getenv("TILEWICK_TEST_WM");
  return wm != nullptr && *wm != '\0' ? wm : "openbox";
}

std::string XSession::defaultDesktop() {
  const char* desktop = std::getenv("TILEWICK_TEST_DESKTOP");
  return desktop != nullptr && *desktop != '\0' ? desktop : "xfce";
}

// In every entry the first program must be the window manager: start takes the session's manager
// name from it, and startDesktop waits for it before it launches the rest. The two closing flags
// are statusNotifierHost and tray.
const std::vector<DesktopSpec>& XSession::desktops() {
  // Each as its session (startplasma-x11, xfce4-session, startlxqt,
  // mate-session, cinnamon-session, gnome-session) starts it, with each
  // program's stock settings; GL through Mesa's software renderer.
  static const std::vector<DesktopSpec> all = {
      {"kde",
       {{"kwin_x11"}, {"kded5"}, {"plasmashell"}},
       {{"XDG_CURRENT_DESKTOP", "KDE"}, {"KDE_FULL_SESSION", "true"}, {"KDE_SESSION_VERSION", "5"},
        {"DESKTOP_SESSION", "plasma"}},
       true,
       true},
      {"xfce", {{"xfwm4"}, {"xfce4-panel"}}, {{"XDG_CURRENT_DESKTOP", "XFCE"}, {"DESKTOP_SESSION", "xfce"}}, true, true},
      {"lxqt",
       {{"openbox"}, {"lxqt-panel"}},
       {{"XDG_CURRENT_DESKTOP", "LXQt"}, {"DESKTOP_SESSION", "lxqt"}, {"XDG_CONFIG_DIRS", "/etc:/etc/xdg:/usr/share"},
        {"QT_QPA_PLATFORMTHEME", "lxqt"}},
       true,
       true},
      {"mate", {{"marco"}, {"mate-panel"}}, {{"XDG_CURRENT_DESKTOP", "MATE"}, {"DESKTOP_SESSION", "mate"}}, true, true},
      // Its XApp status applet starts xapp-sn-watcher, the StatusNotifierItem
      // host through which a program's icon shows (the XEmbed tray is kept
      // for programs without one).
      {"cinnamon", {{"cinnamon"}}, {{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}, {"DESKTOP_SESSION", "cinnamon"}}, true,
       true},
      {"gnome", {{"gnome-shell", "--x11"}}, {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"DESKTOP_SESSION", "gnome"}}, false,
       false},
  };
  return all;
}

// The pointer leads into the static table, so it stays valid after the call and must not be freed.
// Names match exactly; an unknown one gives null.
const DesktopSpec* XSession::desktop(const std::string& name) {
  for (const auto& d : desktops()) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

// Stops at the first obstacle and returns it as text for the user. startDesktop calls this too, so
// a test may ask beforehand in order to skip, or just start and read the same reason.
std::string XSession::unavailable(const std::string& name) {
  const DesktopSpec* d = desktop(name);
  if (d == nullptr) return "no desktop is called " + name;
  for (const auto& program : d->programs) {
    // command -v is built into the shell, hence the sh -c. The program name goes into the shell
    // text unquoted, which suits the plain names in the table.
    if (runProgram({"sh", "-c", "command -v " + program.front() + " >/dev/null"}) != 0) {
      return program.front() + " is not installed (scripts/install-deps desktops)";
    }
  }
  if (name == "kde" && !std::filesystem::exists("/usr/share/plasma/shells/org.kde.plasma.desktop")) {
    return "plasmashell has no desktop shell (plasma-desktop is not installed)";
  }
  // gnome-shell asks systemd-logind on the system bus before it shows anything.
  if (name == "gnome" &&
      (!std::filesystem::exists("/run/dbus/system_bus_socket") || !std::filesystem::exists("/run/systemd/seats"))) {
    return "gnome-shell needs systemd-logind on the system bus, which does not run here";
  }
  return {};
}

// DISPLAY is not part of the list, since start has already put it into this process's environment,
// and neither are the private folders.
std::vector<std::pair<std::string, std::string>> XSession::programEnvironment() const {
  auto env = desktopEnvironment_;
  if (!busAddress_.empty()) env.emplace_back("DBUS_SESSION_BUS_ADDRESS", busAddress_);
  return env;
}

// The order matters: the folder holds the server's log, the server supplies the display name, and
// everything after that needs the open connection. A caller that passes no error string simply
// gets null on failure.
std::unique_ptr<XSession> XSession::start(const SessionOptions& options, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<XSession> {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  // A client that dies mid-test must not take the test with it.
  std::signal(SIGPIPE, SIG_IGN);
  // What the session's programs start and leave behind comes back here, to be
  // stopped with the session.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // The constructor is private, so make_unique cannot be used. From here on every early return
  // runs the destructor, which copes with members not yet filled in.
  std::unique_ptr<XSession> s(new XSession());
  s->windowManager_ = options.windowManager.empty() ? defaultWindowManager() : options.windowManager;
  s->tempDir_ = mkTempDir();
  if (s->tempDir_.empty()) return fail("cannot make a temporary folder");

  int fds[2];
  // Close-on-exec keeps both ends out of unrelated children. Xvfb gets the write end through
  // inheritFd.
  if (pipe2(fds, O_CLOEXEC) != 0) return fail("pipe failed");
  ChildOptions server;
  // With -displayfd the server picks a free display number itself and writes it to the pipe, so
  // tests running side by side need not agree on one. -noreset keeps it from resetting its state
  // when its last client disconnects.
  server.argv = {"Xvfb",    "-displayfd", std::to_string(fds[1]), "-screen", "0", "2560x1440x24",
                 "-nolisten", "tcp",      "-noreset"};
  server.stderrPath = s->tempDir_ + "/Xvfb.log";
  server.inheritFd = fds[1];
  s->server_ = ChildProcess::spawn(server);
  // While this process holds a write end, the read below could not see end-of-file after an Xvfb
  // that quits without answering.
  close(fds[1]);
  if (!s->server_) {
    close(fds[0]);
    return fail("cannot start Xvfb");
  }
  // Under a full load a server that tries the display numbers other tests
  // hold one after another takes a while to name its own.
  std::string number;
  auto deadline = Clock::now() + 60s;
  while (Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Slices of 100 ms let a dead server be noticed long before the 60 s are over. A poll
    // interrupted by a signal just goes round again.
    if (poll(&p, 1, 100) <= 0) {
      if (!s->server_->running()) break;
      continue;
    }
    char c;
    // The answer is read byte by byte up to the newline: "12\n" leaves "12" and makes the display
    // ":12". End-of-file or an error ends the loop with what has arrived so far.
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return fail("Xvfb did not start: " + readFile(server.stderrPath));
  s->displayName_ = ":" + number;

  // Kept for the destructor, which puts the old value back, or removes the variable if there was
  // none.
  if (const char* old = std::getenv("DISPLAY")) {
    s->hadDisplay_ = true;
    s->previousDisplay_ = old;
  }
  // xcompmgr, trayer and the xrandr calls are told no display in their arguments, so this has to
  // be set before any of them is spawned. The variable belongs to the whole process, so two
  // sessions cannot share one process at the same time.
  setenv("DISPLAY", s->displayName_.c_str(), 1);
  XSetErrorHandler(ignoreXErrors);
  s->display_ = XOpenDisplay(s->displayName_.c_str());
  if (s->display_ == nullptr) return fail("cannot connect to " + s->displayName_);
  // Window changes and property changes on the root are what wake waitUntil early. Without this
  // selection its conditions would be looked at only when its 20 ms poll runs out.
  XSelectInput(s->display_, s->root(), SubstructureNotifyMask | PropertyChangeMask);

  if (!options.desktop.empty()) {
    const DesktopSpec* desktop = XSession::desktop(options.desktop);
    if (desktop == nullptr) return fail("no desktop is called " + options.desktop);
    // A desktop overrides the windowManager option. The name is replaced before startDesktop runs
    // because startBus uses it in its error message.
    s->windowManager_ = desktop->programs.front().front();
    // startDesktop and startWindowManager write the reason themselves, so it is not replaced here.
    if (!s->startDesktop(*desktop, error)) return nullptr;
  } else if (s->windowManager_ != "none" && !s->startWindowManager(error)) {
    return nullptr;
  }
  if (options.compositor && !s->startCompositor()) return fail("xcompmgr did not start");
  if (options.tray) {
    std::vector<std::string> argv = {"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                     "--width", "64", "--heighttype", "pixel", "--height", "24"};
    argv.insert(argv.end(), options.trayArguments.begin(), options.trayArguments.end());
    // A failed spawn is not reported at once; the wait for the selection then runs out and gives
    // the reason.
    if (auto c = ChildProcess::spawn({argv, {}, false, false, s->tempDir_ + "/trayer.log", -1})) {
      s->helpers_.push_back(std::move(*c));
    }
    int screen = DefaultScreen(s->display_);
    std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    // A tray announces itself by owning this per-screen selection, and programs look up its owner
    // to dock their icons. Waiting for it keeps a test from starting a program before there is a
    // tray to find.
    if (!s->waitUntil([&] { return XGetSelectionOwner(s->display_, s->atom(selection.c_str())) != None; })) {
      return fail("trayer did not start");
    }
  }
  return s;
}

// Compares bare command names, as startWindowManager does for its options: "xfwm4" matches,
// "/usr/bin/xfwm4" would not.
bool XSession::needsSessionBus(const std::string& wm) {
  return wm == "xfwm4" || wm == "metacity" || wm == "marco" || wm == "mutter" || wm == "kwin_x11";
}

// Usable only once start has set both the folder and the display name. XDG_RUNTIME_DIR can be the
// folder itself because mkdtemp creates it with mode 0700, as that variable requires.
std::vector<std::pair<std::string, std::string>> XSession::privateFolders() const {
  return {{"HOME", tempDir_},
          {"XDG_CONFIG_HOME", tempDir_ + "/config"},
          {"XDG_CACHE_HOME", tempDir_ + "/cache"},
          {"XDG_DATA_HOME", tempDir_ + "/data"},
          {"XDG_RUNTIME_DIR", tempDir_},
          {"DISPLAY", displayName_},
          // GTK programs would start an accessibility bus of their own.
          {"NO_AT_BRIDGE", "1"},
          {"GTK_A11Y", "none"}};
}

bool XSession::startBus(const std::vector<std::pair<std::string, std::string>>& env, std::string* error) {
  // A private session bus, stopped with the session.
  ChildOptions bus;
  // --print-address=1 writes the address to stdout, so reading that line both delivers it and
  // waits for the bus to be up. --nofork keeps the daemon a direct child that can be stopped.
  bus.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"};
  bus.env = env;
  bus.pipeStdout = true;
  bus.stderrPath = tempDir_ + "/dbus.log";
  auto daemon = ChildProcess::spawn(bus);
  std::optional<std::string> address;
  if (daemon) address = daemon->readLine(std::chrono::seconds(10));
  if (!address || address->empty()) {
    if (error != nullptr) *error = "cannot start a session bus for " + windowManager_;
    return false;
  }
  busAddress_ = *address;
  // Added before the manager that uses it. The destructor stops helpers in reverse, so the bus
  // outlives its clients.
  helpers_.push_back(std::move(*daemon));
  return true;
}

// Works in stages, each waiting for the one before: bus, manager, remaining programs, panel,
// notifier host, tray. Programs already started when a stage fails are in helpers_ and are stopped
// by the destructor.
bool XSession::startDesktop(const DesktopSpec& desktop, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (const std::string why = unavailable(desktop.name); !why.empty()) return fail(why);
  // Kept in a member, not just in env, because programEnvironment passes it on to programs a test
  // starts later.
  desktopEnvironment_ = desktop.environment;
  desktopEnvironment_.insert(desktopEnvironment_.end(), {{"XDG_SESSION_TYPE", "x11"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}});
  auto env = privateFolders();
  env.insert(env.end(), desktopEnvironment_.begin(), desktopEnvironment_.end());
  if (!startBus(env, error)) return false;
  // The address exists only once the daemon has answered, so the daemon itself runs without it and
  // the desktop's programs get it.
  env.emplace_back("DBUS_SESSION_BUS_ADDRESS", busAddress_);
  if (desktop.name == "xfce") {
    // What the panel's first start would ask the user: the default panel.
    const std::filesystem::path channel = tempDir_ + "/config/xfce4/xfconf/xfce-perchannel-xml";
    std::filesystem::create_directories(channel);
    std::error_code ec;
    // A failed copy is ignored on purpose through ec; the panel then starts without the prepared
    // file.
    std::filesystem::copy_file("/etc/xdg/xfce4/panel/default.xml", channel / "xfce4-panel.xml", ec);
  }
  for (size_t i = 0; i < desktop.programs.size(); ++i) {
    ChildOptions options;
    options.argv = desktop.programs[i];
    options.env = env;
    // The manager's log is named wm.log whatever the program, so the message below and log() can
    // find it. The others take the program's name, as in xfce4-panel.log.
    options.stderrPath = tempDir_ + "/" + (i == 0 ? std::string("wm") : desktop.programs[i].front()) + ".log";
    auto child = ChildProcess::spawn(options);
    if (!child) return fail("cannot start " + desktop.programs[i].front());
    helpers_.push_back(std::move(*child));
    // Only the manager is waited for here, before any panel is launched; the other programs are
    // judged by the checks after the loop.
    if (i == 0 && !waitForWindowManager()) {
      return fail(desktop.programs[i].front() + " did not start: " + readFile(tempDir_ + "/wm.log"));
    }
  }
  // The panel is up once it has taken its edge of the screen; then its tray.
  const double height = DisplayHeight(display_, DefaultScreen(display_));
  // workArea gives the full screen while no manager has published one, so 1440 < 1440 stays false
  // until, for example, a 30-pixel panel makes it 1410. Only the height is compared, so the panel
  // has to sit at the top or bottom edge.
  if (!waitUntil([&] { return workArea().height() < height; }, 90s)) {
    return fail("the " + desktop.name + " panel did not show: " + log());
  }
  if (desktop.statusNotifierHost) {
    // Programs started with the session then find the panel's watcher and its host.
    auto hostRegistered = [&] {
      // Each try is a fresh gdbus process, given env so that it asks the private bus. With no
      // watcher on the bus yet, no line containing "true" arrives and waitUntil tries again.
      auto child = ChildProcess::spawn(
          {{"gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
            "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
            "IsStatusNotifierHostRegistered"},
           env, false, true, tempDir_ + "/gdbus.log", -1});
      if (!child) return false;
      const auto line = child->readLine(5s);
      child->waitExit(5s);
      return line && line->find("true") != std::string::npos;
    };
    if (!waitUntil(hostRegistered, 60s)) return fail("no StatusNotifierItem host came up: " + log());
  }
  if (desktop.tray) {
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_));
    // Only a desktop limited to XEmbed icons is waited for here; one with a notifier host has
    // passed its check above.
    if (!desktop.statusNotifierHost &&
        !waitUntil([&] { return XGetSelectionOwner(display_, atom(selection.c_str())) != None; }, 60s)) {
      return fail("the " + desktop.name + " tray did not start: " + log());
    }
  }
  return true;
}

bool XSession::startCompositor() {
  // A compositor that is still running is left alone, so calling this twice does not start a
  // second one. A dead one is replaced.
  if (compositor_ && compositor_->running()) return true;
  // Appends to the log of an earlier run.
  compositor_ = ChildProcess::spawn({{"xcompmgr"}, {}, false, false, tempDir_ + "/xcompmgr.log", -1});
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
  // Owning this selection is how a compositing manager declares itself, and programs look at it to
  // decide whether translucency works.
  return compositor_ && waitUntil([&] { return XGetSelectionOwner(display_, atom(selection.c_str())) != None; });
}

// With no compositor started by this session there is nothing to stop, and the result is true
// without a look at the selection.
bool XSession::stopCompositor() {
  if (!compositor_) return true;
  // Killed, as a crash would end it: it hands nothing back.
  ::kill(compositor_->pid(), SIGKILL);
  compositor_->waitExit(std::chrono::milliseconds(5000));
  compositor_.reset();
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
  // The server clears the selection when it notices the closed connection, which can be slightly
  // after the process has died.
  return waitUntil([&] { return XGetSelectionOwner(display_, atom(selection.c_str())) == None; });
}


bool XSession::startWindowManager(std::string* error) {
  // Each manager with its stock configuration: the private HOME below has no
  // settings of ours, so the system's defaults apply. Their own compositors
  // stay off: a session composites only when asked, and then with xcompmgr,
  // which paints where tests read the screen back.
  const std::string& wm = windowManager_;
  std::vector<std::string> argv = {wm};
  if (wm == "xfwm4") argv.push_back("--compositor=off");
  if (wm == "metacity" || wm == "marco") argv.push_back("--no-composite");
  // mutter runs as a Wayland compositor unless told otherwise.
  if (wm == "mutter") argv.push_back("--x11");
  ChildOptions options;
  options.argv = argv;
  // The manager's own files go to the private folder, never the user's home.
  options.env = privateFolders();
  // KWin has no such option; without a GPU it composites through llvmpipe,
  // whose threads take every core, and three sessions at once starve each other.
  if (wm == "kwin_x11") options.env.emplace_back("KWIN_COMPOSE", "N");
  // The bus comes first because its address must be in the manager's environment at launch.
  if (needsSessionBus(wm)) {
    if (!startBus(options.env, error)) return false;
    options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", busAddress_);
  }
  options.stderrPath = tempDir_ + "/wm.log";
  auto child = ChildProcess::spawn(options);
  if (!child) {
    if (error != nullptr) *error = "cannot start " + wm;
    return false;
  }
  // Stored before the wait, so a manager that never answers is still stopped with the session.
  helpers_.push_back(std::move(*child));
  if (!waitForWindowManager()) {
    if (error != nullptr) *error = wm + " did not start: " + readFile(tempDir_ + "/wm.log");
    return false;
  }
  // These show a panel by default, some time after the manager itself: tests
  // take their frames from the work area, so they wait for it to show.
  if (wm == "icewm" || wm == "jwm" || wm == "fluxbox") {
    const double height = DisplayHeight(display_, DefaultScreen(display_));
    // The result is dropped deliberately: a manager set up without a panel is still usable and
    // only costs the 10 s.
    waitUntil([&] { return workArea().height() < height; }, 10s);
  }
  return true;
}

// Follows the EWMH handshake: the root names a window, and that window must carry the same
// property naming itself. A value left by a dead manager fails the second half, because its window
// is gone and the lookup comes back empty. The supported list must be there too, so later property
// checks have a manager behind them.
bool XSession::waitForWindowManager() {
  Atom check = atom("_NET_SUPPORTING_WM_CHECK");
  return waitUntil(
      [&] {
        auto owner = longProperty(display_, root(), check, XA_WINDOW);
        if (owner.empty()) return false;
        auto self = longProperty(display_, owner.front(), check, XA_WINDOW);
        return !self.empty() && self.front() == owner.front() &&
               !longProperty(display_, root(), atom("_NET_SUPPORTED"), XA_ATOM).empty();
      },
      // A manager starting beside a full load of other tests and CPU hogs.
      90s);
}

XSession::~XSession() {
  // Children first, the server last: they would only complain about it.
  if (compositor_) compositor_->stop(500ms);
  compositor_.reset();
  // Reverse order of starting: panels go before the manager they rely on, and the bus goes last.
  for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it) it->stop(500ms);
  helpers_.clear();
  // Closed while the server still runs, because Xlib treats a lost connection as fatal and would
  // end the test process.
  if (display_ != nullptr) XCloseDisplay(display_);
  server_.reset();
  // Comes after the known children are stopped and before the folder is removed. Orphans of those
  // children have been handed to this process by the subreaper setting in start.
  stopOrphans(displayName_);
  if (hadDisplay_) {
    setenv("DISPLAY", previousDisplay_.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  if (!tempDir_.empty()) {
    std::error_code ec;
    // Last, since the programs' homes and logs live here. The error code keeps the destructor from
    // throwing.
    std::filesystem::remove_all(tempDir_, ec);
  }
}

Window XSession::root() const { return DefaultRootWindow(display_); }

// False means the atom is created if needed, so a name can be waited for before any manager has
// used it.
Atom XSession::atom(const char* name) const { return XInternAtom(display_, name, False); }

// On failure the monitors set so far stay, and the old ones are already gone.
bool XSession::setMonitors(const std::vector<MonitorSpec>& monitors) {
  int count = 0;
  // xrandr keeps user monitors by name; remove them all, then add the new set.
  std::vector<std::string> names;
  {
    auto child = ChildProcess::spawn({{"xrandr", "--listmonitors"}, {}, false, true, {}, -1});
    if (!child) return false;
    while (auto line = child->readLine(20s)) {
      std::istringstream in(*line);
      std::string index, name;
      // A line such as "0: +*left 1280/338x..." gives the index "0:" and the name "+*left". The
      // leading markers are stripped because --delmonitor wants the plain name.
      if (in >> index >> name && !index.empty() && index.back() == ':') {
        while (!name.empty() && (name.front() == '*' || name.front() == '+')) name.erase(0, 1);
        names.push_back(name);
      }
    }
  }
  // Results are ignored, so a monitor that xrandr will not delete does not stop the new set from
  // being made.
  for (const auto& name : names) runProgram({"xrandr", "--delmonitor", name});
  for (const auto& m : monitors) {
    std::string name = (m.primary ? "*" : "") + m.name;
    // Giving the server's output to the first monitor replaces the automatic one that would
    // otherwise cover the whole screen. An output can belong to only one monitor, so the rest get
    // none.
    std::string output = count == 0 ? "screen" : "none";
    if (runProgram({"xrandr", "--setmonitor", name, monitorGeometry(m.frame), output}) != 0) return false;
    ++count;
  }
  XSync(display_, False);
  return true;
}

// Leaves existing monitors in place and claims no output, because the first monitor of setMonitors
// has it.
bool XSession::addMonitor(const MonitorSpec& m) {
  return runProgram({"xrandr", "--setmonitor", (m.primary ? "*" : "") + m.name, monitorGeometry(m.frame), "none"}) ==
         0;
}

void XSession::movePointer(int x, int y) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  // After the XSync the server has handled the motion, but clients may not have reacted yet; a
  // test still has to wait for their response. The same holds for button and key.
  XSync(display_, False);
}

// A press needs a matching release call. Until then the window that got the press holds the
// pointer through X's automatic grab.
void XSession::button(unsigned b, bool down) {
  XTestFakeButtonEvent(display_, b, down ? True : False, CurrentTime);
  XSync(display_, False);
}

bool XSession::pointerOver(Window client) {
  Window rootReturn = 0, top = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  // The reported child is the root's direct child under the pointer; None means the bare root.
  if (!XQueryPointer(display_, root(), &rootReturn, &top, &rx, &ry, &wx, &wy, &mask) || top == None) return false;
  // The client's top-level ancestor: its frame, or the client itself.
  for (Window w = client;;) {
    if (w == top) return true;
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Climbs one parent at a time. For client 5 inside frame 9, with 9 under the pointer, 5 does
    // not match, its parent 9 does, and the answer is true. A client that has disappeared makes
    // the query fail and gives false.
    if (!XQueryTree(display_, w, &r, &parent, &children, &count)) return false;
    if (children) XFree(children);
    // The root's direct child has been reached without a match, so some other top-level window is
    // under the pointer.
    if (parent == r || parent == None) return false;
    w = parent;
  }
}

// Only the one key is moved. The keysym for A presses the same key as a, so Shift has to be sent
// separately.
void XSession::key(unsigned long keysym, bool down) {
  KeyCode code = XKeysymToKeycode(display_, keysym);
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  XSync(display_, False);
}

std::optional<quire::Rect> XSession::visibleFrame(Window client) {
  XWindowAttributes a;
  Window child = None;
  int x = 0, y = 0;
  // Translating the client's corner to root coordinates is needed because a reparented window's
  // own x and y are relative to its frame. A vanished client gives nullopt.
  if (!XGetWindowAttributes(display_, client, &a) ||
      !XTranslateCoordinates(display_, client, root(), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  auto m = frameExtents(client);
  auto c = longProperty(display_, client, atom("_GTK_FRAME_EXTENTS"), XA_CARDINAL);
  // An absent property becomes four zeros, so it cuts nothing.
  c.resize(4, 0);
  // Converted before subtracting, since unsigned 0 - 26 would wrap round to a huge number.
  auto grow = [](unsigned long add, unsigned long cut) { return static_cast<double>(add) - static_cast<double>(cut); };
  // With frame extents 1, 1, 30, 1 a 640x480 client at (100, 130) gives (99, 100) and 642x511.
  // With shadows 26, 26, 23, 29 and no frame, a 700x500 client at (100, 100) gives (126, 123) and
  // 648x448.
  return quire::Rect{{x - grow(m[0], c[0]), y - grow(m[2], c[2])},
                     {a.width + grow(m[0], c[0]) + grow(m[1], c[1]), a.height + grow(m[2], c[2]) + grow(m[3], c[3])}};
}

std::vector<unsigned long> XSession::frameExtents(Window client) {
  auto v = longProperty(display_, client, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
  // Always exactly four items, so callers can index without checking the size.
  v.resize(4, 0);
  return v;
}

quire::Rect XSession::workArea() {
  auto area = longProperty(display_, root(), atom("_NET_WORKAREA"), XA_CARDINAL);
  // Without a usable property the whole screen is returned, which the panel waits rely on to mean
  // "no panel yet".
  if (area.size() < 4) {
    return {{0, 0},
            {static_cast<double>(DisplayWidth(display_, DefaultScreen(display_))),
             static_cast<double>(DisplayHeight(display_, DefaultScreen(display_)))}};
  }
  return {{static_cast<double>(area[0]), static_cast<double>(area[1])},
          {static_cast<double>(area[2]), static_cast<double>(area[3])}};
}

// Finds out by really taking the grab. The XSync makes sure it has been released again before the
// caller acts on the answer.
bool XSession::keyboardFree() {
  const int status = XGrabKeyboard(display_, root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (status == GrabSuccess) XUngrabKeyboard(display_, CurrentTime);
  XSync(display_, False);
  return status == GrabSuccess;
}

void XSession::nudgeWindowManager() {
  // Any event on the root wakes a manager that left a request unprocessed.
  unsigned char one = 1;
  // The value never changes, but the server sends a PropertyNotify for every replacement, even
  // with equal data.
  XChangeProperty(display_, root(), atom("_TILEWICK_TEST_NUDGE"), XA_CARDINAL, 8, PropModeReplace, &one, 1);
  XFlush(display_);
}

std::vector<Window> XSession::clientList() {
  auto items = longProperty(display_, root(), atom("_NET_CLIENT_LIST"), XA_WINDOW);
  return {items.begin(), items.end()};
}

std::vector<Atom> XSession::netWmState(Window w) {
  auto items = longProperty(display_, w, atom("_NET_WM_STATE"), XA_ATOM);
  return {items.begin(), items.end()};
}

bool XSession::hasNetWmState(Window w, const char* state) {
  const auto states = netWmState(w);
  return std::find(states.begin(), states.end(), atom(state)) != states.end();
}

// Two states fit in one message, so both maximized directions can change in a single step. The 2
// in the last field marks the request as coming from a pager.
void XSession::setNetWmState(Window w, bool add, const char* state1, const char* state2) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = atom("_NET_WM_STATE");
  e.xclient.format = 32;
  e.xclient.data.l[0] = add ? 1 : 0;
  e.xclient.data.l[1] = static_cast<long>(atom(state1));
  e.xclient.data.l[2] = state2 != nullptr ? static_cast<long>(atom(state2)) : 0;
  e.xclient.data.l[3] = 2;
  // Sent to the root with these masks so that it reaches the window manager rather than the
  // window. The XSync confirms only that the server passed it on; use waitUntil to see the state
  // change.
  XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(display_, False);
}

void XSession::requestClientArea(Window w, const quire::Rect& client) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = atom("_NET_MOVERESIZE_WINDOW");
  e.xclient.format = 32;
  // Comes to 0x2F01: gravity 1 in the low byte, the four bits from 8 up marking x, y, width and
  // height as present, and source 2 from bit 12.
  e.xclient.data.l[0] = 1 | (0xF << 8) | (2 << 12);  // north-west, all four, pager
  // Fractions are cut, so 100.7 is requested as 100.
  e.xclient.data.l[1] = static_cast<long>(client.minX());
  e.xclient.data.l[2] = static_cast<long>(client.minY());
  e.xclient.data.l[3] = static_cast<long>(client.width());
  e.xclient.data.l[4] = static_cast<long>(client.height());
  XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(display_);
}

void XSession::activate(Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;
  XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(display_, False);
}

// Gives the manager 2 s to focus the window unasked, then asks once and waits the default 5 s,
// about 7 s at worst.
bool XSession::ensureActive(Window w) {
  auto active = [&] {
    auto items = longProperty(display_, root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return !items.empty() && static_cast<Window>(items.front()) == w;
  };
  if (waitUntil(active, std::chrono::milliseconds(2000))) return true;
  activate(w);
  return waitUntil(active);
}

// Only a request to the manager; the window may still be mapped when this returns.
void XSession::iconify(Window w) {
  XIconifyWindow(display_, w, DefaultScreen(display_));
  XSync(display_, False);
}

// Events on the session's connection are read and thrown away here, so no test code can expect to
// receive them from it. The condition is checked at least once, even with a timeout of zero.
bool XSession::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
    }
    if (condition()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
    // The condition's own requests can pull events into Xlib's queue, where poll on the socket
    // does not see them; the 20 ms cap keeps such an event from stalling the wait. With 5000 ms
    // left it sleeps up to 20, with 7 left up to 7.
    poll(&p, 1, static_cast<int>(std::min<long>(left, 20)));
  }
}

// Works from a fixed list of names and skips missing or empty logs. A program added to a desktop
// shows up here only if its log name is added too.
std::string XSession::log() const {
  std::string out;
  for (const char* name : {"Xvfb.log", "wm.log", "xcompmgr.log", "trayer.log", "xfce4-panel.log", "lxqt-panel.log",
                           "mate-panel.log", "plasmashell.log", "kded5.log"}) {
    std::string text = readFile(tempDir_ + "/" + name);
    if (!text.empty()) out += std::string("== ") + name + "\n" + text;
  }
  return out;
}

// ---- test client ------------------------------------------------------------

std::unique_ptr<TestClient> TestClient::launch(XSession& session, const ClientOptions& o) {
  auto sizeText = [](const quire::Size& s) {
    return std::to_string(static_cast<int>(s.width)) + "x" + std::to_string(static_cast<int>(s.height));
  };
  // Options left unset add no argument, so the test client's own behaviour applies for them.
  std::vector<std::string> argv = {TILEWICK_TEST_CLIENT, "--class", o.wmClass, "--title", o.title, "--type", o.type};
  const auto& g = o.geometry;
  argv.push_back("--geometry");
  // The default options give 640x480+100+100.
  argv.push_back(sizeText(g.size) + "+" + std::to_string(static_cast<int>(g.origin.x)) + "+" +
                 std::to_string(static_cast<int>(g.origin.y)));
  if (o.minSize) argv.insert(argv.end(), {"--min", sizeText(*o.minSize)});
  if (o.maxSize) argv.insert(argv.end(), {"--max", sizeText(*o.maxSize)});
  if (o.increments) argv.insert(argv.end(), {"--inc", sizeText(*o.increments)});
  if (o.baseSize) argv.insert(argv.end(), {"--base", sizeText(*o.baseSize)});
  if (o.gravity) argv.insert(argv.end(), {"--gravity", std::to_string(*o.gravity)});
  // A list of any length but four is left out without an error.
  if (o.csdExtents && o.csdExtents->size() == 4) {
    const auto& e = *o.csdExtents;
    argv.insert(argv.end(), {"--csd", std::to_string(e[0]) + "," + std::to_string(e[1]) + "," +
                                          std::to_string(e[2]) + "," + std::to_string(e[3])});
  }
  if (!o.gtkAppId.empty()) argv.insert(argv.end(), {"--gtk-app-id", o.gtkAppId});
  if (o.opacity) argv.insert(argv.end(), {"--opacity", std::to_string(*o.opacity)});
  if (o.maximized) argv.push_back("--maximized");
  if (o.transient) argv.push_back("--transient");
  if (o.noPid) argv.push_back("--no-pid");
  if (o.noClass) argv.push_back("--no-class");
  if (o.windows > 1) argv.insert(argv.end(), {"--windows", std::to_string(o.windows)});

  auto process = ChildProcess::spawn({argv, {{"DISPLAY", session.displayName()}}, true, true, {}, -1});
  if (!process) return nullptr;
  std::unique_ptr<TestClient> client(new TestClient(session, std::move(*process)));
  // Waits for at least one window even if windows is 0, because window() takes the front of the
  // list. If any window fails to appear, the whole launch fails.
  for (int i = 0; i < std::max(1, o.windows); ++i) {
    auto w = client->awaitManagedWindow();
    if (!w) return nullptr;
    client->windows_.push_back(*w);
  }
  return client;
}

// Two stages: the client announces a window as "window <id>", then the manager must take it over.
// It therefore needs an EWMH manager and does not succeed in a session run with "none".
std::optional<Window> TestClient::awaitManagedWindow() {
  // openbox may leave a MapRequest pending until some other event arrives
  // (seen in optimised builds on a quiet machine): nudge it while waiting.
  std::optional<std::string> line;
  // Up to 30 s in slices of 100 ms, each silent slice followed by a nudge. A client that has
  // exited ends the wait early.
  for (auto deadline = Clock::now() + 30s; !line && Clock::now() < deadline;) {
    line = process_.readLine(100ms);
    if (!line) {
      if (!process_.running()) break;
      session_.nudgeWindowManager();
    }
  }
  unsigned long id = 0;
  if (!line || std::sscanf(line->c_str(), "window %lu", &id) != 1) {
    std::fprintf(stderr, "test client: no window announced (%s)\n", line ? line->c_str() : "no answer");
    return std::nullopt;
  }
  Window w = id;
  Display* d = session_.display();
  Atom extents = session_.atom("_NET_FRAME_EXTENTS");
  // All three must hold: listed by the manager, viewable, and given frame extents. The last
  // matters for visibleFrame, which would take missing extents as zeros and return a frame that is
  // too small.
  bool managed = session_.waitUntil([&] {
    auto list = session_.clientList();
    if (std::find(list.begin(), list.end(), w) == list.end()) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    return !longProperty(d, w, extents, XA_CARDINAL).empty();
  });
  if (!managed) return std::nullopt;
  return w;
}

// Requests and replies are matched only by their order, so each call reads its answer before the
// next request is written. None stands for the first window.
std::optional<quire::Rect> TestClient::geometry(Window w) {
  if (w == None) w = window();
  if (!process_.writeLine("geometry " + std::to_string(w))) return std::nullopt;
  auto line = process_.readLine(20s);
  int x, y, width, height;
  if (!line || std::sscanf(line->c_str(), "geometry %d %d %d %d", &x, &y, &width, &height) != 4) return std::nullopt;
  return quire::Rect{{static_cast<double>(x), static_cast<double>(y)},
                     {static_cast<double>(width), static_cast<double>(height)}};
}

std::optional<Window> TestClient::openAnother(const std::string& wmClass) {
  if (!process_.writeLine(wmClass.empty() ? "open" : "open " + wmClass)) return std::nullopt;
  auto w = awaitManagedWindow();
  // Added only once it is managed; on failure the list stays as it was.
  if (w) windows_.push_back(*w);
  return w;
}

// True once the client reports it done. The id stays in windows_, so window() goes on returning it
// even after the first window is destroyed.
bool TestClient::destroy(Window w) {
  if (!process_.writeLine("destroy " + std::to_string(w))) return false;
  auto line = process_.readLine(20s);
  return line && line->rfind("destroyed", 0) == 0;
}

bool TestClient::setTitle(Window w, const std::string& title) {
  // The title comes last because it may contain spaces; it must not contain a newline, which would
  // end the request.
  if (!process_.writeLine("title " + std::to_string(w) + " " + title)) return false;
  auto line = process_.readLine(20s);
  return line && line->rfind("titled", 0) == 0;
}

bool TestClient::setClass(Window w, const std::string& wmClass) {
  if (!process_.writeLine("class " + std::to_string(w) + " " + wmClass)) return false;
  auto line = process_.readLine(20s);
  return line && line->rfind("classed", 0) == 0;
}

// Allows no grace period, where the session's destructor gives its helpers 500 ms.
void TestClient::kill() { process_.stop(std::chrono::milliseconds(0)); }

}  // namespace tilewick::x11test
