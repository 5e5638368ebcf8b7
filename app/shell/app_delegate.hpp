#pragma once
// The application's spine: it owns the long-lived services, waits for window
// access, starts and wires the services, runs every command of the shared
// vocabulary, binds the global hotkeys, runs the draw flow and the layout editor,
// and pushes every configuration change into the running services.
//
// Main thread only. Every callback handed to another object holds the delegate
// through a liveness token and does nothing once it is gone.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/arranger.hpp"
#include "app/services/automation.hpp"
#include "app/services/config_store.hpp"
#include "app/services/meeting_mode.hpp"
#include "app/diagnostics/diagnostics_controller.hpp"
#include "app/shell/shell_front_end.hpp"
#include "app/snapping/draw_overlay.hpp"
#include "app/snapping/hotkey_service.hpp"
#include "app/snapping/snap_controller.hpp"
#include "app/ui/layout_editor_model.hpp"
#include "app/ui/settings_model.hpp"
#include "app/window/metrics.hpp"
#include "app/window/window_service.hpp"
#include "core/app_command.hpp"
#include "core/app_config.hpp"
#include "core/settings.hpp"
#include "platform/app_launcher.hpp"
#include "platform/alerts.hpp"
#include "platform/app_notifications.hpp"
#include "platform/applications.hpp"
#include "platform/beeper.hpp"
#include "platform/displays.hpp"
#include "platform/draw_panel.hpp"
#include "platform/execution.hpp"
#include "platform/file_system.hpp"
#include "platform/hotkey_backend.hpp"
#include "platform/input_taps.hpp"
#include "platform/logger.hpp"
#include "platform/login_item.hpp"
#include "platform/meeting_signals.hpp"
#include "platform/overlay_window.hpp"
#include "platform/pointer_state.hpp"
#include "platform/session_trust.hpp"
#include "platform/sleep_events.hpp"
#include "platform/stack_panel.hpp"
#include "platform/state_file.hpp"
#include "platform/user_defaults.hpp"
#include "platform/user_folders.hpp"
#include "platform/window_access.hpp"

namespace tilewick {

class ShellContext;
class StatusMenu;
class SettingsActions;
class PaletteController;
class PaletteItems;
class ShortcutActions;
class SuggestionCard;
class RuleSuggestions;
class DiagnosticsSnapshotSource;
class AppIconCache;

// Everything the delegate needs of the system.
struct ShellPorts {
  WindowService::Executors executors;
  WindowAccessFactory& windowAccess;
  WindowCreationSource& windowCreation;
  Applications& applications;
  AppNotifications& appNotifications;
  AppLauncher& launcher;
  Displays& displays;
  OverlayWindows& overlayWindows;
  DrawPanels& drawPanels;
  StackPanels& stackPanels;
  HotkeyBackend& hotkeys;
  InputTaps* input;  // nothing: no drag snapping
  PointerState& pointer;
  SleepEvents& sleep;
  StateFile& stateFile;
  MeetingSignals& meetingSignals;
  FileSystem& files;
  UserDefaults& defaults;
  UserFolders folders;
  LoginItem& loginItem;
  SessionTrust& trust;
  ShellFrontEnd& frontEnd;
  Alerts& alerts;
  Beeper& beeper;
  Logger& logger;
  Clock& clock;
  Scheduler& scheduler;
  ZoneColorFn zoneColor;
  AppIconFn appIcon;
  // The process's arguments, the program path first.
  std::vector<std::string> arguments;
  // The problem check, report prompt and report; nothing: no diagnostics.
  DiagnosticsController* problemReports = nullptr;
};

class AppDelegate {
 public:
  static constexpr double permissionPollSeconds = 1.0;
  static constexpr double deferredFlagSeconds = 0.5;
  static constexpr double flashSeconds = 0.8;
  static constexpr double showZonesSeconds = 1.5;
  static constexpr double flashFlagSeconds = 8;
  static constexpr int hotkeyCount = 37;

