/*
 * Checks how an application id and a size become an image, and which requests leave an entry in
 * the cache. The fake applications supply the icons and record in lookups what they are asked, so
 * a test can tell a cached answer from a new query. Each test that uses a cache sets up the Qt
 * application first, then the fake, then the cache that queries it.
 */
#include "app/window/visuals/app_icon_cache.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <limits>

#include "fake_applications.hpp"
#include "qt_app.hpp"

namespace tilewick {
namespace {

using testing::FakeApplications;

TEST(AppIconCache, AnIconIsAnImageOfExactlyTheRequestedSize) {
  testing::qtApp();
  FakeApplications apps;
  apps.addApp("org.example.Editor", Qt::magenta);
  // The cache queries the fake during later calls, so the fake is declared first and is destroyed
  // last.
  AppIconCache cache(apps);
  const ImagePtr icon = cache.appIcon("org.example.Editor", 31.5);
  ASSERT_TRUE(icon);
  // The fraction survives: the logical size stays 31.5 and is not rounded to a whole point.
  EXPECT_EQ(icon->size(), QSizeF(31.5, 31.5));
  // Drawn at the resolution of the place: 2 pixels per point give a sharp 63 px copy.
  const QImage raster = icon->render(2.0);
  EXPECT_EQ(raster.width(), 63);
  EXPECT_TRUE(testing::sameRgb(testing::pixelAt(raster, 15, 15), QColor(Qt::magenta)));
}

TEST(AppIconCache, SizesWithTheSameWholePartShareTheFirstRequestsImage) {
  testing::qtApp();
  FakeApplications apps;
  apps.addApp("org.example.Editor", Qt::magenta);
  AppIconCache cache(apps);
  const ImagePtr first = cache.appIcon("org.example.Editor", 31.2);
  const ImagePtr second = cache.appIcon("org.example.Editor", 31.9);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  // The second caller asked for 31.9 but gets the 31.2 image, so a shared image can be up to one
  // point off the requested size.
  EXPECT_EQ(second->size(), QSizeF(31.2, 31.2));
  EXPECT_EQ(apps.lookups.size(), 1u);  // answered from the cache
  EXPECT_EQ(cache.entryCount(), 1u);

  // 32 has a different whole part from 31, so it gets its own image and entry.
  const ImagePtr larger = cache.appIcon("org.example.Editor", 32);
  EXPECT_NE(larger, first);
  EXPECT_EQ(cache.entryCount(), 2u);
}

TEST(AppIconCache, MissesAreNotCachedSoALaterInstallIsFound) {
  testing::qtApp();
  FakeApplications apps;
  AppIconCache cache(apps);
  EXPECT_FALSE(cache.appIcon("org.example.Missing", 32));
  EXPECT_FALSE(cache.appIcon("org.example.Missing", 32));
  EXPECT_EQ(apps.lookups.size(), 2u);  // asked again every time
  EXPECT_EQ(cache.entryCount(), 0u);

  apps.addApp("org.example.Missing", Qt::cyan);
  EXPECT_TRUE(cache.appIcon("org.example.Missing", 32));
  EXPECT_EQ(cache.entryCount(), 1u);
}

TEST(AppIconCache, RejectedRequestsNeverReachTheApplications) {
  testing::qtApp();
  FakeApplications apps;
  // This id is registered so that the size cases below can fail only because of their size.
  apps.addApp("org.example.Editor", Qt::magenta);
  AppIconCache cache(apps);
  struct Case {
    std::string appId;
    double size;
  };
  const Case cases[] = {
      {"../../../etc/passwd", 32},
      {"/usr/share/pixmaps/debian-logo.png", 32},
      {"org.example.Editor\n", 32},
      {"org example", 32},
      {"", 32},
      {"org.example.Editor", std::numeric_limits<double>::quiet_NaN()},
      {"org.example.Editor", std::numeric_limits<double>::infinity()},
      {"org.example.Editor", 1e300},  // no 64-bit whole number
      {"org.example.Editor", 0},
      {"org.example.Editor", -16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appId + " @ " + std::to_string(c.size));
    EXPECT_FALSE(cache.appIcon(c.appId, c.size));
  }
  // An empty list proves that the checks run before the query, not that the queries found nothing.
  EXPECT_TRUE(apps.lookups.empty());
  EXPECT_EQ(cache.entryCount(), 0u);
}

TEST(AppIconCache, AcceptsTheCharactersOfDesktopIdsAndWindowClasses) {
  struct Case {
    const char* appId;
    bool valid;
  };
  // The bytes c3 a9 are é in UTF-8; letters outside ASCII are refused, as are slashes and
  // whitespace.
  const Case cases[] = {
      {"org.gnome.Terminal", true}, {"firefox-esr", true}, {"libreoffice-calc", true},
      {"code_oss", true},           {"g++", true},         {"x/y", false},
      {"a b", false},               {"caf\xc3\xa9", false}, {"tab\t", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidAppId(c.appId), c.valid) << c.appId;
}

TEST(AppIconCache, IconValueIsAFileOrANameInTheIconTheme) {
  testing::qtApp();
  FakeApplications apps;
  // A one-icon theme in the private folder.
  const QString themeDir = apps.folder() + "/icons/fake-theme";
  ASSERT_TRUE(QDir().mkpath(themeDir + "/48x48/apps"));
  {
    // The enclosing block ends the file object's life, which flushes and closes index.theme before
    // the theme is read.
    QFile index(themeDir + "/index.theme");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=fake-theme\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
  }
  QImage themed(48, 48, QImage::Format_ARGB32);
  themed.fill(Qt::yellow);
  ASSERT_TRUE(themed.save(themeDir + "/48x48/apps/fake-editor.png"));
  // QIcon keeps the search paths and theme name for the whole process, so the old values are saved
  // here and put back at the end.
  const QStringList savedPaths = QIcon::themeSearchPaths();
  const QString savedTheme = QIcon::themeName();
  QIcon::setThemeSearchPaths({apps.folder() + "/icons"});
  QIcon::setThemeName("fake-theme");

  apps.addAppWithIconValue("themed", "fake-editor");
  apps.addAppWithIconValue("missing-file", "/nonexistent/icon.png");
  apps.addAppWithIconValue("not-an-image", "/etc/hostname");
  // The picture exists under the theme folder, yet a value with slashes that is not an absolute
  // path gives no icon.
  apps.addAppWithIconValue("path-like", "../fake-theme/48x48/apps/fake-editor");
  apps.addAppWithIconValue("unknown-name", "no-such-icon-anywhere");
  AppIconCache cache(apps);

  const ImagePtr icon = cache.appIcon("themed", 24);
  ASSERT_TRUE(icon);
  EXPECT_TRUE(testing::sameRgb(testing::pixelAt(icon->render(), 12, 12), QColor(Qt::yellow)));
  for (const char* id : {"missing-file", "not-an-image", "path-like", "unknown-name"}) {
    EXPECT_FALSE(cache.appIcon(id, 24)) << id;
  }
  // Only "themed" left an entry; the four failures added none.
  EXPECT_EQ(cache.entryCount(), 1u);

  QIcon::setThemeSearchPaths(savedPaths);
  QIcon::setThemeName(savedTheme);
}

}  // namespace
}  // namespace tilewick
