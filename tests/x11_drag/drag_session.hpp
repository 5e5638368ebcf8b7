#pragma once
// The snap controller on a private X server (Xvfb 2560×1440, openbox, xcompmgr)
// with every real port: raw input, window access on worker threads, displays,
// applications and Qt overlay windows. Layout: Grid 2×2, so that zone frames are
// whole pixels (zone 0 top left, 1 top right, 2 bottom left, 3 bottom right).
// Qt's and GoogleTest's headers go before Xlib's, whose macros clash with them.
#include <QApplication>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "app/snapping/snap_controller.hpp"
#include "platform/linux/qt_beeper.hpp"
#include "platform/linux/qt_main_executor.hpp"
#include "platform/linux/qt_overlay_window.hpp"
#include "platform/linux/x11_applications.hpp"
#include "platform/linux/x11_displays.hpp"
#include "platform/linux/x11_input_taps.hpp"
#include "platform/linux/x11_window_access.hpp"
#include "platform/linux/x11_window_creation_source.hpp"
#include "snapping/recording_logger.hpp"
#include "snapping/snap_controller_internals.hpp"
// clang-format off
#include "x_session.hpp"
#include <X11/Xlib.h>
// clang-format on

namespace tilewick::dragx11 {

using namespace std::chrono_literals;

class DragSession {
 public:
  // Absent with the reason when the server, Qt or the taps don't come up.
  static std::unique_ptr<DragSession> start(std::string* error) {
    auto s = std::unique_ptr<DragSession>(new DragSession());
    x11test::SessionOptions options;
    options.compositor = true;
    s->session = x11test::XSession::start(options, error);
    if (!s->session) return nullptr;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    s->app = std::make_unique<QApplication>(s->argc, s->argv);
    s->build();
    if (!s->controller->startSnapping()) {
      *error = "the taps did not start";
      return nullptr;
    }
    return s;
  }

  ~DragSession() {
    controller.reset();
    service.reset();
    for (SerialQueue* q : {&queue, &scan, &list}) q->shutdown();
    QCoreApplication::processEvents();
  }

  // Runs the event loop for a while.
  void pump(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(2ms);
    }
  }
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20000ms) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (condition()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return condition();
  }

  // The pointer travels to (x, y) in steps, as a hand would move it.
  void glide(quire::Point from, quire::Point to, int steps = 12) {
    for (int i = 1; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      session->movePointer(static_cast<int>(from.x + (to.x - from.x) * t),
                           static_cast<int>(from.y + (to.y - from.y) * t));
      pump(40ms);
    }
  }

  // A point of the title bar of a client's frame.
  std::optional<quire::Point> titleBar(Window client) {
    auto frame = session->managerFrame(client);
    if (!frame) return std::nullopt;
    return quire::Point{frame->midX(), frame->minY() + 8};
  }

  std::vector<std::string> logTexts() const {
    std::vector<std::string> out;
    for (const auto& l : logger.lines) out.push_back(l.text);
    return out;
  }
  bool logged(const std::string& prefix) const {
    for (const auto& t : logTexts())
      if (t.rfind(prefix, 0) == 0) return true;
    return false;
  }

  std::unique_ptr<x11test::XSession> session;
  std::unique_ptr<QApplication> app;
  QtMainExecutor main;
  SerialQueue queue{"ax"}, scan{"ax-scan"}, list{"ax-list"};
  SystemClock clock;
  std::unique_ptr<QtScheduler> scheduler;
  std::unique_ptr<X11WindowAccessFactory> access;
  std::unique_ptr<X11WindowCreationSource> creation;
  std::unique_ptr<X11Applications> applications;
  std::unique_ptr<X11Displays> displays;
  std::unique_ptr<X11InputTaps> input;
  QtOverlayWindows overlayWindows;
  QtBeeper beeper;
  RecordingLogger logger;
  Metrics metrics;
  std::unique_ptr<WindowService> service;
  std::unique_ptr<SnapController> controller;

 private:
  DragSession() = default;

  void build() {
    scheduler = std::make_unique<QtScheduler>();
    access = std::make_unique<X11WindowAccessFactory>();
    creation = std::make_unique<X11WindowCreationSource>(main);
    applications = std::make_unique<X11Applications>();
    displays = std::make_unique<X11Displays>(*scheduler);
    input = std::make_unique<X11InputTaps>(clock);
    service = std::make_unique<WindowService>(WindowService::Executors{main, queue, scan, list}, *access, *creation,
                                              *applications, clock);
    auto quarters = quire::Layout(quire::Uuid::random(), "Grid 2\u00D72", quire::GridSpec::evenGrid(2, 2), 0);
    controller = std::make_unique<SnapController>(
        *service, metrics, quire::AppConfig({quarters}),
        SnapControllerPorts{*displays, *applications, overlayWindows, beeper, logger, clock, *scheduler,
                            [](int64_t) { return Rgba{0.2, 0.5, 1, 1}; }, {}, input.get()});
  }

  int argc = 1;
  char name[16] = "drag";
  char* argv[2] = {name, nullptr};
};

}  // namespace tilewick::dragx11
