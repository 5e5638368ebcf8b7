/*
 * Holds one in-memory model of apps, windows, screens and handlers behind a single mutex, and
 * answers the platform ports from it through nested classes that keep a reference to the desktop.
 * Tests change the same model through SimDesktop's own methods, so a port sees a change on its
 * next call. Most window-access methods log their text before looking at the window, so calls on a
 * missing window are logged too. Handlers are copied or collected under the lock and run after it
 * is released, because the mutex is not recursive and a handler may call back into the desktop.
 */
#include "platform/sim/sim_desktop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tilewick::sim {

namespace {

// Formats with %g, so whole numbers carry no decimals and six significant digits are kept: 800
// gives "800", 0.5 gives "0.5", 1234567 gives "1.23457e+06". Expected call texts in tests depend
// on this form.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
std::string text(quire::Point p) { return num(p.x) + "," + num(p.y); }
std::string text(quire::Size s) { return num(s.width) + "x" + num(s.height); }
std::string text(WindowHandle h) { return "#" + std::to_string(h.raw); }
std::string text(Pid pid) { return "pid " + std::to_string(pid); }

// Copies the fields out, so the result stays usable after the lock is released.
RunningApp running(const SimApp& a) { return {a.pid, a.appId, a.name, a.regular, a.hidden}; }

}  // namespace

// ---- window access -----------------------------------------------------------

class SimDesktop::Access final : public WindowAccess {
 public:
  Access(SimDesktop& d, int connection) : d_(d), connection_(connection) {}

  // Answers nothing if the process is not running, has no focus entry, or its entry names a window
  // that no longer exists.
  std::optional<WindowHandle> focusedWindow(Pid pid) override {
    auto lock = call("focusedWindow " + text(pid));
    const SimApp* app = d_.findApp(pid);
    auto it = d_.focused_.find(pid);
    if (!app || it == d_.focused_.end() || !d_.find(it->second)) return std::nullopt;
    return WindowHandle{it->second};
  }
  std::optional<std::vector<WindowHandle>> windows(Pid pid) override {
    auto lock = call("windows " + text(pid));
    const SimApp* app = d_.findApp(pid);
    // An app that cannot be read gives nothing, while a readable app without windows gives an
    // empty list. Callers can tell the two apart.
    if (!app || !app->windowsReadable) return std::nullopt;
    std::vector<WindowHandle> out;
    // The handles come out front to back, the order of windows_, with minimised and unmanaged
    // windows included.
    for (const auto& e : d_.windows_)
      if (e.window.pid == pid) out.push_back({e.id});
    return out;
  }
  std::optional<bool> enhancedUserInterface(Pid pid) override {
    auto lock = call("enhancedUserInterface " + text(pid));
    const SimApp* app = d_.findApp(pid);
    return app ? app->enhancedUserInterface : std::nullopt;
  }
  void setEnhancedUserInterface(Pid pid, bool on) override {
    auto lock = call("setEnhancedUserInterface " + text(pid) + (on ? " on" : " off"));
    // The last test asks whether the setting is present, not whether it is true. A readable false
    // can thus become true, while an unreadable setting stays unreadable.
    for (auto& a : d_.apps_)
      if (a.pid == pid && a.running && a.enhancedUserInterface) a.enhancedUserInterface = on;
  }
  void setFrontmost(Pid pid) override {
    auto lock = call("setFrontmost " + text(pid));
    // A process that is not running leaves the previous frontmost app in place.
    if (d_.findApp(pid)) d_.frontmost_ = pid;
  }

