// Every symbol name the windows, panels and menus use draws ink, with the
// desktop's icon theme and without any. The names are read from the sources,
// so a view that starts using a new name fails here until it can be drawn.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "app/window/visuals/system_symbols.hpp"
#include "visuals/qt_app.hpp"
#include "tests/file_text.hpp"

namespace tilewick {
namespace {

namespace fs = std::filesystem;

// Literals that sit beside symbol names in the same statements but are not
// symbols: colour names, key hints and the like.
const std::set<std::string> kNotSymbols = {"blue",  "gray", "green", "indigo", "orange", "pink",   "purple",
                                           "red",   "teal", "yellow", "cyan",  "mint",   "brown", "esc",
                                           "granted", "none", "number", "off", "s"};

// The symbol-shaped literals of the drawing code: each dotted lowercase name,
// every lowercase literal of a statement that makes or passes a symbol, and
// every lowercase literal of a file about symbols.
std::set<std::string> symbolNamesInSources() {
  const std::regex literal(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re");
  const std::regex symbolStatement(
      R"(symbol|Symbol|section\(|Section\(|act\(|item\(|row\(|emptyNote\(|button\(|problem\(|SystemColor::)");
  const std::regex fileOrBusName(R"(^(io|org|com)\..*|.*\.(json|txt|log|desktop|conf|svg)$)");
  const std::regex comment(R"(//[^\n]*)");
  std::set<std::string> names;
  for (const char* folder : {"app/ui", "app/shell", "app/diagnostics", "app/window/visuals", "app/snapping",
                             "app/services"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(TILEWICK_SOURCE_DIR) / folder)) {
      const std::string file = entry.path().filename().string();
      const std::string ext = entry.path().extension().string();
      if ((ext != ".cpp" && ext != ".hpp") || file.rfind("system_symbols", 0) == 0) continue;
      std::string text = testing::fileText(entry.path());
      text = std::regex_replace(text, comment, "");
      const bool aboutSymbols = file.find("symbol") != std::string::npos;
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string statement = text.substr(start, end - start);
        const bool inSymbolStatement = aboutSymbols || std::regex_search(statement, symbolStatement);
        for (std::sregex_iterator it(statement.begin(), statement.end(), literal), stop; it != stop; ++it) {
          const std::string name = (*it)[1];
          if (std::regex_match(name, fileOrBusName) || kNotSymbols.count(name) != 0) continue;
          if (inSymbolStatement || name.find('.') != std::string::npos) names.insert(name);
        }
        start = end + 1;
      }
    }
  }
  return names;
}

int inkedPixels(const ImagePtr& image) {
  const QImage raster = image->render(2.0);
  int inked = 0;
  for (int y = 0; y < raster.height(); ++y)
    for (int x = 0; x < raster.width(); ++x) inked += raster.pixelColor(x, y).alpha() > 128 ? 1 : 0;
  return inked;
}

TEST(SymbolCoverage, EveryNameTheViewsUseDrawsInkWithAndWithoutAnIconTheme) {
  testing::qtApp();
  const std::set<std::string> names = symbolNamesInSources();
  // The scan itself still finds the views' names.
  for (const char* known : {"gearshape.fill", "keyboard", "sparkles", "pin", "display", "laptopcomputer",
                            "stethoscope", "power", "arrow.uturn.backward", "pencil"})
    EXPECT_EQ(names.count(known), 1u) << known;
  ASSERT_GE(names.size(), 60u);

  const QString theme = QIcon::themeName();
  for (const QString& themeName : {theme, QStringLiteral("tilewick-no-such-theme")}) {
    QIcon::setThemeName(themeName);
    for (const std::string& name : names) {
      SCOPED_TRACE(name + " with the theme '" + themeName.toStdString() + "'");
      ASSERT_TRUE(hasSymbol(name));
      for (auto color : {std::optional<QColor>(), std::optional<QColor>(QColor(Qt::red))}) {
        const ImagePtr image = symbolImage(name, 13, SymbolWeight::semibold, color);
        ASSERT_TRUE(image);
        // A 31 px square: a symbol covers well over a twentieth of it.
        EXPECT_GT(inkedPixels(image), 50);
      }
    }
  }
  QIcon::setThemeName(theme);
}

}  // namespace
}  // namespace tilewick
