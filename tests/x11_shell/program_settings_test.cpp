// A change made in the real program's settings window, found the way a screen
// reader finds it and clicked with the pointer: it is written to config.json
// and the running program follows it.
// Qt's headers go before Xlib's macros.
#include "x11_shell/accessible_tree.hpp"

#include <X11/keysym.h>

#include <regex>

#include "x11_shell/program_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

class ProgramSettingsTest : public ProgramTest {
 protected:
  int placedByDrag() const { return timesLogged(" via drag "); }
};

TEST_F(ProgramSettingsTest, TheDragKeyChosenInTheSettingsWindowIsTheOneThatShowsTheZones) {
  startBus();
  extraEnvironment = {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
  auto client = launch();
  ASSERT_TRUE(client);
  startProgram();
  // The settings window, as the launcher's activation opens it.
  ASSERT_TRUE(toolOutput({"gdbus", "call", "--session", "--dest", "io.tilewick.Tilewick", "--object-path",
                          "/io/tilewick/Tilewick", "--method", "org.freedesktop.Application.Activate", "{}"}));
  ASSERT_TRUE(session->waitUntil([&] { return windowTitled("Tilewick Settings"); }, 15000ms));
  auto tree = AccessibleTree::connect(busAddress);
  ASSERT_TRUE(tree);
  std::optional<QRect> control;
  ASSERT_TRUE(session->waitUntil(
      [&] {
        control = tree->findControl("Ctrl", "Shift");
        return control && !control->isEmpty();
      },
      15000ms));
  click(control->center().x(), control->center().y());
  EXPECT_TRUE(session->waitUntil(
      [&] { return std::regex_search(configText(), std::regex(R"("dragModifier"\s*:\s*"control")")); }, 15000ms))
      << configText();

  if (session->windowManager() == "fluxbox")
    GTEST_SKIP() << "fluxbox's stock bindings take a Ctrl drag on a title bar for tabbing";
  const quire::Rect work = session->workArea();
  ASSERT_TRUE(dragWithKey(client->window(), XK_Control_L, static_cast<int>(work.minX() + work.width() * 0.75),
                          static_cast<int>(work.midY())));
  EXPECT_TRUE(session->waitUntil([&] { return inRightHalf(client->window()); }, 15000ms));
  ASSERT_TRUE(session->waitUntil([&] { return placedByDrag() == 1; }, 15000ms));

  // Shift, the drag key until now, moves the window without zones.
  EXPECT_FALSE(dragWithKey(client->window(), XK_Shift_L, static_cast<int>(work.minX() + work.width() * 0.25),
                           static_cast<int>(work.midY())));
  // (Where the window ends up is the manager's: metacity and marco snap a
  // Shift-moved window to the screen's edge.)
  EXPECT_FALSE(session->waitUntil([&] { return placedByDrag() > 1; }, 2000ms));
}

}  // namespace
}  // namespace tilewick::x11test
