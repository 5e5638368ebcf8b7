// gtest and Qt first: Xlib defines names (None, Bool) that they use.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/snapping/draw_overlay.hpp"
#include "harness/x_session.hpp"
#include "linux/qt_pump.hpp"
#include "platform/linux/qt_draw_panels.hpp"
#include "snapping/recording_logger.hpp"
#include "x11/focused_client.hpp"

#include <X11/keysym.h>

namespace tilewick::x11test {
namespace {

using quire::Rect;
using Result = DrawOverlay::Result;

// Visible only means that show() was called; exposed means the window system has the window on
// screen. The tests wait for the latter before sending input.
bool panelExposed() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowHandle() != nullptr && w->windowHandle()->isExposed()) return true;
  }
  return false;
}

// The session starts before QApplication, which needs a running X server to connect to. In
// TearDown the overlay goes before the application, since widgets must not outlive it; the
// session, a member, goes last.
struct X11DrawPanelsTest : ::testing::Test {
  void SetUp() override {
    std::string error;
    session = XSession::start({}, &error);
    ASSERT_TRUE(session) << error;
    // Read when QApplication is constructed, so it has to be set first.
    qputenv("QT_QPA_PLATFORM", "xcb");
    app = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    overlay.reset();
    app.reset();
  }
  void open() {
    // The session's one 2560×1440 monitor, cut into halves.
    const DrawOverlay::ScreenSpec spec{
        Rect(0, 0, 2560, 1440), Rect(0, 0, 2560, 1440), {{0, Rect(0, 0, 1280, 1440)}, {1, Rect(1280, 0, 1280, 1440)}}};
    overlay = std::make_unique<DrawOverlay>(panels, logger, [](int64_t) { return Rgba{1, 0, 0, 1}; });
    overlay->show({spec}, "Editor", nullptr, [this](std::optional<Result> r) { results.push_back(r); });
  }

  // QApplication keeps references to argc and argv, so they are members that live as long as it
  // does.
  char arg0[10] = "x11_tests";
  char* argv[2] = {arg0, nullptr};
  int argc = 1;
  std::unique_ptr<XSession> session;
  std::unique_ptr<QApplication> app;
  QtDrawPanels panels;
  RecordingLogger logger;
  std::unique_ptr<DrawOverlay> overlay;
  // One entry for each callback, so a second, unwanted result would show up in the comparison;
  // nullopt stands for a cancelled drawing.
  std::vector<std::optional<Result>> results;
};

TEST_F(X11DrawPanelsTest, ARectangleDrawnWithTheMouseYieldsTheSnappedFrame) {
  session->movePointer(300, 300);
  open();
  ASSERT_TRUE(pumpUntil(panelExposed));

  session->movePointer(400, 400);
  session->button(1, true);
  // The panels live in this process: without pumping between the steps, Qt would not have handled
  // the press before the pointer moves on.
  pumpFor(50);
  session->movePointer(700, 550);
  pumpFor(50);
  // The right edge snaps from 1270 to 1280, which makes the expected width 1280 - 400 = 880.
  session->movePointer(1270, 700);  // 10 points short of the zones' shared edge
  pumpFor(50);
  session->button(1, false);
  ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));

  // Root y 400…700 is screen y 1040…740 (y up from the bottom of the monitor).
  EXPECT_EQ(results, (std::vector<std::optional<Result>>{Result{0, Rect(400, 740, 880, 300)}}));
  EXPECT_EQ(overlay->panelCount(), 0U);
  EXPECT_TRUE(pumpUntil([] { return !panelExposed(); }));
}

TEST_F(X11DrawPanelsTest, EscReachesThePanelFromAnotherProgramsFocusAndTheKeyboardGoesBack) {
  FocusedClient other(*session);
  ASSERT_TRUE(other.focused) << session->log();
  session->movePointer(300, 300);
  open();
  ASSERT_TRUE(pumpUntil(panelExposed));
  pumpFor(100);  // the keyboard grab follows the map

  session->key(XK_Escape, true);
  session->key(XK_Escape, false);
  ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results, (std::vector<std::optional<Result>>{std::nullopt}));
  // The focused program must not have seen the key that closed the panel. The call also empties
  // its event queue, so the count below starts afresh.
  EXPECT_EQ(other.pressesOf(XK_Escape), 0);

  // Closed: keys reach the focused program again.
  pumpFor(50);
  session->key(XK_Escape, true);
  session->key(XK_Escape, false);
  EXPECT_TRUE(session->waitUntil([&] { return other.pressesOf(XK_Escape) == 1; }));
}

}  // namespace
}  // namespace tilewick::x11test
