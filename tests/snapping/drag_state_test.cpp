// The taps and the state machine of a drag: when a press becomes a window drag,
// the probe's pace, answers that come too late, and the right mouse as drag key.
#include "drag_fixture.hpp"

namespace tilewick::dragtest {
namespace {

TEST_F(DragTest, StartingMakesBothTapsWithTheKeyTapOff) {
  start();
  EXPECT_TRUE(controller->running());
  EXPECT_TRUE(inside().tap);
  EXPECT_TRUE(controller->hasKeyTap());
  EXPECT_TRUE(input.mouseTapEnabled());
  EXPECT_FALSE(input.keyTapEnabled());
  EXPECT_EQ(inside().overlays.size(), 2u);
}

TEST_F(DragTest, TapsThatCannotBeMadeAreLoggedAndOnlyTheMouseTapIsNeeded) {
  input.failKeyTap(true);
  start();
  EXPECT_TRUE(controller->running());
  EXPECT_FALSE(controller->hasKeyTap());
  EXPECT_TRUE(
      logged("Keyboard tap for keys-while-dragging couldn't be created; 1\u20139 and Esc during a drag are off", true));

  // Without a mouse tap nothing runs and no key tap is tried.
  controller.reset();
  sim::SimInput broken(clock);
  broken.failMouseTap(true);
  auto quarters = quire::Layout(quire::Uuid::random(), "Quarters", quire::GridSpec::evenGrid(2, 2), 0);
  SnapController other(*service, metrics, quire::AppConfig({quarters}),
                       SnapControllerPorts{desktop.displays(), desktop.applications(), overlayWindows,
                                           desktop.beeper(), desktop.logger(), clock, scheduler,
                                           [](int64_t) { return Rgba{}; }, {}, &broken});
  EXPECT_FALSE(other.startSnapping());
  EXPECT_FALSE(other.running());
  EXPECT_EQ(broken.calls(), std::vector<std::string>{"startMouseTap"});
  EXPECT_TRUE(logged("Event tap creation failed", true));
}

TEST_F(DragTest, ATapTheSystemDisabledIsEnabledAgain) {
  start();
  input.disableMouseTap();
  EXPECT_TRUE(input.mouseTapEnabled());
  EXPECT_EQ(metrics.tapReenabled, 1);
  EXPECT_TRUE(logged("Event tap was disabled by the system; re-enabled", true));

  // The key tap only when it should be on; silently.
  input.setFlags(kShift);
  windowDragTo({300, 300});
  ASSERT_TRUE(input.keyTapEnabled());
  input.disableKeyTap();
  EXPECT_TRUE(input.keyTapEnabled());
  EXPECT_EQ(metrics.tapReenabled, 1);
}

TEST_F(DragTest, AMoveOfMoreThanTwoPointsWithAnUnchangedSizeIsAWindowDrag) {
  struct Case {
    const char* what;
    double dx, dy, dw, dh;
    bool windowDrag;
  };
  const Case cases[] = {
      {"moved exactly 2.0", 2.0, 0, 0, 0, false},
      {"moved 2.01", 2.01, 0, 0, 0, true},
      {"moved diagonally 1.5, 1.5", 1.5, 1.5, 0, 0, true},
      {"width changed by 2.0", 30, 0, 2.0, 0, false},
      {"width changed by 1.99", 30, 0, 1.99, 0, true},
      {"height changed by 2.0", 0, 30, 0, 2.0, false},
      {"height changed by 1.99", 0, 30, 0, -1.99, true},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    desktop.edit(editor, [](sim::SimWindow& w) { w.frame = Rect(100, 100, 400, 300); });
    pressAt({150, 150});
    desktop.edit(editor, [&](sim::SimWindow& w) {
      w.frame = Rect(100 + c.dx, 100 + c.dy, 400 + c.dw, 300 + c.dh);
    });
    clock.advance(31 * kMillis);
    input.leftDragged({160, 160});
    runAll();
    EXPECT_EQ(inside().isWindowDrag, c.windowDrag);
    input.leftUp();
    runAll();
  }
}

TEST_F(DragTest, FrameReadsAreOneAtATimeAndMoreThan30msApart) {
  start();
  pressAt({150, 150});
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame.size.width += 40; });  // resized by an edge
  const Nanos pressed = clock.peekUptime();