  // Does not use up a frame read; the size read that follows counts for the pair. With
  // frameReadsLeft at 1, position and then size succeed, the count drops to 0, and the next
  // position gives nothing.
  std::optional<quire::Point> position(WindowHandle h) override {
    auto lock = call("position " + text(h));
    const Entry* e = d_.find(h.raw);
    if (!e || readsExhausted(e->window)) return std::nullopt;
    return e->window.frame.origin;
  }
  std::optional<quire::Size> size(WindowHandle h) override {
    auto lock = call("size " + text(h));
    Entry* e = d_.find(h.raw);
    if (!e || readsExhausted(e->window)) return std::nullopt;
    if (e->window.frameReadsLeft) --*e->window.frameReadsLeft;
    return e->window.frame.size;
  }
  std::optional<quire::Rect> frame(WindowHandle h) override {
    auto lock = call("frame " + text(h));
    Entry* e = d_.find(h.raw);
    if (!e || readsExhausted(e->window)) return std::nullopt;
    // Reading origin and size together costs one read, the same as a position and size pair.
    if (e->window.frameReadsLeft) --*e->window.frameReadsLeft;
    return e->window.frame;
  }
  void setPosition(WindowHandle h, quire::Point p) override {
    auto lock = call("setPosition " + text(h) + " " + text(p));
    move(h, p);
  }
  void setSize(WindowHandle h, quire::Size s) override {
    auto lock = call("setSize " + text(h) + " " + text(s));
    resize(h, s);
  }
  // The size, then the position, as one call; a frame that cannot be read
  // gives no answer.
  std::optional<quire::Rect> setFrame(WindowHandle h, quire::Rect f) override {
    auto lock = call("setFrame " + text(h) + " " + text(f.origin) + " " + text(f.size));
    // The size goes first because move() checks keptInside against the current size. In an area
    // 1000 wide, a window 800 wide going to x 400 at width 600 fits after the resize (400 + 600 =
    // 1000), but moved first it would be refused (400 + 800 = 1200).
    resize(h, f.size);
    move(h, f.origin);
    const Entry* e = d_.find(h.raw);
    // The changes above have been applied even when no answer is given. This answer does not lower
    // frameReadsLeft.
    if (!e || readsExhausted(e->window)) return std::nullopt;
    return e->window.frame;
  }
  bool moveRefused(WindowHandle h) override {
    // The answer of the move just made, not a call of its own.
    std::lock_guard lock(d_.mutex_);
    Entry* e = d_.find(h.raw);
    // move() resets the flag at its start, so it describes the latest move of this window; a
    // resize in between leaves it alone.
    return e != nullptr && e->moveRefused;
  }
  std::optional<bool> positionSettable(WindowHandle h) override {
    return read(h, "positionSettable", [](const SimWindow& w) { return w.positionSettable; });
  }
  std::optional<bool> sizeSettable(WindowHandle h) override {
    // Like xfwm4 and marco, which withhold the resize action from a maximised window.
    return read(h, "sizeSettable", [](const SimWindow& w) {
      // The second operand tests that an answer exists, not its value. A maximised window with
      // true gives false, and one whose setting is unreadable still gives nothing.
      return w.maximized && w.sizeSettable ? std::optional<bool>(false) : w.sizeSettable;
    });
  }
  std::optional<bool> maximized(WindowHandle h) override {
    return read(h, "maximized", [](const SimWindow& w) { return std::optional<bool>(w.maximized); });
  }
  void unmaximize(WindowHandle h) override {
    auto lock = call("unmaximize " + text(h));
    // Only the flag changes; the frame keeps its present position and size.
    if (Entry* e = d_.find(h.raw)) e->window.maximized = false;
  }
  std::optional<WindowType> windowType(WindowHandle h) override {
    return read(h, "windowType", [](const SimWindow& w) { return w.windowType; });
  }
  std::optional<bool> minimized(WindowHandle h) override {
    return read(h, "minimized", [](const SimWindow& w) { return std::optional<bool>(w.minimized); });
  }
  std::optional<bool> fullScreen(WindowHandle h) override {
    return read(h, "fullScreen", [](const SimWindow& w) { return std::optional<bool>(w.fullScreen); });
  }
  std::optional<std::string> title(WindowHandle h) override {
    return read(h, "title", [](const SimWindow& w) { return w.title; });
  }
  std::optional<WindowNumber> number(WindowHandle h) override {
    // Gives nothing for a window without a number, although onScreenList and clientOfTopLevel use
    // the window's id in its place.
    return read(h, "number", [](const SimWindow& w) { return w.number; });
  }
  std::optional<Pid> pid(WindowHandle h) override {
    return read(h, "pid", [](const SimWindow& w) { return std::optional<Pid>(w.pid); });
  }
  void setMain(WindowHandle h) override {
    auto lock = call("setMain " + text(h));
    // Sets the focus of the owning process only. Neither the stacking order nor the frontmost app
    // changes.
    if (const Entry* e = d_.find(h.raw)) d_.focused_[e->window.pid] = h.raw;
  }
  void raise(WindowHandle h) override {
    auto lock = call("raise " + text(h));
    auto it = std::find_if(d_.windows_.begin(), d_.windows_.end(), [&](const Entry& e) { return e.id == h.raw; });
    // Brings the window to the front and keeps the others in order: raising c in a, b, c gives c,
    // a, b. The check for end() is needed because it + 1 would otherwise step past the end.
    if (it != d_.windows_.end()) std::rotate(d_.windows_.begin(), it, it + 1);
  }
  PressGrip pressGrip(WindowHandle h, quire::Point press, uint64_t) override {
    auto lock = call("pressGrip " + text(h) + " " + text(press));
    PressGrip grip;
    grip.onTitleBar = onTitleBar(h, press);
    // Filled in only for a press on the title bar; elsewhere managerMoves keeps the default of
    // PressGrip.
    if (grip.onTitleBar) grip.managerMoves = d_.managerMovesTitleBarDrag_;
    return grip;
  }
  bool beginMove(WindowHandle h, quire::Point press) override {
    auto lock = call("beginMove " + text(h) + " " + text(press));
    // The answer depends on the press position alone. No state of a running move is kept, so
    // endMove has nothing to undo.
    return onTitleBar(h, press);
  }
  // Takes no lock, so the caller must hold it. The band includes its top edge but not its bottom
  // one: with the frame at y 100 and a height of 20, presses from 100 up to just under 120 count.
  // The default height of 0 matches no press.
  bool onTitleBar(WindowHandle h, quire::Point press) const {
    const Entry* e = d_.find(h.raw);
    if (!e) return false;
    const quire::Rect& f = e->window.frame;
    return press.x >= f.minX() && press.x < f.maxX() && press.y >= f.minY() &&
           press.y < f.minY() + e->window.titleBarHeight;
  }
  void endMove(WindowHandle h) override { auto lock = call("endMove " + text(h)); }
  void setFrameWhileMoving(WindowHandle h, quire::Rect frame, quire::Point) override {
    // Goes through the two public setters, so the log shows a setSize and then a setPosition. Each
    // takes the lock itself, so it must not be held here.
    setSize(h, frame.size);
    setPosition(h, frame.origin);
  }
  // The simulated manager applies every change at once.
  void awaitManager() override { auto lock = call("awaitManager"); }

