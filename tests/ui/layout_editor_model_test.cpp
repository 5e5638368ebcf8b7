/*
 * Exercises LayoutEditorModel from opening a layout to its single final outcome. Edits come in as
 * canvas actions, keys, menu payloads or button calls; an accepted one changes the grid or gap and
 * leaves an undo step, while a refused one leaves the grid alone, sets a status line and beeps.
 * The model's own canvas mirrors its grid and gap and holds the selection that merge and delete
 * work on. Saving, deleting the layout or cancelling reports through a callback, which the fixture
 * collects in outcomes.
 */
#include "app/ui/layout_editor_model.hpp"

#include <gtest/gtest.h>

#include "tests/ui/editor_qt_app.hpp"

namespace tilewick {
namespace {

using Action = EditorCanvas::Action;
using Axis = quire::GridSpec::Axis;
using Outcome = LayoutEditorModel::Outcome;
using Key = LayoutEditorModel::Key;
using quire::GridSpec;
using quire::Layout;

const quire::Rect kArea(0, 30, 1000, 500);
const std::string kTooSmall = "Too small to split there: each part must be at least 5% of the screen.";

// Each call makes a fresh random id, so a test that compares ids has to keep the layout it passed
// in.
Layout gridLayout(GridSpec grid, std::string name = "Halves", double gap = 8) {
  return Layout(quire::Uuid::random(), std::move(name), std::move(grid), gap);
}

// Members are destroyed in reverse order, so editor goes first, while the beeper and the outcomes
// its callback writes to still exist.
struct EditorFixture : ::testing::Test {
  testing::CountingBeeper beeper;
  std::vector<Outcome> outcomes;
  std::unique_ptr<LayoutEditorModel> editor;