  clock.setUptime(pressed + 31 * kMillis);
  input.leftDragged({190, 150});
  EXPECT_EQ(queue.pending(), 1u) << "the first read";
  clock.setUptime(pressed + 90 * kMillis);
  input.leftDragged({200, 150});
  EXPECT_EQ(queue.pending(), 1u) << "one read in flight at most";
  runAll();
  EXPECT_FALSE(inside().isWindowDrag);

  const Nanos lastRead = pressed + 31 * kMillis;
  clock.setUptime(lastRead + 30 * kMillis);
  input.leftDragged({210, 150});
  EXPECT_EQ(queue.pending(), 0u) << "30 ms after the last read is too soon";
  clock.setUptime(lastRead + 30 * kMillis + 1);
  input.leftDragged({220, 150});
  EXPECT_EQ(queue.pending(), 1u) << "an edge resize is probed until the release";
  runAll();
}

TEST_F(DragTest, APressWithoutAWindowNeverShowsAnything) {
  start();
  input.setFlags(kShift);
  pressAt({1000, 800});  // the desktop
  clock.advance(31 * kMillis);
  input.leftDragged({1100, 700});
  runAll();
  EXPECT_FALSE(inside().dragWindow);
  EXPECT_EQ(queue.pending(), 0u);
  EXPECT_FALSE(inside().isWindowDrag);
  EXPECT_FALSE(shown(0));
}

TEST_F(DragTest, APressSeenAfterTheWindowMovedOnIsFoundUnderThePointer) {
  start();
  input.setFlags(kShift);
  // The manager has carried the window away with the hand before the press
  // reached us: its old place is the desktop now.
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame.origin.x += 500; });
  pressAt({150, 150});
  EXPECT_FALSE(inside().dragWindow);
  input.leftDragged({660, 150});
  // Looked up where the pointer is when the lookup runs: the window has
  // gone further with it since that motion.
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame.origin.x += 300; });
  desktop.setPointer(Point{960, 150});
  runAll();
  ASSERT_TRUE(inside().dragWindow);
  EXPECT_EQ(inside().dragWindow->element.raw, editor.raw);
  desktop.setPointer(std::nullopt);
  dragTo({1000, 150});
  EXPECT_TRUE(inside().isWindowDrag);
  EXPECT_TRUE(shown(0));

  // Looked up again once only: a drag across the desktop costs no lookup per motion.
  pressAt({1000, 800});
  for (int x : {1010, 1020, 1030}) {
    input.leftDragged({static_cast<double>(x), 800});
    runAll();
  }
  EXPECT_FALSE(inside().dragWindow);
  size_t lookups = 0;
  for (const auto& call : desktop.calls()) lookups += call.text.rfind("windowAt ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(lookups, 4u) << "two for each press";
}

TEST_F(DragTest, LateWindowAnswersChangeNothing) {
  start();
  // Released before the answer came.
  input.leftDown({150, 150});
  input.leftUp();
  runAll();
  EXPECT_FALSE(inside().dragWindow);

  // The answer to the first press arrives after the second press.
  const WindowHandle viewer = addWindow(kViewer, Rect(900, 100, 300, 300), 777);
  input.leftDown({150, 150});
  input.leftUp();
  input.leftDown({1000, 200});
  runAll();
  ASSERT_TRUE(inside().dragWindow);
  EXPECT_EQ(inside().dragWindow->element.raw, viewer.raw);
  EXPECT_EQ(inside().dragOriginFrame, Rect(900, 100, 300, 300));
}

