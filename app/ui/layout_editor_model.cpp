/*
 * Holds the state of one layout editing session: the grid, gap, name, status text and undo
 * history, without any widgets. Canvas actions, keys and menu payloads all end in the same few
 * edits. Those that can fail are tried on a copy of the grid first, so a refusal leaves the grid
 * and the history untouched. A successful edit saves the old state with pushUndo(), replaces grid_
 * and then calls refreshGrid() to update the canvas, in that order. The session ends once, through
 * finish(), which closes the window and hands over the outcome.
 */
#include "app/ui/layout_editor_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/text.hpp"

namespace tilewick {
namespace {

// How close to an existing line a split lands on that line instead.
constexpr double kSplitLineTolerance = 0.02;

// A layout without a grid, such as a freeform one, starts from two even columns.
quire::GridSpec initialGrid(const quire::Layout& layout) {
  if (const quire::GridSpec* g = layout.kind.gridSpec()) return *g;
  return quire::GridSpec::evenColumns(2);
}

// A zone id carried as a number in a menu item; none when it is no integer an
// id can hold.
std::optional<int64_t> zoneFromNumber(double value) {
  // The limit lies below 2^53, up to which a double holds every whole number exactly, so the cast
  // neither overflows nor changes the id. 3.0 gives 3, while 2.5 and NaN give none.
  if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) > 9.0e15) return std::nullopt;
  return static_cast<int64_t>(value);
}

using quire::text::trimmed;

// The integer part of a gap, kept within what the stepper can show.
int wholeGap(double gap) {
  // NaN and infinity have no integer value to cast to, so they count as 0. The clamp keeps the
  // rest within int, and truncation turns 7.9 into 7.
  if (!std::isfinite(gap)) return 0;
  return static_cast<int>(std::trunc(std::clamp(gap, -1.0e9, 1.0e9)));
}

}  // namespace

const std::string LayoutEditorModel::helpLine =
    "Click a zone to split it \u00b7 Shift-click splits across \u00b7 drag a line to resize \u00b7 drag across "
    "zones, then M to merge \u00b7 \u232b deletes the zone under the pointer \u00b7 right-click for more";
const std::string LayoutEditorModel::freeformNote =
    "Freeform layouts can't be edited here yet, so this starts from a new grid.";

// `name` is copied before `layout` is moved into original_, and the grid, gaps and status are then
// read from original_. Members initialise in declaration order, so the class must declare them in
// this sequence, with canvas_ after grid_ and gap_.
LayoutEditorModel::LayoutEditorModel(quire::Layout layout, quire::Rect area, bool canDelete, bool isNew,
                                     Beeper& beeper, FinishHandler onFinish)
    : name(layout.name),
      original_(std::move(layout)),
      canDelete_(canDelete),
      isNew_(isNew),
      beeper_(beeper),
      onFinish_(std::move(onFinish)),
      grid_(initialGrid(original_)),
      gap_(original_.gap),
      previewGap_(original_.gap),
      status_(original_.kind.isCanvas() ? freeformNote : helpLine),
      canvas_(grid_, gap_, area) {}

// Built on first use and then shared. The panel numbers its menu items by position in this list,
// and applyTemplate() relies on the same order.
const std::vector<LayoutEditorModel::Template>& LayoutEditorModel::templates() {
  using quire::GridSpec;
  static const std::vector<Template> list{
      {"Columns \u00d72", GridSpec::evenColumns(2)}, {"Columns \u00d73", GridSpec::evenColumns(3)},
      {"Columns \u00d74", GridSpec::evenColumns(4)}, {"Rows \u00d72", GridSpec::evenRows(2)},
      {"Rows \u00d73", GridSpec::evenRows(3)},       {"Grid 2\u00d72", GridSpec::evenGrid(2, 2)},
      {"Grid 2\u00d73", GridSpec::evenGrid(2, 3)},   {"Grid 3\u00d73", GridSpec::evenGrid(3, 3)},
      {"Priority (\u00bc \u00bd \u00bc)", GridSpec::priority()},
  };
  return list;
}

// Merge is offered for two or more selected zones even if they form no rectangle, and merge() then
// refuses. Delete needs a selection here, whereas the delete keys also accept the zone under the
// pointer.
LayoutEditorModel::Buttons LayoutEditorModel::buttons() const {
  const auto& selection = canvas_.selection;
  return Buttons{!undoStack_.empty(), !redoStack_.empty(), selection.size() >= 2,
                 !selection.empty() && grid_.zoneCount() > 1};
}

std::string LayoutEditorModel::gapLabel() const { return "Gap " + std::to_string(wholeGap(gap_)); }

// A gap of 7.5 is shown as 7, but the model keeps 7.5 until the stepper is changed.
int LayoutEditorModel::stepperValue() const { return wholeGap(gap_); }

// Uses the original name, so typing in the name field doesn't change the preview or cause it to be
// drawn again.
quire::Layout LayoutEditorModel::previewLayout() const {
  return quire::Layout(original_.id, original_.name, grid_, previewGap_);
}