  // Opening again destroys the previous editor, so references from an earlier call dangle. The
  // beep count and the outcomes carry over, and loops that open several editors must reset them
  // where they count.
  LayoutEditorModel& open(Layout layout, bool canDelete = true, bool isNew = false) {
    editor = std::make_unique<LayoutEditorModel>(std::move(layout), kArea, canDelete, isNew, beeper,
                                                 [this](Outcome o) { outcomes.push_back(std::move(o)); });
    return *editor;
  }
  // Hands the request straight to the model, skipping the mouse handling; at is a fraction of the
  // whole area, not of the zone.
  void split(int64_t zone, Axis axis, double at) { editor->handleCanvasAction(Action{Action::Split{zone, axis, at}}); }
  void select(std::set<int64_t> zones) { editor->handleCanvasAction(Action{Action::Select{std::move(zones)}}); }
  // Accepts either kind of save. std::get throws if the editor ended by cancelling or deleting
  // instead. The result refers into outcomes, so it is valid until that list is cleared or grows.
  const Layout& finishedLayout() {
    EXPECT_EQ(outcomes.size(), 1u);
    if (const auto* s = std::get_if<Outcome::Save>(&outcomes.back().value)) return s->layout;
    return std::get<Outcome::SaveAsNew>(outcomes.back().value).layout;
  }
};

TEST_F(EditorFixture, FreeformLayoutStartsFromTwoColumnsAndSavesAsGrid) {
  const Layout canvasLayout(quire::Uuid::random(), "Free", Layout::Kind::canvas({{0, {0.1, 0.1, 0.3, 0.3}}}), 6);
  // A freeform layout has no grid to edit, so two even columns take its place and the status says
  // so. Saving keeps the id and the gap of 6 but replaces the kind.
  auto& e = open(canvasLayout);
  EXPECT_EQ(e.grid(), GridSpec::evenColumns(2));
  EXPECT_EQ(e.canvas().grid, GridSpec::evenColumns(2));
  EXPECT_EQ(e.status(), LayoutEditorModel::freeformNote);
  e.saveTapped();
  const Layout& saved = finishedLayout();
  EXPECT_EQ(saved.id, canvasLayout.id);
  EXPECT_EQ(saved.kind, Layout::Kind::grid(GridSpec::evenColumns(2)));
  EXPECT_EQ(saved.gap, 6);
}

TEST_F(EditorFixture, SplitKeepsSuccessAndRefusesTooSmallParts) {
  auto& e = open(gridLayout(GridSpec::evenColumns(2)));
  // Zone 0 spans 0 to 0.5, so a cut at 0.25 leaves two parts of 25% each, well above the 5%
  // minimum.
  split(0, Axis::vertical, 0.25);
  EXPECT_EQ(e.grid().zoneCount(), 3);
  EXPECT_EQ(e.canvas().grid, e.grid());
  EXPECT_EQ(e.undoStack().size(), 1u);
  // The stack holds the state from before the edit, grid first.
  EXPECT_EQ(e.undoStack().back().first, GridSpec::evenColumns(2));
  EXPECT_EQ(e.status(), LayoutEditorModel::helpLine);
  EXPECT_EQ(beeper.beeps, 0);

  const GridSpec before = e.grid();
  // The left part would be 1% wide. The refusal must leave no undo step, or a later undo would
  // seem to do nothing.
  split(0, Axis::vertical, 0.01);
  EXPECT_EQ(e.grid(), before);
  EXPECT_EQ(e.undoStack().size(), 1u);
  EXPECT_EQ(e.status(), kTooSmall);
  EXPECT_EQ(beeper.beeps, 1);
}

TEST_F(EditorFixture, LineDragIsOneUndoStepHoweverManyMoves) {
  auto& e = open(gridLayout(GridSpec::evenColumns(2)));
  // This request records the undo step; the moves after it add none. A drag therefore has to begin
  // with it to be undoable.
  e.handleCanvasAction(Action{Action::BeginLineDrag{}});
  // 0.99 would leave 1% on the right, yet the drag goes on and the line ends at 0.7.
  for (double to : {0.55, 0.6, 0.99, 0.7}) e.handleCanvasAction(Action{Action::MoveLine{Axis::vertical, 0, to}});
  EXPECT_EQ(e.undoStack().size(), 1u);
  EXPECT_EQ(e.grid().dividerPositions(Axis::vertical), std::vector<double>{0.7});
  EXPECT_EQ(e.canvas().grid, e.grid());
  // A press on a line that never moves still leaves its step.
  e.handleCanvasAction(Action{Action::BeginLineDrag{}});
  EXPECT_EQ(e.undoStack().size(), 2u);
  EXPECT_EQ(e.status(), LayoutEditorModel::helpLine);
  // The first undo takes back the press that moved nothing, the second the drag from 0.5 to 0.7.
  e.undo();
  e.undo();
  EXPECT_EQ(e.grid(), GridSpec::evenColumns(2));
}

TEST_F(EditorFixture, GapStepsUndoTogetherWithTheGrid) {
  auto& e = open(gridLayout(GridSpec::evenColumns(2), "Halves", 8));
  // Three edits give three steps: gap 8 to 10, the split, gap 10 to 12. Each step restores grid
  // and gap together, so undoing the split brings back two columns and keeps the gap at 10.
  e.gapChanged(10);
  split(0, Axis::vertical, 0.25);
  e.gapChanged(12);
  EXPECT_EQ(e.undoStack().size(), 3u);
  EXPECT_EQ(e.canvas().gap, 12);
  EXPECT_EQ(e.gapLabel(), "Gap 12");

  e.undo();
  EXPECT_EQ(e.gap(), 10);
  // The stepper has to follow an undo too, or its next click would count from the old gap.
  EXPECT_EQ(e.stepperValue(), 10);
  EXPECT_EQ(e.grid().zoneCount(), 3);
  e.undo();
  EXPECT_EQ(e.grid(), GridSpec::evenColumns(2));
  EXPECT_EQ(e.gap(), 10);
  e.undo();
  EXPECT_EQ(e.gap(), 8);
  EXPECT_EQ(e.canvas().gap, 8);
  EXPECT_EQ(e.redoStack().size(), 3u);

  // Undo with nothing left does nothing and does not beep.
  e.undo();
  EXPECT_EQ(e.redoStack().size(), 3u);
  EXPECT_EQ(beeper.beeps, 0);

  e.redo();
  EXPECT_EQ(e.gap(), 10);
  // A new edit after an undo empties the redo list.
  e.gapChanged(4);
  EXPECT_TRUE(e.redoStack().empty());
  // Undo is on and redo is off; the last two flags, for merging and deleting zones, are off
  // because nothing is selected.
  EXPECT_EQ(e.buttons(), (LayoutEditorModel::Buttons{true, false, false, false}));
}

TEST_F(EditorFixture, UndoClearsTheSelection) {
  auto& e = open(gridLayout(GridSpec::evenColumns(3)));
  // Gives undo something to take back, since with an empty stack it does nothing. The selection
  // must go even though this step changed just the gap.
  e.gapChanged(2);
  select({0, 1});
  e.undo();
  EXPECT_TRUE(e.canvas().selection.empty());
}

TEST_F(EditorFixture, SelectionTellsHowToMerge) {
  auto& e = open(gridLayout(GridSpec::evenColumns(3)));
  select({0, 1});
  EXPECT_EQ(e.canvas().selection, (std::set<int64_t>{0, 1}));
  EXPECT_EQ(e.status(), "2 zones selected: press M to merge, or click to clear.");
  // Two zones turn on both merge and delete; a single zone turns on delete alone and brings back
  // the ordinary help line.
  EXPECT_EQ(e.buttons(), (LayoutEditorModel::Buttons{false, false, true, true}));
  select({2});
  EXPECT_EQ(e.status(), LayoutEditorModel::helpLine);
  EXPECT_EQ(e.buttons(), (LayoutEditorModel::Buttons{false, false, false, true}));
  select({});
  EXPECT_EQ(e.buttons(), (LayoutEditorModel::Buttons{false, false, false, false}));
}

TEST_F(EditorFixture, MergeNeedsTwoZonesThatMakeARectangle) {
  struct Case {
    const char* name;
    std::set<int64_t> selection;
    int64_t zonesAfter;
    std::string status;
    int beeps;
  };
  // The 2 × 2 grid is numbered by rows, so 0 and 3 are opposite corners: a rectangle around them
  // would also take in 1 and 2.
  const std::vector<Case> cases{
      {"nothing selected", {}, 4, "Drag across two or more zones first, then press M.", 1},
      {"one zone", {3}, 4, "Drag across two or more zones first, then press M.", 1},
      {"diagonal", {0, 3}, 4, "Those zones don't make a rectangle together, so they can't be merged.", 1},
      {"a row", {0, 1}, 3, LayoutEditorModel::helpLine, 0},
  };
  for (const auto& c : cases) {
    beeper.beeps = 0;
    auto& e = open(gridLayout(GridSpec::evenGrid(2, 2)));
    // Set directly on the canvas, so the status checked below comes from the merge and not from a
    // Select request.
    e.canvas().selection = c.selection;
    e.mergeSelection();
    EXPECT_EQ(e.grid().zoneCount(), c.zonesAfter) << c.name;
    EXPECT_EQ(e.status(), c.status) << c.name;
    EXPECT_EQ(beeper.beeps, c.beeps) << c.name;
    // No beep stands for success here: a merge leaves one undo step, a refusal none.
    EXPECT_EQ(e.undoStack().size(), c.beeps == 0 ? 1u : 0u) << c.name;
    if (c.beeps == 0) {
      EXPECT_TRUE(e.canvas().selection.empty()) << c.name;
    }
  }
}

TEST_F(EditorFixture, DeleteFindsEachTargetAgainAndReportsPartialSuccess) {
  auto& e = open(gridLayout(GridSpec::evenColumns(3)));
  // Two removals succeed, 3 to 2 to 1, and the third is refused because a layout needs at least
  // one zone. Partial success counts as an edit: one undo step for both removals and no beep.
  e.canvas().selection = {0, 1, 2};
  e.deleteZonesTapped();
  EXPECT_EQ(e.grid().zoneCount(), 1);
  EXPECT_EQ(e.undoStack().size(), 1u);
  EXPECT_EQ(e.status(), "Deleted 2 of 3 zones; the others couldn't be removed without breaking a rectangle.");
  EXPECT_TRUE(e.canvas().selection.empty());
  EXPECT_EQ(beeper.beeps, 0);
}

TEST_F(EditorFixture, DeleteRefusals) {
  // The centre of a pinwheel lines up with none of its neighbours.
  const GridSpec pinwheel = *GridSpec::make({1 / 3.0, 1 / 3.0, 1 / 3.0}, {1 / 3.0, 1 / 3.0, 1 / 3.0},
                                            {{0, 0, 1}, {2, 3, 1}, {2, 4, 4}});
  struct Case {
    const char* name;
    GridSpec grid;
    std::set<int64_t> selection;
    std::optional<int64_t> pointer;
    std::string status;
  };
  const std::vector<Case> cases{
      {"no target", GridSpec::evenColumns(2), {}, std::nullopt,
       "Point at a zone and press \u232b, or drag across zones to select them first."},
      {"the last zone", GridSpec::evenColumns(1), {}, 0, "A layout needs at least one zone."},
      {"nothing lines up", pinwheel, {3}, std::nullopt,
       "The zones around it don't line up with its edges, so it can't be deleted on its own. Select it with a "
       "neighbour and press M to merge instead."},
  };
  for (const auto& c : cases) {
    beeper.beeps = 0;
    auto& e = open(gridLayout(c.grid));
    e.canvas().selection = c.selection;
    // The argument is the zone under the pointer, used when nothing is selected, as in the
    // one-zone case.
    e.deleteZones(c.pointer);
    EXPECT_EQ(e.grid(), c.grid) << c.name;
    EXPECT_EQ(e.status(), c.status) << c.name;
    EXPECT_EQ(beeper.beeps, 1) << c.name;
    EXPECT_TRUE(e.undoStack().empty()) << c.name;
  }
}

TEST_F(EditorFixture, DeleteZoneButtonNeedsASelectionAndMoreThanOneZone) {
  auto& e = open(gridLayout(GridSpec::evenColumns(2)));
  e.canvas().mouseMoved({250, 200});
  // The pointer is over zone 0, but the button ignores it: with no selection this is refused with
  // a beep, unlike the Backspace key.
  e.deleteZonesTapped();  // acts on the selection only
  EXPECT_EQ(e.grid().zoneCount(), 2);
  EXPECT_EQ(beeper.beeps, 1);
  select({0});
  EXPECT_TRUE(e.buttons().deleteZone);
  e.deleteZonesTapped();
  EXPECT_EQ(e.grid().zoneCount(), 1);
  select({0});
  // Zone 0 is selected, but it is the last one left, so the button stays off.
  EXPECT_FALSE(e.buttons().deleteZone);
}

TEST_F(EditorFixture, KeysOfTheCanvas) {
  struct Case {
    const char* name;
    Key key;
    bool consumed;
    int64_t zonesAfter;
  };
  // The three flags are ctrl, alt and super; any one of them stops M from merging. Forward delete
  // still works with ctrl held. A key that is not consumed returns false so that it can be handled
  // elsewhere.
  const std::vector<Case> cases{
      {"m merges (shift is not a modifier here)", {Key::Code::other, "m", false, false, false}, true, 2},
      {"ctrl-m does not", {Key::Code::other, "m", true, false, false}, false, 3},
      {"alt-m does not", {Key::Code::other, "m", false, true, false}, false, 3},
      {"super-m does not", {Key::Code::other, "m", false, false, true}, false, 3},
      {"backspace deletes the zone under the pointer", {Key::Code::backspace, "", false, false, false}, true, 2},
      {"forward delete too", {Key::Code::forwardDelete, "", true, false, false}, true, 2},
      {"other keys go on", {Key::Code::other, "x", false, false, false}, false, 3},
  };
  for (const auto& c : cases) {
    auto& e = open(gridLayout(GridSpec::evenColumns(3)));
    const bool deleting = c.key.code != Key::Code::other;
    // Delete cases leave the selection empty so that they act on the pointer, which at x = 900 is
    // over the third column.
    if (!deleting) e.canvas().selection = {0, 1};
    e.canvas().mouseMoved({900, 200});
    EXPECT_EQ(e.handleKey(c.key), c.consumed) << c.name;
    EXPECT_EQ(e.grid().zoneCount(), c.zonesAfter) << c.name;
  }
  auto& e = open(gridLayout(GridSpec::evenColumns(3)));
  EXPECT_TRUE(e.handleKey({Key::Code::escape, "", false, false, false}));
  // outcomes is not cleared in this test, so a size of 1 also shows that none of the keys above
  // ended the editor.
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes.back(), Outcome{Outcome::Cancel{}});
}

TEST_F(EditorFixture, TemplatesReplaceTheGridAndKeepTheGap) {
  const auto& list = LayoutEditorModel::templates();
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[0].title, "Columns \u00d72");
  EXPECT_EQ(list[6].grid, GridSpec::evenGrid(2, 3));
  EXPECT_EQ(list[8].title, "Priority (\u00bc \u00bd \u00bc)");

