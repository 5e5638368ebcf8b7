#pragma once
// What the layout editor's canvas knows and decides, without any widget: the
// mapping between the display and the grid's unit square, which line or zone a
// point is on, the mouse gesture and the edit requests it makes, and the
// measurements of everything the canvas draws. Points are display points, y
// growing downwards from the top of the display, like the grid's unit square.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/geometry.hpp"
#include "core/grid_spec.hpp"

namespace tilewick {

class EditorCanvas {
 public:
  using Axis = quire::GridSpec::Axis;

  // Edit requests sent to the editor; the canvas never changes the grid itself.
  struct Action {
    struct Split {
      int64_t zone = 0;
      Axis axis = Axis::vertical;
      double at = 0;  // unit x for a vertical line, unit y for a horizontal one
      friend bool operator==(const Split&, const Split&) = default;
    };
    struct MoveLine {
      Axis axis = Axis::vertical;
      int64_t index = 0;
      double to = 0;
      friend bool operator==(const MoveLine&, const MoveLine&) = default;
    };
    struct Select {
      std::set<int64_t> zones;
      friend bool operator==(const Select&, const Select&) = default;
    };
    // A line drag started: the editor keeps one undo step for the whole drag.
    struct BeginLineDrag {
      friend bool operator==(const BeginLineDrag&, const BeginLineDrag&) = default;
    };
    std::variant<Split, MoveLine, Select, BeginLineDrag> value;
    friend bool operator==(const Action&, const Action&) = default;
  };

  struct Line {
    Axis axis = Axis::vertical;
    int64_t index = 0;
    friend bool operator==(const Line&, const Line&) = default;
  };

  // The current mouse gesture.
  struct Drag {
    enum class Kind { none, pending, select, line };
    Kind kind = Kind::none;
    Line line;             // kind line
    quire::Point start;    // kinds pending and select
    quire::Point current;  // kind select
  };

  // One stretch of a highlighted line, in view points.
  using Segment = quire::Rect;

  // The measurements of a zone's badge.
  struct Badge {
    double diameter = 0;
    quire::Rect circle;
    std::string number;     // 1-based
    std::string sizeLabel;  // "1280 × 693"
    double labelTop = 0;    // the size label's top edge
    double numberFontSize = 0;
    double checkmarkPointSize = 0;
  };

  EditorCanvas(quire::GridSpec grid, double gap, quire::Rect area);

  // Written by the editor.
  quire::GridSpec grid;
  double gap = 0;
  std::set<int64_t> selection;

  const quire::Rect& area() const { return area_; }
  const Drag& drag() const { return drag_; }
  const std::optional<quire::Point>& hover() const { return hover_; }
  bool shiftHeld() const { return shiftHeld_; }

  // Mapping with the current gap and area.
  quire::Rect innerRect() const;
  quire::Point unitPoint(quire::Point p) const;
  quire::Rect viewRect(const quire::Rect& unit) const;
  // A zone as drawn: its view rectangle inset by half the gap once more.
  quire::Rect zoneRect(const quire::Rect& unit) const;

  double lineTolerance() const;
  // The grid line a point is on: vertical lines first, lowest index first.
  std::optional<Line> lineHit(quire::Point p) const;

  // The zone under the last pointer position (a point on a line counts).
  std::optional<int64_t> zoneUnderPointer() const;
  // The zone the drawing marks as hovered: none over a line or outside the area.
  std::optional<int64_t> hoveredZone() const;
  // The line drawn highlighted: the one being dragged, else the one under the pointer.
  std::optional<Line> highlightedLine() const;
  // The stretches of a line where it really separates two zones.
  std::vector<Segment> lineSegments(Line line) const;
  // The dashed split preview from one end to the other; none when not shown.
  std::optional<std::pair<quire::Point, quire::Point>> splitPreview() const;
  // The rubber band, only while selecting.
  std::optional<quire::Rect> rubberBand() const;
  // The zone a context menu is for, with the unit point clicked; none outside
  // the zones.
  std::optional<std::pair<int64_t, quire::Point>> contextTarget(quire::Point p) const;

  static Badge badge(int64_t zoneID, const quire::Rect& zoneRect);

  // Input. Each returns the edit requests it makes, in order.
  void mouseMoved(quire::Point p) { hover_ = p; }
  void mouseExited() { hover_.reset(); }
  void flagsChanged(bool shift) { shiftHeld_ = shift; }
  std::vector<Action> mouseDown(quire::Point p);
  std::vector<Action> mouseDragged(quire::Point p);
  std::vector<Action> mouseUp(bool shift);

 private:
  std::optional<Action> updateSelection() const;

  quire::Rect area_;
  Drag drag_;
  std::optional<quire::Point> hover_;
  bool shiftHeld_ = false;
};

}  // namespace tilewick