  std::optional<WindowHandle> windowAt(quire::Point p) override {
    auto lock = call("windowAt " + text(p));
    // Runs front to back, so the first match is the topmost window.
    for (const auto& e : d_.windows_) {
      const SimWindow& w = e.window;
      // Skipped windows are looked through: a point on an unmanaged overlay finds the managed
      // window beneath it.
      if (!w.managed || w.desktopElement || w.minimized || !d_.findApp(w.pid)) continue;
      if (w.frame.contains(p)) return WindowHandle{e.id};
    }
    return std::nullopt;
  }
  // The simulated manager draws no frames of its own: each window is its top-level.
  std::optional<TopLevelClient> clientOfTopLevel(WindowNumber topLevel) override {
    auto lock = call("clientOfTopLevel " + std::to_string(topLevel));
    for (const auto& e : d_.windows_) {
      // A window without a number is matched by its id, the same fallback that onScreenList uses,
      // so a number from that list leads back to the window.
      if (e.window.number.value_or(static_cast<WindowNumber>(e.id)) != topLevel) continue;
      if (readsExhausted(e.window)) return std::nullopt;
      return TopLevelClient{WindowHandle{e.id}, e.window.frame, e.window.frame};
    }
    return std::nullopt;
  }
  std::optional<quire::Point> pointerLocation() override {
    auto lock = call("pointerLocation");
    return d_.pointer_;
  }
  std::vector<RawWindowInfo> onScreenList(bool includeDesktopElements) override {
    auto lock = call(std::string("onScreenList") + (includeDesktopElements ? " with desktop" : ""));
    std::vector<RawWindowInfo> out;
    for (const auto& e : d_.windows_) {
      const SimWindow& w = e.window;
      if (w.minimized || !d_.findApp(w.pid)) continue;
      // Unmanaged windows, like desktop elements, appear only when desktop elements are asked for.
      if (!includeDesktopElements && (!w.managed || w.desktopElement)) continue;
      RawWindowInfo info;
      info.layer = w.layer;
      info.alpha = w.alpha;
      // With id 3 and no number of its own, a window is listed as 3. The field stays empty only if
      // rawNumberMissing is set.
      if (!w.rawNumberMissing) info.number = static_cast<int64_t>(w.number.value_or(static_cast<WindowNumber>(e.id)));
      if (!w.rawOwnerMissing) info.ownerPid = w.pid;
      if (!w.rawBoundsMissing) info.bounds = w.frame;
      out.push_back(info);
    }
    return out;
  }
  // Locks directly instead of through call(), so it leaves no entry in the call log.
  Pid ownPid() const override {
    std::lock_guard lock(d_.mutex_);
    return d_.ownPid_;
  }

