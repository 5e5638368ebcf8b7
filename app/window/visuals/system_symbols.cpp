/*
 * Turns a symbol name into a picture. The name is looked up in one table, whose row leads to a
 * theme icon, a bundled SVG or a shape function. symbolImage makes that choice and wraps it in a
 * drawing closure, which works out its pixel size from the painter it is given. Shapes are built
 * as filled areas in a unit square, with lines turned into outlines so that they can be joined and
 * cut, and are then scaled to the bounds. symbolIcon takes the same path and converts the result.
 */
#include "app/window/visuals/system_symbols.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>
#include <initializer_list>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

// In a static library the resource's own initialiser may be left out by the
// linker; this call keeps it and runs it.
static void initSymbolResources() { Q_INIT_RESOURCE(symbols); }

namespace tilewick {
namespace {

// Drawn stand-ins work in a unit square (0...1, y down); the caller scales it.
// Each gives the area to fill.
using Shape = QPainterPath (*)(double lineWidth);

// Turns a line into the area its pen would cover, with round ends and corners. As an area it can
// be united with other shapes or cut out of them. simplified() merges the overlaps, which the
// default odd-even fill could otherwise show as holes.
QPainterPath stroked(const QPainterPath& path, double width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(path).simplified();
}

QPainterPath roundedRect(QRectF r, double radius) {
  QPainterPath p;
  p.addRoundedRect(r, radius, radius);
  return p;
}

// The tick is cut out of the disc, so the background shows through it and one colour is enough for
// the whole symbol. At the regular width of 0.085 the cut is 0.085 * 1.2 = 0.102 wide.
QPainterPath checkCircle(double w) {
  QPainterPath disc;
  disc.addEllipse(QRectF(0.05, 0.05, 0.9, 0.9));
  QPainterPath check;
  check.moveTo(0.3, 0.52);
  check.lineTo(0.45, 0.66);
  check.lineTo(0.71, 0.36);
  return disc.subtracted(stroked(check, w * 1.2));
}

QPainterPath warningTriangle(double w) {
  QPainterPath tri;
  tri.moveTo(0.5, 0.06);
  tri.lineTo(0.96, 0.9);
  tri.lineTo(0.04, 0.9);
  tri.closeSubpath();
  // Uniting the triangle with its own round-joined outline rounds the corners and grows each side
  // outward by half the stroke, 0.3 * w.
  tri = tri.united(stroked(tri, w * 0.6));
  QPainterPath mark;
  mark.moveTo(0.5, 0.36);
  mark.lineTo(0.5, 0.6);
  QPainterPath cut = stroked(mark, w * 1.1);
  // The dot has to stay clear of the bar. At the semibold width of 0.11 the bar ends at 0.6 +
  // 0.0605 = 0.6605 and the dot begins at 0.76 - 0.066 = 0.694.
  cut.addEllipse(QPointF(0.5, 0.76), w * 0.6, w * 0.6);
  return tri.subtracted(cut);
}

QPainterPath errorOctagon(double w) {
  QPainterPath oct;
  for (int i = 0; i < 8; ++i) {
    // Starting half a step off the axis, 22.5 of 45 degrees, puts flat edges at the top, bottom
    // and sides instead of corners.
    const double a = (22.5 + 45.0 * i) * std::numbers::pi / 180.0;
    const QPointF p(0.5 + 0.46 * std::cos(a), 0.5 + 0.46 * std::sin(a));
    if (i == 0) oct.moveTo(p); else oct.lineTo(p);
  }
  oct.closeSubpath();
  QPainterPath cross;
  cross.moveTo(0.34, 0.34);
  cross.lineTo(0.66, 0.66);
  cross.moveTo(0.66, 0.34);
  cross.lineTo(0.34, 0.66);
  return oct.subtracted(stroked(cross, w * 1.2));
}

QPainterPath infoCircle(double w) {
  QPainterPath ring;
  ring.addEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
  // Half the stroke lies outside the circle, hence its inset of 0.08: at a width of 0.11 the ring
  // reaches out to 0.08 - 0.055 = 0.025, still inside the unit square.
  QPainterPath area = stroked(ring, w);
  QPainterPath bar;
  bar.moveTo(0.5, 0.45);
  bar.lineTo(0.5, 0.72);
  area = area.united(stroked(bar, w));
  QPainterPath dot;
  dot.addEllipse(QPointF(0.5, 0.3), w * 0.65, w * 0.65);
  return area.united(dot);
}

QPainterPath laptop(double w) {
  QPainterPath area = stroked(roundedRect(QRectF(0.17, 0.2, 0.66, 0.46), 0.05), w);
  QPainterPath base;
  base.moveTo(0.04, 0.8);
  base.lineTo(0.96, 0.8);
  return area.united(stroked(base, w));
}

QPainterPath display(double w) {
  QPainterPath area = stroked(roundedRect(QRectF(0.06, 0.14, 0.88, 0.56), 0.05), w);
  QPainterPath stand;
  stand.moveTo(0.5, 0.7);
  stand.lineTo(0.5, 0.84);
  stand.moveTo(0.32, 0.86);
  stand.lineTo(0.68, 0.86);
  return area.united(stroked(stand, w));
}

// Twice as wide as it is high (0.92 by 0.46) and without a stand, which tells it from display().
QPainterPath wideDisplay(double w) {
  return stroked(roundedRect(QRectF(0.04, 0.27, 0.92, 0.46), 0.05), w);
}

QPainterPath rectangleGroup(double w) {
  QPainterPath area = stroked(roundedRect(QRectF(0.06, 0.12, 0.5, 0.34), 0.05), w);
  area = area.united(stroked(roundedRect(QRectF(0.62, 0.12, 0.32, 0.34), 0.05), w));
  return area.united(stroked(roundedRect(QRectF(0.06, 0.56, 0.88, 0.32), 0.05), w));
}

QPainterPath dashedApp(double w) {
  const QPainterPath square = roundedRect(QRectF(0.1, 0.1, 0.8, 0.8), 0.18);
  QPainterPathStroker stroker;
  stroker.setWidth(w);
  // Dash lengths count in line widths: at 0.085 a dash is 0.17 long and a gap 0.136. The stroker
  // keeps its default flat caps here, because round ones would reach into the gaps.
  stroker.setDashPattern({2.0, 1.6});
  return stroker.createStroke(square);
}

// The editor's symbols, mostly open polylines stroked at the symbol's weight.
using Polyline = std::initializer_list<QPointF>;

// Each inner list is one open line. Its first point moves the pen without drawing, so separate
// lines are not joined to each other. They share one path and are stroked together, which also
// merges the places where they cross.
QPainterPath polylines(std::initializer_list<Polyline> lines, double w) {
  QPainterPath path;
  for (const Polyline& line : lines) {
    bool first = true;
    for (const QPointF& p : line) {
      if (first) path.moveTo(p); else path.lineTo(p);
      first = false;
    }
  }
  return stroked(path, w);
}

QPainterPath checkmark(double w) { return polylines({{{0.18, 0.52}, {0.4, 0.74}, {0.82, 0.26}}}, w * 1.2); }

QPainterPath trashCan(double w) {
  return stroked(roundedRect(QRectF(0.24, 0.3, 0.52, 0.6), 0.06), w)
      .united(polylines({{{0.14, 0.22}, {0.86, 0.22}}, {{0.4, 0.12}, {0.6, 0.12}}}, w));
}

QPainterPath uTurnBackward(double w) {
  QPainterPath turn;
  turn.moveTo(0.2, 0.42);
  turn.lineTo(0.6, 0.42);
  // Both control points lie at x = 0.92, but the curve itself bulges only to 0.6 + 0.75 * 0.32 =
  // 0.84.
  turn.cubicTo(0.92, 0.42, 0.92, 0.84, 0.6, 0.84);
  turn.lineTo(0.4, 0.84);
  return stroked(turn, w).united(polylines({{{0.36, 0.24}, {0.18, 0.42}, {0.36, 0.6}}}, w));
}

// Mirrors the backward arrow by mapping x to 1 - x and leaving y alone, so the tip at 0.18 lands
// at 0.82. A change to the backward shape carries over to this one.
QPainterPath uTurnForward(double w) { return QTransform(-1, 0, 0, 1, 1, 0).map(uTurnBackward(w)); }

QPainterPath minusSquare(double w) {
  return stroked(roundedRect(QRectF(0.1, 0.1, 0.8, 0.8), 0.14), w)
      .united(polylines({{{0.32, 0.5}, {0.68, 0.5}}}, w));
}

// The rear square is given by its left and top edges alone, since a full outline would run through
// the front one. The front square spans 0.3 to 0.92, which puts the centre of the plus at 0.61.
QPainterPath plusSquareOnSquare(double w) {
  return stroked(roundedRect(QRectF(0.3, 0.3, 0.62, 0.62), 0.1), w)
      .united(polylines({{{0.08, 0.62}, {0.08, 0.08}, {0.62, 0.08}},
                         {{0.61, 0.46}, {0.61, 0.76}},
                         {{0.46, 0.61}, {0.76, 0.61}}},
                        w));
}

// The right branch stops 0.113 short of the bend at (0.5, 0.4). Half a stroke from each line takes
// 0.085 of that at regular weight, so a thin gap keeps the branch apart from the main line.
QPainterPath triangleMerge(double w) {
  QPainterPath head;
  head.addPolygon(QPolygonF({{0.5, 0.04}, {0.66, 0.24}, {0.34, 0.24}}));
  head.closeSubpath();
  return polylines({{{0.2, 0.9}, {0.2, 0.7}, {0.5, 0.4}, {0.5, 0.2}}, {{0.8, 0.9}, {0.8, 0.7}, {0.58, 0.48}}}, w)
      .united(head);
}

QPainterPath squareGrid(double w) {
  QPainterPath area;
  // Cells of 0.34 starting at 0.1 and 0.56 end at 0.44 and 0.9, which leaves a margin of 0.1 on
  // both sides.
  for (double x : {0.1, 0.56}) {
    for (double y : {0.1, 0.56}) area = area.united(stroked(roundedRect(QRectF(x, y, 0.34, 0.34), 0.06), w));
  }
  return area;
}

QPainterPath splitLeftRight(double w) {
  return stroked(roundedRect(QRectF(0.06, 0.18, 0.88, 0.64), 0.08), w)
      .united(polylines({{{0.5, 0.18}, {0.5, 0.82}}}, w));
}

QPainterPath splitTopBottom(double w) {
  return stroked(roundedRect(QRectF(0.06, 0.18, 0.88, 0.64), 0.08), w)
      .united(polylines({{{0.06, 0.5}, {0.94, 0.5}}}, w));
}

// The arrow's tip is at (0.36, 0.3). The three short ticks point towards it from above, from the
// left and from the corner between them.
QPainterPath pointerClick(double w) {
  QPainterPath arrow;
  arrow.addPolygon(QPolygonF({{0.36, 0.3}, {0.36, 0.92}, {0.5, 0.78}, {0.62, 0.96}, {0.7, 0.9}, {0.58, 0.72},
                              {0.78, 0.72}}));
  arrow.closeSubpath();
  return arrow.united(polylines({{{0.36, 0.04}, {0.36, 0.14}}, {{0.1, 0.3}, {0.2, 0.3}}, {{0.16, 0.1}, {0.22, 0.16}}},
                                w));
}

// One row of the table. A row sets either shape or picture and leaves the other null, so there is
// something to show when the theme has no icon. If both were set, the picture would be tried
// first.
struct Symbol {
  std::string_view name;
  // Standard icon names, best first.
  std::array<const char*, 2> themeNames;
  // Without a theme's icon: a drawn shape, else one of the program's own
  // pictures (a file name in the resources' symbols folder).
  Shape shape;
  // Given without the ".svg" ending, which pictureIcon adds.
  const char* picture;
};

// The one table of symbol names.
constexpr std::array<Symbol, 67> kSymbols{{
    {"checkmark.circle.fill", {"emblem-ok-symbolic", "emblem-ok"}, checkCircle, nullptr},
    {"exclamationmark.triangle.fill", {"dialog-warning-symbolic", "dialog-warning"}, warningTriangle, nullptr},
    {"xmark.octagon.fill", {"dialog-error-symbolic", "dialog-error"}, errorOctagon, nullptr},
    {"info.circle", {"dialog-information-symbolic", "dialog-information"}, infoCircle, nullptr},
    {"laptopcomputer", {"computer-laptop-symbolic", "computer-laptop"}, laptop, nullptr},
    {"display", {"video-display-symbolic", "video-display"}, display, nullptr},
    // The theme has no wide display; the drawn one keeps the two apart.
    {"rectangle.ratio.16.to.9", {nullptr, nullptr}, wideDisplay, nullptr},
    {"rectangle.3.group", {"preferences-system-windows-symbolic", "preferences-system-windows"}, rectangleGroup,
     nullptr},
    {"rectangle.3.group.fill", {"preferences-system-windows-symbolic", "preferences-system-windows"},
     rectangleGroup, nullptr},
    {"app.dashed", {"application-x-executable-symbolic", "application-x-executable"}, dashedApp, nullptr},
    {"checkmark", {"object-select-symbolic", "object-select"}, checkmark, nullptr},
    {"trash", {"user-trash-symbolic", "user-trash"}, trashCan, nullptr},
    {"arrow.uturn.backward", {"edit-undo-symbolic", "edit-undo"}, uTurnBackward, nullptr},
    {"arrow.uturn.forward", {"edit-redo-symbolic", "edit-redo"}, uTurnForward, nullptr},
    {"minus.square", {"list-remove-symbolic", "list-remove"}, minusSquare, nullptr},
    {"plus.square.on.square", {"edit-copy-symbolic", "edit-copy"}, plusSquareOnSquare, nullptr},
    {"arrow.triangle.merge", {nullptr, nullptr}, triangleMerge, nullptr},
    {"square.grid.2x2", {"view-grid-symbolic", "view-grid"}, squareGrid, nullptr},
    {"rectangle.split.2x1", {nullptr, nullptr}, splitLeftRight, nullptr},
    {"rectangle.split.1x2", {nullptr, nullptr}, splitTopBottom, nullptr},
    {"cursorarrow.click.2", {"input-mouse-symbolic", "input-mouse"}, pointerClick, nullptr},
    {"arrow.clockwise", {"view-refresh-symbolic", "view-refresh"}, nullptr, "arrow-clockwise"},
    {"arrow.counterclockwise", {"document-revert-symbolic", "document-revert"}, nullptr, "arrow-counterclockwise"},
    {"arrow.left.arrow.right", {nullptr, nullptr}, nullptr, "arrows-left-right"},
    {"arrow.left.arrow.right.square", {nullptr, nullptr}, nullptr, "swap"},
    {"arrow.triangle.2.circlepath.icloud", {"emblem-synchronized-symbolic", "emblem-synchronized"}, nullptr, "sync"},
    {"arrow.uturn.backward.circle.fill", {nullptr, nullptr}, nullptr, "undo-circle"},
    {"clock.arrow.circlepath", {"document-open-recent-symbolic", "document-open-recent"}, nullptr, "history"},
    {"command", {nullptr, nullptr}, nullptr, "command"},
    {"computermouse", {"input-mouse-symbolic", "input-mouse"}, nullptr, "mouse"},
    {"cursorarrow.motionlines", {nullptr, nullptr}, nullptr, "pointer-motion"},
    {"display.2", {nullptr, nullptr}, nullptr, "displays"},
    {"doc.on.doc", {"edit-copy-symbolic", "edit-copy"}, nullptr, "copy"},
    {"doc.text", {"text-x-generic-symbolic", "text-x-generic"}, nullptr, "document"},
    {"eye", {nullptr, nullptr}, nullptr, "eye"},
    {"folder", {"folder-symbolic", "folder"}, nullptr, "folder"},
    {"gearshape", {"emblem-system-symbolic", "emblem-system"}, nullptr, "gear"},
    {"gearshape.fill", {"emblem-system-symbolic", "emblem-system"}, nullptr, "gear"},
    {"hand.point.up.left", {nullptr, nullptr}, nullptr, "hand"},
    {"hand.point.up.left.fill", {nullptr, nullptr}, nullptr, "hand"},
    {"heart.text.square.fill", {nullptr, nullptr}, nullptr, "health"},
    {"icloud", {nullptr, nullptr}, nullptr, "cloud"},
    {"keyboard", {"input-keyboard-symbolic", "input-keyboard"}, nullptr, "keyboard"},
    {"ladybug", {nullptr, nullptr}, nullptr, "bug"},
    {"lightbulb", {nullptr, nullptr}, nullptr, "lightbulb"},
    {"macwindow", {nullptr, nullptr}, nullptr, "window"},
    {"minus.circle.fill", {"list-remove-symbolic", "list-remove"}, nullptr, "minus-circle"},
    {"pencil", {nullptr, nullptr}, nullptr, "pencil"},
    {"pencil.and.outline", {nullptr, nullptr}, nullptr, "pencil-outline"},
    {"person.2.wave.2.fill", {nullptr, nullptr}, nullptr, "people"},
    {"pin", {nullptr, nullptr}, nullptr, "pin"},
    {"pin.fill", {nullptr, nullptr}, nullptr, "pin"},
    {"plus.rectangle.on.rectangle", {"window-new-symbolic", "window-new"}, nullptr, "add-window"},
    {"power", {"system-shutdown-symbolic", "system-shutdown"}, nullptr, "power"},
    {"rectangle.dashed", {nullptr, nullptr}, nullptr, "dashed-rect"},
    {"slider.horizontal.3", {nullptr, nullptr}, nullptr, "sliders"},
    {"sparkles", {nullptr, nullptr}, nullptr, "sparkles"},
    {"sparkles.rectangle.stack", {nullptr, nullptr}, nullptr, "sparkles-stack"},
    {"speedometer", {nullptr, nullptr}, nullptr, "speedometer"},
    {"square.and.arrow.down", {"document-save-symbolic", "document-save"}, nullptr, "save"},
    {"square.stack.3d.up", {nullptr, nullptr}, nullptr, "stack"},
    {"stethoscope", {nullptr, nullptr}, nullptr, "stethoscope"},
    {"video", {"camera-video-symbolic", "camera-video"}, nullptr, "camera"},
    {"video.fill", {"camera-video-symbolic", "camera-video"}, nullptr, "camera"},
    {"video.slash.fill", {nullptr, nullptr}, nullptr, "camera-off"},
    {"wand.and.rays", {nullptr, nullptr}, nullptr, "wand"},
    {"xmark.circle", {"window-close-symbolic", "window-close"}, nullptr, "xmark-circle"},
}};

// Searches the table in order for an exact match. The pointer leads into the static table, so it
// stays valid for the whole run; an unknown name gives null.
const Symbol* findSymbol(std::string_view name) {
  for (const auto& s : kSymbols) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// The theme's icon, else the program's own picture; null when the symbol is drawn.
QIcon pictureIcon(const Symbol& symbol) {
  // The symbolic icon is tried before the full-colour one. Null entries are skipped, so a row
  // without theme names goes straight to its picture.
  for (const char* name : symbol.themeNames) {
    if (name == nullptr) continue;
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (!icon.isNull()) return icon;
  }
  if (symbol.picture != nullptr) {
    // The static's initialiser runs once, when a picture is first needed, and registers the
    // resources before the path below is used.
    static const bool initialised = (initSymbolResources(), true);
    (void)initialised;
    return QIcon(QStringLiteral(":/symbols/") + QString::fromLatin1(symbol.picture) + QStringLiteral(".svg"));
  }
  return {};
}

}  // namespace

bool hasSymbol(std::string_view name) { return findSymbol(name) != nullptr; }

ImagePtr symbolImage(std::string_view name, double pointSize, SymbolWeight weight,
                     std::optional<QColor> color) {
  const Symbol* symbol = findSymbol(name);
  // NaN and infinity both get past the test for zero or less, hence the separate isfinite check.
  if (symbol == nullptr || !std::isfinite(pointSize) || pointSize <= 0) return nullptr;
  // The square is a fifth larger than the font size: 13 points give a side of 15.6.
  const double side = pointSize * 1.2;
  const QColor ink = color.value_or(QColor(Qt::black));
  const QIcon icon = pictureIcon(*symbol);
  const Shape shape = symbol->shape;
  const double lineWidth = weight == SymbolWeight::semibold ? 0.11 : 0.085;

  // The closure holds copies and no reference to the arguments or to the local variables, so it
  // can run long after this call has returned. The painter's scale is known only when it runs,
  // which is why the pixel size is worked out inside it.
  auto image = std::make_shared<DrawnImage>(
      QSizeF(side, side), [icon, shape, ink, lineWidth](QPainter& painter, const QRectF& bounds) {
        if (!icon.isNull()) {
          // Recolour the theme's picture so that it carries the one colour asked for.
          const qreal scale = devicePixelsPerUnit(painter);
          // Rounded up so that a partly covered pixel is not lost: a side of 15.6 gives 16 pixels
          // at scale 1 and, from 31.2, 32 pixels at scale 2.
          const QSize pixels(static_cast<int>(std::ceil(bounds.width() * scale)),
                             static_cast<int>(std::ceil(bounds.height() * scale)));
          // The conversion makes sure there is an alpha channel, which the tinting below uses as
          // its mask.
          QImage tinted = icon.pixmap(pixels).toImage().convertToFormat(
              QImage::Format_ARGB32_Premultiplied);
          // An icon that yields no pixels falls through to the drawn shape, where the row has one.
          if (!tinted.isNull()) {
            QPainter tint(&tinted);
            // SourceIn puts the ink in place of the picture's own colours and scales it by the
            // alpha already there, so the outline and its soft edges stay. The default mode would
            // fill the whole rectangle.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(tinted.rect(), ink);
            // Painting on the image is finished before the image is used as a source.
            tint.end();
            painter.drawImage(bounds, tinted);
            return;
          }
        }
        if (shape == nullptr) return;
        // The caller's transform, pen and brush are put back afterwards. In between, the unit
        // square covers the bounds exactly, so (0.5, 0.5) lands in their middle.
        painter.save();
        painter.translate(bounds.topLeft());
        painter.scale(bounds.width(), bounds.height());
        // The shape is already the full area to fill; a pen would add an outline and thicken it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(shape(lineWidth));
        painter.restore();
      });
  // A colour passed in, even black, makes a fixed-colour image; only a missing one makes a
  // template.
  image->setTemplate(!color.has_value());
  return image;
}

QIcon symbolIcon(std::string_view name, double pointSize, SymbolWeight weight, std::optional<QColor> color) {
  const ImagePtr image = symbolImage(name, pointSize, weight, color);
  return image ? image->icon() : QIcon();
}

}  // namespace tilewick
