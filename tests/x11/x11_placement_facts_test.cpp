#include <gtest/gtest.h>
// Xlib's macros after the platform's headers.
#include "platform/linux/x11_placement_facts.hpp"

#include <X11/Xatom.h>

#include "harness/session_fixture.hpp"

namespace tilewick::x11test {
namespace {

using x11::PlacementFactsWatch;

class PlacementFactsTest : public SessionTest {
 protected:
  // What a placement would read of the window now.
  std::pair<x11::Facts, x11::Prepared> readNow(Window w) {
    x11::FrameWindows frameWindows;
    if (!connection) connection = std::make_unique<x11::Connection>();
    x11::PlacementReads reads(*connection, frameWindows);
    const auto question = reads.askPlacement(static_cast<xcb_window_t>(w));
    auto facts = reads.answer(static_cast<xcb_window_t>(w), question.settable);
    return {facts, reads.prepared(static_cast<xcb_window_t>(w), question.prepare)};
  }
  // Whether the kept facts come to match a fresh read; the watch reads
  // again after a change it cannot follow, which takes a moment. Nothing is
  // kept of a window out of the manager's frame (metacity's full screen).
  bool keptMatchesRead(PlacementFactsWatch& watch, Window w) {
    return session->waitUntil(
        [&] {
          auto known = watch.current(static_cast<xcb_window_t>(w));
          auto [facts, prepared] = readNow(w);
          if (!known) return !prepared.frameWindow;
          return known->facts == facts && known->prepared == prepared;
        },
        std::chrono::seconds(3));
  }
  // Whether the watch serves `w` for the lookup exactly while it is the
  // active window, once `want` is: asked for again while the manager (xfwm4)
  // hands the focus back.
  bool servedWhileActive(PlacementFactsWatch& watch, Window w, Window want) {
    auto asked = std::chrono::steady_clock::now();
    session->activate(want);
    return session->waitUntil(
        [&] {
          const bool served = watch.currentIfActive(static_cast<xcb_window_t>(w)).has_value();
          if (connection->cardinal(connection->root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW) != want) {
            if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(300)) {
              session->activate(want);
              asked = std::chrono::steady_clock::now();
            }
            return false;
          }
          return served == (want == w);
        },
        std::chrono::seconds(5));
  }
  std::unique_ptr<x11::Connection> connection;  // once the session's server runs
};

// The facts kept of a watched window are those a read gives, through moves
// and resizes by the manager (followed from their events) and a change of
// state (read again), until the window goes.
TEST_F(PlacementFactsTest, KeptFactsMatchAFreshReadThroughChanges) {
  auto client = launch();
  ASSERT_TRUE(client);
  const Window w = client->window();
  PlacementFactsWatch watch;
  watch.watch(static_cast<xcb_window_t>(w));
  ASSERT_TRUE(keptMatchesRead(watch, w));

  // Moved and resized, then only moved.
  const quire::Rect work = session->workArea();
  const quire::Rect areas[] = {{{work.minX() + 40, work.minY() + 30}, {700, 500}},
                               {{work.minX() + 300, work.minY() + 200}, {500, 400}},
                               {{work.minX() + 300, work.minY() + 100}, {500, 400}}};
  for (const auto& area : areas) {
    const auto before = session->visibleFrame(w);
    session->requestClientArea(w, area);
    ASSERT_TRUE(session->waitUntil([&] { return session->visibleFrame(w) != before; }));
    EXPECT_TRUE(keptMatchesRead(watch, w)) << "after a move to " << area.minX() << "," << area.minY();
  }

  session->setNetWmState(w, true, "_NET_WM_STATE_FULLSCREEN");
  ASSERT_TRUE(session->waitUntil([&] { return session->hasNetWmState(w, "_NET_WM_STATE_FULLSCREEN"); }));
  EXPECT_TRUE(keptMatchesRead(watch, w));
  session->setNetWmState(w, false, "_NET_WM_STATE_FULLSCREEN");
  ASSERT_TRUE(session->waitUntil([&] { return !session->hasNetWmState(w, "_NET_WM_STATE_FULLSCREEN"); }));
  EXPECT_TRUE(keptMatchesRead(watch, w));

  // Served for the lookup of the active window only while it is the active one.
  auto other = launch();
  ASSERT_TRUE(other);
  EXPECT_TRUE(servedWhileActive(watch, w, other->window()));
  EXPECT_TRUE(servedWhileActive(watch, w, w));

  ASSERT_TRUE(client->destroy(w));
  EXPECT_TRUE(session->waitUntil([&] { return !watch.current(static_cast<xcb_window_t>(w)); }));
}

}  // namespace
}  // namespace tilewick::x11test
