/*
 * Shows a floating search panel and runs the entry picked in it. PaletteController owns the model
 * and at most one open panel, which show builds afresh and close discards. Typed text, arrow keys
 * and clicks all go to the model; its changed callback then has PaletteView rebuild the rows from
 * the filtered results. The keys are caught by an event filter on the search field, so the field
 * keeps the focus while the selection moves.
 */
#include "app/shell/palette_controller.hpp"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/window/visuals/rounded_panel.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_fonts.hpp"
#include "app/window/visuals/system_symbols.hpp"
#include "app/window/visuals/zone_palette.hpp"

namespace tilewick {
namespace {

// An unknown name is not an error: it gets the gray at the end.
QColor namedColor(const std::string& name) {
  static const std::vector<std::pair<std::string, SystemColor>> names = {
      {"blue", SystemColor::blue},     {"purple", SystemColor::purple}, {"pink", SystemColor::pink},
      {"orange", SystemColor::orange}, {"indigo", SystemColor::indigo}, {"red", SystemColor::red},
      {"teal", SystemColor::teal},     {"green", SystemColor::green},
  };
  for (const auto& [n, c] : names) {
    if (n == name) return systemColor(c);
  }
  return QColor(142, 142, 147);  // gray
}

QString qt(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Reads the subtitle from item_, since the parameter has been moved from by then. The tooltip
// shows in full what paintEvent may have to shorten.
PaletteRow::PaletteRow(PaletteItem item, bool selected, std::function<void()> clicked, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), selected_(selected), clicked_(std::move(clicked)) {
  setToolTip(qt(item_.subtitle));
}

// The 12 are the list's left and right margins of 6 each; the height matches the minimum that
// refresh sets.
QSize PaletteRow::sizeHint() const { return {PaletteController::width - 12, 42}; }

void PaletteRow::mousePressEvent(QMouseEvent*) {
  // Running the item may rebuild the list or close the panel, so nothing here touches the row
  // after the call.
  if (clicked_) clicked_();
}

// Paints from both ends towards the middle: the icon on the left, then the badge and the keys from
// the right edge inwards. The title and subtitle get the width that remains.
void PaletteRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = rect();
  const QColor accent = systemColor(SystemColor::blue);
  const QColor fg = selected_ ? QColor(Qt::white) : systemColor(SystemColor::label);
  QColor secondary = selected_ ? QColor(255, 255, 255, 204) : systemColor(SystemColor::secondaryLabel);
  if (selected_) {
    QPainterPath bg;
    bg.addRoundedRect(r, 9, 9);
    p.fillPath(bg, accent);
  }
  // Icon in a 30 × 30 box.
  const QRectF box(10, (r.height() - 30) / 2, 30, 30);
  // In a row 42 high the box starts at 6, and the tile inside it measures 26 × 26.
  const QRectF tile = box.adjusted(2, 2, -2, -2);
  if (const auto* symbol = std::get_if<PaletteItem::Symbol>(&item_.icon)) {
    QPainterPath path;
    path.addRoundedRect(tile, 7, 7);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    const QColor c = namedColor(symbol->color);
    gradient.setColorAt(0, c.lighter(115));
    gradient.setColorAt(1, c);
    p.fillPath(path, gradient);
    // A symbol that cannot be found leaves the coloured tile without a glyph.
    if (ImagePtr glyph = symbolImage(symbol->name, 13, SymbolWeight::semibold, QColor(Qt::white))) {
      const QSizeF s = glyph->size();
      glyph->draw(p, QRectF(tile.center().x() - s.width() / 2, tile.center().y() - s.height() / 2, s.width(),
                            s.height()));
    }
  } else if (const auto* image = std::get_if<ImagePtr>(&item_.icon)) {
    // The variant can hold a null image; the icon's space then stays blank and the text keeps its
    // place.
    if (*image) {
      QSizeF s = (*image)->size();
      // Fits the image into the box in either direction, so small icons grow too: 64 × 32 becomes
      // 30 × 15, centred.
      s.scale(box.size(), Qt::KeepAspectRatio);
      (*image)->draw(p, QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(),
                               s.height()));
    }
  } else if (const auto* zone = std::get_if<PaletteItem::Zone>(&item_.icon)) {
    p.setBrush(zoneColor(zone->zone));
    p.setPen(Qt::NoPen);
    p.drawEllipse(tile);
    QFont f = systemFont(TextStyle::body);
    f.setPointSizeF(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // Zones count from zero inside the program and from one on screen: zone 0 shows "1".
    p.drawText(tile, Qt::AlignCenter, QString::number(zone->zone + 1));
  }
  // Kind badge at the right end, keys before it.
  QFont badgeFont = systemFont(TextStyle::caption2);
  badgeFont.setBold(true);
  const QFontMetricsF bm(badgeFont);
  const double badgeWidth = bm.horizontalAdvance(qt(item_.kind)) + 12;
  const QRectF badge(r.right() - 10 - badgeWidth, (r.height() - bm.height() - 4) / 2, badgeWidth, bm.height() + 4);
  QPainterPath capsule;
  // A radius of half the height makes the ends full half circles.
  capsule.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
  p.fillPath(capsule, selected_ ? QColor(255, 255, 255, 51) : QColor(128, 128, 128, 31));
  p.setFont(badgeFont);
  p.setPen(selected_ ? QColor(Qt::white) : systemColor(SystemColor::secondaryLabel));
  p.drawText(badge, Qt::AlignCenter, qt(item_.kind));
  // The right edge still free, moved left by each part drawn. With the badge starting at 500 it is
  // 492; keys 40 wide fill 452 to 492 and leave 444 for the text.
  double right = badge.left() - 8;
  if (!item_.keys.empty()) {
    QFont keyFont = systemFont(TextStyle::caption);
    keyFont.setStyleHint(QFont::Monospace);
    keyFont.setFamily("monospace");
    const double w = QFontMetricsF(keyFont).horizontalAdvance(qt(item_.keys));
    p.setFont(keyFont);
    p.setPen(selected_ ? QColor(255, 255, 255, 217) : systemColor(SystemColor::secondaryLabel));
    p.drawText(QRectF(right - w, 0, w, r.height()), Qt::AlignVCenter | Qt::AlignRight, qt(item_.keys));
    right -= w + 8;
  }
  // Title and subtitle.
  const double left = box.right() + 12;
  // Long keys can push the right edge past the left one; the width then stops at zero instead of
  // turning negative.
  const QRectF text(left, 0, std::max(0.0, right - left), r.height());
  p.setPen(fg);
  p.setFont(systemFont(TextStyle::body));
  if (item_.subtitle.empty()) {
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(qt(item_.title), Qt::ElideRight, static_cast<int>(text.width())));
  } else {
    // At a height of 42 the title's area runs from 4 to 23 and the subtitle's from 21 to 38. The
    // title sits at the bottom of its area and the subtitle at the top of its own, so they meet
    // near the middle.
    const QRectF top(text.left(), 4, text.width(), r.height() / 2 - 2);
    const QRectF bottom(text.left(), r.height() / 2, text.width(), r.height() / 2 - 4);
    p.drawText(top, Qt::AlignBottom | Qt::AlignLeft,
               p.fontMetrics().elidedText(qt(item_.title), Qt::ElideRight, static_cast<int>(top.width())));
    p.setFont(systemFont(TextStyle::caption));
    p.setPen(secondary);
    p.drawText(bottom, Qt::AlignTop | Qt::AlignLeft,
               p.fontMetrics().elidedText(qt(item_.subtitle), Qt::ElideRight, static_cast<int>(bottom.width())));
  }
}

// Keeps a reference to the model, which must outlive the view; the controller's destructor deletes
// the panel while the model still exists.
PaletteView::PaletteView(PaletteModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setFixedSize(PaletteController::width, PaletteController::height);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(18, 14, 18, 14);
  header->setSpacing(10);
  auto* mark = new QLabel(this);
  if (ImagePtr image = symbolImage("rectangle.split.2x1", 18, SymbolWeight::semibold, systemColor(SystemColor::blue))) {
    mark->setPixmap(QPixmap::fromImage(image->render(devicePixelRatioF())));
  }
  header->addWidget(mark);
  field_ = new QLineEdit(this);
  field_->setFrame(false);
  const QString placeholder = QString::fromUtf8("Snap, layouts, workspaces, windows… or “slack 3”");
  field_->setPlaceholderText(placeholder);
  QFont big = systemFont(TextStyle::body);
  big.setPointSizeF(20);
  // The placeholder shows whole: smaller where the screen's fonts run large.
  const int room = PaletteController::width - 2 * 18 - 10 - 18 - 12;
  // Goes down from 20 points one at a time and stops at 11, even if the placeholder is still too
  // wide there.
  while (big.pointSizeF() > 11 && QFontMetrics(big).horizontalAdvance(placeholder) > room)
    big.setPointSizeF(big.pointSizeF() - 1);
  field_->setFont(big);
  header->addWidget(field_, 1);
  column->addLayout(header);

  scroll_ = new QScrollArea(this);
  // The search field keeps the keyboard: the rows are chosen with the arrows.
  scroll_->setFocusPolicy(Qt::NoFocus);
  // Lets the list follow the width of the scroll area, so the rows stretch with it.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::HLine);
  list_ = new QWidget();
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(6, 6, 6, 6);
  listLayout_->setSpacing(2);
  // The list is made without a parent; the scroll area takes ownership of it here.
  scroll_->setWidget(list_);
  column->addWidget(scroll_, 1);

  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(16, 8, 16, 8);
  footer->setSpacing(14);
  for (const auto& [key, label] : std::vector<std::pair<const char*, const char*>>{
           {"↑↓", "choose"}, {"↩", "run"}, {"esc", "close"}}) {
    auto* hint = new QLabel(QString::fromUtf8(key) + "  " + label, this);
    hint->setFont(systemFont(TextStyle::caption));
    footer->addWidget(hint);
  }
  footer->addStretch(1);
  auto* urls = new QLabel(QString::fromUtf8("tilewick://… URLs run the same commands"), this);
  urls->setFont(systemFont(TextStyle::caption));
  footer->addWidget(urls);
  column->addLayout(footer);

  // textEdited fires for the user's typing but not for setText, so refresh can write the query
  // into the field without calling back into the model.
  connect(field_, &QLineEdit::textEdited, this,
          [this](const QString& text) { model_.setQuery(text.toStdString()); });
  refresh();
}

void PaletteView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half pixel inset puts the one pixel border on pixel centres, where it is drawn sharp and
  // not cut off at the edge.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PaletteController::cornerRadius,
                     PaletteController::cornerRadius);
  p.fillPath(path, palette().window());
  p.setPen(systemColor(SystemColor::separator));
  p.drawPath(path);
}