// On a busy machine the button can go up before the answers that tell a
// window drag: with the drag key held, the drop waits for them.
TEST_F(DragTest, AReleaseBeforeTheDragIsToldStillDropsWhereTheButtonWentUp) {
  struct Case {
    const char* what;
    std::optional<bool> managerMoves;  // known from the press, or read
    bool keyFromThePress;
    bool windowMoves;
    Point release;
    std::optional<int64_t> zone;  // where the window is dropped
  };
  const Case cases[] = {
      {"key held from the press, grip known, window left in place", false, true, false, {700, 450}, 1},
      // Still under the press when the press's answer comes.
      {"key held from the press, the manager carried the window", true, true, true, {340, 110}, 0},
      {"key pressed during the manager's move, read in flight", std::nullopt, false, true, {700, 450}, 1},
      {"a click with the key held", false, true, false, {240, 110}, std::nullopt},
      {"the window stayed and no grip is known", std::nullopt, true, false, {700, 450}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restartWithTitleBar(c.managerMoves);
    input.setFlags(c.keyFromThePress ? kShift : 0);
    input.leftDown({240, 110});
    if (!c.keyFromThePress) runAll();  // the press's answer is in; the read after the motion is not
    if (c.windowMoves) {
      desktop.edit(editor, [&](sim::SimWindow& w) { w.frame.origin = {c.release.x - 140, c.release.y - 10}; });
    }
    clock.advance(31 * kMillis);
    input.setFlags(kShift);
    input.leftDragged(c.release);
    input.leftUp();
    const size_t before = desktop.callTexts().size();
    runAll();
    const auto calls = desktop.callTexts();
    const bool moveAsked = std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end(),
                                       [](const std::string& t) { return t.rfind("beginMove", 0) == 0; });
    EXPECT_FALSE(moveAsked) << "a move asked for once the button is up would hold the pointer";
    if (c.zone) {
      EXPECT_EQ(frameOf(editor), zone(0, *c.zone));
    } else {
      EXPECT_EQ(frameOf(editor), Rect(100, 100, 400, 300));
    }
    EXPECT_FALSE(shown(0));
    EXPECT_FALSE(inside().isWindowDrag);
    input.setFlags(0);
  }
  desktop.setManagerMovesTitleBarDrag(std::nullopt);

  // A press after the release drops what the first drag still waited for.
  controller.reset();
  start();
  input.setFlags(kShift);
  pressAt({300, 300});
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame.origin.x += 50; });
  clock.advance(31 * kMillis);
  input.leftDragged({350, 300});
  input.leftUp();
  input.leftDown({300, 300});
  runAll();
  EXPECT_FALSE(inside().isWindowDrag);
  EXPECT_EQ(frameOf(editor).origin, (Point{150, 100}));
}

// The manager's move of a top-level under the held button is told in the
// order the server sent it: a press read after its window left the press
// point is still that window's drag, from the frame it had at the press.
TEST_F(DragTest, APressReadLateIsTheDragOfTheWindowItsManagerMoved) {
  for (const bool releasedFirst : {false, true}) {
    SCOPED_TRACE(releasedFirst ? "released before any answer" : "answers in while the button is held");
    controller.reset();
    desktop.edit(editor, [](sim::SimWindow& w) { w.frame = Rect(100, 100, 400, 300); });
    start();
    const Rect atPress = frameOf(editor);
    input.leftDown({150, 150});
    clock.advance(31 * kMillis);
    desktop.edit(editor, [](sim::SimWindow& w) { w.frame.origin = {650, 400}; });
    input.leftDragged({700, 450});
    input.topLevelMoved(kEditorNumber, atPress);
    input.setFlags(kShift);
    if (releasedFirst) input.leftUp();
    runAll();
    if (!releasedFirst) {
      EXPECT_TRUE(inside().isWindowDrag);
      EXPECT_EQ(inside().dragOriginFrame, atPress);
      EXPECT_TRUE(shown(0));
      input.leftUp();
      runAll();
    }
    EXPECT_EQ(frameOf(editor), zone(0, 1));
    EXPECT_FALSE(shown(0));
    input.setFlags(0);
  }
}

TEST_F(DragTest, ADragKeyHeldBeforeTheMoveShowsTheOverlayOnceTheProbeFindsIt) {
  start();
  input.setFlags(kShift);
  pressAt({150, 150});
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame.origin.x += 20; });
  clock.advance(31 * kMillis);
  input.leftDragged({170, 150});
  EXPECT_FALSE(shown(0));
  runAll();  // only the read's answer, no further event
  EXPECT_TRUE(shown(0));
  EXPECT_EQ(inside().activeScreen, 0);
  EXPECT_EQ(inside().hovered, ZoneSet{0});
}

