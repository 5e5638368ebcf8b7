/*
 * Checks three ways of showing application icons: a widget stack of overlapping views, a single
 * view, and one composed image. The stack gives every distinct id within its limit a view, even
 * one without an icon, while the composed image leaves such ids out. All of them get their icons
 * through an AppIconCache over fake applications, whose lookups list shows which ids were asked
 * for.
 */
#include "app/window/visuals/app_icon_stack.hpp"

#include <gtest/gtest.h>

#include "app/window/visuals/app_icon_cache.hpp"
#include "app/window/visuals/app_icon_view.hpp"
#include "fake_applications.hpp"
#include "qt_app.hpp"

namespace tilewick {
namespace {

using testing::FakeApplications;

// Reads the ids in view order, so the comparisons below check the order as well as the selection.
std::vector<std::string> idsOf(const AppIconStack& stack) {
  std::vector<std::string> ids;
  for (const AppIconView* view : stack.iconViews()) ids.push_back(view->appId());
  return ids;
}

TEST(AppIconStack, ShowsTheFirstLimitDistinctIdsAndCountsTheRest) {
  testing::qtApp();
  FakeApplications apps;
  AppIconCache cache(apps);
  struct Case {
    std::vector<std::string> ids;
    int limit;
    std::vector<std::string> shown;
    QString overflow;
  };
  // No application is registered here, so ids without icons are shown and counted too. The
  // overflow is distinct ids minus shown ones: seven ids with "a" twice make six, and six less
  // four gives "+2".
  const Case cases[] = {
      {{"a", "b", "c", "d", "e", "f"}, 4, {"a", "b", "c", "d"}, "+2"},
      {{"a", "b", "a", "c", "d", "e", "f"}, 4, {"a", "b", "c", "d"}, "+2"},  // the repeat counts once
      {{"a", "b"}, 4, {"a", "b"}, ""},
      {{"a", "a", "a"}, 1, {"a"}, ""},
      {{"a", "b"}, 0, {}, "+2"},
      {{"a", "b"}, -3, {}, "+2"},  // a negative limit shows nothing, not everything
      {{}, 3, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    AppIconStack stack(cache, c.ids, 16, c.limit);
    EXPECT_EQ(idsOf(stack), c.shown);
    EXPECT_EQ(stack.overflowText(), c.overflow);
    for (const AppIconView* view : stack.iconViews()) EXPECT_EQ(view->iconSize(), 16);
  }
}

TEST(AppIconStack, NeighboursOverlapByThreeTenthsOfTheSize) {
  testing::qtApp();
  FakeApplications apps;
  AppIconCache cache(apps);
  AppIconStack stack(cache, {"a", "b", "c"}, 20, 2);
  // Nothing shows this widget, so it is given its preferred size before positions are read.
  stack.resize(stack.sizeHint());
  const auto& views = stack.iconViews();
  // Stops the test here if a view is missing, since the next lines index both.
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[1]->x() - views[0]->x(), 14);  // 20 - 0.3 × 20
  // Each icon lies over the one before it.
  EXPECT_GT(stack.children().indexOf(views[1]), stack.children().indexOf(views[0]));

  // Raising the limit on an existing stack brings in the third id and leaves nothing to count.
  stack.setLimit(3);
  EXPECT_EQ(stack.iconViews().size(), 3u);
  EXPECT_EQ(stack.overflowText(), "");
}

TEST(AppIconView, ShowsTheIconOrTheDashedPlaceholder) {
  testing::qtApp();
  FakeApplications apps;
  apps.addApp("org.example.Editor", Qt::magenta);
  AppIconCache cache(apps);

  AppIconView known(cache, "org.example.Editor", 24);
  EXPECT_EQ(known.size(), QSize(24, 24));
  // grab() paints the widget into a pixmap without putting it on screen.
  const QImage shown = known.grab().toImage();
  EXPECT_TRUE(testing::sameRgb(testing::pixelAt(shown, 12, 12), QColor(Qt::magenta)));
  EXPECT_EQ(apps.lookups, std::vector<std::string>{"org.example.Editor"});
  EXPECT_EQ(cache.entryCount(), 1u);  // asked at twice the size: "@48"

  AppIconView unknown(cache, "org.example.Missing", 24);
  const QImage placeholder = unknown.grab().toImage();
  EXPECT_FALSE(testing::sameRgb(testing::pixelAt(placeholder, 12, 12), QColor(Qt::magenta)));
  // Counts pixels that differ from the top left corner, so a blank or evenly filled view would
  // give 0.
  int inked = 0;
  for (int y = 0; y < placeholder.height(); ++y) {
    for (int x = 0; x < placeholder.width(); ++x) inked += placeholder.pixelColor(x, y) != placeholder.pixelColor(0, 0);
  }
  EXPECT_GT(inked, 0);  // something is drawn where the icon would be
}

TEST(AppIconStackImage, DrawsTheFirstThreeIdsThatHaveIconsFirstOnTop) {
  testing::qtApp();
  FakeApplications apps;
  apps.addApp("red", Qt::red);
  apps.addApp("green", Qt::green);
  apps.addApp("blue", Qt::blue);
  apps.addApp("yellow", Qt::yellow);
  AppIconCache cache(apps);

  // Five ids, the second unknown: the first and the third only; the fourth and
  // fifth are never tried.
  const ImagePtr image = appIconStackImage(cache, {"red", "missing", "green", "blue", "yellow"}, 20);
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->isTemplate());
  // The missing id leaves no gap: two icons take one step, giving a width of 31.
  EXPECT_EQ(image->size(), QSizeF(20 + 11, 20));  // one step of 0.55 × 20
  EXPECT_EQ(apps.lookups, (std::vector<std::string>{"red", "missing", "green"}));
  const QImage raster = image->render();
  // Red covers x from 0 to 20 and green from 11 to 31, so 15 lies in both and 25 in green alone.
  EXPECT_TRUE(testing::sameRgb(testing::pixelAt(raster, 15, 10), QColor(Qt::red)));    // overlap: first on top
  EXPECT_TRUE(testing::sameRgb(testing::pixelAt(raster, 25, 10), QColor(Qt::green)));

  // Repeats removed before the three are taken.
  apps.lookups.clear();
  const ImagePtr three = appIconStackImage(cache, {"red", "red", "green", "blue"}, 20);
  ASSERT_TRUE(three);
  // Three distinct ids remain, so two steps of 11 make the width 42.
  EXPECT_EQ(three->size(), QSizeF(20 + 2 * 11, 20));
}

TEST(AppIconStackImage, WithoutIconsIsTheTemplateWindowGroupSymbol) {
  testing::qtApp();
  FakeApplications apps;
  AppIconCache cache(apps);
  // The first element spells out its type because the nested braces of the second cannot take part
  // in deducing it. An empty list and a list of unknown ids must both give an image, not null.
  for (const std::vector<std::string>& ids : {std::vector<std::string>{}, {"missing", "also-missing"}}) {
    const ImagePtr image = appIconStackImage(cache, ids, 20);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isTemplate());
  }
}

}  // namespace
}  // namespace tilewick
