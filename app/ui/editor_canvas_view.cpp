/*
 * Passes Qt mouse and key events to the canvas model and paints what the model reports. Positions
 * are scaled from widget pixels to display points on the way in, and the painter applies the
 * inverse scale on the way out, so the model deals in points alone. Requests from a mouse event go
 * to onAction before a repaint is scheduled, so painting sees the grid and selection as the
 * handler left them. Gesture state lives in the model.
 */
#include "app/ui/editor_canvas_view.hpp"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_fonts.hpp"
#include "app/window/visuals/system_symbols.hpp"
#include "app/window/visuals/zone_palette.hpp"

namespace tilewick {
namespace {

QRectF toQt(const quire::Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }

// Paints from back to front: shadow, disc, ring, number, checkmark, size label. Only the shadow
// step restores the painter, so pen, brush and font are left changed for the caller.
void drawZoneBadge(QPainter& painter, const EditorCanvas::Badge& badge, const QColor& color, bool selected,
                   const quire::Rect& zone) {
  const QRectF circle = toQt(badge.circle);
  const double s = badge.diameter;
  {
    // A soft shadow below the circle.
    painter.save();
    const QPointF centre = circle.center() + QPointF(0, 3);
    const double radius = s / 2 + 8;
    QRadialGradient shadow(centre, radius);
    // Stops are fractions of the radius. For a diameter of 50 the radius is 33 and the first stop
    // 21/33, about 0.64: full darkness up to there, then a fade to nothing at the rim.
    shadow.setColorAt((s / 2 - 4) / radius, QColor(0, 0, 0, 89));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(circle);
  if (selected) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 3));
    // A 3-point pen straddles its path, so moving the path out by 1.5 puts the ring's inner edge
    // on the disc's edge.
    painter.drawEllipse(circle.adjusted(-1.5, -1.5, 1.5, 1.5));
  }

  QFont number = systemFont(TextStyle::body);
  // The painter is already scaled, so this pixel size counts display points. Qt does not accept a
  // size of zero or less.
  number.setPixelSize(std::max(1, static_cast<int>(badge.numberFontSize)));
  number.setWeight(QFont::Bold);
  painter.setFont(number);
  painter.setPen(Qt::white);
  painter.drawText(circle, Qt::AlignCenter, QString::fromStdString(badge.number));

  if (selected) {
    if (const ImagePtr check =
            symbolImage("checkmark.circle.fill", badge.checkmarkPointSize, SymbolWeight::semibold, QColor(Qt::white))) {
      const QSizeF size = check->size();
      // The mark overlaps the disc's upper right: at 20 by 20 it starts 14 left of the right edge
      // and 6 above the top.
      check->draw(painter, QRectF(QPointF(circle.right() - 0.7 * size.width(), circle.top() - 0.3 * size.height()),
                                  size));
    }
  }

  QFont label = systemFont(TextStyle::body);
  label.setPixelSize(13);
  label.setWeight(QFont::DemiBold);
  label.setStyleHint(QFont::Monospace);
  painter.setFont(label);
  painter.setPen(withOpacity(Qt::white, 0.9));
  const QFontMetricsF metrics(label);
  // The box spans the whole zone, so the label is centred on the zone even when it is wider than
  // the disc.
  const QRectF box(zone.minX(), badge.labelTop, zone.width(), metrics.height());
  painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(badge.sizeLabel));
}

}  // namespace

// The scale is also used as a divisor when painting, so zero or a negative value falls back to 1.
EditorCanvasView::EditorCanvasView(EditorCanvas& canvas, double pointsPerPixel, QWidget* parent)
    : QWidget(parent), canvas_(canvas), scale_(pointsPerPixel > 0 ? pointsPerPixel : 1.0) {
  // Moves and exits arrive whether or not a button is down.
  setMouseTracking(true);
  // Key events, Shift among them, reach the widget only while it has the focus.
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::CrossCursor);
}

quire::Point EditorCanvasView::toPoints(QPointF p) const { return {p.x() * scale_, p.y() * scale_}; }

// Order matters, since a later request may build on an earlier one; without a handler they are
// dropped.
void EditorCanvasView::send(const std::vector<Action>& actions) {
  for (const Action& a : actions) {
    if (onAction) onAction(a);
  }
}

