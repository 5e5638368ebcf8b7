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
  // The zones are up: one of the program's windows that bypass the manager is mapped.
  bool zonesShown() {
    Display* d = session->display();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    bool shown = false;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
    for (unsigned i = 0; i < count && !shown; ++i) {
      XWindowAttributes attributes;
      XClassHint hint{};
      if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable ||
          !attributes.override_redirect || !XGetClassHint(d, children[i], &hint)) {
        continue;
      }
      shown = hint.res_class != nullptr && std::string(hint.res_class).find("ilewick") != std::string::npos;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
    if (children) XFree(children);
    return shown;
  }

  int placedByDrag() {
    const std::string log = readLog();
    int n = 0;
    for (auto at = log.find(" via drag "); at != std::string::npos; at = log.find(" via drag ", at + 1)) ++n;
    return n;
  }

  // Drags the window by its manager's title bar to (x, y) with `key` held from
  // the moment the manager moves it until the drop; true when the program
  // showed its zones on the way.
  bool dragWithKey(Window w, KeySym key, int x, int y) {
    const auto frame = session->visibleFrame(w);
    const auto [clientX, clientY] = rootCorner(w);
    if (!frame || clientY <= frame->minY()) return false;
    const int fromX = static_cast<int>(frame->midX()), fromY = static_cast<int>((frame->minY() + clientY) / 2);
    session->movePointer(fromX, fromY);
    session->button(1, true);
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
      const auto before = rootCorner(w);
      session->movePointer(fromX + (x - fromX) * i / kSteps, fromY + (y - fromY) * i / kSteps);
      // The manager moves the window along with each step of the hand.
      session->waitUntil([&] { return rootCorner(w) != before; }, 2000ms);
      if (i == 2) session->key(key, true);
    }
    // Under load the program learns late that the drag moves a window: the
    // hand keeps still but for a twitch until the zones show, or long enough
    // to say they don't. The twitch moves the window by more than a click's
    // jitter, so that a press seen only now still finds a window drag.
    int polls = 0;
    const bool shown = session->waitUntil(
        [&] {
          if (++polls % 10 == 0) session->movePointer(x + 5 * ((polls / 10) % 2), y);
          return zonesShown();
        },
        key == XK_Control_L ? 15000ms : 2000ms);
    session->button(1, false);
    session->key(key, false);
    return shown;
  }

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
