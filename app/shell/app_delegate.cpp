/*
 * Builds the menu, palette and settings helpers at once, but the window services only when window
 * access is there, and turns hotkeys, URLs and flags into calls on them. A null `snap` means the
 * services haven't started: start then polls for access, and URLs wait in `pendingURLs` until
 * startServices runs them. The store owns the configuration; a change is written there first, and
 * configDidChange then copies it into the services and refreshes what is on screen. Callbacks that
 * may come late go through `weakly` or test `alive_` themselves, so that they do nothing once the
 * delegate is gone.
 */
#include "app/shell/app_delegate.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "app/shell/diagnostics_snapshot_source.hpp"
#include "app/shell/dbus_actions.hpp"
#include "app/shell/palette_controller.hpp"
#include "app/shell/palette_items.hpp"
#include "app/shell/settings_actions.hpp"
#include "app/shell/shell_context.hpp"
#include "app/shell/status_menu.hpp"
#include "app/shell/suggestion_card.hpp"
#include "app/window/support.hpp"
#include "app/window/visuals/app_icon_cache.hpp"
#include "core/fuzzy_match.hpp"
#include "core/grid_spec.hpp"
#include "core/text.hpp"
#include "core/uuid.hpp"
#include "platform/key_codes.hpp"

namespace tilewick {

namespace {

// Virtual key codes of the binding tables.
constexpr int keyLeft = 123;
constexpr int keyRight = 124;
constexpr int keyZ = 6;
constexpr int keyT = 17;
constexpr int keyTab = 48;
constexpr int keyD = 2;
constexpr int keyK = 40;
constexpr int keyM = 46;

// Why `display` names none of `count` displays; nothing when it names one.
std::optional<std::string> noSuchDisplay(int64_t display, size_t count) {
  // The sign is tested before the cast, so the comparison with `count` sees no negative number.
  // With two displays, 1 passes and 2 gives "There is no display 2; displays are numbered 0 to 1."
  if (display >= 0 && static_cast<size_t>(display) < count) return std::nullopt;
  return "There is no display " + std::to_string(display) + "; displays are numbered 0 to " +
         std::to_string(static_cast<int64_t>(count) - 1) + ".";
}

}  // namespace

// What the front ends read and call of the delegate.
class AppDelegate::Shell final : public ShellContext {
 public:
  explicit Shell(AppDelegate& d) : d_(d) {}

  // These getters read the delegate's pointers on each call, so a front end sees services that
  // started later and a store that was swapped. They give null for a service that isn't running. A
  // reference kept from store() dangles after replaceStore, so ask again instead of holding it.
  ConfigStore& store() override { return *d_.store; }
  SnapController* snap() override { return d_.snap.get(); }
  Arranger* arranger() override { return d_.arranger.get(); }
  Automation* automation() override { return d_.automation.get(); }
  MeetingMode* meeting() override { return d_.meeting.get(); }
  HotkeyService* hotkeys() override { return d_.hotkeys.get(); }
  WindowService& windows() override { return d_.windows; }
  Metrics& metrics() override { return d_.metrics; }
  bool tapFailed() const override { return d_.tapFailed; }
  bool editorOpen() const override { return d_.editorOpen; }
  bool trusted() override { return d_.ports_.trust.isTrusted(); }
  std::string untrustedReason() override { return d_.ports_.trust.reason(); }
  bool systemEdgeTilingEnabled() override { return tilewick::systemEdgeTilingEnabled(d_.ports_.displays); }

  Applications& applications() override { return d_.ports_.applications; }
  PointerState& pointer() override { return d_.ports_.pointer; }
  Beeper& beeper() override { return d_.ports_.beeper; }
  Logger& logger() override { return d_.ports_.logger; }
  Scheduler& scheduler() override { return d_.ports_.scheduler; }
  Alerts& alerts() override { return d_.ports_.alerts; }

  void perform(const quire::AppCommand& command, const std::string& source, CommandDone done) override {
    d_.perform(command, source, std::move(done));
  }
  void applyLayout(const quire::Uuid& layoutID, int display) override { d_.applyLayout(layoutID, display); }
  void configDidChange() override { d_.configDidChange(); }
  void refreshSettingsStatus() override { d_.refreshSettingsStatus(); }
  std::optional<RunningApp> bestRunningApp(const std::string& name) override { return d_.bestRunningApp(name); }
  void tidy(std::optional<int> display) override { d_.tidy(display); }
  void startDraw() override { d_.startDraw(); }
  void openPalette() override { d_.openPalette(); }
  void presentSettings() override { d_.presentSettings(); }
  void presentDebug() override { d_.presentDebug(); }
  void openEditor(int display, bool isNew) override { d_.openEditor(display, isNew); }
  void sendDiagnostics() override { d_.sendDiagnostics(); }
  void revealFile(const std::string& path) override { d_.ports_.frontEnd.revealFile(path); }
  bool openSystemSettings(const std::string& page) override { return d_.ports_.frontEnd.openSystemSettings(page); }
  void quit() override { d_.ports_.frontEnd.quit(); }
  void replaceStore(std::unique_ptr<ConfigStore> fresh) override { d_.replaceStore(std::move(fresh)); }
  std::unique_ptr<ConfigStore> makeStore(const std::optional<std::string>& folder) override {
    const ShellPorts& p = d_.ports_;
    // The new store isn't in use yet: the caller passes it to replaceStore to make it the
    // delegate's own.
    return std::make_unique<ConfigStore>(ConfigStore::Ports{p.files, p.defaults, p.scheduler, p.clock, p.logger},
                                         p.folders, folder);
  }
  UserDefaults& defaults() override { return d_.ports_.defaults; }
  FileSystem& files() override { return d_.ports_.files; }
  std::optional<std::string> syncedFolder() override {
    return ConfigStore::syncedFolder(d_.ports_.files, d_.ports_.defaults, d_.ports_.folders);
  }
  std::string localConfigFolder() override { return ConfigStore::localFolder(d_.ports_.folders); }