// The key pressed just after the manager starts its move shows the zones at
// once, not at the probe's next turn 30 ms on.
TEST_F(DragTest, TheDragKeyPressedDuringTheManagersMoveReadsTheWindowAtOnce) {
  start();
  pressAt({150, 150});
  clock.advance(31 * kMillis);
  input.leftDragged({152, 150});
  runAll();
  EXPECT_FALSE(inside().isWindowDrag) << "the manager has not moved it yet";
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame.origin.x += 20; });
  clock.advance(5 * kMillis);
  input.setFlags(kShift);
  EXPECT_EQ(queue.pending(), 1u) << "read at once";
  runAll();
  EXPECT_TRUE(shown(0));
  input.leftUp();
  input.setFlags(0);
  runAll();

  // A read out when the key goes down may have been made before the move:
  // one more follows its answer.
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame = Rect(100, 100, 400, 300); });
  pressAt({150, 150});
  clock.advance(31 * kMillis);
  input.leftDragged({152, 150});
  ASSERT_TRUE(queue.runOne());
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame.origin.x += 20; });
  input.setFlags(kShift);
  EXPECT_EQ(queue.pending(), 0u);
  runAll();
  EXPECT_TRUE(inside().isWindowDrag);
  EXPECT_TRUE(shown(0));
}

TEST_F(DragTest, AModifierChangeUpdatesTheTargetButNotThePointer) {
  start();
  windowDragTo({300, 300});
  EXPECT_FALSE(shown(0));
  controller->handleMouseEvent(MouseEvent{MouseEventType::flagsChanged, Point{1000, 10}, kShift, clock.peekUptime(), 0, {}});
  EXPECT_EQ(inside().lastLocation, (Point{300, 300}));
  EXPECT_TRUE(shown(0));
  EXPECT_EQ(inside().hovered, ZoneSet{0});

  // Letting go hides the overlay and clears the target; pressing again finds it anew.
  input.setFlags(kShift);
  input.setFlags(0);
  EXPECT_FALSE(shown(0));
  EXPECT_TRUE(inside().hovered.empty());
  dragTo({1200, 300});
  input.setFlags(kShift);
  EXPECT_EQ(inside().hovered, ZoneSet{2});
}

TEST_F(DragTest, APressHidesAFlashAndItsTimerThenDoesNothing) {
  start();
  controller->flashZones(std::nullopt, 1.0);
  ASSERT_TRUE(shown(0));
  pressAt({150, 150});
  EXPECT_FALSE(shown(0));
  EXPECT_FALSE(shown(1));
  input.leftUp();
  controller->flashZones(0, 5.0);
  scheduler.advance(1.0);  // the first flash's end
  EXPECT_TRUE(shown(0));
}

// ------------------------------------------------------- right mouse as drag key

class RightMouseTest : public DragTest {
 protected:
  void SetUp() override {
    start([](quire::Settings& s) { s.dragModifier = quire::Settings::DragModifier::rightMouse; });
  }
};

TEST_F(RightMouseTest, RightClicksOutsideAWindowDragReachTheApplication) {
  input.rightClick();
  pressAt({150, 150});
  input.rightClick();
  EXPECT_EQ(input.applicationEvents(), (std::vector<std::string>{"rightDown", "rightUp", "leftDown", "rightDown", "rightUp"}));
  EXPECT_FALSE(inside().zonesToggledOn);
}

TEST_F(RightMouseTest, RightClicksToggleTheZonesAndDropWhereTheyAreHighlighted) {
  std::vector<PlacedMove> moves;
  controller->setOnPlaced([&](const PlacedMove& m) { moves.push_back(m); });
  windowDragTo({300, 300});
  EXPECT_TRUE(input.keyTapEnabled()) << "the key tap watches right clicks for the whole window drag";
  input.clearRecords();

  input.rightClick();  // zones on
  EXPECT_TRUE(shown(0));
  EXPECT_EQ(inside().hovered, ZoneSet{0});
  dragTo({250, 880});
  input.setFlags(0);  // modifier keys don't matter in this mode
  EXPECT_TRUE(shown(0));

  // In a gap of nothing: off again. Then on, and a drop.
  inside().hovered.clear();
  input.rightClick();
  EXPECT_FALSE(inside().zonesToggledOn);
  EXPECT_FALSE(shown(0));
  input.rightClick();
  ASSERT_EQ(inside().hovered, ZoneSet{0});
  input.rightClick();
  EXPECT_TRUE(logged("Dropped with a right-click"));
  EXPECT_TRUE(input.applicationEvents().empty()) << "every press and release of those clicks was kept";
  ASSERT_EQ(input.deliverPosted(), 1u);
  runAll();
  EXPECT_EQ(frameOf(editor), zone(0, 0));
  ASSERT_EQ(moves.size(), 1u);

  // The user's own release is kept from the application exactly once.
  input.clearRecords();
  input.leftUp();
  EXPECT_TRUE(input.applicationEvents().empty());
  EXPECT_FALSE(inside().awaitingRealLeftUp);
  EXPECT_FALSE(input.keyTapEnabled());
  input.leftDown({10, 10});
  input.leftUp();
  EXPECT_EQ(input.applicationEvents(), (std::vector<std::string>{"leftDown", "leftUp"}));
}

