/*
 * Turns pointer positions into edit requests and drawing geometry for a grid laid out in a unit
 * square. The input methods record the pointer and the gesture, and hand back requests; grid and
 * selection stay untouched here, so a request takes effect only once its receiver has applied it.
 * The drawing queries work everything out afresh from that shared state on each call. A press on a
 * line drags that line, while any other press stays pending until it becomes a click or a rubber
 * band.
 */
#include "app/ui/editor_canvas.hpp"

#include <algorithm>
#include <cmath>

namespace tilewick {
namespace {

// Farther than this between press and release makes a click a rubber band.
constexpr double kClickSlop = 4;
// The highlighted line is probed in this many stretches along its length.
constexpr int kLineSegments = 200;

}  // namespace

EditorCanvas::EditorCanvas(quire::GridSpec g, double gapPoints, quire::Rect area)
    : grid(std::move(g)), gap(gapPoints), area_(area) {}

// Half the gap comes off each side here and zoneRect takes the other half, which leaves a full gap
// both between neighbouring zones and along the area's border. With a gap of 16, an area from 0 to
// 1000 becomes 8 to 992.
quire::Rect EditorCanvas::innerRect() const {
  const quire::Rect s = area_.standardized();
  // Kept even when the gap leaves no room, so that the arithmetic never meets null.
  return quire::Rect(s.minX() + gap / 2, s.minY() + gap / 2, s.width() - gap, s.height() - gap);
}

// The result is not clamped: a point in the outer half-gap margin gives a value below 0 or above
// 1.
quire::Point EditorCanvas::unitPoint(quire::Point p) const {
  const quire::Rect inner = innerRect();
  return {(p.x - inner.origin.x) / inner.size.width, (p.y - inner.origin.y) / inner.size.height};
}

quire::Rect EditorCanvas::viewRect(const quire::Rect& u) const {
  const quire::Rect inner = innerRect();
  return quire::Rect(inner.origin.x + u.origin.x * inner.size.width, inner.origin.y + u.origin.y * inner.size.height,
                     u.size.width * inner.size.width, u.size.height * inner.size.height);
}

quire::Rect EditorCanvas::zoneRect(const quire::Rect& unit) const { return viewRect(unit).insetBy(gap / 2, gap / 2); }

// The space between two drawn zones reaches half a gap to each side of the line, so the extra 4
// points let the grab area overlap the zones. A gap of 16 gives 12; at 4 or less the floor of 6
// applies.
double EditorCanvas::lineTolerance() const { return std::max(6.0, gap / 2 + 4); }

// Distance is compared in display points, so the reach stays the same however large the area is.
// The position along the line goes to isZoneEdge in unit terms, which rejects places where the
// divider separates no zones.
std::optional<EditorCanvas::Line> EditorCanvas::lineHit(quire::Point p) const {
  const double tolerance = lineTolerance();
  const quire::Point u = unitPoint(p);
  const quire::Rect inner = innerRect();
  const auto vertical = grid.dividerPositions(Axis::vertical);
  for (size_t i = 0; i < vertical.size(); ++i) {
    const double x = inner.origin.x + inner.size.width * vertical[i];
    if (std::fabs(p.x - x) <= tolerance && grid.isZoneEdge(Axis::vertical, static_cast<int64_t>(i), u.y)) {
      return Line{Axis::vertical, static_cast<int64_t>(i)};
    }
  }
  const auto horizontal = grid.dividerPositions(Axis::horizontal);
  for (size_t i = 0; i < horizontal.size(); ++i) {
    const double y = inner.origin.y + inner.size.height * horizontal[i];
    if (std::fabs(p.y - y) <= tolerance && grid.isZoneEdge(Axis::horizontal, static_cast<int64_t>(i), u.x)) {
      return Line{Axis::horizontal, static_cast<int64_t>(i)};
    }
  }
  return std::nullopt;
}

std::optional<int64_t> EditorCanvas::zoneUnderPointer() const {
  if (!hover_ || !area_.contains(*hover_)) return std::nullopt;
  return grid.zoneID(unitPoint(*hover_));
}

std::optional<int64_t> EditorCanvas::hoveredZone() const {
  if (!hover_ || lineHit(*hover_)) return std::nullopt;
  return zoneUnderPointer();
}

std::optional<EditorCanvas::Line> EditorCanvas::highlightedLine() const {
  // A dragged line stays highlighted even when the pointer is farther from it than the tolerance.
  if (drag_.kind == Drag::Kind::line) return drag_.line;
  if (!hover_) return std::nullopt;
  return lineHit(*hover_);
}

std::vector<EditorCanvas::Segment> EditorCanvas::lineSegments(Line line) const {
  std::vector<Segment> out;
  const auto positions = grid.dividerPositions(line.axis);
  // A drag keeps only an index while the grid can be replaced from outside, so an index that no
  // longer exists yields no stretches.
  if (line.index < 0 || static_cast<size_t>(line.index) >= positions.size()) return out;
  const quire::Rect inner = innerRect();
  const double position = positions[static_cast<size_t>(line.index)];
  for (int i = 0; i < kLineSegments; ++i) {
    // Each stretch is judged by one sample at its middle, the first at 0.0025, which keeps samples
    // off the two ends of the line.
    if (!grid.isZoneEdge(line.axis, line.index, (i + 0.5) / kLineSegments)) continue;
    if (line.axis == Axis::vertical) {
      const double x = inner.origin.x + inner.size.width * position;
      // The bar is 4 points wide, centred on the line, and half a point longer than its share so
      // that consecutive stretches overlap without a seam.
      out.emplace_back(x - 2, inner.origin.y + inner.size.height * i / kLineSegments, 4,
                       inner.size.height / kLineSegments + 0.5);
    } else {
      const double y = inner.origin.y + inner.size.height * position;
      out.emplace_back(inner.origin.x + inner.size.width * i / kLineSegments, y - 2,
                       inner.size.width / kLineSegments + 0.5, 4);
    }
  }
  return out;
}

std::optional<std::pair<quire::Point, quire::Point>> EditorCanvas::splitPreview() const {
  // With a selection present a click clears it instead of splitting, so no split is previewed
  // then.
  if (drag_.kind != Drag::Kind::none || !selection.empty() || !hover_) return std::nullopt;
  const auto zone = hoveredZone();
  if (!zone) return std::nullopt;
  for (const quire::Zone& z : grid.unitZones()) {
    if (z.id != *zone) continue;
    const quire::Rect r = zoneRect(z.rect);
    if (r.isNull()) return std::nullopt;
    if (shiftHeld_) return std::pair{quire::Point{r.minX(), hover_->y}, quire::Point{r.maxX(), hover_->y}};
    return std::pair{quire::Point{hover_->x, r.minY()}, quire::Point{hover_->x, r.maxY()}};
  }
  return std::nullopt;
}

// The corners are put in order, so dragging up or left works too: from (100, 80) to (40, 120)
// gives origin (40, 80) and size 60 by 40.
std::optional<quire::Rect> EditorCanvas::rubberBand() const {
  if (drag_.kind != Drag::Kind::select) return std::nullopt;
  const quire::Point& a = drag_.start;
  const quire::Point& b = drag_.current;
  return quire::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// Lines are not consulted, so a point on a divider can still yield a zone.
std::optional<std::pair<int64_t, quire::Point>> EditorCanvas::contextTarget(quire::Point p) const {
  if (!area_.contains(p)) return std::nullopt;
  const quire::Point u = unitPoint(p);
  const auto zone = grid.zoneID(u);
  if (!zone) return std::nullopt;
  return std::pair{*zone, u};
}

EditorCanvas::Badge EditorCanvas::badge(int64_t zoneID, const quire::Rect& r) {
  Badge b;
  // A sixth of the shorter side, held between 36 and 84: a 600 by 300 zone gives 50.
  b.diameter = std::min(std::max(std::min(r.width(), r.height()) / 6, 36.0), 84.0);
  const double s = b.diameter;
  // Raised by 10 to make room for the size label, whose top then lies half a diameter below the
  // zone's middle.
  b.circle = quire::Rect(r.midX() - s / 2, r.midY() - s / 2 - 10, s, s);
  b.number = std::to_string(zoneID + 1);
  b.sizeLabel = quire::wholePointsText(r.width()) + " \u00d7 " + quire::wholePointsText(r.height());
  b.labelTop = b.circle.maxY() + 10;
  b.numberFontSize = s / 2;
  b.checkmarkPointSize = 0.32 * s;
  return b;
}

std::vector<EditorCanvas::Action> EditorCanvas::mouseDown(quire::Point p) {
  // Lines are tested before zones, so a press within the tolerance of a line can neither split nor
  // select.
  if (const auto line = lineHit(p)) {
    drag_ = Drag{Drag::Kind::line, *line, {}, {}};
    return {Action{Action::BeginLineDrag{}}};
  }
  drag_ = Drag{Drag::Kind::pending, {}, p, p};
  return {};
}

std::vector<EditorCanvas::Action> EditorCanvas::mouseDragged(quire::Point p) {
  // The view calls this instead of mouseMoved while the button is down, so the hover position has
  // to be kept current here.
  hover_ = p;
  std::vector<Action> out;
  switch (drag_.kind) {
    case Drag::Kind::line: {
      const quire::Point u = unitPoint(p);
      out.push_back(Action{Action::MoveLine{drag_.line.axis, drag_.line.index,
                                            drag_.line.axis == Axis::vertical ? u.x : u.y}});
      break;
    }
    case Drag::Kind::pending:
      // Moving 3 across and 3 down is about 4.24 and starts a band; exactly 4 is still a click.
      // Once selecting, returning to the start does not make it a click again.
      if (std::hypot(p.x - drag_.start.x, p.y - drag_.start.y) > kClickSlop) {
        drag_.kind = Drag::Kind::select;
        drag_.current = p;
        if (auto a = updateSelection()) out.push_back(std::move(*a));
      }
      break;
    case Drag::Kind::select:
      drag_.current = p;
      if (auto a = updateSelection()) out.push_back(std::move(*a));
      break;
    case Drag::Kind::none:
      break;
  }
  return out;
}

std::vector<EditorCanvas::Action> EditorCanvas::mouseUp(bool shift) {
  std::vector<Action> out;
  // Line drags and bands have already sent their requests while moving, so only a click has
  // something left to do.
  if (drag_.kind == Drag::Kind::pending) {
    const quire::Point start = drag_.start;
    if (!selection.empty()) {
      out.push_back(Action{Action::Select{}});
    } else if (area_.contains(start)) {
      // The split uses the press point, not the release point, which may lie up to the click slop
      // away.
      const quire::Point u = unitPoint(start);
      if (const auto zone = grid.zoneID(u)) {
        out.push_back(shift ? Action{Action::Split{*zone, Axis::horizontal, u.y}}
                            : Action{Action::Split{*zone, Axis::vertical, u.x}});
      }
    }
  }
  drag_ = Drag{};
  return out;
}

// The band replaces the selection rather than adding to it, and an unchanged set makes no request.
// It is tested against viewRect, without the second inset, so a band lying wholly in the gap
// between two zones still picks them.
std::optional<EditorCanvas::Action> EditorCanvas::updateSelection() const {
  const auto band = rubberBand();
  if (!band) return std::nullopt;
  std::set<int64_t> picked;
  for (const quire::Zone& z : grid.unitZones()) {
    if (viewRect(z.rect).intersects(*band)) picked.insert(z.id);
  }
  if (picked == selection) return std::nullopt;
  return Action{Action::Select{std::move(picked)}};
}

}  // namespace tilewick