 private:
  AppDelegate& d_;
};

// A callable that runs `f` on the delegate only while it lives.
template <class F>
auto AppDelegate::weakly(F f) {
  // The returned callable holds a weak pointer next to the bare `this` and tests it before
  // touching the delegate. It returns nothing, so a callback that has to answer with a value can't
  // use it and makes the same test by hand, as presentDebug does.
  return [alive = std::weak_ptr<int>(alive_), self = this, f = std::move(f)](auto&&... args) {
    if (alive.expired()) return;
    f(*self, std::forward<decltype(args)>(args)...);
  };
}

// Members are initialised in the order the class declares them. `windows`, `store` and
// `drawOverlay` read the parameter, which `ports_` then takes over by move, so `ports_` has to
// stay declared after them.
AppDelegate::AppDelegate(ShellPorts ports)
    : windows(ports.executors, ports.windowAccess, ports.windowCreation, ports.applications, ports.clock),
      store(std::make_unique<ConfigStore>(
          ConfigStore::Ports{ports.files, ports.defaults, ports.scheduler, ports.clock, ports.logger}, ports.folders)),
      drawOverlay(ports.drawPanels, ports.logger, ports.zoneColor),
      ports_(std::move(ports)) {
  // The shell comes first because the helpers below take a reference to it. The palette and the
  // card likewise come before the objects that refer to them. No window service exists yet, so the
  // shell answers null for those.
  shell_ = std::make_unique<Shell>(*this);
  cardIcons_ = std::make_unique<AppIconCache>(ports_.applications);
  statusMenu_ = std::make_unique<StatusMenu>(*shell_, ports_.clock);
  settingsActions_ = std::make_unique<SettingsActions>(
      *shell_, [this](const std::string& proposed, std::function<void(std::optional<std::string>)> answered) {
        ports_.frontEnd.askWorkspaceName(proposed, std::move(answered));
      });
  // The menu is built before the settings actions, so this link is made afterwards; it looks up
  // `settingsActions_` when an action runs.
  statusMenu_->configAction = [this](const StatusMenuAction& action) { settingsActions_->runMenuAction(action); };
  palette_ = std::make_unique<PaletteController>();
  paletteItems_ = std::make_unique<PaletteItems>(*shell_, *palette_);
  shortcuts_ = std::make_unique<ShortcutActions>(*shell_);
  card_ = std::make_unique<SuggestionCard>(ports_.scheduler, *cardIcons_);
  ruleSuggestions_ = std::make_unique<RuleSuggestions>(*shell_, *card_);
  diagnostics_ = std::make_unique<DiagnosticsSnapshotSource>(*shell_);
}

AppDelegate::~AppDelegate() {
  if (permissionTimer) ports_.scheduler.cancel(*permissionTimer);
  // The panels go while the services they read still run.
  card_->dismiss();
  palette_->close();
  // The services hold the snap controller; they go first.
  meeting.reset();
  // Meeting mode holds a reference to this adapter, which in turn refers to the arranger and
  // automation. It therefore goes after the first and before the other two.
  meetingArrangements.reset();
  arranger.reset();
  automation.reset();
  hotkeys.reset();
  snap.reset();
}

void AppDelegate::beep() { ports_.beeper.beep(); }

std::string AppDelegate::servicesNotRunning() {
  return ports_.trust.reason().empty() ? "Tilewick hasn't started its services yet." : ports_.trust.reason();
}
void AppDelegate::log(const std::string& line) { ports_.logger.notice(line); }
void AppDelegate::logError(const std::string& line) { ports_.logger.error(line); }

void AppDelegate::flash(std::optional<int> display, double seconds) {
  // Does nothing until the services run, so code that changes the configuration can call it at any
  // time.
  if (snap) snap->flashZones(display, seconds);
}

// ------------------------------------------------------------------ start-up

void AppDelegate::start() {
  // Asked once, so that showing the icon early and polling for access go together even if access
  // is granted between the two steps.
  const bool trusted = ports_.trust.isTrusted();
  // With window access the icon comes once the hotkeys answer: it says the program is ready.
  if (!trusted) showStatusItem();
  if (auto* reports = ports_.problemReports) {
    // Both callbacks below return a value, so they test the weak pointer themselves and answer
    // with an empty result once the delegate is gone.
    const std::weak_ptr<int> alive = alive_;
    reports->appSummary = [alive, this] { return alive.expired() ? std::string() : appSummaryText(); };
    reports->configURL = [alive, this] {
      return alive.expired() ? std::optional<std::string>() : std::optional<std::string>(store->url());
    };
    reports->start();
  }
  if (trusted)
    startServices();
  else
    startPermissionPolling();
}

void AppDelegate::showStatusItem() {
  // Both start and startServices may ask for the icon; the exchange lets just the first request
  // through.
  if (std::exchange(statusItemShown, true)) return;
  ports_.frontEnd.showStatusItem();
}

void AppDelegate::startPermissionPolling() {
  // The icon is visible but disabled while access is missing; checkPermission enables it before it
  // starts the services.
  ports_.frontEnd.setStatusItemEnabled(false);
  schedulePermissionTick();
}

void AppDelegate::schedulePermissionTick() {
  permissionTimer = ports_.scheduler.after(permissionPollSeconds, weakly([](AppDelegate& d) {
    // The id is cleared first because this timer has already fired. checkPermission reads an empty
    // id as "no tick pending" and schedules the next one; with the old id left in place the
    // polling would stop here.
    d.permissionTimer.reset();
    d.checkPermission();
  }));
}

void AppDelegate::checkPermission() {
  // This can also be called between two ticks. Without access a pending timer is kept and no
  // second one is added; with access the timer is cancelled below, so it can't fire after the
  // services have started.
  if (!ports_.trust.isTrusted()) {
    // A repeating timer: the next tick.
    if (!permissionTimer) schedulePermissionTick();
    return;
  }
  if (permissionTimer) ports_.scheduler.cancel(*permissionTimer);
  permissionTimer.reset();
  ports_.frontEnd.setStatusItemEnabled(true);
  startServices();
}

void AppDelegate::startServices() {
  // `snap` doubles as the mark that the services have started, so a second call changes nothing.
  if (snap) return;
  // The snap controller comes first because automation and the arranger are both built on it. Each
  // service gets a configuration here and a new one from configDidChange after a change.
  snap = std::make_shared<SnapController>(
      windows, metrics, store->config(),
      SnapControllerPorts{ports_.displays, ports_.applications, ports_.overlayWindows, ports_.beeper, ports_.logger,
                          ports_.clock, ports_.scheduler, ports_.zoneColor, ports_.appIcon, ports_.input});
  // A failed event tap doesn't stop the start: the other services still come up, and the failure
  // is kept for the front ends and the log.
  tapFailed = !snap->startSnapping();
  automation = std::make_unique<Automation>(
      windows, snap, store->config(),
      AutomationPorts{ports_.applications, ports_.appNotifications, ports_.launcher, ports_.logger, ports_.clock,
                      ports_.scheduler});
  arranger = std::make_unique<Arranger>(
      windows, *snap, store->config(),
      ArrangerPorts{ports_.applications, ports_.displays, ports_.sleep, ports_.pointer, ports_.stackPanels,
                    ports_.stateFile, ports_.beeper, ports_.logger, ports_.clock, ports_.scheduler, ports_.appIcon});
  arranger->onSaveProblemChange = weakly([](AppDelegate& d) {
    // `snap` is read without a test because the arranger is made after it and destroyed before it.
    // The settings model does need one, since it doesn't exist until the settings window is first
    // opened.
    if (d.settingsModel)
      d.settingsModel->load(d.store->config(), d.snap->screenSnapshot().screens, d.filesProblem());
  });
  // Placements reach the arranger's record of moves through this callback, and window drops made
  // by the user reach the rule suggestions through the next one.
  snap->setOnPlaced(weakly([](AppDelegate& d, const PlacedMove& move) { d.handlePlacedMove(move); }));
  snap->setOnUserSnap(weakly([](AppDelegate& d, const std::string& appId, int screen, const ZoneSet& zones) {
    d.handleUserSnap(appId, screen, zones);
  }));
  // Has to exist before meeting mode, which keeps a reference to it, and after the two services it
  // forwards to.
  meetingArrangements = std::make_unique<ServiceArrangements<Arranger, Automation>>(*arranger, *automation);
  meeting = std::make_unique<MeetingMode>(
      *meetingArrangements, store->config(),
      MeetingModePorts{ports_.meetingSignals, ports_.scheduler, ports_.clock, ports_.beeper, ports_.logger});
  meeting->onStateChange = weakly([](AppDelegate& d) { d.refreshSettingsStatus(); });
  registerHotkeys();
  showStatusItem();
  refreshStatusItem();
  log(std::string("Services started (event tap ") + (tapFailed ? "FAILED" : "ok") + ", keys while dragging " +
      (snap->hasKeyTap() ? "on" : "off") + ")");
  watchStore();
  applyUltrawideDefaults();
  ports_.displays.onChange(weakly([](AppDelegate& d) { d.screenParametersChanged(); }));
  // Flags wait until here because some of them, such as --open-editor, need the snap controller.
  // When access was missing at launch they therefore take effect once it is granted.
  applyCommandLineFlags();
  // The list is emptied before its URLs run. `snap` is set by now, so performURLSlice carries them
  // out instead of putting them back.
  auto queued = std::exchange(pendingURLs, {});
  if (!queued.empty()) handleURLs(queued);
}

// ------------------------------------------------------------ configuration

void AppDelegate::configDidChange() {
  // Run this after each change to the store, since the services work on the configuration they
  // were last given. The snap controller is first, because the tray icon and the settings window
  // below read the screens it rebuilds.
  const quire::AppConfig& config = store->config();
  if (snap) {
    snap->setAppConfig(config);
    snap->rebuildScreens();
  }
  if (automation) {
    automation->config = config;
    automation->refreshObservers();
  }
  if (arranger) arranger->config = config;
  if (meeting) meeting->config = config;
  // Registering drops and grabs all the keys again, so it happens just when the prefix differs
  // from the registered one or nothing has been registered yet.
  if (snap && (!registeredPrefix || *registeredPrefix != config.settings.hotkeyPrefix)) registerHotkeys();
  refreshStatusItem();
  if (settingsModel) {
    settingsModel->load(store->config(), snap ? snap->screenSnapshot().screens : std::vector<quire::ScreenInfo>{},
                        filesProblem());
  }
  refreshSettingsStatus();
}

std::optional<std::string> AppDelegate::filesProblem() {
  std::string text;
  // Joins the problems of the store, the arranger and the defaults, one to a line. The arranger
  // contributes nothing before the services start, and no problem at all gives an empty optional
  // instead of an empty text.
  for (const auto& problem : {store->problem(), arranger ? arranger->saveProblem() : std::nullopt,
                              ports_.defaults.problem()}) {
    if (problem) text += (text.empty() ? "" : "\n") + *problem;
  }
  if (text.empty()) return std::nullopt;
  return text;
}

// The argument goes unused because configDidChange reads the store, which must therefore hold the
// new configuration by the time it calls here. The flash shows the zones that came from outside.
void AppDelegate::handleExternalConfigChange(const quire::AppConfig&) {
  configDidChange();
  flash(std::nullopt, flashSeconds);
}

void AppDelegate::refreshSettingsStatus() {
  // There is nothing to refresh until the settings window has been opened once. Hotkey
  // registration, meeting mode and configuration changes can therefore call this without asking.
  if (!settingsModel) return;
  settingsModel->setConfigPath(store->url());
  settingsModel->setSyncedFolderEnabled(store->isInSyncedFolder());
  settingsModel->setSyncedFolderAvailable(
      ConfigStore::syncedFolder(ports_.files, ports_.defaults, ports_.folders).has_value());
  settingsModel->setMeetingStatus(meetingStatusLine());
  settingsModel->setHeldHotkeys(hotkeys ? hotkeys->refused() : std::vector<std::string>{});
}

void AppDelegate::refreshStatusItem() {
  // With no services or no display the icon and its text stay as they were. The first screen of
  // the snapshot counts as the primary one.
  if (!snap || snap->screenSnapshot().screens.empty()) return;
  const quire::ScreenInfo& primary = snap->screenSnapshot().screens.front();
  const quire::Layout layout = quire::AppConfig(store->config()).effectiveLayout(primary.key);
  ports_.frontEnd.setStatusIcon(layout, primary.aspectRatio(),
                                "Tilewick \u00B7 " + layout.name + " on " + primary.name);
}

void AppDelegate::applyUltrawideDefaults() {
  if (!snap) return;
  std::vector<std::pair<std::string, double>> pairs;
  for (const auto& screen : snap->screenSnapshot().screens) pairs.emplace_back(screen.key, screen.aspectRatio());
  // The assignment is tried on a copy first, so the store isn't updated when there is nothing to
  // assign. That matters because this runs at each start and after each display change.
  quire::AppConfig copy = store->config();
  if (!copy.assignUltrawideLayout(pairs)) return;
  store->update([&](quire::AppConfig& config) { config.assignUltrawideLayout(pairs); });
  configDidChange();
  std::string names;
  for (const auto& screen : snap->screenSnapshot().screens) {
    if (!screen.isUltrawide()) continue;
    if (!names.empty()) names += ", ";
    names += screen.name;
  }
  log("Ultrawide default layout applied to " + names);
  flash(std::nullopt, showZonesSeconds);
}

void AppDelegate::screenParametersChanged() {
  // After the snap controller has rebuilt its screens for the same change; the
  // tray names the primary display's layout, which may be another one now.
  ports_.executors.main.post(weakly([](AppDelegate& d) {
    d.applyUltrawideDefaults();
    d.refreshStatusItem();
  }));
}

// ------------------------------------------------------------------- wiring

void AppDelegate::handlePlacedMove(const PlacedMove& move) {
  if (arranger) arranger->recordMove(move);
}

void AppDelegate::handleUserSnap(const std::string& appId, int screen, const ZoneSet& zones) {
  offerRuleSuggestion(appId, screen, zones);
}

void AppDelegate::offerRuleSuggestion(const std::string& appId, int screen, const ZoneSet& zones) {
  ruleSuggestions_->offerRuleSuggestion(appId, screen, zones);
}

void AppDelegate::openStatusMenu() { ports_.frontEnd.openStatusMenu(); }

void AppDelegate::runDeferred(std::function<void(AppDelegate&)> method, double seconds) {
  // `weakly` drops the call if the delegate goes during the delay.
  ports_.scheduler.after(seconds, weakly([method = std::move(method)](AppDelegate& d) { method(d); }));
}

// ------------------------------------------------------------------ commands

std::optional<int> AppDelegate::pointerDisplay() const { return displayUnderPointer(snap.get(), ports_.pointer); }

void AppDelegate::tidy(std::optional<int> display) {
  if (!arranger) return;
  // The windows are captured asynchronously, so the arranger is looked up again when the answer
  // arrives. An empty `display` is how the callers ask for all displays.
  windows.captureWindows(arranger->regularApps(),
                         weakly([display](AppDelegate& d, const std::vector<CapturedWindow>& captured) {
                           if (d.arranger) d.arranger->tidyWindows(captured, display);
                         }));
}

void AppDelegate::perform(const quire::AppCommand& command, const std::string& source, CommandDone done) {
  // Exactly one answer for the asker: a beep and the reason, or nothing wrong.
  auto fail = [&](const std::string& why) {
    // Reports through `done` and also beeps, so a hotkey that passes no `done` still gives a sign
    // of failure.
    beep();
    if (done) done(why);
  };
  auto succeed = [&] {
    if (done) done(std::nullopt);
  };
  if (!snap || !arranger) {
    if (done) done(servicesNotRunning());
    return;
  }
  using Case = quire::AppCommand::Case;
  // A reference into the store, so it shows a change as soon as a command makes one.
  const quire::AppConfig& config = store->config();
  switch (command.kind) {
    case Case::snap:
      // The snap controller takes over `done` and gives the answer itself. `fail` and `succeed`
      // refer to the same `done`, so neither may be called after this move; the moveApp case
      // follows the same rule.
      snap->snapFocusedWindow(SnapController::KeyTarget::zoneId(command.zone), std::nullopt, source, std::move(done));
      return;
    case Case::moveApp: {
      auto app = bestRunningApp(command.name);
      if (!app) return fail("No open app matches \u201C" + command.name + "\u201D.");
      snap->snapFocusedWindow(SnapController::KeyTarget::zoneId(command.zone), *app, source, std::move(done));
      return;
    }
    case Case::layout: {
      auto layout = config.layoutNamed(command.name);
      if (!layout) return fail("There is no layout called \u201C" + command.name + "\u201D.");
      // A command that names neither the pointer nor a number keeps 0, the first display.
      int index = 0;
      using Kind = quire::AppCommand::DisplayTarget::Kind;
      if (command.display.kind == Kind::pointer) {
        auto under = pointerDisplay();
        if (!under) return fail("The pointer isn't over a display.");
        index = *under;
      } else if (command.display.kind == Kind::index) {
        // The number is checked at its full width before the cast to int below. With two displays,
        // 5 is answered with the range 0 to 1, and applyLayout, which ignores a wrong display
        // silently, isn't reached.
        if (auto missing = noSuchDisplay(command.display.number, snap->screenSnapshot().screens.size()))
          return fail(*missing);
        index = static_cast<int>(command.display.number);
      }
      applyLayout(layout->id, index);
      return succeed();
    }
    case Case::workspace: {
      auto workspace = config.workspaceNamed(command.name);
      if (!workspace) return fail("There is no workspace called \u201C" + command.name + "\u201D.");
      // Success means that the workspace was found and handed on; how the restore goes isn't
      // reported to the asker.
      if (automation) automation->restoreWorkspace(*workspace);
      return succeed();
    }
    case Case::tidy:
      tidy(command.allDisplays ? std::nullopt : pointerDisplay());
      return succeed();
    case Case::meeting:
      return performMeeting(command.meeting, std::move(done));
    case Case::undo:
    case Case::redo: {
      const bool undoing = command.kind == Case::undo;
      // The titles serve as a test: an empty one means there is no move to take back or repeat,
      // and the asker is told so instead of getting a silent success.
      if (!(undoing ? arranger->undoTitle() : arranger->redoTitle()))
        return fail(undoing ? "There is no window move to undo." : "There is no window move to redo.");
      if (undoing)
        arranger->performUndo();
      else
        arranger->performRedo();
      return succeed();
    }
    case Case::draw:
      startDraw();
      return succeed();
    case Case::cycleStack:
      arranger->cycleStack();
      return succeed();
    case Case::restoreDisplays: {
      auto remembered = arranger->rememberedArrangement();
      if (!remembered) return fail("No arrangement is remembered for these displays yet.");
      // The arrangement was copied out of the arranger first, so the restore works from a value of
      // its own.
      arranger->restoreArrangement(*remembered, "Display Restore");
      return succeed();
    }
    case Case::showZones:
      flash(std::nullopt, showZonesSeconds);
      return succeed();
    case Case::palette:
      if (paletteIsOpen())
        closePalette();
      else
        openPalette();
      return succeed();
    case Case::settings:
      presentSettings();
      return succeed();
  }
}

void AppDelegate::performMeeting(quire::AppCommand::Meeting action, CommandDone done, bool alertToo) {
  if (!meeting) {
    if (done) done("Meeting mode isn't running.");
    return;
  }
  if (!meeting->workspace()) {
    // Static, so that the function posted below can use both texts after this call has returned
    // without capturing them.
    static const std::string title = "Meeting mode isn't set up";
    static const std::string advice = "Choose the workspace to arrange on calls in Settings \u203A Meeting Mode.";
    // The asker is told first and never waits on the alert; one that shows the
    // reason itself gets none.
    if (done) {
      done(title + ". " + advice);
      if (alertToo) ports_.executors.main.post(weakly([](AppDelegate& d) { d.ports_.frontEnd.showAlert(title, advice); }));
      return;
    }
    ports_.frontEnd.showAlert(title, advice);
    return;
  }
  using Meeting = quire::AppCommand::Meeting;
  switch (action) {
    case Meeting::start:
      // MeetingMode::start acts again even when a meeting is on, so a repeated request is stopped
      // here. MeetingMode::end makes that check itself and needs none.
      if (!meeting->inMeeting()) meeting->start("by request");
      break;
    case Meeting::end:
      meeting->end("by request");
      break;
    case Meeting::toggle:
      if (meeting->inMeeting())
        meeting->end("by hand");
      else
        meeting->start("by hand");
      break;
  }
  if (done) done(std::nullopt);
}

void AppDelegate::applyLayout(const quire::Uuid& layoutID, int display) {
  // A display that doesn't exist is ignored without a beep or a message, so a caller that owes
  // someone an answer checks first, as perform does.
  if (!snap || display < 0 || display >= static_cast<int>(snap->screenSnapshot().screens.size())) return;
  // A copy, because configDidChange rebuilds the screens before the name is used in the log line
  // below.
  const quire::ScreenInfo info = snap->screenSnapshot().screens[static_cast<size_t>(display)];
  store->update([&](quire::AppConfig& config) { config.assignLayout(layoutID, info.key); });
  configDidChange();
  flash(display, flashSeconds);
  // Read after the rebuild, so the log names the layout now in effect. The index is checked again
  // because the rebuild may have left fewer displays.
  const auto shown = static_cast<size_t>(display) < snap->displayLayouts().size()
                         ? snap->displayLayouts()[static_cast<size_t>(display)].name
                         : std::string("?");
  log("Layout " + shown + " on " + info.name);
}

std::optional<RunningApp> AppDelegate::bestRunningApp(const std::string& name) {
  std::optional<RunningApp> best;
  int64_t bestScore = 0;
  const Pid own = windows.ownPID();
  for (const auto& app : ports_.applications.running()) {
    // Background programs and this program's own process can't be the target of a move.
    if (!app.regular || app.pid == own) continue;
    auto score = quire::FuzzyMatch::score(name, app.name);
    if (!score) continue;
    // The first match is taken whatever its score, and a later one has to beat it, so a tie goes
    // to the program listed first. Scores of 5, 8 and 8 pick the second program.
    if (!best || *score > bestScore) {
      best = app;
      bestScore = *score;
    }
  }
  return best;
}

// Tells its asker once the hand-over itself and every part it gave out are done.
struct AppDelegate::HandOverTally {
  CommandDone done;
  // Starts at one for the hand-over itself. Two URLs raise it to three; each takes one off when it
  // is answered, and handOver takes off the last after the flags. Starting at zero, URLs that
  // finish at once would trigger the answer before the flags had been applied.
  int open = 1;
  std::vector<std::string> failures;

