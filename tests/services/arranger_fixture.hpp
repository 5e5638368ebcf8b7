/*
 * Assembles a window service, a snap controller and an arranger on one simulated desktop, so that
 * tests can check window frames, log lines and beeps. The constructor builds the service; start()
 * builds the controller and then the arranger, and routes finished placements into the arranger's
 * record of moves. Derived tests add applications and windows, request placements, and run the
 * queued work before they read frames.
 */
#pragma once
// An arranger on the simulated desktop with a real snap controller and window
// service, manual executors and virtual time.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/services/arranger.hpp"
#include "platform/fake_time.hpp"
#include "platform/sim/memory_state_file.hpp"
#include "platform/sim/recording_overlay.hpp"
#include "platform/sim/recording_stack_panels.hpp"
#include "platform/sim/scripted_pointer.hpp"
#include "platform/sim/scripted_sleep.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "sim_desktop_wiring.hpp"

namespace tilewick {

class ArrangerFixture : public ::testing::Test, public SimDesktopWiring {
 public:
  ArrangerFixture() {
    service = std::make_unique<WindowService>(WindowService::Executors{main, queue, scan, list},
                                              desktop.windowAccessFactory(), desktop.windowCreationSource(),
                                              desktop.applications(), clock);
  }

  // Each call makes a new random id, so a display assignment has to take the id from the same
  // layout object that goes into the config, as standardConfig() does with quarters.id.
  static quire::Layout grid(const char* name, quire::GridSpec spec) {
    return quire::Layout(quire::Uuid::random(), name, std::move(spec), 0);
  }

  // Halves on the built-in display and Grid 2×2 on the external one, unless
  // other layouts are given.
  void start(std::optional<quire::AppConfig> given = std::nullopt) {
    quire::AppConfig config = given ? *given : standardConfig();
    // A test that starts twice must reset the arranger and then the controller first. Otherwise
    // this assignment destroys the old controller under the arranger that was built on it.
    snap = std::make_unique<SnapController>(
        *service, metrics, config,
        SnapControllerPorts{desktop.displays(), desktop.applications(), overlayWindows, desktop.beeper(),
                            desktop.logger(), clock, scheduler, [](int64_t) { return Rgba{0, 0.5, 1, 1}; },
                            [](const std::string&, double) { return ImageRef(); }});
    snap->rebuildScreens();
    arranger = std::make_unique<Arranger>(
        *service, *snap, config,
        ArrangerPorts{desktop.applications(), desktop.displays(), sleep, pointer, stackPanels, stateFile,
                      desktop.beeper(), desktop.logger(), clock, scheduler,
                      [this](const std::string& appId, double size) { return iconFor(appId, size); }});
    // The handler looks the arranger up on each call, so a placement that finishes after
    // arranger.reset() is dropped.
    snap->setOnPlaced([this](const PlacedMove& move) {
      if (arranger) arranger->recordMove(move);
    });
    // Forgets the calls made during construction, so a test sees its own.
    desktop.clearCalls();
  }

  static quire::AppConfig standardConfig() {
    auto halves = grid("Halves", quire::GridSpec::evenColumns(2));
    auto quarters = grid("Grid 2\u00D72", quire::GridSpec::evenGrid(2, 2));
    return quire::AppConfig({halves, quarters}, {{"display-2", quarters.id}});
  }


  WindowHandle addWindow(Pid pid, quire::Rect frame, std::optional<WindowNumber> number, std::string title = {}) {
    sim::SimWindow w;
    w.pid = pid;
    w.frame = frame;
    w.number = number;
    w.title = std::move(title);
    return desktop.addWindow(w);
  }
  static WindowRef ref(WindowHandle h, Pid pid, std::optional<WindowNumber> number) {
    return WindowRef{h, pid, number};
  }
  // A user's drop of the window, as the snap controller places it.
  void drop(const WindowRef& window, quire::Rect target, quire::Rect before) {
    // The caller supplies the frame to go back to; it is not read from the window here. The group
    // becomes part of the undo title ("Undo Snap"). The window has its new frame once the queued
    // work has run.
    PlacementRequest request;
    request.window = window;
    request.target = target;
    request.reason = "drag";
    request.group = "Snap";
    request.remember = true;
    request.before = before;
    snap->place(std::move(request));
  }
  // The window must still be on the desktop, since the result of the lookup is dereferenced.
  quire::Rect frameOf(WindowHandle h) { return desktop.window(h)->frame; }

  // The size is noted before the lookup, so requests for unknown applications, which get an empty
  // image, are counted too.
  ImageRef iconFor(const std::string& appId, double size) {
    iconSizes.push_back(size);
    auto found = icons.find(appId);
    return found == icons.end() ? ImageRef() : found->second;
  }
  ImageRef giveIcon(const std::string& appId) {
    auto image = std::make_shared<RasterImage>();
    image->width = image->height = 1;
    image->pixels = {0xFF000000u};
    icons[appId] = image;
    return image;
  }

  // Takes the text between " via " and " on display" from each placement line: "Placed: … via undo
  // on display 0→1" gives "undo". The 5 is the length of " via ".
  std::vector<std::string> placementReasons() {
    std::vector<std::string> out;
    for (const auto& t : logTexts()) {
      const auto via = t.find(" via ");
      if (t.rfind("Placed: ", 0) == 0 && via != std::string::npos)
        out.push_back(t.substr(via + 5, t.find(" on display") - via - 5));
    }
    return out;
  }

  // Members are destroyed from the bottom up: the arranger goes first, then the controller, and
  // the service and the simulated ports they use go after both.
  std::unique_ptr<WindowService> service;
  Metrics metrics;
  RecordingOverlayWindows overlayWindows;
  RecordingStackPanels stackPanels;
  MemoryStateFile stateFile;
  ScriptedPointer pointer;
  ScriptedSleep sleep;
  std::map<std::string, ImageRef> icons;
  std::vector<double> iconSizes;
  std::unique_ptr<SnapController> snap;
  std::unique_ptr<Arranger> arranger;
};

}  // namespace tilewick