// Rebuilds the whole list each time instead of updating rows, so a row's index and selected state
// stay fixed for its lifetime.
void PaletteView::refresh() {
  // Written only when it differs, because setText moves the cursor to the end and would disturb
  // typing in the middle of the text.
  if (field_->text().toStdString() != model_.query()) field_->setText(QString::fromStdString(model_.query()));
  // Deleted later rather than at once: this can run inside the click of one of these very rows.
  for (PaletteRow* row : rows_) row->deleteLater();
  rows_.clear();
  if (empty_) empty_->deleteLater();
  empty_ = nullptr;
  while (QLayoutItem* item = listLayout_->takeAt(0)) delete item;
  const std::vector<PaletteItem> results = model_.filtered();
  for (std::size_t i = 0; i < results.size(); ++i) {
    const int index = static_cast<int>(i);
    // The index is captured by value and refers to the results this row was built from. Selecting
    // first makes a click take the same path as the Return key.
    auto* row = new PaletteRow(results[i], index == model_.selection(), [this, index] {
      model_.setSelection(index);
      model_.runSelected();
    }, list_);
    row->setMinimumHeight(42);
    rows_.push_back(row);
    listLayout_->addWidget(row);
  }
  if (results.empty()) {
    empty_ = new QLabel(QString::fromUtf8("Nothing matches. Try a layout, a workspace, an app, or “zone 2”."), list_);
    empty_->setContentsMargins(24, 24, 24, 24);
    empty_->setWordWrap(true);
    listLayout_->addWidget(empty_);
  }
  // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
  listLayout_->addStretch(1);
  // Scrolls only when the selection has moved, so another refresh leaves the user's scroll
  // position alone. The range check covers a selection that points at no row.
  if (model_.selection() != shownSelection_) {
    shownSelection_ = model_.selection();
    if (shownSelection_ >= 0 && static_cast<std::size_t>(shownSelection_) < rows_.size()) {
      scroll_->ensureWidgetVisible(rows_[static_cast<std::size_t>(shownSelection_)], 0, 0);
    }
  }
}

