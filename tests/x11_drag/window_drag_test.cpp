// A real window dragged by its title bar with XTest while openbox moves it: the
// overlay appears under the drag key, and the drop lands the window's outer
// frame on the zone's frame.
#include "drag_session.hpp"

#include <X11/keysym.h>

#include <cctype>

namespace tilewick::dragx11 {
namespace {

struct Case {
  const char* what;
  bool shiftBeforePress = false;
  bool shiftDuringDrag = false;
  quire::Point to;              // where the title bar is let go
  std::optional<KeySym> key;    // pressed while the zones show
  std::optional<quire::Rect> expected;  // the frame after the drop; none: not snapped
};

class WindowDragX11 : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string error;
    s = DragSession::start(&error);
    ASSERT_TRUE(s) << error;
    client = x11test::TestClient::launch(*s->session, {});
    ASSERT_TRUE(client) << s->session->log();
    s->pump(100ms);
  }
  void TearDown() override {
    if (HasFailure() && s) {
      for (const auto& line : s->logTexts()) std::cerr << line << "\n";
      if (s->session) std::cerr << s->session->log();
    }
    client.reset();
    s.reset();
  }

  std::unique_ptr<DragSession> s;
  std::unique_ptr<x11test::TestClient> client;
};

TEST_P(WindowDragX11, DragByTheTitleBar) {
  const Case& c = GetParam();
  auto grip = s->titleBar(client->window());
  ASSERT_TRUE(grip);
  const quire::Rect before = *s->session->managerFrame(client->window());
  x11test::XSession& x = *s->session;

  if (c.shiftBeforePress) x.key(XK_Shift_L, true);
  x.movePointer(static_cast<int>(grip->x), static_cast<int>(grip->y));
  s->pump(50ms);
  x.button(1, true);
  // The window under the pointer is looked up where the press was; a hand that
  // moved on before the answer would have taken the window away from that point.
  ASSERT_TRUE(s->waitUntil([&] { return SnapControllerInternals(*s->controller).dragWindow.has_value(); }))
      << "the pressed window is found";
  const quire::Point midway{(grip->x + c.to.x) / 2, (grip->y + c.to.y) / 2};
  s->glide(*grip, midway);
  // Under load the pressed window's answer may come after the hand has stopped:
  // the hand keeps moving a little until the drag is known to move the window.
  for (int i = 0; i < 100 && !SnapControllerInternals(*s->controller).isWindowDrag; ++i) {
    x.movePointer(static_cast<int>(midway.x) + (i % 2 == 0 ? 6 : 0), static_cast<int>(midway.y));
    s->pump(40ms);
  }
  ASSERT_TRUE(SnapControllerInternals(*s->controller).isWindowDrag)
      << "openbox moves the window: button down " << SnapControllerInternals(*s->controller).mouseDown << ", window "
      << SnapControllerInternals(*s->controller).dragWindow.has_value() << ", pressed at " << quire::toString(*grip) << " on "
      << quire::toString(before) << ", start "
      << (SnapControllerInternals(*s->controller).dragStartFrame ? quire::toString(*SnapControllerInternals(*s->controller).dragStartFrame) : std::string("none"))
      << ", now " << quire::toString(*x.managerFrame(client->window()));
  if (c.shiftDuringDrag) x.key(XK_Shift_L, true);
  s->glide(midway, c.to);

  const bool targeting = c.shiftBeforePress || c.shiftDuringDrag;
  if (targeting) {
    EXPECT_TRUE(s->waitUntil([&] { return SnapControllerInternals(*s->controller).overlays.at(0)->isVisible(); })) << "the overlay shows";
  } else {
    EXPECT_FALSE(SnapControllerInternals(*s->controller).overlays.at(0)->isVisible());
  }
  if (c.key) {
    x.key(*c.key, true);
    x.key(*c.key, false);
    s->pump(100ms);
  }
  x.button(1, false);
  if (targeting) x.key(XK_Shift_L, false);

  if (c.expected) {
    EXPECT_TRUE(s->waitUntil([&] { return x.managerFrame(client->window()) == c.expected; }))
        << quire::toString(*x.managerFrame(client->window())) << " instead of " << quire::toString(*c.expected);
    EXPECT_TRUE(s->waitUntil([&] { return s->logged("Placed: "); }));
  } else {
    s->pump(500ms);
    const quire::Rect after = *x.managerFrame(client->window());
    EXPECT_EQ(after.size, before.size) << quire::toString(after);
    EXPECT_FALSE(s->logged("Placed: "));
  }
  if (c.key == std::optional<KeySym>(XK_Escape)) {
    EXPECT_TRUE(s->logged("Drag snap cancelled with Esc"));
  }
  EXPECT_FALSE(SnapControllerInternals(*s->controller).overlays.at(0)->isVisible());
}

// Zone frames of Grid 2×2 on 2560×1440, top-left origin.
const quire::Rect kTopLeft(0, 0, 1280, 720), kTopRight(1280, 0, 1280, 720), kBottomRight(1280, 720, 1280, 720);

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowDragX11,
    testing::Values(Case{"shift held before the press", true, false, {1900, 300}, std::nullopt, kTopRight},
                    Case{"shift pressed during the drag", false, true, {1900, 300}, std::nullopt, kTopRight},
                    Case{"no drag key", false, false, {1900, 300}, std::nullopt, std::nullopt},
                    Case{"Esc cancels", true, false, {1900, 300}, XK_Escape, std::nullopt},
                    Case{"a digit picks zone 4", true, false, {600, 300}, XK_4, kBottomRight},
                    Case{"a span of two zones", true, false, {1280, 300}, std::nullopt,
                         quire::Rect(0, 0, 2560, 720)}),
    [](const testing::TestParamInfo<Case>& param) {
      std::string name;
      for (const char* p = param.param.what; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace
}  // namespace tilewick::dragx11