  auto& e = open(gridLayout(GridSpec::evenColumns(2), "Halves", 14));
  // Templates are numbered from 1, so 0, 10 and -1 are out of range and leave no undo step. Number
  // 9 below is list[8].
  for (int ignored : {0, 10, -1}) e.applyTemplate(ignored);
  EXPECT_TRUE(e.undoStack().empty());
  e.canvas().selection = {0, 1};
  e.applyTemplate(9);
  EXPECT_EQ(e.grid(), GridSpec::priority());
  EXPECT_EQ(e.gap(), 14);
  EXPECT_EQ(e.undoStack().size(), 1u);
  EXPECT_TRUE(e.canvas().selection.empty());
  EXPECT_EQ(e.previewLayout().kind, Layout::Kind::grid(GridSpec::priority()));
}

TEST_F(EditorFixture, ContextMenuItemsAndTheirPayloads) {
  auto& e = open(gridLayout(GridSpec::evenColumns(2)));
  auto items = e.contextMenu(1, {0.75, 0.4});
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].title, "Split Left and Right Here");
  // A split payload is the zone, then 0 for a vertical line or 1 for a horizontal one, then the
  // position. The vertical line takes the point's x, 0.75, and the horizontal one its y, 0.4. A
  // delete payload is the zone alone.
  EXPECT_EQ(items[0].payload, (std::vector<double>{1, 0, 0.75}));
  EXPECT_EQ(items[1].title, "Split Top and Bottom Here");
  EXPECT_EQ(items[1].payload, (std::vector<double>{1, 1, 0.4}));
  EXPECT_EQ(items[2].kind, LayoutEditorModel::MenuItem::Kind::separator);
  EXPECT_EQ(items[3].payload, (std::vector<double>{1}));
  e.canvas().selection = {0, 1};
  items = e.contextMenu(1, {0.75, 0.4});
  // The merge item is added once two zones are selected.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[4].title, "Merge 2 Selected Zones");
  EXPECT_EQ(items[4].keyEquivalent, "m");

  // Payloads of the wrong shape do nothing.
  for (const auto& bad : std::vector<std::vector<double>>{{1, 1}, {1, 1, 0.5, 0}, {NAN, 1, 0.4}, {1.5, 0, 0.5}}) {
    e.contextSplit(bad);
  }
  e.contextDelete({});
  EXPECT_EQ(e.grid(), GridSpec::evenColumns(2));
  EXPECT_EQ(beeper.beeps, 0);

  e.contextSplit({1, 1, 0.4});
  EXPECT_EQ(e.grid().dividerPositions(Axis::horizontal), std::vector<double>{0.4});
  e.canvas().selection = {0, 1};
  // The menu acts on the zone it was opened for, not on the selection: of the two selected zones
  // one goes, leaving 2 of 3. The selection is still cleared, because its numbers belonged to the
  // old grid.
  e.contextDelete({0});
  EXPECT_TRUE(e.canvas().selection.empty());
  EXPECT_EQ(e.grid().zoneCount(), 2);
}