  void finish(const std::optional<std::string>& failure) {
    if (failure) failures.push_back(*failure);
    if (--open > 0 || !done) return;
    std::string line;
    for (const auto& f : failures) line += (line.empty() ? "" : "; ") + f;
    // `done` is emptied before it is called, so it can't run twice. Failures are joined with "; ",
    // and none at all gives the empty optional that means success.
    std::exchange(done, {})(failures.empty() ? std::nullopt : std::optional<std::string>(line));
  }
};

void AppDelegate::handleURLs(const std::vector<std::string>& urls) { queueURLs(urls, nullptr); }

void AppDelegate::queueURLs(const std::vector<std::string>& urls, const std::shared_ptr<HandOverTally>& tally) {
  for (const auto& url : urls) {
    // Counted when queued and not when run, so the total is complete before the first URL can
    // report back.
    if (tally) ++tally->open;
    urlBatch.push_back({url, tally});
  }
  // The first slice runs within this call. When a slice is already posted, the new URLs wait
  // behind the older ones and it picks them up.
  if (!urlSliceQueued) performURLSlice();
}

void AppDelegate::performURLSlice() {
  urlSliceQueued = false;
  // Saves are held for the whole slice, so several URLs that change the configuration don't each
  // cause one. The pointer is kept to tell below whether the store is still the same object.
  ConfigStore* held = store.get();
  if (held) held->holdSaves();
  // One pass handles at most `urlSlice` URLs and posts the rest, so a long list doesn't keep the
  // main thread from other work.
  for (size_t done = 0; done < urlSlice && !urlBatch.empty(); ++done) {
    // Taken off the queue before it runs, so a command that leads back into the queue doesn't meet
    // the same URL again.
    const QueuedURL queued = std::move(urlBatch.front());
    urlBatch.pop_front();
    const std::string& url = queued.url;
    // Holds the tally by shared pointer because a command may answer long after this slice has
    // returned, as a window move does.
    auto told = [tally = queued.tally](const std::optional<std::string>& failure) {
      if (tally) tally->finish(failure);
    };
    auto command = quire::AppCommand::fromUrl(url);
    if (!command) {
      logError("Unrecognised URL " + quire::forLog(url));
      beep();
      told(quire::forLog(url) + ": not a Tilewick URL (see tilewick --help)");
      continue;
    }
    if (!snap) {
      // Taken: it runs once windows can be moved.
      pendingURLs.push_back(url);
      if (!ports_.trust.isTrusted()) {
        log("Held URL " + quire::forLog(url) + " until windows can be moved: " + ports_.trust.reason());
      }
      // The asker gets its answer now and doesn't wait for access. The URL is kept without its
      // tally, so a failure when it finally runs goes to the log.
      told(std::nullopt);
      continue;
    }
    log("URL command " + quire::forLog(url));
    // What a URL found nothing for is logged whoever sent it; its beep came with the failure.
    CommandDone outcome = [&logger = ports_.logger, shown = quire::forLog(url), told](
                              const std::optional<std::string>& failure) {
      // Runs when the command answers, perhaps after this function has ended, so it carries its
      // own copy of the shortened URL and the tally.
      if (failure) logger.error("URL command " + shown + " did nothing: " + *failure);
      told(failure ? std::optional<std::string>(shown + ": " + *failure) : std::nullopt);
    };
    // Meeting commands skip perform so that they can ask for the alert as well: whoever sent the
    // URL may not show the reason anywhere.
    if (command->kind == quire::AppCommand::Case::meeting)
      performMeeting(command->meeting, std::move(outcome), true);
    else
      perform(*command, "URL", std::move(outcome));
  }
  // A command in the slice may have swapped the store. The old one is then destroyed, and `held`
  // is compared but not used.
  if (held && held == store.get()) held->releaseSaves();
  if (urlBatch.empty()) return;
  urlSliceQueued = true;
  // `urlSliceQueued` stays true until this runs, which keeps queueURLs from starting a second pass
  // in between.
  ports_.executors.main.post(weakly([](AppDelegate& d) { d.performURLSlice(); }));
}

void AppDelegate::applyCommandLineFlags() { applyFlags(ports_.arguments); }

void AppDelegate::handOver(const std::vector<std::string>& urls, const std::vector<std::string>& flags,
                           CommandDone done) {
  auto tally = std::make_shared<HandOverTally>();
  tally->done = std::move(done);
  queueURLs(urls, tally);
  // Gives back the tally's initial count together with any failure of the flags. Answers still
  // outstanding from the URLs keep the asker waiting beyond this point.
  tally->finish(applyFlags(flags));
}

void AppDelegate::runDesktopAction(const std::string& name, CommandDone done) {
  // A known action becomes a URL, so it runs, logs and reports the way other URLs do.
  if (auto url = desktopActionURL(name)) return handOver({*url}, {}, std::move(done));
  logError("Unknown desktop action " + quire::forLog(name));
  beep();
  if (done) {
    std::string known = desktopEntryActionNames();
    // The names come separated by semicolons: "a;b;" becomes "a b " and, once trimmed, reads "a b"
    // in the message.
    std::replace(known.begin(), known.end(), ';', ' ');
    done("Tilewick has no action called \u201C" + quire::text::shortened(quire::forLog(name), 80) +
         "\u201D; its actions are " + quire::text::trimmed(known, " ") + ".");
  }
}

std::optional<std::string> AppDelegate::applyFlags(const std::vector<std::string>& args) {
  // Flags are matched as whole arguments and don't depend on each other. An argument that isn't
  // recognised is passed over, so the full command line can be given.
  auto has = [&](const char* flag) { return std::find(args.begin(), args.end(), flag) != args.end(); };
  std::optional<std::string> failure;
  auto refuse = [&](const std::string& why) {
    logError("Flag " + why);
    beep();
    // Later refusals are added to earlier ones, so the caller hears about all of them and one bad
    // flag doesn't stop the rest.
    failure = failure ? *failure + "; " + why : why;
  };
  if (auto it = std::find(args.begin(), args.end(), "--open-editor"); it != args.end()) {
    const bool given = it + 1 != args.end();
    const std::string shown = given ? quire::text::shortened(quire::forLog(*(it + 1)), 40) : std::string();
    // The number is checked against the range of int before the cast below: 3000000000 is refused
    // here as no display number, while 7 passes and openEditor decides whether there is such a
    // display.
    auto number = given ? quire::parseWholeNumber(*(it + 1)) : std::nullopt;
    if (!given)
      refuse("--open-editor: it takes a display number");
    else if (!number || *number < INT32_MIN || *number > INT32_MAX)
      refuse("--open-editor " + shown + ": not a display number");
    else if (auto refused = openEditor(static_cast<int>(*number), false))
      refuse("--open-editor " + shown + ": " + *refused);
  }
  if (has("--open-settings")) presentSettings();
  if (has("--open-debug")) presentDebug();
  if (has("--flash-zones")) flash(std::nullopt, flashFlagSeconds);
  if (has("--light")) ports_.frontEnd.useLightAppearance();
  if (has("--open-menu")) runDeferred([](AppDelegate& d) { d.openStatusMenu(); }, deferredFlagSeconds);
  if (has("--open-palette")) runDeferred([](AppDelegate& d) { d.openPalette(); }, deferredFlagSeconds);
  if (has("--list-windows")) {
    // The capture is just counted and logged, not stored as a workspace. It reports through a
    // callback, so the returned failure tells whether the request could be made and not what was
    // found.
    if (automation)
      automation->captureWorkspace("(dry run)",
                                   weakly([](AppDelegate& d, const quire::Workspace& w) { d.logDryRun(w); }));
    else
      refuse("--list-windows: " + servicesNotRunning());
  }
  return failure;
}

std::vector<std::string> AppDelegate::windowCountLabels(const quire::Workspace& workspace) {
  // Windows are grouped by program name: two of Editor and one of Mail give "Editor ×2" and "Mail
  // ×1".
  std::map<std::string, int> counts;
  for (const auto& entry : workspace.entries) ++counts[entry.appName];
  std::vector<std::string> labels;
  for (const auto& [name, count] : counts) labels.push_back(name + " \u00D7" + std::to_string(count));
  // The map is ordered by name, but the labels can sort differently once the count is added: "A"
  // comes before "A B", yet "A B ×1" comes before "A ×1".
  std::sort(labels.begin(), labels.end());
  return labels;
}

void AppDelegate::logDryRun(const quire::Workspace& workspace) {
  std::string joined;
  for (const auto& label : windowCountLabels(workspace)) {
    if (!joined.empty()) joined += ", ";
    joined += label;
  }
  log("Dry run: " + std::to_string(workspace.entries.size()) + " windows: " + joined);
}

// ------------------------------------------------------------------- hotkeys

std::vector<HotkeyService::Binding> AppDelegate::hotkeyBindings(quire::Settings::HotkeyPrefix prefix) {
  using Key = quire::Settings::HotkeyPrefix::Key;
  // Three modifier sets come from one prefix: alone, with Shift, and with the prefix's own third
  // modifier. The digit keys use all three, for zones, layouts and workspaces.
  const int base = HotkeyService::grabModifiers({}, prefix);
  const int shifted = HotkeyService::grabModifiers({Key::shift}, prefix);
  const int full = HotkeyService::grabModifiers({prefix.thirdModifier()}, prefix);
  // Each action runs on the delegate while it lives; `services` ones need the
  // snap controller and the arranger, and do nothing without them.
  auto services = [this](std::function<void(AppDelegate&)> f) {
    return std::function<void()>(weakly([f = std::move(f)](AppDelegate& d) {
      if (d.snap && d.arranger) f(d);
    }));
  };
  // For actions that need just the snap controller; `services` asks for the arranger as well.
  auto withSnap = [this](std::function<void(AppDelegate&)> f) {
    return std::function<void()>(weakly([f = std::move(f)](AppDelegate& d) {
      if (d.snap) f(d);
    }));
  };
  std::vector<HotkeyService::Binding> b;
  // Each binding's keys as the settings window and the README write them.
  auto named = [&b, prefix](const std::vector<Key>& extra, const std::string& face) {
    // Writes to the binding added last, so each call has to follow its own push_back directly.
    b.back().keys = prefix.displayString(extra) + "+" + face;
  };
  b.push_back({keyLeft, base, withSnap([](AppDelegate& d) {
                 d.snap->snapFocusedWindow(SnapController::KeyTarget::previousZone());
               })});
  named({}, "←");
  b.push_back({keyRight, base, withSnap([](AppDelegate& d) {
                 d.snap->snapFocusedWindow(SnapController::KeyTarget::nextZone());
               })});
  named({}, "→");
  b.push_back({keyZ, base, services([](AppDelegate& d) { d.arranger->performUndo(); })});
  named({}, "Z");
  b.push_back({keyZ, shifted, services([](AppDelegate& d) { d.arranger->performRedo(); })});
  named({Key::shift}, "Z");
  b.push_back({keyT, base, services([](AppDelegate& d) { d.tidy(d.pointerDisplay()); })});
  named({}, "T");
  b.push_back({keyT, shifted, services([](AppDelegate& d) { d.tidy(std::nullopt); })});
  named({Key::shift}, "T");
  b.push_back({keyTab, base, services([](AppDelegate& d) { d.arranger->cycleStack(); })});
  named({}, "Tab");
  b.push_back({keyD, base, services([](AppDelegate& d) { d.startDraw(); })});
  named({}, "D");
  // The palette is looked at when the key is pressed, so the same key opens and closes it.
  b.push_back({keyK, base, services([](AppDelegate& d) {
                 if (d.paletteIsOpen())
                   d.closePalette();
                 else
                   d.openPalette();
               })});
  named({}, "K");
  // Needs neither wrapper, because perform makes its own check for running services.
  b.push_back({keyM, base, std::function<void()>(weakly([](AppDelegate& d) {
                 d.perform(quire::AppCommand::meetingCommand(quire::AppCommand::Meeting::toggle));
               }))});
  named({}, "M");
  for (int digit = 1; digit <= 9; ++digit) {
    // Digits count from 1 and the lists from 0: digit 3 uses digitRow[2], zone 2, layouts[2] and
    // workspaces[2]. The nine digits add 27 bindings to the ten above.
    const int code = keyCodes::digitRow[digit - 1];
    const auto index = static_cast<size_t>(digit - 1);
    b.push_back({code, base, withSnap([index](AppDelegate& d) {
                   d.snap->snapFocusedWindow(SnapController::KeyTarget::zoneId(static_cast<int64_t>(index)));
                 })});
    named({}, std::to_string(digit));
    b.push_back({code, shifted, std::function<void()>(weakly([index](AppDelegate& d) {
                   // The list is read when the key is pressed, so layouts added or removed since
                   // registration count. A digit beyond the list, missing services or a pointer
                   // over no display gives a beep.
                   const auto& layouts = d.store->config().layouts;
                   const auto display = d.pointerDisplay();
                   if (layouts.size() <= index || !d.snap || !display) return d.beep();
                   d.applyLayout(layouts[index].id, *display);
                 }))});
    named({Key::shift}, std::to_string(digit));
    b.push_back({code, full, std::function<void()>(weakly([index](AppDelegate& d) {
                   // Looked up at the key press too, and a digit with no workspace beeps.
                   const auto& workspaces = d.store->config().workspaces;
                   if (workspaces.size() <= index) return d.beep();
                   if (d.automation) d.automation->restoreWorkspace(workspaces[index]);
                 }))});
    named({prefix.thirdModifier()}, std::to_string(digit));
  }
  return b;
}

void AppDelegate::registerHotkeys() {
  // The old keys are released before the new service is made. Plain assignment would build the new
  // service while the old one still held its grabs, and keys common to both could be refused.
  if (hotkeys) hotkeys->unregisterAll();
  hotkeys.reset();
  const auto prefix = store->config().settings.hotkeyPrefix;
  hotkeys = std::make_unique<HotkeyService>(ports_.hotkeys, ports_.logger, hotkeyBindings(prefix));
  // Remembered so that configDidChange can tell whether the prefix has changed since.
  registeredPrefix = prefix;
  log("Hotkeys on " + prefix.displayString() + ": " + std::to_string(hotkeys->bindings().size()) + " of " +
      std::to_string(hotkeys->requested()) + " registered");
  // Tells an open settings window which keys the new service was refused.
  refreshSettingsStatus();
}

// ----------------------------------------------------------------- draw flow

void AppDelegate::startDraw() {
  if (!snap) return;
  // A second request while the overlay is up takes it down, so the draw key works as a switch.
  if (drawOverlay.panelCount() > 0) {
    drawOverlay.dismiss(std::nullopt);
    log("Draw: cancelled by a second request");
    return;
  }
  const auto front = ports_.applications.frontmost();
  log("Draw: requested, front app " + (front && !front->name.empty() ? front->name : std::string("none")));
  // When this program is in front, its own window isn't the one to place, so the topmost window is
  // used instead. The same way out serves a front program that has no focused window or gives no
  // frame for it.
  if (front && front->pid != windows.ownPID()) {
    windows.focusedWindow(front->pid, weakly([app = *front](AppDelegate& d, std::optional<WindowRef> window,
                                                            std::optional<quire::Rect> frame) {
                            if (window && frame) return d.showDrawOverlay(*window, app, *frame);
                            d.log("Draw: " + (app.name.empty() ? std::string("?") : app.name) +
                                  " has no focused window; using the topmost window");
                            d.drawWithTopmostWindow();
                          }));
    return;
  }
  drawWithTopmostWindow();
}

void AppDelegate::drawWithTopmostWindow() {
  windows.onScreenWindows(weakly([](AppDelegate& d, const std::vector<OnScreenWindow>& list) {
    // Takes the first window whose process is a regular program and looks no further: if no handle
    // can be had for that one, the attempt ends with a beep. The order of the list therefore
    // decides which window counts as topmost.
    for (const auto& entry : list) {
      auto app = d.ports_.applications.byPid(entry.pid);
      if (!app || !app->regular) continue;
      // A second asynchronous step, wrapped again because the delegate may go while it is under
      // way. The frame comes from the list, since the lookup returns just the window.
      d.windows.findWindow(entry.pid, entry.id,
                           d.weakly([app = *app, frame = entry.frame](AppDelegate& d2,
                                                                      std::optional<WindowRef> window) {
                             if (window) return d2.showDrawOverlay(*window, app, frame);
                             d2.log("Draw: couldn't get a handle on " +
                                    (app.name.empty() ? std::string("?") : app.name) + "'s window");
                             d2.beep();
                           }));
      return;
    }
    d.log("Draw: no window to place");
    d.beep();
  }));
}

void AppDelegate::showDrawOverlay(const WindowRef& window, const RunningApp& app, const quire::Rect& frame) {
  // Tested again because the window was looked up asynchronously: two quick requests can both get
  // past the test in startDraw, and the second one stops here.
  if (!snap || drawOverlay.panelCount() > 0) return;
  const std::string name = app.name.empty() ? "the app" : app.name;
  std::vector<DrawOverlay::ScreenSpec> specs;
  for (size_t i = 0; i < snap->screenSnapshot().screens.size(); ++i) {
    const auto& screen = snap->screenSnapshot().screens[i];
    DrawOverlay::ScreenSpec spec{screen.frame, screen.visibleFrame, {}};
    // Screens and zone frames are matched by position. A screen without an entry is still shown,
    // with no zones.
    if (i < snap->displayZoneFrames().size())
      for (const auto& [zone, rect] : snap->displayZoneFrames()[i]) spec.zones[zone] = rect;
    specs.push_back(std::move(spec));
  }
  ImageRef icon = !app.appId.empty() && ports_.appIcon ? ports_.appIcon(app.appId, 64) : ImageRef();
  const size_t count = specs.size();
  drawOverlay.show(specs, name, icon,
                   weakly([name, window, frame](AppDelegate& d, std::optional<DrawOverlay::Result> result) {
                     d.placeDrawnWindow(result, name, window, frame);
                   }));
  log("Draw: overlay up on " + std::to_string(count) + " display(s) for " + name);
}

void AppDelegate::placeDrawnWindow(const std::optional<DrawOverlay::Result>& result, const std::string& name,
                                   const WindowRef& window, const quire::Rect& frame) {
  if (!snap) return;
  if (!result) {
    log("Draw: cancelled");
    return;
  }
  log("Draw: placing " + name + "'s window at " + std::to_string(static_cast<int64_t>(result->rect.width())) +
      "\u00D7" + std::to_string(static_cast<int64_t>(result->rect.height())) + " on display " +
      std::to_string(result->displayIndex));
  PlacementRequest request;
  request.window = window;
  // The overlay's rectangle is turned into the coordinates used for placing windows, which needs
  // the height of the primary display.
  request.target = quire::Coordinates::flip(result->rect, snap->screenSnapshot().primaryHeight);
  // The frame read before the overlay came up, so the request carries both where the window was
  // and where it goes.
  request.before = frame;
  request.reason = "draw";
  request.screen = result->displayIndex;
  request.group = "Draw";
  request.remember = true;
  snap->place(std::move(request));
}

// ------------------------------------------------------------------ windows

void AppDelegate::presentSettings() {
  // The model is made on the first opening and kept. From then on its presence tells the other
  // methods to pass changes on to it, and later openings just load it again.
  if (!settingsModel) {
    settingsModel = std::make_unique<SettingsModel>(
        store->url(),
        weakly([](AppDelegate& d, const SettingsModel::Change& change) {
          d.settingsActions_->applySettingsChange(change);
        }),
        weakly([](AppDelegate& d) { d.ports_.frontEnd.revealFile(d.store->url()); }),
        weakly([](AppDelegate& d) { d.presentDebug(); }), ports_.displays, ports_.loginItem);
  }
  // Before the services start there is no snapshot, so the window opens with an empty list of
  // screens.
  settingsModel->load(store->config(), snap ? snap->screenSnapshot().screens : std::vector<quire::ScreenInfo>{},
                      filesProblem());
  refreshSettingsStatus();
  ports_.frontEnd.showSettings(*settingsModel);
}

void AppDelegate::presentDebug() {
  // Each function holds the delegate weakly and answers its default once it is gone.
  const std::weak_ptr<int> alive = alive_;
  DebugModel model;
  model.snapshot = [alive, this] { return alive.expired() ? DiagnosticsSnapshot{} : makeDiagnosticsSnapshot(); };
  model.resetStats = weakly([](AppDelegate& d) { d.metrics.reset(); });
  model.getStrategy = [alive, this] {
    return alive.expired() ? PlacementStrategy::sizeMoveSize : placementStrategy();
  };
  model.setStrategy = [alive, this](PlacementStrategy strategy) {
    if (!alive.expired()) setPlacementStrategy(strategy);
  };
  ports_.frontEnd.showDebug(std::move(model));
}

ShellContext& AppDelegate::shell() { return *shell_; }

DiagnosticsSnapshot AppDelegate::makeDiagnosticsSnapshot() { return diagnostics_->makeDiagnosticsSnapshot(); }
std::string AppDelegate::meetingStatusLine() { return diagnostics_->meetingStatusLine(); }
std::string AppDelegate::appSummaryText() { return diagnostics_->appSummaryText(); }

void AppDelegate::sendDiagnostics() {
  if (ports_.problemReports) ports_.problemReports->offerReport(false);
}

bool AppDelegate::paletteIsOpen() const { return palette_->isOpen(); }
void AppDelegate::closePalette() { palette_->close(); }
void AppDelegate::openPalette() { paletteItems_->openPalette(); }

void AppDelegate::watchStore() {
  store->onExternalChange = weakly([](AppDelegate& d, const quire::AppConfig& config) {
    d.handleExternalConfigChange(config);
  });
}

void AppDelegate::replaceStore(std::unique_ptr<ConfigStore> fresh) {
  // The old store is destroyed here together with its change callback, so the new one has to be
  // watched afresh. The services keep the configuration they had until configDidChange runs, which
  // the caller has to see to.
  store = std::move(fresh);
  watchStore();
}

PlacementStrategy AppDelegate::placementStrategy() const {
  // The value given before the services start is the one presentDebug also falls back to.
  return snap ? snap->strategy() : PlacementStrategy::sizeMoveSize;
}

void AppDelegate::setPlacementStrategy(PlacementStrategy strategy) {
  if (snap) snap->setPlacementStrategy(strategy);
  log("Placement order set to " + std::string(rawValue(strategy)));
}

// ------------------------------------------------------------- layout editor

void AppDelegate::activateApplication(Pid pid) {
  windows.focusedWindow(pid, weakly([](AppDelegate& d, std::optional<WindowRef> window, std::optional<quire::Rect>) {
    // Without a focused window nothing happens, and no other window of the program is tried.
    if (window) d.windows.focus(*window);
  }));
}

std::string AppDelegate::newLayoutName(const quire::AppConfig& config) {
  auto taken = [&](const std::string& candidate) {
    return std::any_of(config.layouts.begin(), config.layouts.end(), [&](const quire::Layout& layout) {
      // Names that differ just in case count as the same. With "new layout" and "New Layout 2"
      // present, the loop goes on to "New Layout 3".
      return quire::text::caseFoldKey(layout.name) == quire::text::caseFoldKey(candidate);
    });
  };
  std::string name = "New Layout";
  for (int n = 2; taken(name); ++n) name = "New Layout " + std::to_string(n);
  return name;
}

std::optional<std::string> AppDelegate::openEditor(int display, bool isNew) {
  // An editor that is already open counts as success, so a repeated request isn't refused; the
  // open one stays as it is.
  if (editorOpen) return std::nullopt;
  if (!snap) return servicesNotRunning();
  const auto& screens = snap->screenSnapshot().screens;
  if (auto missing = noSuchDisplay(display, screens.size())) return missing;
  // Copied, as the snapshot may change while the editor is open.
  const quire::ScreenInfo info = screens[static_cast<size_t>(display)];
  const quire::AppConfig& config = store->config();
  EditorRequest request;
  request.display = info;
  request.isNew = isNew;
  if (isNew) {
    const quire::Layout current = config.effectiveLayout(info.key);
    // A new layout gets its own id, two even columns and the gap of the layout now on the display.
    // Nothing is stored until the editor reports back.
    request.layout = quire::Layout(quire::Uuid::random(), newLayoutName(config), quire::GridSpec::evenColumns(2),
                                   current.gap);
    request.subtitle = "New layout for " + info.name + ". Save puts it on this display.";
    request.canDelete = false;
  } else {
    request.layout = config.effectiveLayout(info.key);
    std::vector<std::string> keys;
    for (const auto& screen : screens) keys.push_back(screen.key);
    // Counts the connected displays with this layout. On one the text just names the display; on
    // three it warns that Save changes all three.
    const size_t n = config.displaysUsingLayout(request.layout.id, keys).size();
    request.subtitle = n <= 1 ? "Editing \u201C" + request.layout.name + "\u201D on " + info.name + "."
                              : "\u201C" + request.layout.name + "\u201D is used on " + std::to_string(n) +
                                    " displays. Save changes all of them; Save as New changes only this one.";
    // The last remaining layout can't be deleted.
    request.canDelete = config.layouts.size() >= 2;
  }
  // Asked before the editor opens, because afterwards the editor itself may be the program in
  // front.
  const auto front = ports_.applications.frontmost();
  const bool opened = ports_.frontEnd.openLayoutEditor(
      request, weakly([key = info.key](AppDelegate& d, const LayoutEditorModel::Outcome& outcome) {
        // The display is remembered by key and not by number, since numbers can shift when
        // displays come and go during editing.
        d.finishEditing(outcome, key);
      }));
  if (!opened) return "The layout editor couldn't open.";
  // Recorded after the editor has opened, so a failed attempt leaves no trace that would block the
  // next one.
  appBeforeEditor = front;
  editorOpen = true;
  return std::nullopt;
}

void AppDelegate::finishEditing(const LayoutEditorModel::Outcome& outcome, const std::string& displayKey) {
  using Outcome = LayoutEditorModel::Outcome;
  bool changed = true;
  if (const auto* save = std::get_if<Outcome::Save>(&outcome.value)) {
    store->update([&](quire::AppConfig& config) { config.upsertLayout(save->layout); });
    log("Saved layout " + save->layout.name);
  } else if (const auto* saveNew = std::get_if<Outcome::SaveAsNew>(&outcome.value)) {
    // Both changes go into one update, so the new layout isn't stored without its display. A plain
    // Save leaves the assignments alone and thereby changes each display that uses the layout.
    store->update([&](quire::AppConfig& config) {
      config.upsertLayout(saveNew->layout);
      config.assignLayout(saveNew->layout.id, displayKey);
    });
    log("Saved new layout " + saveNew->layout.name);
  } else if (const auto* remove = std::get_if<Outcome::Delete>(&outcome.value)) {
    store->update([&](quire::AppConfig& config) { config.removeLayout(remove->id); });
    log("Deleted a layout");
  } else {
    // An outcome other than these three leaves the store alone, so there is nothing to pass on or
    // flash; the steps that close the editing still run.
    changed = false;
  }
  editorOpen = false;
  if (changed) {
    configDidChange();
    if (snap) {
      const auto& screens = snap->screenSnapshot().screens;
      for (size_t i = 0; i < screens.size(); ++i) {
        // Finds the display's present number by its key. If it has been unplugged meanwhile, no
        // zones flash.
        if (screens[i].key != displayKey) continue;
        flash(static_cast<int>(i), flashSeconds);
        break;
      }
    }
  }
  // Focus goes back to the program that was in front, whether or not something was saved. The
  // entry is then cleared, so it can't be used for a later editing.
  if (appBeforeEditor) activateApplication(appBeforeEditor->pid);
  appBeforeEditor.reset();
}

}  // namespace tilewick
