#pragma once
// A snap controller following a hand on the simulated desktop: the built-in
// display (1440×900, three columns) and an external one right of it (Grid 2×2),
// an editor window the tests drag, and a scripted mouse and keyboard. The
// window manager's part, moving the pressed window with the pointer, is played
// by `dragTo`.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/snapping/snap_controller.hpp"
#include "sim_desktop_wiring.hpp"
#include "snapping/snap_controller_internals.hpp"
#include "platform/fake_time.hpp"
#include "platform/sim/recording_overlay.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "platform/sim/sim_input.hpp"

namespace tilewick::dragtest {

using quire::Point;
using quire::Rect;

inline constexpr Pid kEditor = 10;
inline constexpr Pid kViewer = 20;
inline constexpr Pid kAgent = 30;  // not a regular application
inline constexpr WindowNumber kEditorNumber = 501;
inline constexpr Nanos kMillis = 1'000'000;
inline constexpr uint64_t kShift = modifierFlag::shift;

class DragTest : public ::testing::Test, public SimDesktopWiring {
 protected:
  DragTest() {
    desktop.addApp(kEditor, "org.example.editor", "Editor");
    desktop.addApp(kViewer, "org.example.viewer", "Viewer");
    sim::SimApp agent;
    agent.pid = kAgent;
    agent.appId = "org.example.agent";
    agent.name = "Agent";
    agent.regular = false;
    desktop.addApp(agent);
    service = std::make_unique<WindowService>(WindowService::Executors{main, queue, scan, list},
                                              desktop.windowAccessFactory(), desktop.windowCreationSource(),
                                              desktop.applications(), clock);
    editor = addWindow(kEditor, Rect(100, 100, 400, 300), kEditorNumber);
  }

  // Starts snapping with the settings as edited.
  void start(const std::function<void(quire::Settings&)>& edit = {}) {
    auto thirds = quire::Layout(quire::Uuid::random(), "Thirds", quire::GridSpec::evenColumns(3), 0);
    auto quarters = quire::Layout(quire::Uuid::random(), "Grid 2\u00D72", quire::GridSpec::evenGrid(2, 2), 0);
    quire::AppConfig config({thirds, quarters}, {{"display-2", quarters.id}});
    if (edit) edit(config.settings);
    controller = std::make_unique<SnapController>(
        *service, metrics, config,
        SnapControllerPorts{desktop.displays(), desktop.applications(), overlayWindows, desktop.beeper(),
                            desktop.logger(), clock, scheduler, [](int64_t) { return Rgba{0, 0.5, 1, 1}; },
                            [this](const std::string& appId, double) { return icon(appId); }, &input});
    ASSERT_TRUE(controller->startSnapping());
  }

  // Starts afresh with the editor back in its place under a 24-point title
  // bar, and what the manager does with a title-bar drag with the drag key.
  void restartWithTitleBar(std::optional<bool> managerMoves) {
    controller.reset();
    desktop.edit(editor, [](sim::SimWindow& w) {
      w.frame = Rect(100, 100, 400, 300);
      w.titleBarHeight = 24;
    });
    desktop.setManagerMovesTitleBarDrag(managerMoves);
    start();
  }

  WindowHandle addWindow(Pid pid, Rect frame, std::optional<WindowNumber> number) {
    sim::SimWindow w;
    w.pid = pid;
    w.frame = frame;
    w.number = number;
    return desktop.addWindow(w);
  }
  SnapControllerInternals inside() { return SnapControllerInternals(*controller); }
  Rect frameOf(WindowHandle h) { return desktop.window(h)->frame; }
  // Zone rectangles of a display, in window-access coordinates.
  Rect zone(int screen, int64_t id) { return controller->axZoneFrames(screen).at(id); }

  void pressAt(Point at) {
    input.leftDown(at);
    runAll();
  }
  // 31 ms later the pointer is at `to`, and the pressed window has moved with it.
  void dragTo(Point to, WindowHandle moving) {
    clock.advance(31 * kMillis);
    const Point from = input.location();
    const sim::SimWindow before = *desktop.window(moving);
    desktop.edit(moving, [&](sim::SimWindow& w) {
      w.frame.origin.x += to.x - from.x;
      w.frame.origin.y += to.y - from.y;
    });
    input.leftDragged(to);
    // As X tells it: the manager's configure comes after the motion it answers.
    if (to != from) input.topLevelMoved(before.number.value_or(static_cast<WindowNumber>(moving.raw)), before.frame);
    runAll();
  }
  void dragTo(Point to) { dragTo(to, editor); }
  // A press on the editor that has become a window drag, the pointer at `to`.
  void windowDragTo(Point to) {
    pressAt({150, 150});
    dragTo(to);
    ASSERT_TRUE(inside().isWindowDrag);
  }

  RecordingOverlayWindow& overlayWindow(size_t i) {
    return dynamic_cast<RecordingOverlayWindow&>(inside().overlays.at(i)->panel());
  }
  bool shown(size_t i) { return inside().overlays.at(i)->isVisible(); }
  ImageRef icon(const std::string& appId) {
    auto& image = icons[appId];
    if (!image) image = std::make_shared<RasterImage>();
    return image;
  }

  sim::SimInput input{clock};
  std::unique_ptr<WindowService> service;
  Metrics metrics;
  RecordingOverlayWindows overlayWindows;
  std::map<std::string, ImageRef> icons;
  std::unique_ptr<SnapController> controller;
  WindowHandle editor;
};

}  // namespace tilewick::dragtest
