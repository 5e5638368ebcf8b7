// What a user sees of the real program, read back from the screen once with a
// compositor (xcompmgr) and once without: the rule-suggestion card, the draw
// overlay, the stack HUD, the zone overlay after the compositor stopped or
// started, and the tray icon on a dark and on a light panel. Each test keeps
// its picture in the build folder (docs/); the README shows copies of them.
// Qt's headers and gtest's go before Xlib's macros.
// clang-format off
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include "core/color_contrast.hpp"
#include "x11_shell/program_fixture.hpp"
#include "x11/screen_image.hpp"
// clang-format on

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

std::uint32_t rgbOf(QRgb pixel) { return static_cast<std::uint32_t>(pixel) & 0xffffffu; }

// The colour most pixels of the image have.
std::uint32_t commonColor(const QImage& image) {
  std::map<std::uint32_t, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ++counts[rgbOf(image.pixel(x, y))];
  }
  std::uint32_t best = 0;
  int most = -1;
  for (const auto& [color, n] : counts) {
    if (n > most) std::tie(best, most) = std::tie(color, n);
  }
  return best;
}

// The strongest contrast of any pixel of the image with `background`.
double strongestContrast(const QImage& image, std::uint32_t background) {
  double best = 1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) best = std::max(best, quire::contrastRatio(rgbOf(image.pixel(x, y)), background));
  }
  return best;
}

// Into the build folder's docs/, from where the README's copies come.
void keep(const QImage& image, const std::string& name) {
  const std::filesystem::path out = std::filesystem::path(TILEWICK_BUILD_DIR) / "docs" / (name + ".png");
  std::filesystem::create_directories(out.parent_path());
  EXPECT_TRUE(image.save(QString::fromStdString(out.string()))) << out;
}

std::string compositorSuffix(bool compositor) { return compositor ? "-composited" : "-plain"; }

class ProgramSurfacesTest : public ProgramTest, public ::testing::WithParamInterface<bool> {
 protected:
  SessionOptions options() const override {
    SessionOptions o;
    o.compositor = GetParam();
    return o;
  }
  void TearDown() override {
    client.reset();
    ProgramTest::TearDown();
  }

  // A window of the app "scribble", white, holds the focus while the program runs.
  void startWithScribble() {
    ClientOptions o;
    o.wmClass = "scribble";
    o.title = "Scribble";
    o.geometry = {{200, 200}, {900, 700}};
    client = launch(o);
    ASSERT_TRUE(client);
    startProgram();
    ASSERT_TRUE(session->ensureActive(client->window()));
  }

  void keep(const QImage& image, const std::string& name) { x11test::keep(image, name + compositorSuffix(GetParam())); }

  QRgb pixel(int x, int y) { return screenImage(session->display(), QRect(x, y, 1, 1)).pixel(0, 0); }

  std::unique_ptr<TestClient> client;
};

TEST_P(ProgramSurfacesTest, TheSuggestionCardsQuestionReadsOnItsOwnPanel) {
  ASSERT_NO_FATAL_FAILURE(startWithScribble());
  ASSERT_NO_FATAL_FAILURE(snapToFirstZoneByHotkey(3));
  ASSERT_TRUE(session->waitUntil([&] { return windowTitled("Always put ", true); }, 15000ms));
  const auto [x, y] = rootCorner(windowWithTitle("Always put ", true));
  const QRect card(x, y, 340, 132);
  // The card's own panel, not the white window beneath it, and on it the
  // question (right of the application's icon) and "Never for …" (bottom
  // left); a card mapped but not yet painted shows none of them at first.
  std::uint32_t panel = 0;
  double question = 1, never = 1;
  session->waitUntil(
      [&] {
        const QImage inside = screenImage(session->display(), card);
        panel = commonColor(inside);
        question = strongestContrast(inside.copy(16 + 40 + 12, 16, 340 - 16 - 40 - 12 - 16, 22), panel);
        never = strongestContrast(inside.copy(16, 132 - 16 - 28, 120, 28), panel);
        return panel != 0xffffffu && question >= 4.5 && never >= 3.0;
      },
      15000ms);
  keep(screenImage(session->display(), card.adjusted(-24, -24, 24, 24)), "suggestion-card");
  EXPECT_NE(panel, 0xffffffu);
  EXPECT_GE(question, 4.5) << std::hex << panel;
  EXPECT_GE(never, 3.0) << std::hex << panel;
}

