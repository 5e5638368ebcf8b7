// The zone overlay drawn for real: a span highlighted over a white window, read
// back from the screen, with a compositor (tinted by alpha) and without one
// (outlines only, and the window underneath still gets the clicks).
// Qt's and GoogleTest's headers go before Xlib's, whose macros (Status, Bool,
// None) clash with them.
#include <QApplication>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "app/snapping/overlay_panel.hpp"
#include "platform/linux/qt_overlay_window.hpp"
// clang-format off
#include "x_session.hpp"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace tilewick {
namespace {

using x11test::XSession;

struct Pixel {
  int r = 0, g = 0, b = 0;
};

Pixel pixelAt(Display* d, int x, int y) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return {-1, -1, -1};
  const unsigned long v = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)};
}

// The white window the overlay lies over; it reports button presses.
Window whiteWindow(Display* d) {
  XSetWindowAttributes attrs{};
  attrs.background_pixel = WhitePixel(d, DefaultScreen(d));
  attrs.override_redirect = True;
  attrs.event_mask = ButtonPressMask;
  Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 2560, 1440, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWOverrideRedirect | CWEventMask, &attrs);
  XMapRaised(d, w);
  XSync(d, False);
  return w;
}

// Four zones of 400 × 400 in a row; in root coordinates zone i starts at
// (200 + 420 i, 300).
constexpr int zoneTop = 300;
int zoneLeft(int i) { return 200 + 420 * i; }

std::map<int64_t, quire::Rect> zones() {
  std::map<int64_t, quire::Rect> out;
  for (int i = 0; i < 4; ++i) out[i] = quire::Rect(zoneLeft(i), 1440 - zoneTop - 400, 400, 400);
  return out;
}

class OverlayWindowX11 : public testing::Test {
 protected:
  void start(bool compositor) {
    std::string error;
    x11test::SessionOptions options;
    options.compositor = compositor;
    session = XSession::start(options, &error);
    ASSERT_TRUE(session) << error;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    app = std::make_unique<QApplication>(argc, argv);
    d = session->display();
    // Its own connection: the session's drains every event while it waits.
    own = XOpenDisplay(session->displayName().c_str());
    ASSERT_NE(own, nullptr);
    under = whiteWindow(own);
  }
  void TearDown() override {
    panel.reset();
    app.reset();
    if (own) XCloseDisplay(own);
  }

  void showSpan() {
    panel = std::make_unique<OverlayPanel>(windows.make(), zones(), true, quire::Rect(0, 0, 2560, 1440), 1.0,
                                           [](int64_t) { return Rgba{1, 0, 0, 1}; });
    panel->highlight({1, 2});
    panel->panel().orderFront();
    panel->showByAlpha();
  }

  // Waits, running Qt's events, until the pixel satisfies the condition.
  bool waitForPixel(int x, int y, const std::function<bool(Pixel)>& condition) {
    return session->waitUntil([&] {
      QCoreApplication::processEvents();
      return condition(pixelAt(d, x, y));
    });
  }

  int argc = 1;
  char name[16] = "overlay";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<XSession> session;
  std::unique_ptr<QApplication> app;
  Display* d = nullptr;
  Display* own = nullptr;
  Window under = None;
  QtOverlayWindows windows;
  std::unique_ptr<OverlayPanel> panel;
};

// White dimmed by black at 0.14, then tinted with red at the zone's alpha.
Pixel tinted(double alpha) {
  const double dimmed = 255 * (1 - 0.14);
  return {static_cast<int>(dimmed * (1 - alpha) + 255 * alpha), static_cast<int>(dimmed * (1 - alpha)),
          static_cast<int>(dimmed * (1 - alpha))};
}

bool near(Pixel p, Pixel q, int tolerance = 10) {
  return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
}

