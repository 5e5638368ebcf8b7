/*
 * Gives the tests of a front-end a shell context they can steer and read back. The front-end under
 * test is handed the fixture itself; its questions are answered from public flags and simulated
 * ports, and its requests end up in lists and counters. The constructor makes the store, while the
 * snap controller and the arranger start only with startServices, so a test can also look at the
 * time before that.
 */
#pragma once
// The shell's front-ends on the simulated desktop: a real configuration store,
// snap controller and arranger (from the arranger fixture), and a stand-in for
// the delegate that records what it was asked to do.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell_context.hpp"
#include "platform/sim/sim_diagnostics_ports.hpp"
#include "core/fuzzy_match.hpp"
#include "platform/sim/sim_file_system.hpp"
#include "platform/sim/sim_user_defaults.hpp"
#include "tests/services/arranger_fixture.hpp"
#include "tests/visuals/qt_app.hpp"

namespace tilewick {

inline const UserFolders kFrontEndFolders{"/home/u", "/home/u/.config", "/home/u/.local/state"};

// Several overrides share their name with a member of the arranger fixture, such as snap, metrics
// and pointer. Inside this class the plain name means the override, so the member has to be
// written with ArrangerFixture in front.
class FrontEndFixture : public ArrangerFixture, public ShellContext {
 public:
  FrontEndFixture() {
    testing::qtApp();
    // The home folder must exist before the store is made over these files. Calling the virtual
    // makeStore here is well defined and runs this class's own version.
    files_.createFolder("/home/u");
    store_ = makeStore(std::nullopt);
  }

  // Starts the snap controller and the arranger; the store takes their
  // configuration (Halves on the built-in display, Grid 2×2 on the external one).
  void startServices(quire::AppConfig config = standardConfig()) {
    // Replaces the whole configuration in the store first and then starts from the store's copy,
    // so that the services and the front-ends see the same one.
    store_->update([&](quire::AppConfig& c) { c = config; });
    start(store_->config());
  }

  int beeps() { return static_cast<int>(desktop.beeps()); }

  // ---- ShellContext ----
  ConfigStore& store() override { return *store_; }
  SnapController* snap() override { return ArrangerFixture::snap.get(); }
  Arranger* arranger() override { return ArrangerFixture::arranger.get(); }
  // Automation, meeting mode and hotkeys stay null even after startServices, so code tested here
  // has to cope without them.
  Automation* automation() override { return nullptr; }
  MeetingMode* meeting() override { return nullptr; }
  HotkeyService* hotkeys() override { return nullptr; }
  WindowService& windows() override { return *service; }
  Metrics& metrics() override { return ArrangerFixture::metrics; }
  bool tapFailed() const override { return tapFailed_; }
  bool editorOpen() const override { return editorOpen_; }
  bool trusted() override { return trusted_; }
  std::string untrustedReason() override { return trusted_ ? "" : "No window manager is running."; }
  bool systemEdgeTilingEnabled() override { return edgeTiling_; }
  Applications& applications() override { return desktop.applications(); }
  PointerState& pointer() override { return ArrangerFixture::pointer; }
  Beeper& beeper() override { return desktop.beeper(); }
  Logger& logger() override { return desktop.logger(); }
  Scheduler& scheduler() override { return ArrangerFixture::scheduler; }
  Alerts& alerts() override { return alerts_; }
  // The command is recorded first, whether or not it is then refused. The callback may be empty;
  // otherwise it runs before this returns, with the refusal or, when that is unset, with nothing,
  // which means success.
  void perform(const quire::AppCommand& command, const std::string& source, CommandDone done) override {
    performed.push_back(command);
    sources.push_back(source);
    if (done) done(refusal);
  }
  // Only notes the request; the layout in the snap controller and the store stays as it was.
  void applyLayout(const quire::Uuid& layoutID, int display) override { applied.emplace_back(layoutID, display); }
  void configDidChange() override { ++refreshes; }
  void refreshSettingsStatus() override { ++statusRefreshes; }
  std::optional<RunningApp> bestRunningApp(const std::string& name) override {
    // Takes the first running app with any score, in the order the desktop lists them, and does
    // not compare scores. Apps without a name are passed over.
    for (const RunningApp& app : desktop.applications().running()) {
      if (!app.name.empty() && quire::FuzzyMatch::score(name, app.name)) return app;
    }
    return std::nullopt;
  }
  // No display means all of them and is noted as "tidy all", while display 0 is noted as "tidy 0".
  void tidy(std::optional<int> display) override {
    calls.push_back("tidy " + (display ? std::to_string(*display) : std::string("all")));
  }
  void startDraw() override { calls.push_back("draw"); }
  void openPalette() override { calls.push_back("palette"); }
  void presentSettings() override { calls.push_back("settings"); }
  void presentDebug() override { calls.push_back("debug"); }
  // The flag and the display share one text: a new layout on display 1 is noted as "new layout 1".
  void openEditor(int display, bool isNew) override {
    calls.push_back((isNew ? "new layout " : "edit layout ") + std::to_string(display));
  }
  void sendDiagnostics() override { calls.push_back("diagnostics"); }
  void revealFile(const std::string& path) override { calls.push_back("reveal " + path); }
  bool openSystemSettings(const std::string& page) override {
    calls.push_back("system settings " + page);
    return true;
  }
  void quit() override { calls.push_back("quit"); }
  // The old store is destroyed here, so a reference obtained from store() earlier must not be used
  // afterwards.
  void replaceStore(std::unique_ptr<ConfigStore> store) override { store_ = std::move(store); }
  // Each store made here shares the same files and defaults, so a replacement finds what the
  // previous one wrote.
  std::unique_ptr<ConfigStore> makeStore(const std::optional<std::string>& folder) override {
    return std::make_unique<ConfigStore>(
        ConfigStore::Ports{files_, defaults_, ArrangerFixture::scheduler, clock, desktop.logger()}, kFrontEndFolders,
        folder);
  }
  UserDefaults& defaults() override { return defaults_; }
  FileSystem& files() override { return files_; }
  std::optional<std::string> syncedFolder() override { return ConfigStore::syncedFolder(files_, defaults_, kFrontEndFolders); }
  std::string localConfigFolder() override { return ConfigStore::localFolder(kFrontEndFolders); }

  // Files and defaults are declared before the store made over them. Members are destroyed in
  // reverse order, so the store goes first.
  sim::SimFileSystem files_;
  sim::SimUserDefaults defaults_;
  ScriptedAlerts alerts_;
  std::unique_ptr<ConfigStore> store_;
  bool tapFailed_ = false;
  bool editorOpen_ = false;
  bool trusted_ = true;
  bool edgeTiling_ = false;
  std::vector<quire::AppCommand> performed;
  std::vector<std::string> sources;
  // What `perform` tells the asker.
  std::optional<std::string> refusal;
  std::vector<std::pair<quire::Uuid, int>> applied;
  std::vector<std::string> calls;
  // Counts the calls only. Nothing is refreshed, so a test that needs the effect of a change has
  // to cause it itself.
  int refreshes = 0;
  int statusRefreshes = 0;
};

}  // namespace tilewick
