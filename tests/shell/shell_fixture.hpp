/*
 * Lets a test run the whole AppDelegate by hand. A test sets up the members it cares about, calls
 * launch, and then reads the outcome from the same members, such as frontEnd.calls or
 * hotkeyBackend. launch makes the delegate, starts it and runs the queued work; make alone stops
 * before the start, for tests that need to step in between. Whatever start-up reads, such as the
 * configuration or the trust answer, has to be in place before launch.
 */
#pragma once
// The application delegate on the simulated desktop: every port in memory,
// manual executors and virtual time, a front end that records what it is asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_delegate.hpp"
#include "app/shell/shell_context.hpp"
#include "platform/sim/sim_diagnostics_ports.hpp"
#include "tests/visuals/qt_app.hpp"
#include "platform/fake_time.hpp"
#include "platform/sim/memory_state_file.hpp"
#include "platform/sim/recording_draw_panels.hpp"
#include "platform/sim/recording_hotkey_backend.hpp"
#include "platform/sim/recording_overlay.hpp"
#include "platform/sim/recording_stack_panels.hpp"
#include "platform/sim/scripted_pointer.hpp"
#include "platform/sim/scripted_sleep.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "platform/sim/sim_file_system.hpp"
#include "platform/sim/sim_input.hpp"
#include "platform/sim/sim_login_item.hpp"
#include "platform/sim/sim_meeting_signals.hpp"
#include "platform/sim/sim_user_defaults.hpp"
#include "sim_desktop_wiring.hpp"
#include "snapping/snap_controller_internals.hpp"

namespace tilewick {

// A test switches trusted to play a session with or without window access. checks counts the calls
// to isTrusted, so a test can tell whether access was asked for again; asking for the reason isn't
// counted.
class ScriptedTrust final : public SessionTrust {
 public:
  bool isTrusted() override {
    ++checks;
    return trusted;
  }
  std::string reason() override { return trusted ? "" : "No window manager is running."; }
  bool trusted = true;
  int checks = 0;
};

// Requests are written to calls as short texts in the order they come, and arguments a test may
// need later are kept in fields. setStatusIcon is the exception: it adds nothing to calls and
// keeps only the latest layout name and tooltip.
class RecordingFrontEnd final : public ShellFrontEnd {
 public:
  void showStatusItem() override {
    calls.push_back("statusItem");
    // Runs inside the request, after it was recorded, so a test can act at that very moment of
    // start-up. The check is needed because calling an empty std::function throws.
    if (onShowStatusItem) onShowStatusItem();
  }
  std::function<void()> onShowStatusItem;
  void setStatusItemEnabled(bool enabled) override { calls.push_back(enabled ? "enabled" : "disabled"); }
  void setStatusIcon(const quire::Layout& layout, double, const std::string& tip) override {
    iconLayout = layout.name;
    tooltip = tip;
  }
  void openStatusMenu() override { calls.push_back("menu"); }
  void showAlert(const std::string& message, const std::string&) override { calls.push_back("alert " + message); }
  void useLightAppearance() override { calls.push_back("light"); }
  void askWorkspaceName(const std::string& proposed,
                        std::function<void(std::optional<std::string>)> answered) override {
    calls.push_back("ask " + proposed);
    // Answers before the call returns. Unless a test sets workspaceName, the answer is no name at
    // all.
    answered(workspaceName);
  }
  bool openSystemSettings(const std::string& page) override {
    calls.push_back("system settings " + page);
    return true;
  }
  void quit() override { calls.push_back("quit"); }
  void showSettings(SettingsModel& model) override {
    calls.push_back("settings");
    // Keeps the address of the caller's model, not a copy, so it may be used only while that model
    // lives.
    settings = &model;
  }
  void showDebug(DebugModel model) override {
    calls.push_back("debug");
    debugModel = std::move(model);
  }
  bool openLayoutEditor(const EditorRequest& request,
                        std::function<void(LayoutEditorModel::Outcome)> finish) override {
    calls.push_back("editor " + request.display.key);
    // The request is recorded even when it is refused. editor and editorFinish then keep what an
    // earlier request left in them.
    if (!screenExists) return false;
    editor = request;
    // Stored and not called: the editor counts as open until the test calls editorFinish with an
    // outcome.
    editorFinish = std::move(finish);
    return true;
  }
  void revealFile(const std::string& path) override { calls.push_back("reveal " + path); }