 private:
  // Under the desktop's lock.
  void move(WindowHandle h, quire::Point p) {
    Entry* e = d_.find(h.raw);
    // Cleared before the early returns, so a move ignored because the window is maximised or not
    // settable does not count as refused.
    if (e) e->moveRefused = false;
    // Comparing with true blocks the move for an unreadable setting as well as for false.
    if (!e || e->window.positionSettable != true || e->window.maximized) return;
    // Asking for the position the window already has is not reported as a refusal, since nothing
    // was denied.
    e->moveRefused = e->window.refusesMoves && p != e->window.frame.origin;
    if (e->window.refusesMoves) return;
    quire::Point landed = p;
    // Moves turned away above use up no displacement, but one that keptInside refuses below has
    // already taken its entry.
    if (!e->window.moveDisplacements.empty()) {
      landed.x += e->window.moveDisplacements.front().x;
      landed.y += e->window.moveDisplacements.front().y;
      e->window.moveDisplacements.pop_front();
    }
    // Without keptInside the area is the landed frame itself, so the check below passes.
    const quire::Rect& area = e->window.keptInside.value_or(quire::Rect{landed, e->window.frame.size});
    // Edges may touch: in an area from 0 to 1000, a window 300 wide may land at x 700 but not at
    // 701. The displaced point is what gets checked, and a refused window stays where it was.
    if (landed.x < area.minX() || landed.y < area.minY() || landed.x + e->window.frame.width() > area.maxX() ||
        landed.y + e->window.frame.height() > area.maxY()) {
      e->moveRefused = p != e->window.frame.origin;
      return;
    }
    e->window.frame.origin = landed;
  }
  void resize(WindowHandle h, quire::Size s) {
    Entry* e = d_.find(h.raw);
    if (!e || e->window.sizeSettable != true || e->window.maximized) return;
    quire::Size landed = constrained(e->window, s);
    // The excess is added after the limits, so the result may break them: 900 asked with a maximum
    // of 800 and an excess of 10 gives 810. Each resize that gets this far uses one entry.
    if (!e->window.resizeExcess.empty()) {
      landed.width += e->window.resizeExcess.front().width;
      landed.height += e->window.resizeExcess.front().height;
      e->window.resizeExcess.pop_front();
    }
    e->window.frame.size = landed;
  }
  // Hands the held lock to the caller, who must keep it in a named variable to stay locked until
  // the method ends. Logging under that same lock keeps the log in the order in which calls took
  // effect. A caller holding it must not enter another method that locks.
  std::unique_lock<std::mutex> call(std::string what) {
    std::unique_lock lock(d_.mutex_);
    d_.record(connection_, std::move(what));
    return lock;
  }
  // The return type is whatever optional the getter returns, which lets a missing window yield
  // std::nullopt. Getters for plain fields therefore wrap their value in an optional.
  template <class F>
  auto read(WindowHandle h, const char* what, F get) -> decltype(get(std::declval<const SimWindow&>())) {
    auto lock = call(std::string(what) + " " + text(h));
    const Entry* e = d_.find(h.raw);
    if (!e) return std::nullopt;
    return get(e->window);
  }
  // An absent count means unlimited reads; zero or less means none are left.
  static bool readsExhausted(const SimWindow& w) { return w.frameReadsLeft && *w.frameReadsLeft <= 0; }

  SimDesktop& d_;
  int connection_;
};

class SimDesktop::Factory final : public WindowAccessFactory {
 public:
  explicit Factory(SimDesktop& d) : d_(d) {}
  std::unique_ptr<WindowAccess> make() override {
    int connection;
    {
      std::lock_guard lock(d_.mutex_);
      // Numbers start at 1 and go up, so they stay distinct from the 0 recorded for the other
      // ports.
      connection = d_.nextConnection_++;
    }
    return d_.makeAccess(connection);
  }

 private:
  SimDesktop& d_;
};

// ---- the other ports ---------------------------------------------------------

class SimDesktop::Creation final : public WindowCreationSource {
 public:
  explicit Creation(SimDesktop& d) : d_(d) {}
  std::optional<ObserverId> observe(Pid pid, Since since, std::function<void(WindowHandle)> callback) override {
    std::vector<WindowHandle> earlier;
    ObserverId id = 0;
    {
      std::lock_guard lock(d_.mutex_);
      d_.record(0, "observe " + text(pid));
      // The failed attempt is still logged, and windows waiting for an observer stay waiting.
      if (d_.failingObservers_.count(pid)) return std::nullopt;
      id = d_.nextObserverId_++;
      // The callback is copied, not moved, because it is called again below for the earlier
      // windows.
      d_.observers_[id] = {pid, callback};
      if (since == Since::launch) {
        // Takes this process's waiting windows off the list while collecting them, so a later
        // observer does not receive them again. Those of other processes stay.
        std::erase_if(d_.unclaimed_, [&](uint64_t w) {
          const Entry* e = d_.find(w);
          if (e == nullptr || e->window.pid != pid) return false;
          earlier.push_back({w});
          return true;
        });
      }
    }
    // Runs without the lock, so the callback may use the ports. It also runs before observe
    // returns, when the caller does not yet have the observer's id.
    for (WindowHandle w : earlier) callback(w);
    return id;
  }
  void remove(ObserverId id) override {
    std::lock_guard lock(d_.mutex_);
    d_.record(0, "removeObserver " + std::to_string(id));
    // An unknown id does nothing. A callback that announceWindow has already copied can still run
    // after this.
    d_.observers_.erase(id);
  }