TEST_F(OverlayWindowX11, CompositedHighlightTintsOnlyTheSpan) {
  start(true);
  ASSERT_TRUE(compositingManagerRunning());
  ASSERT_TRUE(waitForPixel(100, 100, [](Pixel p) { return near(p, {255, 255, 255}, 0); }));
  showSpan();

  // A point inside each zone, clear of the border, the badge and the labels.
  const int y = zoneTop + 60;
  ASSERT_TRUE(waitForPixel(zoneLeft(1) + 60, y, [](Pixel p) { return near(p, tinted(0.38)); }))
      << "highlighted zone at " << pixelAt(d, zoneLeft(1) + 60, y).r << "," << pixelAt(d, zoneLeft(1) + 60, y).g;
  // The compositor may bring the rest of the screen up a moment later.
  EXPECT_TRUE(waitForPixel(zoneLeft(2) + 60, y, [](Pixel p) { return near(p, tinted(0.38)); }));
  EXPECT_TRUE(waitForPixel(zoneLeft(0) + 60, y, [](Pixel p) { return near(p, tinted(0.16)); }));
  EXPECT_TRUE(waitForPixel(zoneLeft(3) + 60, y, [](Pixel p) { return near(p, tinted(0.16)); }));
  // Outside every zone: dimmed only.
  EXPECT_TRUE(waitForPixel(100, 100, [](Pixel p) { return near(p, tinted(0)); }));
  // A zone's inside is filled, its edges blended: no seam shows between them.
  for (const int zone : {0, 1}) {
    EXPECT_TRUE(near(pixelAt(d, zoneLeft(zone) + 10, y), pixelAt(d, zoneLeft(zone) + 60, y), 0)) << "zone " << zone;
  }

  // Hidden by alpha, the screen is white again.
  panel->hide();
  EXPECT_TRUE(waitForPixel(zoneLeft(1) + 60, y, [](Pixel p) { return near(p, {255, 255, 255}, 2); }));
}

// A highlight change redraws only what changed, straight from pictures kept in
// the server: the zone it left must look plain again and the one it reached
// highlighted, the span's outline gone, with and without a compositor.
TEST_F(OverlayWindowX11, MovingTheHighlightRedrawsTheZoneItLeftAndTheOneItReached) {
  for (const bool compositor : {true, false}) {
    SCOPED_TRACE(compositor ? "with a compositor" : "without a compositor");
    start(compositor);
    showSpan();
    const int y = zoneTop + 60;
    // Without a compositor a highlighted ring is 4 wide, a plain one 2: the
    // pixel 2 inside the body's edge tells them apart.
    auto highlighted = [&](int zone) {
      return compositor ? near(pixelAt(d, zoneLeft(zone) + 60, y), tinted(0.38))
                        : pixelAt(d, zoneLeft(zone) + 2, zoneTop + 200).g < 80;
    };
    auto plain = [&](int zone) {
      return compositor ? near(pixelAt(d, zoneLeft(zone) + 60, y), tinted(0.16))
                        : near(pixelAt(d, zoneLeft(zone) + 2, zoneTop + 200), {255, 255, 255}, 0);
    };
    ASSERT_TRUE(session->waitUntil([&] {
      QCoreApplication::processEvents();
      return highlighted(1) && highlighted(2);
    }));

    panel->highlight({3});
    EXPECT_TRUE(session->waitUntil([&] {
      QCoreApplication::processEvents();
      return highlighted(3) && plain(1) && plain(2);
    }));
    EXPECT_TRUE(plain(0));
    // The span's dashed outline ran 5 outside zone 1's left edge.
    EXPECT_TRUE(compositor ? near(pixelAt(d, zoneLeft(1) - 5, y), tinted(0))
                           : near(pixelAt(d, zoneLeft(1) - 5, y), {255, 255, 255}, 0));
    TearDown();
    own = nullptr;
    session.reset();
  }
}