void LayoutEditorModel::handleCanvasAction(const EditorCanvas::Action& action) {
  using Action = EditorCanvas::Action;
  if (const auto* split = std::get_if<Action::Split>(&action.value)) {
    quire::GridSpec copy = grid_;
    if (copy.splitZone(split->zone, split->axis, split->at, kSplitLineTolerance)) {
      // Must come before the assignment, because it stores the current grid_.
      pushUndo();
      grid_ = std::move(copy);
      refreshGrid();
      status_ = helpLine;
    } else {
      refuse("Too small to split there: each part must be at least 5% of the screen.");
    }
  } else if (const auto* move = std::get_if<Action::MoveLine>(&action.value)) {
    // The drag's one undo step was taken when it began.
    grid_.moveDivider(move->axis, move->index, move->to);
    refreshGrid();
  } else if (const auto* select = std::get_if<Action::Select>(&action.value)) {
    canvas_.selection = select->zones;
    status_ = select->zones.size() >= 2
                  ? std::to_string(select->zones.size()) + " zones selected: press M to merge, or click to clear."
                  : helpLine;
  } else {
    // What remains is the start of a line drag. Saving here, and not at each move, lets one undo
    // take back the whole drag.
    pushUndo();
  }
}

bool LayoutEditorModel::handleKey(const Key& key) {
  if (key.code == Key::Code::escape) {
    finish(Outcome{Outcome::Cancel{}});
    return true;
  }
  // Shift is not looked at, so Shift+M merges too. With Ctrl, Alt or Super the key is left
  // unconsumed for others.
  if (key.characters == "m" && !key.control && !key.alt && !key.super) {
    merge();
    return true;
  }
  if (key.code == Key::Code::backspace || key.code == Key::Code::forwardDelete) {
    // The key counts as consumed even when the deletion is refused.
    deleteZones(canvas_.zoneUnderPointer());
    return true;
  }
  return false;
}

// Split payloads hold the zone, an axis flag (0 for a vertical line, 1 for a horizontal one) and
// the position along the other direction. A click in zone 3 at (0.25, 0.6) gives {3, 0, 0.25} and
// {3, 1, 0.6}, which contextSplit() reads back.
std::vector<LayoutEditorModel::MenuItem> LayoutEditorModel::contextMenu(int64_t zone, quire::Point unit) const {
  using Kind = MenuItem::Kind;
  const auto z = static_cast<double>(zone);
  std::vector<MenuItem> items{
      {Kind::split, "Split Left and Right Here", "rectangle.split.2x1", {z, 0, unit.x}, {}},
      {Kind::split, "Split Top and Bottom Here", "rectangle.split.1x2", {z, 1, unit.y}, {}},
      {Kind::separator, {}, {}, {}, {}},
      {Kind::remove, "Delete Zone", "minus.square", {z}, {}},
  };
  const auto count = canvas_.selection.size();
  if (count > 1) {
    items.push_back({Kind::merge, "Merge " + std::to_string(count) + " Selected Zones", "arrow.triangle.merge", {},
                     "m"});
  }
  return items;
}

void LayoutEditorModel::contextSplit(const std::vector<double>& payload) {
  if (payload.size() != 3) return;
  const auto zone = zoneFromNumber(payload[0]);
  if (!zone) return;
  const auto axis = payload[1] != 0 ? quire::GridSpec::Axis::horizontal : quire::GridSpec::Axis::vertical;
  // Taking the canvas's path gives a menu split the same undo step, line tolerance and refusal as
  // a click.
  handleCanvasAction(EditorCanvas::Action{EditorCanvas::Action::Split{*zone, axis, payload[2]}});
}

void LayoutEditorModel::contextDelete(const std::vector<double>& payload) {
  if (payload.empty()) return;
  const auto zone = zoneFromNumber(payload[0]);
  if (!zone) return;
  // deleteZones() prefers the selection to the zone it is given, so a selection left in place
  // would be deleted instead of the zone that was right-clicked.
  canvas_.selection.clear();
  deleteZones(*zone);
}

void LayoutEditorModel::applyTemplate(int itemIndex) {
  const int index = itemIndex - 1;
  const auto& list = templates();
  // Checked before pushUndo(), so an unknown item leaves no empty undo step. A template replaces
  // the grid and keeps the gap.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
  pushUndo();
  grid_ = list[static_cast<size_t>(index)].grid;
  refreshGrid();
  canvas_.selection.clear();
}

void LayoutEditorModel::gapChanged(int value) {
  pushUndo();
  gap_ = value;
  refreshGap();
}

// The layout keeps its id in both cases; isNew_ only decides which outcome is reported.
void LayoutEditorModel::saveTapped() {
  quire::Layout layout = makeLayout(false);
  finish(isNew_ ? Outcome{Outcome::SaveAsNew{std::move(layout)}} : Outcome{Outcome::Save{std::move(layout)}});
}