 private:
  SimDesktop& d_;
};

class SimDesktop::DisplaysPort final : public Displays {
 public:
  explicit DisplaysPort(SimDesktop& d) : d_(d) {}
  std::vector<PlatformScreen> screens() override {
    std::lock_guard lock(d_.mutex_);
    std::vector<PlatformScreen> out;
    for (const auto& s : d_.screens_) out.push_back(s.screen);
    return out;
  }
  std::optional<std::string> uuid(uint32_t displayNumber) override {
    std::lock_guard lock(d_.mutex_);
    const SimScreen* s = byNumber(displayNumber);
    // An unknown display and a display without a uuid give the same empty answer.
    return s ? s->uuid : std::nullopt;
  }
  bool isBuiltIn(uint32_t displayNumber) override {
    std::lock_guard lock(d_.mutex_);
    const SimScreen* s = byNumber(displayNumber);
    return s && s->builtIn;
  }
  std::optional<bool> edgeTilingSetting() override {
    std::lock_guard lock(d_.mutex_);
    return d_.edgeTiling_;
  }
  void onChange(std::function<void()> callback) override {
    std::lock_guard lock(d_.mutex_);
    d_.displayCallbacks_.push_back(std::move(callback));
  }

 private:
  // The caller must hold the lock and drop the pointer before releasing it, since setScreens
  // replaces the whole vector.
  const SimScreen* byNumber(uint32_t n) const {
    for (const auto& s : d_.screens_)
      if (s.screen.displayNumber == n) return &s;
    return nullptr;
  }
  SimDesktop& d_;
};

class SimDesktop::AppsPort final : public Applications {
 public:
  explicit AppsPort(SimDesktop& d) : d_(d) {}
  std::vector<RunningApp> running() override {
    std::lock_guard lock(d_.mutex_);
    std::vector<RunningApp> out;
    // The sim:: qualifier is needed because this member function hides the free function of the
    // same name.
    for (const auto& a : d_.apps_)
      if (a.running) out.push_back(sim::running(a));
    return out;
  }
  std::optional<RunningApp> byPid(Pid pid) override {
    std::lock_guard lock(d_.mutex_);
    d_.record(0, "appByPid " + text(pid));
    const SimApp* a = d_.findApp(pid);
    if (!a) return std::nullopt;
    return sim::running(*a);
  }
  std::optional<RunningApp> frontmost() override {
    std::lock_guard lock(d_.mutex_);
    if (!d_.frontmost_) return std::nullopt;
    // setFrontmostApp accepts any pid, so the stored one may have no running app; the answer is
    // then nothing.
    const SimApp* a = d_.findApp(*d_.frontmost_);
    if (!a) return std::nullopt;
    return sim::running(*a);
  }
  std::optional<std::string> iconPath(const std::string&) override { return std::nullopt; }

 private:
  SimDesktop& d_;
};

class SimDesktop::NotificationsPort final : public AppNotifications {
 public:
  explicit NotificationsPort(SimDesktop& d) : d_(d) {}
  void onLaunch(std::function<void(const RunningApp&)> handler) override {
    std::lock_guard lock(d_.mutex_);
    // Handlers hear of later launches only; apps already present are not replayed.
    d_.launchHandlers_.push_back(std::move(handler));
  }
  void onQuit(std::function<void(const RunningApp&)> handler) override {
    std::lock_guard lock(d_.mutex_);
    d_.quitHandlers_.push_back(std::move(handler));
  }
  void onIdentified(std::function<void(const RunningApp&)> handler) override {
    std::lock_guard lock(d_.mutex_);
    d_.identifiedHandlers_.push_back(std::move(handler));
  }

 private:
  SimDesktop& d_;
};

class SimDesktop::LauncherPort final : public AppLauncher {
 public:
  explicit LauncherPort(SimDesktop& d) : d_(d) {}
  std::optional<std::string> location(const std::string& appId) override {
    std::lock_guard lock(d_.mutex_);
    auto it = d_.installed_.find(appId);
    if (it == d_.installed_.end()) return std::nullopt;
    return it->second;
  }
  void open(const std::string& location, std::function<void(std::optional<std::string>)> completion) override {
    std::optional<std::string> error;
    {
      std::lock_guard lock(d_.mutex_);
      d_.record(0, "open " + location);
      // Failures are looked up by location alone, so a location that was never installed completes
      // without an error.
      auto it = d_.failingOpens_.find(location);
      if (it != d_.failingOpens_.end()) error = it->second;
    }
    // Called on the caller's thread before open returns, and outside the lock so that it may call
    // launchApp or a port.
    completion(error);
  }