TEST_F(OverlayWindowX11, WithoutCompositorOnlyOutlinesAndClicksPassThrough) {
  start(false);
  ASSERT_FALSE(compositingManagerRunning());
  showSpan();

  // The highlighted border is drawn opaque; the zone's inside is not drawn at all.
  const int borderX = zoneLeft(1) + 2, borderY = zoneTop + 200;
  ASSERT_TRUE(waitForPixel(borderX, borderY, [](Pixel p) { return p.r > 200 && p.g < 80 && p.b < 80; }));
  EXPECT_TRUE(near(pixelAt(d, zoneLeft(1) + 60, zoneTop + 60), {255, 255, 255}, 0));
  EXPECT_TRUE(near(pixelAt(d, 100, 100), {255, 255, 255}, 0));
  // The badge shows opaque in the zone's colour, beside its number.
  const int badgeX = zoneLeft(1) + 200 - static_cast<int>(OverlayPanel::badgeDiameter(400, 400) / 2) + 5;
  const int badgeY = zoneTop + 188;
  auto red = [](Pixel p) { return p.r > 200 && p.g < 80 && p.b < 80; };
  EXPECT_TRUE(waitForPixel(badgeX, badgeY, red));

  // A click on the drawn border reaches the window underneath.
  session->movePointer(borderX, borderY);
  session->button(1, true);
  session->button(1, false);
  XEvent event;
  bool pressed = false;
  EXPECT_TRUE(session->waitUntil([&] {
    QCoreApplication::processEvents();
    pressed = pressed || XCheckWindowEvent(own, under, ButtonPressMask, &event);
    return pressed;
  }));

  // Hidden, the overlay is unmapped, badges and all.
  panel->hide();
  EXPECT_TRUE(waitForPixel(borderX, borderY, [](Pixel p) { return near(p, {255, 255, 255}, 0); }));
  EXPECT_TRUE(waitForPixel(badgeX, badgeY, [](Pixel p) { return near(p, {255, 255, 255}, 0); }));
}

TEST_F(OverlayWindowX11, WithoutCompositorTheSizeLabelLeavesNoDarkBox) {
  start(false);
  ASSERT_FALSE(compositingManagerRunning());
  showSpan();
  ASSERT_TRUE(waitForPixel(zoneLeft(1) + 2, zoneTop + 200, [](Pixel p) { return p.r > 200 && p.g < 80; }));

  // The size label's row, 26 above the badge and 18 high (y up in the zone);
  // only its letters may be drawn there, the rest shows the window beneath.
  const double badgeBottom = (400 - OverlayPanel::badgeDiameter(400, 400)) / 2 + 12;
  const int labelTop = zoneTop + 400 - static_cast<int>(badgeBottom - 26 + 18);
  for (int zone : {0, 1}) {
    int dark = 0;
    for (int y = labelTop + 1; y < labelTop + 17; y += 3) {
      for (int x = zoneLeft(zone) + 8; x < zoneLeft(zone) + 392; ++x) {
        const Pixel p = pixelAt(d, x, y);
        if (p.r < 60 && p.g < 60 && p.b < 60) ++dark;
      }
    }
    EXPECT_EQ(dark, 0) << "zone " << zone;
  }
}

// A compositor that stops or starts while the overlay is up switches its
// drawing at once: blended tint with one, opaque outlines without; never the
// translucent window left opaque over the screen.
TEST_F(OverlayWindowX11, ACompositorStoppingOrStartingSwitchesTheDrawingAtOnce) {
  for (const bool compositorFirst : {true, false}) {
    SCOPED_TRACE(compositorFirst ? "the compositor stops" : "a compositor starts");
    start(compositorFirst);
    showSpan();
    const int y = zoneTop + 60;
    auto tinted38 = [&] { return near(pixelAt(d, zoneLeft(1) + 60, y), tinted(0.38)); };
    auto outlined = [&] {
      const Pixel border = pixelAt(d, zoneLeft(1) + 2, zoneTop + 200);
      return border.r > 200 && border.g < 80 && near(pixelAt(d, zoneLeft(1) + 60, y), {255, 255, 255}, 0);
    };
    auto waitFor = [&](const std::function<bool()>& drawn) {
      return session->waitUntil([&] {
        QCoreApplication::processEvents();
        return drawn();
      });
    };
    ASSERT_TRUE(waitFor(compositorFirst ? std::function<bool()>(tinted38) : std::function<bool()>(outlined)));
    ASSERT_TRUE(compositorFirst ? session->stopCompositor() : session->startCompositor());
    EXPECT_TRUE(waitFor(compositorFirst ? std::function<bool()>(outlined) : std::function<bool()>(tinted38)));
    // Outside every zone: the white window itself, or dimmed by the tint.
    EXPECT_TRUE(waitFor([&] { return near(pixelAt(d, 100, 100), compositorFirst ? Pixel{255, 255, 255} : tinted(0)); }));
    TearDown();
    own = nullptr;
    session.reset();
  }
}

}  // namespace
}  // namespace tilewick