// The model knows no widgets and reaches them through these callbacks. The view is checked because
// the model also changes while no panel is open, as at the start of show.
PaletteController::PaletteController() {
  model_.close = [this] { close(); };
  model_.beep = [] { QApplication::beep(); };
  model_.changed = [this] {
    if (view_) view_->refresh();
  };
}

PaletteController::~PaletteController() {
  // Cleared first, so a late model change cannot refresh a view that is being destroyed. The panel
  // is then deleted directly, since the event loop may no longer run to do it later.
  model_.changed = nullptr;
  delete panel_.data();
}

// Centres the panel across the available area and puts its top 22% of the way down: a height of
// 900 gives 198. The area's own origin is added, so a second screen works too. Without a screen a
// 1440 × 900 area is assumed.
QPoint PaletteController::panelOrigin(std::optional<QRect> available) {
  const QRect frame = available.value_or(QRect(0, 0, 1440, 900));
  const int x = static_cast<int>(frame.x() + frame.width() / 2.0 - width / 2.0);
  const int y = static_cast<int>(frame.y() + 0.22 * frame.height());
  return {x, y};
}

// Closes an open panel first, so a second call replaces it. The query and items are set while
// there is no view; the new view's constructor then draws them once.
void PaletteController::show(std::vector<PaletteItem> items) {
  close();
  model_.setQuery("");
  model_.setItems(std::move(items));
  auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  panel->setAttribute(Qt::WA_TranslucentBackground);
  // The controller decides when the panel is deleted, so closing the window must not do it as
  // well.
  panel->setAttribute(Qt::WA_DeleteOnClose, false);
  panel->setWindowTitle("Tilewick Command Palette");
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new PaletteView(model_, panel);
  layout->addWidget(view_);
  panel->setFixedSize(width, height);
  cutToRoundedPanel(*panel, cornerRadius);

  std::optional<QRect> available;
  // The screen under the pointer is preferred; the primary one serves when the pointer is on none.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) available = screen->availableGeometry();
  panel->move(panelOrigin(available));
  // Stored before the filters are installed, because eventFilter ignores everything while this is
  // null.
  panel_ = panel;
  // Two filters with different jobs: the one on the field catches keys, the one on the panel
  // notices that the window lost activation.
  view_->searchField()->installEventFilter(this);
  panel->installEventFilter(this);
  panel->show();
  panel->raise();
  panel->activateWindow();
  view_->searchField()->setFocus();
}