 private:
  SimDesktop& d_;
};

class SimDesktop::BeeperPort final : public Beeper {
 public:
  explicit BeeperPort(SimDesktop& d) : d_(d) {}
  void beep() override {
    std::lock_guard lock(d_.mutex_);
    ++d_.beeps_;
  }

 private:
  SimDesktop& d_;
};

class SimDesktop::LoggerPort final : public Logger {
 public:
  explicit LoggerPort(SimDesktop& d) : d_(d) {}
  void notice(std::string_view line) override { add(false, line); }
  void error(std::string_view line) override { add(true, line); }

 private:
  void add(bool error, std::string_view line) {
    std::lock_guard lock(d_.mutex_);
    // Copies the text, because a string_view need not outlive the call.
    d_.log_.push_back({error, std::string(line)});
  }
  SimDesktop& d_;
};

// ---- the desktop ---------------------------------------------------------------

SimDesktop::SimDesktop()
    : factory_(std::make_unique<Factory>(*this)),
      creation_(std::make_unique<Creation>(*this)),
      displaysPort_(std::make_unique<DisplaysPort>(*this)),
      appsPort_(std::make_unique<AppsPort>(*this)),
      notificationsPort_(std::make_unique<NotificationsPort>(*this)),
      launcherPort_(std::make_unique<LauncherPort>(*this)),
      beeperPort_(std::make_unique<BeeperPort>(*this)),
      loggerPort_(std::make_unique<LoggerPort>(*this)) {}

// Defined here, where the port classes are complete. The header only declares them, and unique_ptr
// needs the full type to delete its object.
SimDesktop::~SimDesktop() = default;

void SimDesktop::setOwnPid(Pid pid) {
  std::lock_guard lock(mutex_);
  ownPid_ = pid;
}

Pid SimDesktop::ownPid() const {
  std::lock_guard lock(mutex_);
  return ownPid_;
}

void SimDesktop::addApp(SimApp app) {
  std::lock_guard lock(mutex_);
  // Keeps one entry per pid, replacing even an app that has quit. Windows and focus stored for
  // that pid are left as they are.
  for (auto& a : apps_) {
    if (a.pid == app.pid) {
      a = std::move(app);
      return;
    }
  }
  apps_.push_back(std::move(app));
}

void SimDesktop::addApp(Pid pid, std::string appId, std::string name) {
  SimApp app;
  app.pid = pid;
  app.appId = std::move(appId);
  app.name = std::move(name);
  // The other overload takes the lock, so this one must not hold it.
  addApp(std::move(app));
}

void SimDesktop::quitApp(Pid pid) {
  std::optional<RunningApp> quit;
  std::vector<std::function<void(const RunningApp&)>> handlers;
  {
    std::lock_guard lock(mutex_);
    for (auto& a : apps_) {
      // Quitting a process that is unknown or has already quit leaves quit empty, so no handler is
      // called.
      if (a.pid != pid || !a.running) continue;
      // The entry stays in apps_, so app() can still return it, while the ports treat the process
      // as gone.
      a.running = false;
      quit = sim::running(a);
    }
    std::erase_if(windows_, [&](const Entry& e) { return e.window.pid == pid; });
    // Must follow the removal above, because a waiting window is dropped when find no longer knows
    // it.
    std::erase_if(unclaimed_, [&](uint64_t w) { return find(w) == nullptr; });
    focused_.erase(pid);
    if (frontmost_ == pid) frontmost_.reset();
    handlers = quitHandlers_;
  }
  if (quit)
    for (auto& h : handlers) h(*quit);
}

std::vector<WindowHandle> SimDesktop::launchApp(SimApp app, std::vector<SimWindow> windows) {
  app.running = true;
  // Taken before app is moved away; the pid and the launch handlers below use this copy.
  const RunningApp launched = sim::running(app);
  addApp(std::move(app));
  std::vector<WindowHandle> handles;
  for (SimWindow& w : windows) {
    w.pid = launched.pid;
    // Each window is put in front of the one before, so the last in the list ends up frontmost.
    handles.push_back(addWindow(std::move(w)));
  }
  // Announced only once all the windows exist, so a callback that lists the process's windows sees
  // the full set.
  for (WindowHandle h : handles) announceWindow(h);
  std::vector<std::function<void(const RunningApp&)>> handlers;
  {
    std::lock_guard lock(mutex_);
    // Copied after the announcements, so a handler registered by a creation callback is included.
    handlers = launchHandlers_;
  }
  // A handler that now observes the process with Since::launch receives the windows announced
  // above that found no observer.
  for (auto& h : handlers) h(launched);
  return handles;
}

