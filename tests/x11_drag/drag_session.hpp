#pragma once
// The snap controller on a private X server (Xvfb 2560×1440, a window manager
// with its stock configuration and a compositor)
// with every real port: raw input, window access on worker threads, displays,
// applications and Qt overlay windows. Layout: Grid 2×2, so that zone frames are
// whole pixels (zone 0 top left, 1 top right, 2 bottom left, 3 bottom right).
// Qt's and GoogleTest's headers go before Xlib's, whose macros clash with them.
#include <QApplication>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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
  static std::unique_ptr<DragSession> start(std::string* error, quire::Settings settings = {}) {
    auto s = std::unique_ptr<DragSession>(new DragSession());
    s->settings_ = settings;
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

  // A point of the manager's title bar above a client, clear of its buttons.
  std::optional<quire::Point> titleBar(Window client) {
    auto frame = session->visibleFrame(client);
    Window child = None;
    int x = 0, y = 0;
    if (!frame || !XTranslateCoordinates(session->display(), client, session->root(), 0, 0, &x, &y, &child) ||
        y <= frame->minY()) {
      return std::nullopt;
    }
    return quire::Point{frame->midX(), std::floor((frame->minY() + y) / 2)};
  }

  // A part of the work area, given as fractions of it (zones of Grid 2×2 are
  // halves of it), in whole pixels.
  quire::Rect ofWorkArea(const quire::Rect& fraction) {
    const quire::Rect a = session->workArea();
    const double x0 = a.minX() + std::floor(a.width() * fraction.minX());
    const double y0 = a.minY() + std::floor(a.height() * fraction.minY());
    const double x1 = a.minX() + std::floor(a.width() * fraction.maxX());
    const double y1 = a.minY() + std::floor(a.height() * fraction.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
  }
  quire::Point inWorkArea(double fx, double fy) { return ofWorkArea({fx, fy, 0, 0}).origin; }

  // Drags a client by its title bar to `to` with the left button and lets go;
  // `during` runs once the drag is known to move the window, before the glide on.
  // False when the drag never became a window drag.
  bool drag(Window client, quire::Point to, const std::function<void()>& beforePress = {},
            const std::function<void()>& during = {}, const std::function<void()>& beforeRelease = {}) {
    auto grip = titleBar(client);
    if (!grip) return false;
    if (beforePress) beforePress();
    session->movePointer(static_cast<int>(grip->x), static_cast<int>(grip->y));
    pump(50ms);
    session->button(1, true);
    if (!waitUntil([&] { return SnapControllerInternals(*controller).dragWindow.has_value(); })) {
      session->button(1, false);
      return false;
    }
    const quire::Point midway{(grip->x + to.x) / 2, (grip->y + to.y) / 2};
    glide(*grip, midway);
    // Under load the pressed window's answer may come after the hand has
    // stopped: it keeps moving a little until the drag is known to move the window.
    for (int i = 0; i < 100 && !SnapControllerInternals(*controller).isWindowDrag; ++i) {
      session->movePointer(static_cast<int>(midway.x) + (i % 2 == 0 ? 6 : 0), static_cast<int>(midway.y));
      pump(40ms);
    }
    const bool moving = SnapControllerInternals(*controller).isWindowDrag;
    if (moving && during) during();
    glide(midway, to);
    if (beforeRelease) beforeRelease();
    session->button(1, false);
    return moving;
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
        *service, metrics, quire::AppConfig({quarters}, {}, std::nullopt, settings_),
        SnapControllerPorts{*displays, *applications, overlayWindows, beeper, logger, clock, *scheduler,
                            [](int64_t) { return Rgba{0.2, 0.5, 1, 1}; }, {}, input.get()});
  }

  quire::Settings settings_;
  int argc = 1;
  char name[16] = "drag";
  char* argv[2] = {name, nullptr};
};

}  // namespace tilewick::dragx11