// The pointers are cleared before the panel is hidden, as hiding can deactivate the window and
// lead back here; that call then finds nothing to do. Deletion waits for the event loop, because a
// key press inside the panel may have caused the close.
void PaletteController::close() {
  if (!panel_) return;
  QWidget* panel = panel_.data();
  panel_ = nullptr;
  view_ = nullptr;
  panel->removeEventFilter(this);
  panel->hide();
  panel->deleteLater();
}

// True means the key is used up and the search field never sees it; false lets ordinary typing
// through to the field.
bool PaletteController::handleKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      model_.runSelected();
      return true;
    case Qt::Key_Escape:
      close();
      return true;
    case Qt::Key_Down:
      model_.moveSelection(+1);
      return true;
    case Qt::Key_Up:
      model_.moveSelection(-1);
      return true;
    default:
      return false;
  }
}

bool PaletteController::eventFilter(QObject* watched, QEvent* event) {
  if (!panel_) return false;
  if (event->type() == QEvent::KeyPress && view_ && watched == view_->searchField()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Tab would move the focus away from the field, where the other keys work.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return true;
    return handleKey(key);
  }
  if (event->type() == QEvent::WindowDeactivate && watched == panel_.data()) {
    // Clicking into another window dismisses the palette. The event itself is still passed on.
    close();
  }
  return false;
}

}  // namespace tilewick