TEST_F(EditorFixture, SavingNamesAndIds) {
  struct Case {
    const char* name;
    bool isNew;
    std::string field;
    bool asNew;
    std::string savedName;
    bool sameID;
    bool outcomeIsNew;
  };
  // Saving as new takes a new id, and adds "copy" if the name was left unchanged. A layout that is
  // already new keeps both its id and its name, yet is still reported as SaveAsNew.
  const std::vector<Case> cases{
      {"save keeps id and name", false, "Halves", false, "Halves", true, false},
      {"save trims the name", false, "  Wide \n", false, "Wide", true, false},
      {"a blank name falls back", false, " \t", false, "Halves", true, false},
      {"save as new copies", false, "Halves", true, "Halves copy", false, true},
      {"save as new with a new name", false, "Thirds", true, "Thirds", false, true},
      {"a new layout saves as new with its id", true, "Halves", false, "Halves", true, true},
  };
  for (const auto& c : cases) {
    outcomes.clear();
    // Kept by the test so that its id can be compared after the editor has received its own copy.
    const Layout original = gridLayout(GridSpec::evenColumns(2), "Halves", 8);
    auto& e = open(original, true, c.isNew);
    e.name = c.field;
    split(0, Axis::vertical, 0.25);
    // Together with the split, this makes the saved layout differ from the original, so the checks
    // show that the edited grid and gap are saved.
    e.gapChanged(16);
    if (c.asNew) e.saveAsNew(); else e.saveTapped();
    ASSERT_EQ(outcomes.size(), 1u) << c.name;
    EXPECT_EQ(std::holds_alternative<Outcome::SaveAsNew>(outcomes[0].value), c.outcomeIsNew) << c.name;
    const Layout& saved = finishedLayout();
    EXPECT_EQ(saved.name, c.savedName) << c.name;
    EXPECT_EQ(saved.id == original.id, c.sameID) << c.name;
    EXPECT_EQ(saved.gap, 16) << c.name;
    EXPECT_EQ(saved.kind, Layout::Kind::grid(e.grid())) << c.name;
  }
}

TEST_F(EditorFixture, FinishesOnceClosingFirst) {
  std::vector<std::string> order;
  auto& e = open(gridLayout(GridSpec::evenColumns(2)));
  // Records how many outcomes had arrived when the editor closed. "close:0" therefore proves that
  // closing comes before the report, and the single entry that it happens once.
  e.onClose = [&] { order.push_back("close:" + std::to_string(outcomes.size())); };
  e.deleteConfirmed();
  // The editor has already finished by deleting, so this save and the cancel after it must have no
  // effect.
  e.saveTapped();
  e.cancelTapped();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0], Outcome{Outcome::Delete{e.original().id}});
  EXPECT_EQ(order, std::vector<std::string>{"close:0"});
  EXPECT_TRUE(e.finished());
}

}  // namespace
}  // namespace tilewick