  // Makes the window service, the metrics and the configuration store (which
  // loads at once), the draw overlay and the front ends (status menu, settings
  // actions, palette, shortcut actions, rule suggestions, diagnostics
  // snapshot); starts nothing.
  explicit AppDelegate(ShellPorts ports);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // ---- start-up ----
  // Starts the services, or shows the status item and waits for window access.
  void start();
  // Once; with window access, after the hotkeys are registered.
  void showStatusItem();
  void startPermissionPolling();
  void checkPermission();
  // Runs once per process.
  void startServices();
  bool servicesRunning() const { return snap != nullptr; }

  // ---- configuration ----
  void configDidChange();
  void handleExternalConfigChange(const quire::AppConfig& config);
  void refreshSettingsStatus();
  // What the settings window shows of the files: the config, state.json and the
  // preferences, one line each; nothing while all are fine.
  std::optional<std::string> filesProblem();
  void refreshStatusItem();
  void applyUltrawideDefaults();
  void screenParametersChanged();

  // ---- wiring ----
  void handlePlacedMove(const PlacedMove& move);
  void handleUserSnap(const std::string& appId, int screen, const ZoneSet& zones);
  // Counts the snap and offers a rule on the suggestion card after a repeat.
  void offerRuleSuggestion(const std::string& appId, int screen, const ZoneSet& zones);
  void openStatusMenu();
  // Runs `method` on the main thread after the delay while the delegate lives.
  void runDeferred(std::function<void(AppDelegate&)> method, double seconds);

  // ---- commands ----
  // `source` names the asker in the log; `done` hears the outcome, and when it
  // is given nothing modal is shown.
  void perform(const quire::AppCommand& command, const std::string& source = "hotkey", CommandDone done = {});
  void applyLayout(const quire::Uuid& layoutID, int display);
  // `alertToo`: the asker hears the reason and the user still sees the alert.
  void performMeeting(quire::AppCommand::Meeting action, CommandDone done = {}, bool alertToo = false);
  std::optional<RunningApp> bestRunningApp(const std::string& name);
  // Parses each URL and performs it, or queues it until the services run. A
  // long list is worked through a slice at a time, the event loop turning in
  // between, with one config write per slice.
  void handleURLs(const std::vector<std::string>& urls);
  static constexpr size_t urlSlice = 64;
  void performURLSlice();
  // The flags of the process's own command line, once the services run.
  void applyCommandLineFlags();
  // The flags a second start handed over ("--open-settings", "--open-editor 2", ...);
  // the line naming each one that did nothing, which also beeps and is logged.
  std::optional<std::string> applyFlags(const std::vector<std::string>& args);
  // What a second start of the program handed over: its URLs, then its flags.
  // `done` hears, once every URL has been performed or held, the line naming
  // each URL and flag that was refused or found nothing, or nothing.
  void handOver(const std::vector<std::string>& urls, const std::vector<std::string>& flags, CommandDone done = {});
  // A desktop-entry action run over the bus; `done` as for `handOver`.
  void runDesktopAction(const std::string& name, CommandDone done = {});
  void logDryRun(const quire::Workspace& workspace);
  static std::vector<std::string> windowCountLabels(const quire::Workspace& workspace);
  // One display's tidy (all displays when none).
  void tidy(std::optional<int> display);
  // The display under the pointer in the snap controller's snapshot.
  std::optional<int> pointerDisplay() const;

  // ---- hotkeys ----
  void registerHotkeys();
  std::vector<HotkeyService::Binding> hotkeyBindings(quire::Settings::HotkeyPrefix prefix);

  // ---- draw flow ----
  void startDraw();
  void showDrawOverlay(const WindowRef& window, const RunningApp& app, const quire::Rect& frame);
  void placeDrawnWindow(const std::optional<DrawOverlay::Result>& result, const std::string& name,
                        const WindowRef& window, const quire::Rect& frame);

