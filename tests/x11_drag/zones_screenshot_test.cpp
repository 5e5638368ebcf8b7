// The README's picture: the zones overlay while a window is dragged with the
// drag key held, grabbed from the private X server's screen. The test writes
// it into the build folder (docs/zones-overlay.png); the README's copy is that
// file.
// clang-format off
#include <QImage>
#include <filesystem>
#include "drag_session.hpp"
#include "x11/screen_image.hpp"
#include <X11/keysym.h>
// clang-format on

namespace tilewick::dragx11 {
namespace {

TEST(ZonesScreenshot, TheOverlayDuringADragWithTheDragKey) {
  std::string error;
  auto s = DragSession::start(&error);
  ASSERT_TRUE(s) << error;
  auto client = x11test::TestClient::launch(*s->session, {});
  ASSERT_TRUE(client) << s->session->log();
  s->pump(100ms);
  x11test::XSession& x = *s->session;
  auto grip = s->titleBar(client->window());
  ASSERT_TRUE(grip);

  const QImage before = x11test::screenImage(x.display());
  x.key(XK_Shift_L, true);
  x.movePointer(static_cast<int>(grip->x), static_cast<int>(grip->y));
  s->pump(50ms);
  x.button(1, true);
  ASSERT_TRUE(s->waitUntil([&] { return SnapControllerInternals(*s->controller).dragWindow.has_value(); }));
  const quire::Point to{1700, 500};
  s->glide(*grip, to);
  for (int i = 0; i < 100 && !SnapControllerInternals(*s->controller).isWindowDrag; ++i) {
    x.movePointer(static_cast<int>(to.x) + (i % 2 == 0 ? 6 : 0), static_cast<int>(to.y));
    s->pump(40ms);
  }
  ASSERT_TRUE(s->waitUntil([&] { return SnapControllerInternals(*s->controller).overlays.at(0)->isVisible(); }));
  s->pump(300ms);  // the overlay's fade-in and the compositor's next frame
  const QImage during = x11test::screenImage(x.display());

  // Let go with Esc first: the window stays where the drag left it.
  x.key(XK_Escape, true);
  x.key(XK_Escape, false);
  x.button(1, false);
  x.key(XK_Shift_L, false);
  s->pump(100ms);

  ASSERT_FALSE(during.isNull());
  // The overlay tints the screen: far from the window, the picture changed.
  EXPECT_NE(before.pixel(200, 1300), during.pixel(200, 1300));
  const std::filesystem::path out = std::filesystem::path(TILEWICK_BINARY_DIR) / "docs" / "zones-overlay.png";
  std::filesystem::create_directories(out.parent_path());
  EXPECT_TRUE(during.scaled(1280, 720, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(
      QString::fromStdString(out.string())));
}

}  // namespace
}  // namespace tilewick::dragx11