void LayoutEditorModel::saveAsNew() { finish(Outcome{Outcome::SaveAsNew{makeLayout(true)}}); }

void LayoutEditorModel::merge() {
  const auto& selection = canvas_.selection;
  if (selection.size() < 2) {
    refuse("Drag across two or more zones first, then press M.");
    return;
  }
  quire::GridSpec copy = grid_;
  if (copy.mergeZones(selection)) {
    pushUndo();
    grid_ = std::move(copy);
    refreshGrid();
    // The selected ids belong to the grid before the merge and may name other zones now.
    canvas_.selection.clear();
    status_ = helpLine;
  } else {
    refuse("Those zones don't make a rectangle together, so they can't be merged.");
  }
}

void LayoutEditorModel::deleteZones(std::optional<int64_t> pointerZone) {
  std::vector<int64_t> targets(canvas_.selection.begin(), canvas_.selection.end());
  // The zone under the pointer counts only when nothing is selected.
  if (targets.empty() && pointerZone) targets.push_back(*pointerZone);
  if (targets.empty()) {
    refuse("Point at a zone and press \u232b, or drag across zones to select them first.");
    return;
  }
  // Ids change as zones go, so each target is found again by its centre.
  const auto zones = grid_.unitZones();
  std::vector<quire::Point> centres;
  for (int64_t id : targets) {
    const auto it = std::find_if(zones.begin(), zones.end(), [id](const quire::Zone& z) { return z.id == id; });
    if (it != zones.end()) centres.push_back({it->rect.midX(), it->rect.midY()});
  }
  quire::GridSpec copy = grid_;
  size_t removed = 0;
  for (const quire::Point& centre : centres) {
    // With three even columns and the first two selected, removing the first lets the second grow
    // to cover 0 to 0.667. Its old centre at 0.5 still lies inside it, so it is found under
    // whatever id it now has.
    if (const auto id = copy.zoneID(centre); id && copy.removeZone(*id)) ++removed;
  }
  if (removed == 0) {
    refuse(grid_.zoneCount() == 1 ? "A layout needs at least one zone."
                                  : "The zones around it don't line up with its edges, so it can't be deleted on "
                                    "its own. Select it with a neighbour and press M to merge instead.");
    return;
  }
  // One step covers all the zones removed, so a single undo brings them back together.
  pushUndo();
  grid_ = std::move(copy);
  refreshGrid();
  canvas_.selection.clear();
  status_ = removed < centres.size()
                ? "Deleted " + std::to_string(removed) + " of " + std::to_string(centres.size()) +
                      " zones; the others couldn't be removed without breaking a rectangle."
                : helpLine;
}

// Starts from the original so that whatever the editor doesn't change is carried over. A blank
// name falls back to the original one. A new id adds " copy" only if the name is unchanged: "Work"
// becomes "Work copy", but "Work 2" stays.
quire::Layout LayoutEditorModel::makeLayout(bool newID) const {
  quire::Layout layout = original_;
  std::string chosen = trimmed(name);
  if (chosen.empty()) chosen = original_.name;
  if (newID) {
    layout.id = quire::Uuid::random();
    if (chosen == original_.name) chosen += " copy";
  }
  layout.name = std::move(chosen);
  layout.kind = quire::Layout::Kind::grid(grid_);
  layout.gap = gap_;
  return layout;
}

// The handler is taken out and cleared before onClose(), because closing the window can lead back
// here as a cancel, which then returns at the first line. It is called last and from a local
// variable, as the owner may release the editor in it.
void LayoutEditorModel::finish(Outcome outcome) {
  if (!onFinish_) return;
  FinishHandler handler = std::move(onFinish_);
  onFinish_ = nullptr;
  if (onClose) onClose();
  handler(std::move(outcome));
}

// Call this before changing grid_ or gap_. A new edit drops the redo states, which no longer
// follow from the current one.
void LayoutEditorModel::pushUndo() {
  undoStack_.emplace_back(grid_, gap_);
  redoStack_.clear();
}

// Serves undo and redo alike, depending on which stack is passed as `from`. The current state goes
// onto `to` before it is replaced, so the step can be reversed. The selection is cleared because
// its ids belong to the grid being left.
void LayoutEditorModel::stepHistory(std::vector<State>& from, std::vector<State>& to) {
  if (from.empty()) return;
  State state = std::move(from.back());
  from.pop_back();
  to.emplace_back(grid_, gap_);
  grid_ = std::move(state.first);
  gap_ = state.second;
  refreshGrid();
  refreshGap();
  canvas_.selection.clear();
}

// The canvas works from its own grid, so every change to grid_ has to be followed by this call or
// the old zones stay on screen.
void LayoutEditorModel::refreshGrid() {
  canvas_.grid = grid_;
  previewGap_ = gap_;
}

// Changes only the status text, so callers must refuse before they touch the grid or the history.
void LayoutEditorModel::refuse(std::string text) {
  beeper_.beep();
  status_ = std::move(text);
}

}  // namespace tilewick
