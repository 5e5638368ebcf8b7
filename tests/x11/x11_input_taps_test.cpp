/*
 * Feeds X11InputTaps pointer and key input through the test session and checks what its mouse tap
 * and key tap are handed. The fixture starts both taps with callbacks that write into one shared
 * Recorder. Events reach those callbacks through dispatchPending(), which pump() calls in a loop,
 * so a test makes input, pumps, then compares the record. The last test sets a second X11InputTaps
 * against the first on the same display to see which key grabs are refused.
 */
#include "platform/linux/x11_input_taps.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <thread>

#include "harness/session_fixture.hpp"

namespace tilewick::x11test {
namespace {

using namespace std::chrono_literals;

// What the two taps were handed, as short texts.
struct Recorder {
  std::vector<std::string> mouse;
  std::vector<std::string> keys;
  std::vector<MouseEvent> mouseEvents;
};

std::string text(const MouseEvent& e) {
  switch (e.type) {
    case MouseEventType::leftDown: return "leftDown";
    case MouseEventType::leftUp: return "leftUp";
    case MouseEventType::leftDragged: return "leftDragged";
    case MouseEventType::rightDragged: return "rightDragged";
    case MouseEventType::flagsChanged: return "flags " + std::to_string(e.flags);
    default: return "disabled";
  }
}

std::string text(const KeyTapEvent& e) {
  switch (e.type) {
    case KeyTapEventType::leftUp: return "leftUp";
    case KeyTapEventType::rightDown: return "rightDown";
    case KeyTapEventType::rightUp: return "rightUp";
    case KeyTapEventType::keyDown: return "key " + std::to_string(e.keyCode);
    default: return "disabled";
  }
}

class InputTapsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // A failed ASSERT in the base only returns from the base's SetUp; without this check the taps
    // would start without a session.
    if (HasFatalFailure()) return;
    taps = std::make_unique<X11InputTaps>(clock);
    ASSERT_TRUE(taps->startMouseTap([this](const MouseEvent& e) {
      seen.mouse.push_back(text(e));
      seen.mouseEvents.push_back(e);
    }));
    ASSERT_TRUE(taps->startKeyTap([this](const KeyTapEvent& e) {
      seen.keys.push_back(text(e));
      return true;
    }));
    taps->setKeyTapEnabled(true);
    pump();
  }

  // Hands over what arrived until `done` holds, or for a short while when no
  // condition is given (to see that nothing more comes).
  void pump(const std::function<bool()>& done = {}) {
    // With a condition this is an upper limit of 3 s, and running out of it is no failure here:
    // the caller's own checks have to catch that.
    const auto deadline = std::chrono::steady_clock::now() + (done ? 3000ms : 150ms);
    while (std::chrono::steady_clock::now() < deadline) {
      taps->dispatchPending();
      if (done && done()) return;
      std::this_thread::sleep_for(5ms);
    }
  }

  SystemClock clock;
  std::unique_ptr<X11InputTaps> taps;
  Recorder seen;
};