TEST_P(ProgramSurfacesTest, TheDrawOverlayDarkensTheWindowsWithoutHidingThem) {
  ASSERT_NO_FATAL_FAILURE(startWithScribble());
  const int x = 650, y = 550;  // inside the white window
  ASSERT_EQ(rgbOf(pixel(x, y)), 0xffffffu);
  type(*session, {XK_Super_L, XK_Alt_L}, XK_d);
  // Grey: the white of the window darkened, neither black nor left as it was.
  const auto grey = [](QRgb p) {
    return qRed(p) > 100 && qRed(p) < 235 && std::abs(qRed(p) - qGreen(p)) <= 4 && std::abs(qRed(p) - qBlue(p)) <= 4;
  };
  ASSERT_TRUE(session->waitUntil([&] { return rgbOf(pixel(x, y)) != 0xffffffu; }, 15000ms));
  session->waitUntil([&] { return grey(pixel(x, y)); }, 2000ms);
  const QRgb dimmed = pixel(x, y);
  keep(screenImage(session->display()).scaled(1280, 720, Qt::KeepAspectRatio, Qt::SmoothTransformation),
       "draw-overlay");
  EXPECT_TRUE(grey(dimmed)) << std::hex << rgbOf(dimmed);

  type(*session, {}, XK_Escape);
  EXPECT_TRUE(session->waitUntil([&] { return rgbOf(pixel(x, y)) == 0xffffffu; }, 15000ms));
  EXPECT_TRUE(programPanels(true).empty());
}

TEST_P(ProgramSurfacesTest, TheStackHudShowsTheIconOfTheWindowInTheZone) {
  // A desktop entry with an icon of a colour found nowhere else on the screen.
  const auto data = home / "data";
  std::filesystem::create_directories(data / "applications");
  {
    std::ofstream icon(home / "scribble.xpm");
    icon << "/* XPM */\nstatic char* s[] = {\"16 16 1 1\", \"o c #ff7f00\",\n";
    for (int i = 0; i < 16; ++i) icon << "\"oooooooooooooooo\"" << (i < 15 ? ",\n" : "};\n");
    std::ofstream entry(data / "applications" / "scribble.desktop");
    entry << "[Desktop Entry]\nType=Application\nName=Scribble\nExec=scribble\nIcon=" << (home / "scribble.xpm").string()
          << "\n";
  }
  extraEnvironment = {{"XDG_DATA_HOME", data.string()}};
  ASSERT_NO_FATAL_FAILURE(startWithScribble());
  ASSERT_NO_FATAL_FAILURE(snapToFirstZoneByHotkey(1));

  const auto orange = [](QRgb p) { return qRed(p) > 230 && qGreen(p) > 100 && qGreen(p) < 155 && qBlue(p) < 40; };
  type(*session, {XK_Super_L, XK_Alt_L}, XK_Tab);
  // The HUD: the smallest of the program's panels shown; its icon drawn in it.
  QImage hud;
  int iconPixels = 0;
  ASSERT_TRUE(session->waitUntil(
      [&] {
        const auto panels = programPanels(true);
        if (panels.empty()) return false;
        const quire::Rect& r = *std::min_element(panels.begin(), panels.end(), [](const auto& a, const auto& b) {
          return a.width() * a.height() < b.width() * b.height();
        });
        hud = screenImage(session->display(), QRect(static_cast<int>(r.minX()), static_cast<int>(r.minY()),
                                                    static_cast<int>(r.width()), static_cast<int>(r.height())));
        iconPixels = 0;
        for (int y = 0; y < hud.height(); ++y) {
          for (int x = 0; x < hud.width(); ++x) iconPixels += orange(hud.pixel(x, y)) ? 1 : 0;
        }
        return iconPixels > 100;
      },
      15000ms))
      << iconPixels;
  keep(hud, "stack-hud");
  // Around the icon the HUD's dark glass, where the text is not.
  EXPECT_LT(qRed(hud.pixel(8, hud.height() / 2)), 120) << std::hex << rgbOf(hud.pixel(8, hud.height() / 2));
}

// The compositor stops (it is killed) or starts while the program runs; after
// the next drag no window of the program is left over the screen.
TEST_P(ProgramSurfacesTest, AfterTheCompositorChangesMidRunNoOverlayStaysAfterADrag) {
  ASSERT_NO_FATAL_FAILURE(startWithScribble());
  // The overlay drawn once the way the session began.
  ASSERT_TRUE(dragWithKey(client->window(), XK_Shift_L, 1500, 600));
  ASSERT_TRUE(session->waitUntil([&] { return programPanels(true).empty(); }, 15000ms));
  ASSERT_TRUE(GetParam() ? session->stopCompositor() : session->startCompositor());
  // At once, before any drag: an overlay kept mapped at opacity 0 would now
  // cover the white window, in the right half since the drop.
  EXPECT_TRUE(session->waitUntil([&] { return programPanels(true).empty(); }, 15000ms));
  EXPECT_TRUE(session->waitUntil([&] { return rgbOf(pixel(1900, 700)) == 0xffffffu; }, 15000ms));

  ASSERT_TRUE(dragWithKey(client->window(), XK_Shift_L, 800, 500));
  EXPECT_TRUE(session->waitUntil([&] { return programPanels(true).empty(); }, 15000ms));
  // Without a compositor now, nothing of the program is even mapped.
  if (GetParam()) {
    EXPECT_TRUE(programPanels().empty());
  }
  // The white window, now in the left half, shows through.
  EXPECT_TRUE(session->waitUntil([&] { return rgbOf(pixel(600, 700)) == 0xffffffu; }, 15000ms));
  keep(screenImage(session->display()).scaled(1280, 720, Qt::KeepAspectRatio, Qt::SmoothTransformation),
       "after-compositor-change");
}

