#pragma once
// The service that acts on other applications' windows without being asked for
// each one: it follows launches and quits, watches the applications that have an
// app rule or a pending workspace launch for new windows and places them, applies
// the rules to the windows already open, and captures and restores workspaces,
// launching the applications a workspace misses.
//
// Main thread only. Answers of the window service and delayed steps hold the
// service through a liveness token and do nothing once it is gone.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/snapping/snap_controller.hpp"
#include "app/window/window_service.hpp"
#include "app/window/window_types.hpp"
#include "core/app_config.hpp"
#include "core/geometry.hpp"
#include "core/workspace.hpp"
#include "platform/app_launcher.hpp"
#include "platform/app_notifications.hpp"
#include "platform/applications.hpp"
#include "platform/execution.hpp"
#include "platform/logger.hpp"

namespace tilewick {

// What automation needs of the system besides the window service.
struct AutomationPorts {
  Applications& applications;
  AppNotifications& notifications;
  AppLauncher& launcher;
  Logger& logger;
  Clock& clock;
  Scheduler& scheduler;
};

class Automation {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // The saved windows of one application a workspace restore launched, waiting
  // for that application's windows.
  struct Pending {
    std::vector<quire::Workspace::Entry> entries;  // workspace order
    std::string workspace;                         // the name of the workspace
    TimePoint expires;
    friend bool operator==(const Pending&, const Pending&) = default;
  };

  static constexpr double pendingLifetimeSeconds = 45;
  static constexpr double newWindowDelaySeconds = 0.3;
  static constexpr double observeRetrySeconds = 0.5;
  static constexpr int observeRetries = 8;

  // Registers for launches and quits (never removed) and refreshes the observers.
  Automation(WindowService& windows, std::weak_ptr<SnapController> snap, quire::AppConfig config,
             AutomationPorts ports);
  ~Automation();
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  // ---- app rules and observers ----
  // Call after assigning a new `config`.
  void refreshObservers();
  // "Apply App Rules Now".
  void applyRulesToRunningApps();
  void appLaunched(const RunningApp& app);
  // The application's name arrived after its launch.
  void appIdentified(const RunningApp& app);
  void appTerminated(const RunningApp& app);
  bool shouldObserve(const std::optional<std::string>& appId) const;
  // A new window of the process appeared.
  void windowCreated(Pid pid, WindowHandle element);
  // Every placement automation makes: the undo group follows from the reason.
  void placeWindow(const WindowRef& window, std::optional<quire::Rect> frameBefore, const quire::Rect& target,
                   int screen, const std::string& reason);
  static std::string groupForReason(const std::string& reason);

  // ---- workspaces ----
  // The completion is never called when automation or the snapping engine is gone
  // by the time the windows arrive.
  void captureWorkspace(std::string name, std::function<void(quire::Workspace)> completion);
  // Returns at once; placements, launches and the log line follow.
  void restoreWorkspace(const quire::Workspace& workspace);
  // "none", or "2 for org.example.app, 1 for ..." in no particular order.
  std::string pendingSummary() const;
  // The workspace made of captured windows (exposed for the capture's answer).
  quire::Workspace makeWorkspace(const std::string& name, const std::vector<CapturedWindow>& captured) const;

  // ---- state ----
  WindowService& windows;
  std::weak_ptr<SnapController> snap;
  quire::AppConfig config;
  std::map<Pid, WindowObserverHandle> observers;
  std::map<Pid, int> observeAttempts;
  std::set<Pid> firstWindowPlaced;
  std::unordered_map<std::string, Pending> pending;

 private:
  using Since = WindowCreationSource::Since;
  void observeApp(Pid pid, Since since);
  void observerReady(std::optional<WindowObserverHandle> handle, Pid pid, Since since);
  void retryObserve(Pid pid, Since since);
  void dropObserver(Pid pid);
  void newWindowInspected(std::optional<WindowRef> window, const std::string& title,
                          std::optional<quire::Rect> frame, const std::string& appId, Pid pid);
  bool placePendingWindow(const WindowRef& window, const std::string& title, std::optional<quire::Rect> frame,
                          const std::string& appId);
  void applyRule(const WindowRef& window, std::optional<quire::Rect> frame, const std::string& appId, Pid pid);
  void applyRulesToCapturedWindows(const std::vector<CapturedWindow>& captured);
  void finishWorkspaceRestore(const quire::Workspace& workspace, const std::set<std::string>& running,
                              const std::vector<CapturedWindow>& captured);
  bool expired(const Pending& record) const;
  std::optional<RunningApp> runningApp(Pid pid) const;

  AutomationPorts ports_;
  // Answers and delayed steps that arrive after the service is gone find this expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tilewick