TEST_F(RightMouseTest, TheAwaitedReleaseIsGivenUpAfter15sOnlyWithTheButtonUp) {
  windowDragTo({300, 300});
  input.rightClick();
  input.rightClick();
  input.deliverPosted();
  runAll();
  ASSERT_TRUE(inside().awaitingRealLeftUp);

  scheduler.advance(15.0);  // the button is still down
  EXPECT_TRUE(inside().awaitingRealLeftUp);
  EXPECT_TRUE(input.keyTapEnabled());
  input.leftUp();
  EXPECT_FALSE(inside().awaitingRealLeftUp);

  // A release that never reaches the tap: after 15 s with the button up, the tap goes off.
  desktop.edit(editor, [](sim::SimWindow& w) { w.frame = Rect(100, 100, 400, 300); });
  windowDragTo({300, 300});
  input.rightClick();
  input.rightClick();
  input.deliverPosted();
  runAll();
  input.setKeyTapEnabled(false);  // the tap misses the release
  input.leftUp();
  input.setKeyTapEnabled(true);
  scheduler.advance(15.0);
  EXPECT_FALSE(inside().awaitingRealLeftUp);
  EXPECT_FALSE(input.keyTapEnabled());
}

TEST_F(RightMouseTest, MissedReleasesDoNotCostLaterClicksTheirOwn) {
  // A right-click drop whose left release the tap never saw: the next press starts clean.
  inside().awaitingRealLeftUp = true;
  inside().rightHeld = true;
  controller->updateKeyTapEnabled();
  input.leftDown({1000, 800});
  EXPECT_FALSE(inside().awaitingRealLeftUp);
  input.leftUp();
  input.rightDown();
  EXPECT_FALSE(inside().rightHeld);
  input.rightUp();
  EXPECT_EQ(input.applicationEvents(), (std::vector<std::string>{"leftDown", "leftUp", "rightDown", "rightUp"}));
  EXPECT_FALSE(input.keyTapEnabled());
}

TEST_F(DragTest, WithAModifierAsDragKeyRightClicksArePassedOn) {
  start();
  input.setFlags(kShift);
  windowDragTo({300, 300});
  input.clearRecords();
  input.rightClick();
  EXPECT_EQ(input.applicationEvents(), (std::vector<std::string>{"rightDown", "rightUp"}));
  EXPECT_EQ(inside().hovered, ZoneSet{0});
}

// Where a posted release cannot end the window manager's move, the right click
// that would drop keeps the target, and the user's release drops there.
TEST_F(RightMouseTest, WithoutPostedReleasesTheDropWaitsForTheRealRelease) {
  input.setCapabilities({false, false});
  windowDragTo({300, 300});
  input.rightClick();
  input.rightClick();
  EXPECT_TRUE(inside().targetFrozen);
  EXPECT_FALSE(inside().awaitingRealLeftUp);
  EXPECT_EQ(input.pendingPosted(), 0u);
  EXPECT_TRUE(logged("Dropped with a right-click"));

  dragTo({1200, 300});
  EXPECT_EQ(inside().hovered, ZoneSet{0}) << "the target stays";
  input.keyDown(20);  // digits change nothing now
  EXPECT_EQ(inside().hovered, ZoneSet{0});
  input.leftUp();
  runAll();
  EXPECT_EQ(frameOf(editor), zone(0, 0));
  EXPECT_FALSE(inside().targetFrozen);
  EXPECT_EQ(input.applicationEvents().back(), "leftUp");
}

}  // namespace
}  // namespace tilewick::dragtest
