#pragma once
// The layout editor's state and rules, without any widget: a private copy of the
// layout's grid and gap, the canvas state, an unbounded undo history, the status
// line, and the one outcome handed back when the editor finishes. Every grid edit
// is a core operation on a copy, kept only when it succeeds; a refused edit beeps
// and explains itself in the status line.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/ui/editor_canvas.hpp"
#include "core/grid_spec.hpp"
#include "core/layout.hpp"
#include "core/uuid.hpp"
#include "platform/beeper.hpp"

namespace tilewick {

class LayoutEditorModel {
 public:
  // The editor's only result.
  struct Outcome {
    struct Save {  // replaces the layout with the same id
      quire::Layout layout;
      friend bool operator==(const Save&, const Save&) = default;
    };
    struct SaveAsNew {  // added, and put on the edited display by the caller
      quire::Layout layout;
      friend bool operator==(const SaveAsNew&, const SaveAsNew&) = default;
    };
    struct Delete {
      quire::Uuid id;
      friend bool operator==(const Delete&, const Delete&) = default;
    };
    struct Cancel {
      friend bool operator==(const Cancel&, const Cancel&) = default;
    };
    std::variant<Save, SaveAsNew, Delete, Cancel> value;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };
  using FinishHandler = std::function<void(Outcome)>;

  // A key pressed on the canvas.
  struct Key {
    enum class Code { escape, backspace, forwardDelete, other };
    Code code = Code::other;
    std::string characters;  // ignoring modifiers, lower case
    bool control = false;
    bool alt = false;
    bool super = false;
  };

  struct Template {
    std::string title;
    quire::GridSpec grid;
  };

  // One entry of a zone's context menu.
  struct MenuItem {
    enum class Kind { split, remove, merge, separator };
    Kind kind = Kind::separator;
    std::string title;
    std::string symbol;
    std::vector<double> payload;  // split: zone, axis (0 vertical, 1 horizontal), position; remove: zone
    std::string keyEquivalent;
  };

  struct Buttons {
    bool undo = false;
    bool redo = false;
    bool merge = false;
    bool deleteZone = false;
    friend bool operator==(const Buttons&, const Buttons&) = default;
  };

  using State = std::pair<quire::GridSpec, double>;

  static const std::string helpLine;
  static const std::string freeformNote;

  // `area` is the display's visible frame in the canvas's coordinates.
  LayoutEditorModel(quire::Layout layout, quire::Rect area, bool canDelete, bool isNew, Beeper& beeper,
                    FinishHandler onFinish);

  // The "Start From…" templates, in menu order.
  static const std::vector<Template>& templates();

  const quire::Layout& original() const { return original_; }
  bool canDelete() const { return canDelete_; }
  bool isNew() const { return isNew_; }
  const quire::GridSpec& grid() const { return grid_; }
  double gap() const { return gap_; }
  const std::vector<State>& undoStack() const { return undoStack_; }
  const std::vector<State>& redoStack() const { return redoStack_; }
  const std::string& status() const { return status_; }
  EditorCanvas& canvas() { return canvas_; }
  const EditorCanvas& canvas() const { return canvas_; }
  bool finished() const { return !onFinish_; }

  // What the panel shows.
  Buttons buttons() const;
  std::string gapLabel() const;
  int stepperValue() const;
  // The layout the preview shows: the grid and gap as of the last grid refresh.
  quire::Layout previewLayout() const;

  // The name field's text.
  std::string name;
  // Called just before the outcome is handed back (the window closes).
  std::function<void()> onClose;

  void handleCanvasAction(const EditorCanvas::Action& action);
  // True when the key was consumed.
  bool handleKey(const Key& key);
  std::vector<MenuItem> contextMenu(int64_t zone, quire::Point unit) const;

  // The panel's and context menu's actions.
  void deleteZonesTapped() { deleteZones(std::nullopt); }
  void contextSplit(const std::vector<double>& payload);
  void contextDelete(const std::vector<double>& payload);
  void mergeSelection() { merge(); }
  // `itemIndex` counts the pull-down's title as item 0.
  void applyTemplate(int itemIndex);
  void gapChanged(int value);
  void undo() { stepHistory(undoStack_, redoStack_); }
  void redo() { stepHistory(redoStack_, undoStack_); }
  void saveTapped();
  void saveAsNew();
  void cancelTapped() { finish(Outcome{Outcome::Cancel{}}); }
  // The delete confirmation ended with its "Delete" button.
  void deleteConfirmed() { finish(Outcome{Outcome::Delete{original_.id}}); }

  void merge();
  void deleteZones(std::optional<int64_t> pointerZone);
  quire::Layout makeLayout(bool newID) const;
  // Hands the outcome back once; later calls do nothing.
  void finish(Outcome outcome);

 private:
  void pushUndo();
  void stepHistory(std::vector<State>& from, std::vector<State>& to);
  void refreshGrid();
  void refreshGap() { canvas_.gap = gap_; }
  void refuse(std::string text);

  quire::Layout original_;
  bool canDelete_;
  bool isNew_;
  Beeper& beeper_;
  FinishHandler onFinish_;
  quire::GridSpec grid_;
  double gap_;
  double previewGap_;
  std::vector<State> undoStack_;
  std::vector<State> redoStack_;
  std::string status_;
  EditorCanvas canvas_;
};

}  // namespace tilewick