  // ---- windows ----
  void presentSettings();
  void presentDebug();
  // What the debug panel shows, read afresh from the services.
  DiagnosticsSnapshot makeDiagnosticsSnapshot();
  // The debug panel's placement order: it lives only in the running snap controller.
  PlacementStrategy placementStrategy() const;
  void setPlacementStrategy(PlacementStrategy strategy);
  bool paletteIsOpen() const;
  void closePalette();
  void openPalette();
  // The meeting line of the settings window; empty without meeting mode.
  std::string meetingStatusLine();
  // The running application's account of itself for the diagnostics report.
  std::string appSummaryText();
  void sendDiagnostics();
  // Makes `fresh` the store; its hand edits reach the delegate.
  void replaceStore(std::unique_ptr<ConfigStore> fresh);

  // ---- front ends ----
  // What the front ends read and call of the delegate.
  ShellContext& shell();
  StatusMenu& statusMenu() { return *statusMenu_; }
  SettingsActions& settingsActions() { return *settingsActions_; }
  PaletteController& palette() { return *palette_; }
  PaletteItems& paletteItems() { return *paletteItems_; }
  ShortcutActions& shortcutActions() { return *shortcuts_; }
  SuggestionCard& suggestionCard() { return *card_; }
  RuleSuggestions& ruleSuggestions() { return *ruleSuggestions_; }

  // ---- layout editor ----
  // Why it did not open; nothing when it opened or was open already.
  std::optional<std::string> openEditor(int display, bool isNew);
  void finishEditing(const LayoutEditorModel::Outcome& outcome, const std::string& displayKey);
  static std::string newLayoutName(const quire::AppConfig& config);

 private:
  // ---- state: the front ends reach it through `shell()` ----
  WindowService windows;
  Metrics metrics;
  std::unique_ptr<ConfigStore> store;
  std::shared_ptr<SnapController> snap;
  std::unique_ptr<Automation> automation;
  std::unique_ptr<Arranger> arranger;
  std::unique_ptr<ServiceArrangements<Arranger, Automation>> meetingArrangements;
  std::unique_ptr<MeetingMode> meeting;
  std::unique_ptr<HotkeyService> hotkeys;
  std::optional<TimerId> permissionTimer;
  bool tapFailed = false;
  bool statusItemShown = false;
  bool editorOpen = false;
  std::optional<RunningApp> appBeforeEditor;
  std::unique_ptr<SettingsModel> settingsModel;
  DrawOverlay drawOverlay;
  std::vector<std::string> pendingURLs;
  // What one hand-over asked for, answered once all of it is known.
  struct HandOverTally;
  struct QueuedURL {
    std::string url;
    std::shared_ptr<HandOverTally> tally;  // nothing: nobody waits for the outcome
  };
  // URLs still to be performed, a slice per turn of the event loop.
  std::deque<QueuedURL> urlBatch;
  void queueURLs(const std::vector<std::string>& urls, const std::shared_ptr<HandOverTally>& tally);
  bool urlSliceQueued = false;
  std::optional<quire::Settings::HotkeyPrefix> registeredPrefix;

  template <class F>
  auto weakly(F f);
  void beep();
  // Why a command can't run yet.
  std::string servicesNotRunning();
  void log(const std::string& line);
  void logError(const std::string& line);
  void flash(std::optional<int> display, double seconds);
  void drawWithTopmostWindow();
  void schedulePermissionTick();
  // Hand edits of the store's file reach the delegate.
  void watchStore();
  // Brings the application's focused window to the front.
  void activateApplication(Pid pid);

  class Shell;
  ShellPorts ports_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // The front ends; each goes before what it holds.
  std::unique_ptr<Shell> shell_;
  std::unique_ptr<AppIconCache> cardIcons_;
  std::unique_ptr<StatusMenu> statusMenu_;
  std::unique_ptr<SettingsActions> settingsActions_;
  std::unique_ptr<PaletteController> palette_;
  std::unique_ptr<PaletteItems> paletteItems_;
  std::unique_ptr<ShortcutActions> shortcuts_;
  std::unique_ptr<SuggestionCard> card_;
  std::unique_ptr<RuleSuggestions> ruleSuggestions_;
  std::unique_ptr<DiagnosticsSnapshotSource> diagnostics_;
};

}  // namespace tilewick
