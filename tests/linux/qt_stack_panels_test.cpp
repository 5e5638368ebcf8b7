/*
 * Shows stack panels and checks, on the real Qt widgets, their size, input flags, fade and
 * removal. Fades need the event loop, so each test pumps it after fadeOut before it looks at the
 * flag the callback sets.
 */
#include "platform/linux/qt_stack_panels.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>

#include "linux/qt_pump.hpp"
#include "visuals/qt_app.hpp"

namespace tilewick {
namespace {

// Relies on there being no other visible top-level widget, as it returns the first one found. The
// caller doesn't own the pointer.
QWidget* shownPanel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) return w;
  return nullptr;
}

ImageRef square() {
  auto image = std::make_shared<RasterImage>();
  image->width = image->height = 2;
  image->pixels.assign(4, 0xFF3366CCu);
  return image;
}

TEST(QtStackPanelsTest, APanelShowsClickThroughAndFadesOut) {
  testing::qtApp();
  QtStackPanels panels;
  StackPanelContent content;
  content.frame = quire::Rect(100, 100, 240, 124);
  content.text = "Zone 1 \u00B7 3 windows";
  content.icons = {{square(), 56, 1}, {square(), 44.8, 0.7}, {nullptr, 44.8, 0.7}};
  auto panel = panels.show(content);
  QWidget* widget = shownPanel();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->size(), QSize(240, 124));
  EXPECT_TRUE(widget->windowFlags().testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(widget->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_FALSE(widget->grab().isNull());  // paints without an image for every icon

  bool faded = false;
  panel->fadeOut(0.05, [&] { faded = true; });
  ASSERT_TRUE(pumpUntil([&] { return faded; }));
  EXPECT_DOUBLE_EQ(widget->windowOpacity(), 0.0);
  // Full transparency leaves isVisible true, so shownPanel would still find the panel until
  // orderOut hides it.
  panel->orderOut();
  EXPECT_EQ(shownPanel(), nullptr);
}

TEST(QtStackPanelsTest, APanelOrderedOutDuringItsFadeReportsNothing) {
  testing::qtApp();
  QtStackPanels panels;
  auto panel = panels.show(StackPanelContent{quire::Rect(0, 0, 220, 64), "This window isn't in a zone", {}});
  bool faded = false;
  panel->fadeOut(0.05, [&] { faded = true; });
  panel->orderOut();
  // Keeps events running after orderOut, so a callback left over from the fade would get its
  // chance to set the flag.
  pumpFor(200);
  EXPECT_FALSE(faded);
  panel.reset();  // the widget goes with its panel
  // Widgets handed to deleteLater go when this event is delivered; nullptr means for every
  // receiver.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() || shownPanel() == nullptr);
}

}  // namespace
}  // namespace tilewick