void SimDesktop::identifyApp(Pid pid, std::string appId, std::string name) {
  std::optional<RunningApp> named;
  std::vector<std::function<void(const RunningApp&)>> handlers;
  {
    std::lock_guard lock(mutex_);
    for (auto& a : apps_) {
      if (a.pid != pid) continue;
      a.appId = appId;
      a.name = name;
      named = sim::running(a);
    }
    handlers = identifiedHandlers_;
  }
  // An unknown pid leaves named empty, so nobody is told.
  if (named)
    for (auto& h : handlers) h(*named);
}

void SimDesktop::installApp(std::string appId, std::string location) {
  std::lock_guard lock(mutex_);
  installed_[std::move(appId)] = std::move(location);
}

void SimDesktop::failOpening(std::string location, std::string error) {
  std::lock_guard lock(mutex_);
  failingOpens_[std::move(location)] = std::move(error);
}

void SimDesktop::setFrontmostApp(std::optional<Pid> pid) {
  std::lock_guard lock(mutex_);
  // Unlike the port's setFrontmost, this does not check that the process is running.
  frontmost_ = pid;
}

WindowHandle SimDesktop::addWindow(SimWindow window) {
  std::lock_guard lock(mutex_);
  uint64_t id = nextWindowId_++;
  // Inserting at the front keeps windows_ front to back. It also invalidates Entry pointers, so
  // none may be kept beyond the lock. The window is not announced here; that takes announceWindow.
  windows_.insert(windows_.begin(), Entry{id, std::move(window)});
  return {id};
}

void SimDesktop::removeWindow(WindowHandle handle) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [&](const Entry& e) { return e.id == handle.raw; });
  std::erase_if(unclaimed_, [&](uint64_t w) { return w == handle.raw; });
  // Also clears the focus entry, so the process has no focused window until one is set again.
  std::erase_if(focused_, [&](const auto& kv) { return kv.second == handle.raw; });
}

void SimDesktop::raiseToFront(WindowHandle handle) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Entry& e) { return e.id == handle.raw; });
  // The same reordering as the port's raise, but without an entry in the call log.
  if (it != windows_.end()) std::rotate(windows_.begin(), it, it + 1);
}

void SimDesktop::setFocusedWindow(Pid pid, std::optional<WindowHandle> handle) {
  std::lock_guard lock(mutex_);
  if (handle)
    focused_[pid] = handle->raw;
  else
    focused_.erase(pid);
}

void SimDesktop::edit(WindowHandle handle, const std::function<void(SimWindow&)>& change) {
  std::lock_guard lock(mutex_);
  // The change runs with the mutex held, so it must not call the desktop or a port, which would
  // lock again on the same thread. A missing window means it is not run.
  if (Entry* e = find(handle.raw)) change(e->window);
}

void SimDesktop::setPointer(std::optional<quire::Point> at) {
  std::lock_guard lock(mutex_);
  pointer_ = at;
}

void SimDesktop::editApp(Pid pid, const std::function<void(SimApp&)>& change) {
  std::lock_guard lock(mutex_);
  for (auto& a : apps_)
    if (a.pid == pid) change(a);
}

std::optional<SimWindow> SimDesktop::window(WindowHandle handle) const {
  std::lock_guard lock(mutex_);
  const Entry* e = find(handle.raw);
  if (!e) return std::nullopt;
  // Returns a copy, so later changes to the desktop do not show in it.
  return e->window;
}

std::optional<SimApp> SimDesktop::app(Pid pid) const {
  std::lock_guard lock(mutex_);
  // Finds apps that have quit too, unlike findApp, so a test can look at them afterwards.
  for (const auto& a : apps_)
    if (a.pid == pid) return a;
  return std::nullopt;
}

void SimDesktop::setScreens(std::vector<SimScreen> screens) {
  std::lock_guard lock(mutex_);
  // Display callbacks are not told; a test calls fireDisplayChange once the new screens are in
  // place.
  screens_ = std::move(screens);
}

void SimDesktop::setEdgeTiling(std::optional<bool> setting) {
  std::lock_guard lock(mutex_);
  edgeTiling_ = setting;
}

void SimDesktop::setManagerMovesTitleBarDrag(std::optional<bool> moves) {
  std::lock_guard lock(mutex_);
  managerMovesTitleBarDrag_ = moves;
}