INSTANTIATE_TEST_SUITE_P(Compositor, ProgramSurfacesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "WithCompositor" : "WithoutCompositor";
                         });

// Whether trayer holds the session's tray: a manager with a panel of its own
// (fluxbox, icewm, jwm) takes the tray before it.
bool trayerHoldsTheTray(Display* d) {
  const Window owner =
      XGetSelectionOwner(d, XInternAtom(d, ("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d))).c_str(), False));
  char* name = nullptr;
  const bool trayer = owner != None && XFetchName(d, owner, &name) && name && std::string(name) == "trayer";
  if (name) XFree(name);
  return trayer;
}

// The tray icon on trayer's panel tinted black, as tint2's stock panel is, and
// tinted white.
struct TrayCase {
  bool compositor;
  bool darkPanel;
};

class ProgramTrayIconTest : public ProgramTest, public ::testing::WithParamInterface<TrayCase> {
 protected:
  SessionOptions options() const override {
    SessionOptions o;
    o.compositor = GetParam().compositor;
    o.tray = true;
    o.trayArguments = {"--transparent", "true", "--alpha", "0", "--tint",
                       GetParam().darkPanel ? "0x000000" : "0xf2f2f2"};
    return o;
  }
};

TEST_P(ProgramTrayIconTest, TheIconContrastsWithThePanel) {
  if (!trayerHoldsTheTray(session->display())) GTEST_SKIP() << session->windowManager() << " holds the tray";
  startProgram();
  // trayer's panel: 64 × 24 at the screen's top right corner.
  const int width = DisplayWidth(session->display(), DefaultScreen(session->display()));
  const QRect panelArea(width - 64, 0, 64, 24);
  const std::uint32_t tint = GetParam().darkPanel ? 0x000000u : 0xf2f2f2u;
  // trayer's tint comes out a shade off.
  const auto panelTinted = [&](std::uint32_t c) { return quire::contrastRatio(c, tint) < 1.1; };
  double contrast = 1;
  QImage shot;
  // The icon shows once embedded, and again in the panel's colours.
  session->waitUntil(
      [&] {
        shot = screenImage(session->display(), panelArea);
        contrast = strongestContrast(shot, commonColor(shot));
        return contrast >= 3.0 && panelTinted(commonColor(shot));
      },
      15000ms);
  keep(shot.scaled(shot.size() * 4),
       std::string(GetParam().darkPanel ? "tray-dark" : "tray-light") + compositorSuffix(GetParam().compositor));
  EXPECT_TRUE(panelTinted(commonColor(shot))) << std::hex << commonColor(shot);
  EXPECT_GE(contrast, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Panels, ProgramTrayIconTest,
                         ::testing::Values(TrayCase{true, true}, TrayCase{true, false}, TrayCase{false, true},
                                           TrayCase{false, false}),
                         [](const ::testing::TestParamInfo<TrayCase>& p) {
                           return std::string(p.param.darkPanel ? "Dark" : "Light") +
                                  (p.param.compositor ? "WithCompositor" : "WithoutCompositor");
                         });

// The tray's menu as Qt draws it for an XEmbed tray: its picture for the
// README, the palette's keys in its shortcut column as the user types them.
using ProgramTrayMenuTest = ProgramWithTrayTest;

TEST_F(ProgramTrayMenuTest, AClickOnTheIconOpensTheMenu) {
  if (!trayerHoldsTheTray(session->display())) GTEST_SKIP() << session->windowManager() << " holds the tray";
  startProgram();
  const int width = DisplayWidth(session->display(), DefaultScreen(session->display()));
  const QImage before = screenImage(session->display(), QRect(width - 400, 0, 400, 700));
  // The icon sits in trayer's 64 × 24 panel at the top right corner; the
  // panel is looked at until the icon is drawn in it.
  ASSERT_TRUE(session->waitUntil(
      [&] {
        const QImage panel = screenImage(session->display(), QRect(width - 64, 0, 64, 24));
        return strongestContrast(panel, commonColor(panel)) >= 3.0;
      },
      15000ms));
  const QImage panel = screenImage(session->display(), QRect(width - 64, 0, 64, 24));
  int iconX = 0;
  for (int x = 0; x < panel.width(); ++x) {
    if (quire::contrastRatio(rgbOf(panel.pixel(x, 12)), commonColor(panel)) >= 3.0) iconX = x;
  }
  click(width - 64 + iconX - 4, 12);
  QImage menu;
  ASSERT_TRUE(session->waitUntil(
      [&] {
        menu = screenImage(session->display(), QRect(width - 400, 0, 400, 700));
        return menu != before && windowTitled("Tilewick", true);
      },
      15000ms));
  keep(menu, "status-menu");
}

}  // namespace
}  // namespace tilewick::x11test
