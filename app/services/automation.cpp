/*
 * Places windows where app rules and saved workspaces say they belong, both for windows already
 * open and for those an application opens later. Launch, identify and quit notifications keep a
 * creation observer on each process whose application has a rule or a pending workspace record. A
 * new window is inspected after a short delay, then offered to the pending record first and to the
 * rule second. Restoring a workspace places the windows of running applications at once and can
 * leave pending records for those it launches. Asynchronous answers that use this object first
 * check a liveness token, and the snap controller is held weakly and locked at each use.
 */
#include "app/services/automation.hpp"

#include <utility>

#include "core/screen_geometry.hpp"
#include "core/uuid.hpp"
#include "core/window_matcher.hpp"

namespace tilewick {

namespace {

// Turns an empty id into no id, so that a process without one can't match a rule or a pending
// record.
std::optional<std::string> appIdOf(const RunningApp& app) {
  if (app.appId.empty()) return std::nullopt;
  return app.appId;
}

// The text must go on starting with "workspace": groupForReason recognises the placement by that
// prefix.
std::string workspaceReason(const std::string& name) { return "workspace \u201C" + name + "\u201D"; }

std::vector<std::string> titlesOf(const std::vector<quire::Workspace::Entry>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(e.title);
  return out;
}

}  // namespace

// The notification callbacks stay registered beyond this object's life, so each tests the token
// before touching `this`. The closing refresh covers applications already running, for which no
// launch notification will come.
Automation::Automation(WindowService& windowService, std::weak_ptr<SnapController> snapController,
                       quire::AppConfig configuration, AutomationPorts ports)
    : windows(windowService), snap(std::move(snapController)), config(std::move(configuration)), ports_(ports) {
  std::weak_ptr<int> alive = alive_;
  ports_.notifications.onLaunch([this, alive](const RunningApp& app) {
    if (alive.lock()) appLaunched(app);
  });
  ports_.notifications.onQuit([this, alive](const RunningApp& app) {
    if (alive.lock()) appTerminated(app);
  });
  ports_.notifications.onIdentified([this, alive](const RunningApp& app) {
    if (alive.lock()) appIdentified(app);
  });
  refreshObservers();
}

// Gives the handles back to the window service, which would otherwise go on observing for nobody.
Automation::~Automation() {
  // The observers' callbacks cannot reach this object any more.
  for (const auto& [pid, handle] : observers) windows.removeWindowObserver(handle);
}

// ------------------------------------------------------------------ observers

void Automation::refreshObservers() {
  // Expired records go first; otherwise an application wanted only because of one would keep its
  // observer.
  std::erase_if(pending, [&](const auto& item) { return expired(item.second); });
  std::set<Pid> wanted;
  for (const RunningApp& app : ports_.applications.running()) {
    if (app.appId.empty()) continue;
    if (config.ruleForAppId(app.appId) || pending.count(app.appId) != 0) wanted.insert(app.pid);
  }
  // Drops observers of processes that have gone or whose application has neither rule nor record
  // left. Erasing returns the next element, so the iterator advances in just one of the two
  // branches.
  for (auto it = observers.begin(); it != observers.end();) {
    if (wanted.count(it->first) != 0) {
      ++it;
      continue;
    }
    windows.removeWindowObserver(it->second);
    it = observers.erase(it);
  }
  // Windows open before a rule existed are left alone.
  for (Pid pid : wanted) {
    if (observers.count(pid) == 0) observeApp(pid, Since::subscription);
  }
}

// The same test refreshObservers applies to running processes; the two must agree, or a refresh
// would remove what a launch has just added.
bool Automation::shouldObserve(const std::optional<std::string>& appId) const {
  if (!appId) return false;
  return config.ruleForAppId(*appId).has_value() || pending.count(*appId) != 0;
}

// Asks for an observer; the handle comes later through observerReady, so `observers` doesn't list
// the process until then. The service is captured by reference on its own because a handle
// arriving after this object is gone must still be returned, and `this` can't be used for that.
// The service therefore has to outlive the request.
void Automation::observeApp(Pid pid, Since since) {
  std::weak_ptr<int> alive = alive_;
  WindowService& service = windows;
  windows.observeWindowCreation(
      pid, since,
      [this, alive, pid](WindowHandle element) {
        if (alive.lock()) windowCreated(pid, element);
      },
      [this, alive, pid, since, &service](std::optional<WindowObserverHandle> handle) {
        if (alive.lock()) {
          observerReady(handle, pid, since);
        } else if (handle) {
          service.removeWindowObserver(*handle);  // nobody is left to use it
        }
      });
}

void Automation::observerReady(std::optional<WindowObserverHandle> handle, Pid pid, Since since) {
  if (handle) {
    // Two requests for one process can overlap, and the process can quit before the answer. The
    // surplus or orphaned handle is returned here, which keeps `observers` at one live handle per
    // process.
    if (observers.count(pid) != 0 || !runningApp(pid)) {
      windows.removeWindowObserver(*handle);
    } else {
      observers[pid] = *handle;
    }
    observeAttempts.erase(pid);
    return;
  }
  // The first try counts too, so the error is logged after observeRetries + 1 failures in a row:
  // with a limit of 3, failures 1 to 3 each schedule a retry and the fourth gives up.
  int count = ++observeAttempts[pid];
  if (count <= observeRetries) {
    std::weak_ptr<int> alive = alive_;
    ports_.scheduler.after(observeRetrySeconds, [this, alive, pid, since] {
      if (alive.lock()) retryObserve(pid, since);
    });
    return;
  }
  ports_.logger.error("Couldn't watch pid " + std::to_string(pid) + " for new windows after " +
                      std::to_string(count) + " tries");
}

// Checks everything again, since during the wait the process may have gained an observer, quit, or
// lost its rule or record. `since` is passed on unchanged, so a retry after a launch still asks
// for the first window.
void Automation::retryObserve(Pid pid, Since since) {
  if (observers.count(pid) != 0) return;
  auto app = runningApp(pid);
  if (app && shouldObserve(appIdOf(*app))) observeApp(pid, since);
}

void Automation::dropObserver(Pid pid) {
  auto it = observers.find(pid);
  if (it == observers.end()) return;
  windows.removeWindowObserver(it->second);
  observers.erase(it);
}

// The process became known with its first window: the observer gets that
// window too.
void Automation::appLaunched(const RunningApp& app) {
  // The system reuses process ids, so a mark left by an earlier process must not cost this one its
  // first-window placement.
  firstWindowPlaced.erase(app.pid);
  if (shouldObserve(appIdOf(app))) observeApp(app.pid, Since::launch);
}

// Covers a process whose id was still unknown at launch and which was therefore not observed then.
// A request still under way isn't visible in `observers`; observerReady returns the second handle
// if both succeed.
void Automation::appIdentified(const RunningApp& app) {
  if (observers.count(app.pid) == 0 && shouldObserve(appIdOf(app))) observeApp(app.pid, Since::launch);
}

void Automation::appTerminated(const RunningApp& app) {
  dropObserver(app.pid);
  firstWindowPlaced.erase(app.pid);
  observeAttempts.erase(app.pid);
}

// ----------------------------------------------------------------- new windows

void Automation::windowCreated(Pid pid, WindowHandle element) {
  auto app = runningApp(pid);
  if (!app || app->appId.empty()) return;
  const std::string appId = app->appId;
  auto record = pending.find(appId);
  // An overdue record is dropped before the window is looked at, so the window falls through to
  // the application's rule.
  if (record != pending.end() && record->second.expires < ports_.clock.now()) pending.erase(record);
  std::weak_ptr<int> alive = alive_;
  // The id is captured now, so the later steps don't depend on the process still being listed when
  // the delay and the inspection are over.
  ports_.scheduler.after(newWindowDelaySeconds, [this, alive, pid, element, appId] {
    if (!alive.lock()) return;
    windows.inspectWindow(element, pid,
                          [this, alive, pid, appId](std::optional<WindowRef> window, std::string title,
                                                       std::optional<quire::Rect> frame) {
                            if (alive.lock()) newWindowInspected(window, title, frame, appId, pid);
                          });
  });
}

void Automation::newWindowInspected(std::optional<WindowRef> window, const std::string& title,
                                    std::optional<quire::Rect> frame, const std::string& appId, Pid pid) {
  if (!window) return;
  if (placePendingWindow(*window, title, frame, appId)) return;
  applyRule(*window, frame, appId, pid);
}

// Uses up one saved entry of the application's pending record for this window. Returns true once
// an entry is taken, even if no frame is found for it, and the rule is then not applied to the
// window.
bool Automation::placePendingWindow(const WindowRef& window, const std::string& title,
                                    std::optional<quire::Rect> frame, const std::string& appId) {
  auto it = pending.find(appId);
  if (it == pending.end() || it->second.entries.empty()) return false;
  Pending& record = it->second;
  auto pairs = quire::WindowMatcher::pairByTitle(titlesOf(record.entries), {title});
  // The entry whose title pairs with the window's wins; without a pair the oldest remaining one is
  // used, as a new window's title may not be the saved one yet.
  const size_t chosen = pairs.empty() ? 0 : pairs.front().first;
  // Entry and workspace name are copied because the erasures below destroy the originals, `record`
  // included.
  const quire::Workspace::Entry entry = record.entries[chosen];
  const std::string workspace = record.workspace;
  record.entries.erase(record.entries.begin() + static_cast<std::ptrdiff_t>(chosen));
  if (record.entries.empty()) {
    pending.erase(it);
    // With the record gone, an application that has no rule needs no observer any more.
    refreshObservers();
  }
  if (auto controller = snap.lock()) {
    if (auto target = controller->frameForEntry(entry)) {
      placeWindow(window, frame, target->frame, target->screen, workspaceReason(workspace));
    }
  }
  return true;
}

void Automation::applyRule(const WindowRef& window, std::optional<quire::Rect> frame, const std::string& appId,
                           Pid pid) {
  auto rule = config.ruleForAppId(appId);
  auto controller = snap.lock();
  if (!rule || !controller) return;
  if (rule->trigger == quire::AppRule::Trigger::firstWindow) {
    // The process is marked before the target is looked up, so a first window whose zone isn't in
    // the layout still uses up the turn, and later windows of that process are left alone.
    if (!firstWindowPlaced.insert(pid).second) return;
  }
  auto target = controller->frameForRule(*rule);
  if (!target) {
    ports_.logger.notice("Rule for " + rule->appName + ": " + rule->zoneSummary() +
                         " isn't in the current layout; left alone");
    return;
  }
  placeWindow(window, frame, target->frame, target->screen, "rule");
}

// Leaves the workspace's name out of the undo group: a reason such as workspace “Desk” gives
// "Workspace", while "rule" gives "App Rule". Unknown reasons serve as their own group.
std::string Automation::groupForReason(const std::string& reason) {
  if (reason == "rule") return "App Rule";
  if (reason.rfind("workspace", 0) == 0) return "Workspace";
  return reason;
}

void Automation::placeWindow(const WindowRef& window, std::optional<quire::Rect> frameBefore,
                             const quire::Rect& target, int screen, const std::string& reason) {
  auto controller = snap.lock();
  if (!controller) return;
  PlacementRequest request;
  request.window = window;
  request.target = target;
  request.reason = reason;
  request.group = groupForReason(reason);
  request.remember = true;
  request.before = frameBefore;
  request.screen = screen;
  controller->place(std::move(request));
}

// ------------------------------------------------------ apply app rules now

void Automation::applyRulesToRunningApps() {
  std::vector<AppInfo> apps;
  for (AppInfo& app : regularApps(ports_.applications.running(), windows.ownPID())) {
    if (config.ruleForAppId(app.appId)) apps.push_back(std::move(app));
  }
  if (apps.empty()) return;
  std::weak_ptr<int> alive = alive_;
  windows.captureWindows(std::move(apps), [this, alive](std::vector<CapturedWindow> captured) {
    if (alive.lock() && snap.lock()) applyRulesToCapturedWindows(captured);
  });
}

// Here "first window" means the first captured one per application id, tracked in a local set.
// `firstWindowPlaced` is neither read nor changed, so applying the rules by hand works again each
// time.
void Automation::applyRulesToCapturedWindows(const std::vector<CapturedWindow>& captured) {
  auto controller = snap.lock();
  if (!controller) return;
  std::set<std::string> seen;
  for (const CapturedWindow& window : captured) {
    auto rule = config.ruleForAppId(window.appId);
    if (!rule) continue;
    auto target = controller->frameForRule(*rule);
    if (!target) continue;
    if (rule->trigger == quire::AppRule::Trigger::firstWindow && !seen.insert(window.appId).second) continue;
    placeWindow(window.ref, window.frame, target->frame, target->screen, "rule");
  }
}

// ------------------------------------------------------------------ workspaces

void Automation::captureWorkspace(std::string name, std::function<void(quire::Workspace)> completion) {
  // The completion doesn't run if this object or the snap controller is gone when the windows
  // arrive.
  std::weak_ptr<int> alive = alive_;
  auto apps = regularApps(ports_.applications.running(), windows.ownPID());
  windows.captureWindows(std::move(apps), [this, alive, name = std::move(name), completion = std::move(completion)](
                                              std::vector<CapturedWindow> captured) {
    if (!alive.lock() || !snap.lock()) return;
    completion(makeWorkspace(name, captured));
  });
}

quire::Workspace Automation::makeWorkspace(const std::string& name,
                                           const std::vector<CapturedWindow>& captured) const {
  quire::ScreenSnapshot screens;
  if (auto controller = snap.lock()) screens = controller->screenSnapshot();
  std::vector<quire::Workspace::Entry> entries;
  for (const CapturedWindow& window : captured) {
    // Captured frames are converted with the primary display's height before being compared with
    // displays. The window's centre decides its display, and a window centred on none is left out
    // of the workspace.
    const quire::Rect frame = quire::Coordinates::flip(window.frame, screens.primaryHeight);
    auto index = screens.screenIndex(quire::Point{frame.midX(), frame.midY()});
    if (!index) continue;
    const quire::ScreenInfo& screen = screens.screens[*index];
    // The frame is stored relative to the display's visible area, together with the display's key,
    // rather than as absolute coordinates.
    entries.push_back({window.appId, window.appName, window.title, screen.key,
                       quire::WindowMatcher::relativeRect(frame, screen.visibleFrame)});
  }
  ports_.logger.notice("Captured workspace " + name + ": " + std::to_string(entries.size()) + " windows");
  return quire::Workspace{quire::Uuid::random(), name, std::move(entries), false};
}

void Automation::restoreWorkspace(const quire::Workspace& workspace) {
  std::set<std::string> running;
  std::set<std::string> wanted;
  for (const auto& entry : workspace.entries) wanted.insert(entry.appId);
  std::vector<AppInfo> apps;
  for (AppInfo& app : regularApps(ports_.applications.running(), windows.ownPID())) {
    // Each regular application is noted as running, even when the workspace doesn't use it. The id
    // has to be read before the move below empties `app`.
    running.insert(app.appId);
    if (wanted.count(app.appId) != 0) apps.push_back(std::move(app));
  }
  std::weak_ptr<int> alive = alive_;
  windows.captureWindows(std::move(apps), [this, alive, workspace, running = std::move(running)](
                                              std::vector<CapturedWindow> captured) {
    if (alive.lock()) finishWorkspaceRestore(workspace, running, captured);
  });
}

// Entries of running applications are paired with live windows by title; the others are launched
// or counted as not found. `running` dates from the request, so an application started since then
// still counts as missing.
void Automation::finishWorkspaceRestore(const quire::Workspace& workspace, const std::set<std::string>& running,
                                        const std::vector<CapturedWindow>& captured) {
  auto controller = snap.lock();
  if (!controller) return;
  size_t placed = 0;
  size_t launching = 0;
  size_t notFound = 0;
  std::map<std::string, std::vector<quire::Workspace::Entry>> groups;
  for (const auto& entry : workspace.entries) groups[entry.appId].push_back(entry);
  std::map<std::string, std::vector<CapturedWindow>> live;
  for (const auto& window : captured) live[window.appId].push_back(window);
  const std::string reason = workspaceReason(workspace.name);

  for (const auto& [appId, entries] : groups) {
    if (running.count(appId) == 0) continue;
    // An application that runs without windows gets an empty list here, so its entries all count
    // as not found.
    const std::vector<CapturedWindow>& windowsOfApp = live[appId];
    std::vector<std::string> liveTitles;
    for (const auto& w : windowsOfApp) liveTitles.push_back(w.title);
    auto pairs = quire::WindowMatcher::pairByTitle(titlesOf(entries), liveTitles);
    // With 3 saved entries and 2 pairs, 1 is added. A pair whose frame can't be worked out counts
    // neither as placed nor as not found.
    notFound += entries.size() - pairs.size();
    for (const auto& [saved, index] : pairs) {
      auto target = controller->frameForEntry(entries[saved]);
      if (!target) continue;
      const CapturedWindow& window = windowsOfApp[index];
      placeWindow(window.ref, window.frame, target->frame, target->screen, reason);
      ++placed;
    }
  }

  for (const auto& [appId, entries] : groups) {
    if (running.count(appId) != 0) continue;
    std::optional<std::string> location;
    // Without launchMissingApps no location is looked up, and the entries count as not found.
    if (workspace.launchMissingApps) location = ports_.launcher.location(appId);
    if (!location) {
      notFound += entries.size();
      continue;
    }
    // Recorded before the launch is requested, so that appLaunched finds the record and observes
    // the process even without a rule. It replaces any earlier record for the same application.
    pending[appId] = Pending{entries, workspace.name,
                                ports_.clock.now() + std::chrono::seconds(static_cast<int>(pendingLifetimeSeconds))};
    Logger& logger = ports_.logger;
    // Captures the logger instead of `this`, so a failure is reported even after this object is
    // gone; the logger must outlive the launch.
    ports_.launcher.open(*location, [&logger, app = appId](std::optional<std::string> error) {
      if (error) logger.error("Couldn't launch " + app + ": " + *error);
    });
    ++launching;
  }

  ports_.logger.notice("Restored workspace " + workspace.name + ": placed " + std::to_string(placed) +
                       ", launching " + std::to_string(launching) + " app(s), " + std::to_string(notFound) +
                       " window(s) not found");
}

// Gives text such as "2 for editor, 1 for mail", in order of application id. Expired records are
// included until a refresh or a new window removes them.
std::string Automation::pendingSummary() const {
  if (pending.empty()) return "none";
  std::string out;
  for (const auto& [appId, record] : pending) {
    if (!out.empty()) out += ", ";
    out += std::to_string(record.entries.size()) + " for " + appId;
  }
  return out;
}

// ---------------------------------------------------------------------- helpers

bool Automation::expired(const Pending& record) const { return record.expires <= ports_.clock.now(); }

std::optional<RunningApp> Automation::runningApp(Pid pid) const { return ports_.applications.byPid(pid); }

}  // namespace tilewick
