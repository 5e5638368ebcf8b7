#pragma once
// Automation on the simulated desktop: two displays (Halves on the first, a 2×2
// grid on the second), the snapping engine, manual executors and virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/services/automation.hpp"
#include "platform/fake_time.hpp"
#include "platform/sim/recording_overlay.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "sim_desktop_wiring.hpp"

namespace tilewick::testing {

inline constexpr Pid kOwn = kOwnPid;
inline constexpr Pid kEditor = 10;
inline constexpr Pid kViewer = 20;
inline constexpr const char* kEditorId = "org.example.editor";
inline constexpr const char* kViewerId = "org.example.viewer";

// Where the window manager puts a launched application's windows.
inline const quire::Rect kLaunchFrame(100, 100, 400, 300);

class AutomationTest : public ::testing::Test, public SimDesktopWiring {
 protected:
  AutomationTest() {
    desktop.addApp(kEditor, kEditorId, "Editor");
    desktop.addApp(kViewer, kViewerId, "Viewer");
    service = std::make_unique<WindowService>(WindowService::Executors{main, queue, scan, list},
                                              desktop.windowAccessFactory(), desktop.windowCreationSource(),
                                              desktop.applications(), clock);
    auto halves = quire::Layout(quire::Uuid::random(), "Halves", quire::GridSpec::evenColumns(2), 0);
    auto quarters = quire::Layout(quire::Uuid::random(), "Quarters", quire::GridSpec::evenGrid(2, 2), 0);
    config = quire::AppConfig({halves, quarters}, {{"display-2", quarters.id}});
  }

  ~AutomationTest() override {
    automation.reset();
    controller.reset();
  }

  // Builds the snapping engine and automation with the current `config`.
  void start() {
    controller = std::make_shared<SnapController>(
        *service, metrics, config,
        SnapControllerPorts{desktop.displays(), desktop.applications(), overlayWindows, desktop.beeper(),
                            desktop.logger(), clock, scheduler, [](int64_t) { return Rgba{0, 0.5, 1, 1}; },
                            [](const std::string&, double) { return ImageRef(); }});
    controller->rebuildScreens();
    controller->setOnPlaced([this](const PlacedMove& move) { moves.push_back(move); });
    automation = std::make_unique<Automation>(
        *service, controller, config,
        AutomationPorts{desktop.applications(), desktop.appNotifications(), desktop.appLauncher(), desktop.logger(),
                        clock, scheduler});
    runAll();
  }

  static quire::AppRule rule(const std::string& appId, const std::string& name, std::vector<int64_t> zones,
                             quire::AppRule::Trigger trigger, const std::string& displayKey = "display-1") {
    return quire::AppRule{quire::Uuid::random(), appId, name, displayKey, "Built-in", std::move(zones), trigger};
  }

  // Lets virtual time pass in steps of 0.1 s, running every job and timer on the way.
  void pass(double seconds) {
    runAll();
    for (double t = 0; t < seconds; t += 0.1) {
      scheduler.advance(0.1);
      runAll();
    }
  }

  sim::SimWindow simWindow(Pid pid, quire::Rect frame, std::string title = {}) {
    sim::SimWindow w;
    w.pid = pid;
    w.frame = frame;
    w.number = nextNumber++;
    w.title = std::move(title);
    return w;
  }
  WindowHandle addWindow(Pid pid, quire::Rect frame, std::string title = {}, bool minimized = false) {
    sim::SimWindow w = simWindow(pid, frame, std::move(title));
    w.minimized = minimized;
    return desktop.addWindow(w);
  }
  // A window that appears after automation watches its process.
  WindowHandle openWindow(Pid pid, quire::Rect frame, std::string title = {}) {
    WindowHandle h = addWindow(pid, frame, std::move(title));
    desktop.announceWindow(h);
    return h;
  }
  // A new process of the application starts: it becomes known with the
  // windows it maps at once (its first one at least), then launch handlers
  // hear of it. An empty app id: its name comes later (identify).
  std::vector<WindowHandle> launch(Pid pid, const std::string& appId, const std::string& name,
                                   const std::vector<std::string>& titles) {
    sim::SimApp app;
    app.pid = pid;
    app.appId = appId;
    app.name = name;
    std::vector<sim::SimWindow> windows;
    for (const auto& title : titles) windows.push_back(simWindow(pid, kLaunchFrame, title));
    auto handles = desktop.launchApp(app, windows);
    runAll();
    return handles;
  }
  WindowHandle launchOne(Pid pid, const std::string& appId, const std::string& name = {},
                         const std::string& title = {}) {
    return launch(pid, appId, name, {title}).front();
  }
  void identify(Pid pid, const std::string& appId, const std::string& name) {
    desktop.identifyApp(pid, appId, name);
    runAll();
  }
  quire::Rect frameOf(WindowHandle h) { return desktop.window(h)->frame; }

  std::vector<std::string> logTexts(bool errorsOnly = false) {
    std::vector<std::string> out;
    for (const auto& l : desktop.logLines())
      if (l.error || !errorsOnly) out.push_back(l.text);
    return out;
  }
  size_t countLog(const std::string& text) {
    size_t n = 0;
    for (const auto& t : logTexts())
      if (t == text) ++n;
    return n;
  }
  size_t countCalls(const std::string& text) {
    size_t n = 0;
    for (const auto& t : desktop.callTexts())
      if (t == text) ++n;
    return n;
  }

  std::unique_ptr<WindowService> service;
  Metrics metrics;
  RecordingOverlayWindows overlayWindows;
  quire::AppConfig config{{quire::Layout(quire::Uuid::random(), "Halves", quire::GridSpec::evenColumns(2), 0)}};
  std::shared_ptr<SnapController> controller;
  std::unique_ptr<Automation> automation;
  std::vector<PlacedMove> moves;
  WindowNumber nextNumber = 100;
};

// The zones of the Halves layout on the first display, in top-left coordinates.
inline const quire::Rect kLeftHalf(0, 0, 720, 900);
inline const quire::Rect kRightHalf(720, 0, 720, 900);

}  // namespace tilewick::testing