  std::vector<std::string> calls;
  std::string iconLayout, tooltip;
  bool screenExists = true;
  std::optional<std::string> workspaceName;
  std::optional<EditorRequest> editor;
  std::optional<DebugModel> debugModel;
  // The settings window's model, once it was shown.
  SettingsModel* settings = nullptr;
  std::function<void(LayoutEditorModel::Outcome)> editorFinish;
};

inline constexpr Pid kEditorPid = 20;
inline constexpr Pid kTermPid = 30;

class ShellFixture : public ::testing::Test, public SimDesktopWiring {
 protected:
  ShellFixture() {
    testing::qtApp();
    // Both apps are known before a delegate can be made, so addWindow can use their pids at any
    // point in a test.
    desktop.addApp(kEditorPid, "org.example.Editor", "Editor");
    desktop.addApp(kTermPid, "org.example.Terminal", "Terminal");
  }

  // Writes the configuration the store will load.
  void writeConfig(const quire::AppConfig& config) {
    files.createFolder("/home/u/.config/Tilewick");
    files.writeAtomically(configPath(), *config.encoded());
  }
  static std::string configPath() { return "/home/u/.config/Tilewick/config.json"; }

  // Each layout gets a random id, so two calls of standardConfig give different ids. A test that
  // needs an id must take it from the configuration it wrote, not from a second one.
  static quire::Layout grid(const char* name, quire::GridSpec spec, double gap = 0) {
    return quire::Layout(quire::Uuid::random(), name, std::move(spec), gap);
  }
  // Halves, Thirds and Quarters; Halves by default.
  static quire::AppConfig standardConfig() {
    return quire::AppConfig({grid("Halves", quire::GridSpec::evenColumns(2)),
                             grid("Thirds", quire::GridSpec::evenColumns(3)),
                             grid("Quarters", quire::GridSpec::evenGrid(2, 2))});
  }

  void make(std::vector<std::string> arguments = {"tilewick"}, DiagnosticsController* reports = nullptr) {
    // A configuration the test wrote earlier is kept, so writeConfig has to come before make or
    // launch.
    if (!files.exists(configPath())) writeConfig(standardConfig());
    // The values are matched by position, so a port added to ShellPorts must be put at the same
    // place here. On a second call the new delegate is built before the old one is destroyed,
    // because the assignment comes last.
    delegate = std::make_unique<AppDelegate>(ShellPorts{
        WindowService::Executors{main, queue, scan, list}, desktop.windowAccessFactory(),
        desktop.windowCreationSource(), desktop.applications(), desktop.appNotifications(), desktop.appLauncher(),
        desktop.displays(), overlayWindows, drawPanels, stackPanels, hotkeyBackend, &input, pointer, sleep,
        stateFile, meetingSignals, files, defaults, UserFolders{"/home/u", "/home/u/.config", "/home/u/.local/state"}, loginItem,
        trust, frontEnd, shellAlerts, desktop.beeper(), desktop.logger(), clock, scheduler,
        [](int64_t) { return Rgba{0, 0.5, 1, 1}; }, [](const std::string&, double) { return ImageRef(); },
        std::move(arguments), reports});
  }
  // Made and launched with window access.
  void launch(std::vector<std::string> arguments = {"tilewick"}) {
    make(std::move(arguments));
    delegate->start();
    // Start-up leaves work on the manual executors, and without this the test would see a
    // half-started program.
    runAll();
  }


  WindowHandle addWindow(Pid pid, quire::Rect frame, WindowNumber number) {
    sim::SimWindow w;
    w.pid = pid;
    w.frame = frame;
    w.number = number;
    return desktop.addWindow(w);
  }

  // The lines that start with the prefix, in order.
  std::vector<std::string> lines(const std::string& prefix) {
    // Searching backwards from position 0 can match only at the start of a line, so one that
    // merely contains the prefix is left out.
    std::vector<std::string> out;
    for (const auto& t : logTexts())
      if (t.rfind(prefix, 0) == 0) out.push_back(t);
    return out;
  }

  // The draw panels up now.
  size_t openDrawPanels() const {
    // The recorder's list can also hold panels that were closed or destroyed, so its size would
    // not be the answer.
    return static_cast<size_t>(std::count_if(drawPanels.panels().begin(), drawPanels.panels().end(),
                                             [](const RecordedDrawPanel& p) { return p.open && !p.destroyed; }));
  }

  RecordingOverlayWindows overlayWindows;
  RecordingDrawPanels drawPanels;
  RecordingStackPanels stackPanels;
  RecordingHotkeyBackend hotkeyBackend;
  // clock comes from a base class, and bases are constructed before members, so it is ready here.
  sim::SimInput input{clock};
  ScriptedPointer pointer;
  ScriptedSleep sleep;
  MemoryStateFile stateFile;
  sim::SimMeetingSignals meetingSignals;
  sim::SimFileSystem files;
  sim::SimUserDefaults defaults;
  sim::SimLoginItem loginItem;
  ScriptedTrust trust;
  RecordingFrontEnd frontEnd;
  ScriptedAlerts shellAlerts;
  // Null until make. It stands last so that it is destroyed first, while the ports it was given
  // still exist.
  std::unique_ptr<AppDelegate> delegate;
};

}  // namespace tilewick