void SimDesktop::fireDisplayChange() {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(mutex_);
    callbacks = displayCallbacks_;
  }
  for (auto& c : callbacks) c();
}

void SimDesktop::failObservers(Pid pid, bool fail) {
  std::lock_guard lock(mutex_);
  // Affects later observe calls only; observers already registered keep receiving windows.
  if (fail)
    failingObservers_.insert(pid);
  else
    failingObservers_.erase(pid);
}

void SimDesktop::announceWindow(WindowHandle handle) {
  std::vector<std::function<void(WindowHandle)>> callbacks;
  {
    std::lock_guard lock(mutex_);
    const Entry* e = find(handle.raw);
    if (!e) return;
    // Observer ids only go up and the map is sorted by id, so callbacks run in the order of
    // registration.
    for (const auto& [id, o] : observers_)
      if (o.pid == e->window.pid) callbacks.push_back(o.callback);
    // Kept until an observer with Since::launch takes it, or until the window or its process goes
    // away.
    if (callbacks.empty()) unclaimed_.push_back(handle.raw);
  }
  for (auto& c : callbacks) c(handle);
}

size_t SimDesktop::observerCount() const {
  std::lock_guard lock(mutex_);
  return observers_.size();
}

std::vector<SimCall> SimDesktop::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> SimDesktop::callTexts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(c.text);
  return out;
}

void SimDesktop::clearCalls() {
  std::lock_guard lock(mutex_);
  // Connection numbers and window ids carry on counting; only the log is emptied.
  calls_.clear();
}

int SimDesktop::beeps() const {
  std::lock_guard lock(mutex_);
  return beeps_;
}

std::vector<SimDesktop::LogLine> SimDesktop::logLines() const {
  std::lock_guard lock(mutex_);
  return log_;
}

WindowAccessFactory& SimDesktop::windowAccessFactory() { return *factory_; }
WindowCreationSource& SimDesktop::windowCreationSource() { return *creation_; }
Displays& SimDesktop::displays() { return *displaysPort_; }
Applications& SimDesktop::applications() { return *appsPort_; }
AppNotifications& SimDesktop::appNotifications() { return *notificationsPort_; }
AppLauncher& SimDesktop::appLauncher() { return *launcherPort_; }
Beeper& SimDesktop::beeper() { return *beeperPort_; }
Logger& SimDesktop::logger() { return *loggerPort_; }

// Takes no lock, and the number need not be unique: instances sharing one look alike in the log.
// The instance refers to this desktop and must not outlive it.
std::unique_ptr<WindowAccess> SimDesktop::makeAccess(int connection) {
  return std::make_unique<Access>(*this, connection);
}

// The caller must hold the lock, and the pointer is good only until windows_ next changes.
SimDesktop::Entry* SimDesktop::find(uint64_t id) {
  for (auto& e : windows_)
    if (e.id == id) return &e;
  return nullptr;
}

const SimDesktop::Entry* SimDesktop::find(uint64_t id) const {
  for (const auto& e : windows_)
    if (e.id == id) return &e;
  return nullptr;
}

// Skips apps that have quit, which is how the ports come to treat a finished process like an
// unknown one.
const SimApp* SimDesktop::findApp(Pid pid) const {
  for (const auto& a : apps_)
    if (a.pid == pid && a.running) return &a;
  return nullptr;
}

// Does not lock; each caller already holds the mutex, and locking it twice on one thread is not
// allowed.
void SimDesktop::record(int connection, std::string what) { calls_.push_back({connection, std::move(what)}); }

quire::Size SimDesktop::constrained(const SimWindow& w, quire::Size s) {
  if (w.minSize) {
    s.width = std::max(s.width, w.minSize->width);
    s.height = std::max(s.height, w.minSize->height);
  }
  // Applied after the minimum, so the maximum wins if the two conflict.
  if (w.maxSize) {
    s.width = std::min(s.width, w.maxSize->width);
    s.height = std::min(s.height, w.maxSize->height);
  }
  if (w.sizeIncrement) {
    quire::Size base = w.minSize.value_or(quire::Size{});
    // Rounds down to whole steps counted from the minimum size: with a minimum of 100 and a step
    // of 30, 175 becomes 100 + 2 * 30 = 160. Rounding down keeps the result within the maximum. A
    // step of zero or less leaves the value alone and avoids dividing by zero.
    auto snap = [](double v, double b, double inc) { return inc > 0 ? b + std::floor((v - b) / inc) * inc : v; };
    s.width = snap(s.width, base.width, w.sizeIncrement->width);
    s.height = snap(s.height, base.height, w.sizeIncrement->height);
  }
  return s;
}

}  // namespace tilewick::sim