// Runs only for moves without the left button, so the cursor keeps its shape throughout a drag. A
// vertical line moves sideways, hence the horizontal arrows.
void EditorCanvasView::updateCursor() {
  const auto& hover = canvas_.hover();
  const auto line = hover ? canvas_.lineHit(*hover) : std::nullopt;
  if (!line) {
    setCursor(Qt::CrossCursor);
  } else {
    setCursor(line->axis == EditorCanvas::Axis::vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  }
}

void EditorCanvasView::mouseMoveEvent(QMouseEvent* event) {
  const quire::Point p = toPoints(event->position());
  if (event->buttons() & Qt::LeftButton) {
    send(canvas_.mouseDragged(p));
  } else {
    canvas_.mouseMoved(p);
    updateCursor();
  }
  update();
}

void EditorCanvasView::leaveEvent(QEvent* event) {
  // Clearing the hover position also removes the hovered zone and the split preview; a line being
  // dragged stays highlighted.
  canvas_.mouseExited();
  update();
  QWidget::leaveEvent(event);
}

void EditorCanvasView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The click that activates the window is not a press on the canvas.
  if (!isActiveWindow()) {
    // The model is told nothing of this press, so with no gesture under way the following drag and
    // release make no requests.
    activateWindow();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  send(canvas_.mouseDown(toPoints(event->position())));
  update();
}

void EditorCanvasView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Shift is read from the release itself, because the key may have been pressed while another
  // widget had the focus.
  send(canvas_.mouseUp(event->modifiers().testFlag(Qt::ShiftModifier)));
  update();
}

void EditorCanvasView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) {
    // Recorded before onKey is asked, so the split preview turns even when the handler consumes
    // the key.
    canvas_.flagsChanged(true);
    update();
  }
  if (onKey && onKey(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void EditorCanvasView::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) {
    canvas_.flagsChanged(false);
    update();
  }
  QWidget::keyReleaseEvent(event);
}

// Gives null when the point is on no zone or no menu handler is set, and the handler itself may
// return null too.
QMenu* EditorCanvasView::menuAt(QPointF position) {
  const auto target = canvas_.contextTarget(toPoints(position));
  if (!target || !onContextMenu) return nullptr;
  return onContextMenu(target->first, target->second);
}

void EditorCanvasView::contextMenuEvent(QContextMenuEvent* event) {
  if (QMenu* menu = menuAt(event->pos())) {
    // popup returns at once while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
  }
}

void EditorCanvasView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // From here on everything is in display points: at a scale of 0.5, a widget 1920 pixels wide is
  // 960 points wide.
  painter.scale(1 / scale_, 1 / scale_);
  const QRectF bounds(0, 0, width() * scale_, height() * scale_);
  // Opacity 0.72 becomes alpha 184, the half being there to round. The translucent widget
  // background lets what lies behind show through.
  painter.fillRect(bounds, QColor(0, 0, 0, static_cast<int>(0.72 * 255 + 0.5)));

  const auto hovered = canvas_.hoveredZone();
  for (const quire::Zone& zone : canvas_.grid.unitZones()) {
    const quire::Rect r = canvas_.zoneRect(zone.rect);
    if (r.isNull()) continue;
    const QColor c = zoneColor(zone.id);
    const bool selected = canvas_.selection.count(zone.id) > 0;
    // An empty optional equals no id, so nothing counts as hovered while the pointer is on a line
    // or outside.
    const bool isHovered = hovered == zone.id;
    QPainterPath path;
    path.addRoundedRect(toQt(r), 14, 14);
    // Selection outranks hover, both in this fill and in the outline below.
    painter.fillPath(path, withOpacity(c, selected ? 0.5 : isHovered ? 0.34 : 0.22));
    if (selected) {
      painter.strokePath(path, QPen(Qt::white, 4));
    } else if (isHovered) {
      painter.strokePath(path, QPen(withOpacity(c, 1.0), 3));
    } else {
      painter.strokePath(path, QPen(withOpacity(c, 0.8), 2));
    }
    drawZoneBadge(painter, EditorCanvas::badge(zone.id, r), c, selected, r);
  }

  // Drawn after all the zones, so that no zone's fill or outline covers the highlight.
  if (const auto line = canvas_.highlightedLine()) {
    const QColor yellow = systemColor(SystemColor::yellow);
    for (const auto& segment : canvas_.lineSegments(*line)) painter.fillRect(toQt(segment), yellow);
  }

  if (const auto preview = canvas_.splitPreview()) {
    QPen pen(withOpacity(Qt::white, 0.9), 2);
    pen.setDashPattern({8.0 / 2, 6.0 / 2});  // Qt counts dashes in line widths
    painter.setPen(pen);
    painter.drawLine(QPointF(preview->first.x, preview->first.y), QPointF(preview->second.x, preview->second.y));
  }

  if (const auto band = canvas_.rubberBand()) {
    QPen pen(Qt::white, 1);
    pen.setDashPattern({6.0, 4.0});
    painter.setPen(pen);
    // The last badge can leave its colour as the brush, which would fill the band.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(toQt(*band));
  }
}

}  // namespace tilewick