TEST_F(InputTapsTest, ButtonsFollowThePointerMappingAndScrollIsIgnored) {
  struct Case {
    std::string name;
    bool swapped;
    unsigned physical;
    std::vector<std::string> mouse, keys;
  };
  // A left press, drag and release goes to the mouse tap whole, and its release to the key tap as
  // well; of the right button the mouse tap gets the drag alone and the key tap the press and
  // release.
  const std::vector<Case> cases = {
      {"left", false, 1, {"leftDown", "leftDragged", "leftUp"}, {"leftUp"}},
      {"right", false, 3, {"rightDragged"}, {"rightDown", "rightUp"}},
      {"swapped left", true, 3, {"leftDown", "leftDragged", "leftUp"}, {"leftUp"}},
      {"swapped right", true, 1, {"rightDragged"}, {"rightDown", "rightUp"}},
      {"scroll", false, 4, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The map must name every button the pointer has.
    unsigned char map[64];
    const int buttons = XGetPointerMapping(session->display(), map, 64);
    ASSERT_GE(buttons, 5);
    // Entry i is the button that physical button i + 1 reports. Starting from the identity in each
    // case undoes an earlier swap; swapped, the map begins 3, 2, 1, so physical button 3 reports 1
    // and counts as left.
    for (int i = 0; i < buttons; ++i) map[i] = static_cast<unsigned char>(i + 1);
    if (c.swapped) std::swap(map[0], map[2]);
    ASSERT_EQ(XSetPointerMapping(session->display(), map, buttons), MappingSuccess);
    XSync(session->display(), False);
    pump();
    seen = {};
    session->movePointer(200, 200);
    session->button(c.physical, true);
    session->movePointer(260, 230);
    // For the scroll button nothing is expected to come, so this waits out its 3 s there.
    pump([&] { return !seen.mouse.empty() || !seen.keys.empty(); });
    session->button(c.physical, false);
    pump();
    EXPECT_EQ(seen.mouse, c.mouse);
    EXPECT_EQ(seen.keys, c.keys);
  }
}

TEST_F(InputTapsTest, MotionOfOneBatchIsOneDraggedEventAtThePointer) {
  session->movePointer(100, 100);
  session->button(1, true);
  pump([&] { return seen.mouse.size() == 1; });
  // Ten moves pile up before one dispatch, after the press has been handed over and before the
  // release is made. The last goes to 100 + 10 * 10, 100 + 5 * 10, which is the 200, 150 expected
  // below.
  for (int i = 1; i <= 10; ++i) session->movePointer(100 + 10 * i, 100 + 5 * i);
  taps->dispatchPending();
  session->button(1, false);
  pump([&] { return seen.mouse.size() >= 3; });
  ASSERT_EQ(seen.mouse, (std::vector<std::string>{"leftDown", "leftDragged", "leftUp"}));
  EXPECT_EQ(seen.mouseEvents[1].location, (quire::Point{200, 150}));
  EXPECT_GT(seen.mouseEvents[1].arrival, seen.mouseEvents[0].arrival);
}

TEST_F(InputTapsTest, ModifierKeysBecomeTheFourFlags) {
  struct Case {
    KeySym key;
    uint64_t flag;
  };
  for (const Case& c : {Case{XK_Shift_L, modifierFlag::shift}, Case{XK_Control_L, modifierFlag::control},
                        Case{XK_Alt_L, modifierFlag::option}, Case{XK_Super_L, modifierFlag::command}}) {
    SCOPED_TRACE(XKeysymToString(c.key));
    seen = {};
    session->key(c.key, true);
    pump([&] { return !seen.mouse.empty(); });
    session->key(c.key, false);
    pump([&] { return seen.mouse.size() >= 2; });
    // Modifier changes come through the mouse tap, each with the flags held after it, so letting
    // go of the only key held gives 0.
    EXPECT_EQ(seen.mouse, (std::vector<std::string>{"flags " + std::to_string(c.flag), "flags 0"}));
  }
}

TEST_F(InputTapsTest, KeysReachTheKeyTapOnlyWhileItIsEnabled) {
  for (KeySym k : {XK_Escape, XK_1, XK_9, XK_KP_1, XK_a}) {
    session->key(k, true);
    session->key(k, false);
  }
  pump([&] { return seen.keys.size() >= 5; });
  // The codes are the tap's own, not keysyms. The five releases add no entry, and 0 is a real key:
  // `a`.
  EXPECT_EQ(seen.keys, (std::vector<std::string>{"key 53", "key 18", "key 25", "key 83", "key 0"}));

  taps->setKeyTapEnabled(false);
  seen = {};
  session->key(XK_Escape, true);
  session->key(XK_Escape, false);
  pump();
  EXPECT_TRUE(seen.keys.empty());
}

TEST_F(InputTapsTest, GrabsFollowTheHeldModifiersAndReportKeysHeldElsewhere) {
  // A second program on the same display: it finds our grabs taken.
  X11InputTaps other(clock);
  ASSERT_TRUE(other.startKeyTap([](const KeyTapEvent&) { return false; }));
  // The keys another program holds, as the grabs' answers tell them.
  auto refusedOf = [&](X11InputTaps& t, const std::vector<int>& keys) {
    std::optional<std::vector<int>> told;
    t.setGrabbedKeys(keys, [&](std::vector<int> refused) { told = std::move(refused); });
    EXPECT_FALSE(told) << "the call waits for no answer";
    pump([&] {
      other.dispatchPending();
      return told.has_value();
    });
    // No answer in time gives -1, which no expectation below matches; an empty list would look
    // like every key being granted.
    return told.value_or(std::vector<int>{-1});
  };

  EXPECT_TRUE(refusedOf(*taps, {53, 18}).empty());
  EXPECT_EQ(refusedOf(other, {53, 18, 19}), (std::vector<int>{53, 18}));
  EXPECT_TRUE(refusedOf(other, {}).empty());

  // Holding Shift moves our grabs to Shift; the other program holds Shift too.
  // The other program hears of each change on its own connection, in its own time.
  session->key(XK_Shift_L, true);
  pump([&] { return !seen.mouse.empty(); });
  std::vector<int> taken;
  // Until the second program has noticed Shift it asks for plain 53, which is free by now, and
  // gets an empty answer; so it asks again until it is refused.
  pump([&] {
    other.dispatchPending();
    taken = refusedOf(other, {53});
    return taken == std::vector<int>{53};
  });
  EXPECT_EQ(taken, (std::vector<int>{53}));
  refusedOf(other, {});
  session->key(XK_Shift_L, false);
  pump([&] { return seen.mouse.size() >= 2; });

  EXPECT_TRUE(refusedOf(*taps, {}).empty());
  pump([&] {
    other.dispatchPending();
    taken = refusedOf(other, {53, 18});
    return taken.empty();
  });
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(refusedOf(*taps, {53, 19}), (std::vector<int>{53}));

  // A later call before the answers are in: only the later one is answered.
  int firstTold = 0;
  std::optional<std::vector<int>> secondTold;
  // The second program still holds 53, so the answer to this call would have been {53}; the empty
  // list checked at the end can only belong to the call for 19.
  taps->setGrabbedKeys({53}, [&](std::vector<int>) { ++firstTold; });
  taps->setGrabbedKeys({19}, [&](std::vector<int> refused) { secondTold = std::move(refused); });
  pump([&] { return secondTold.has_value(); });
  EXPECT_EQ(firstTold, 0);
  EXPECT_EQ(secondTold, std::vector<int>{});
}

}  // namespace
}  // namespace tilewick::x11test
