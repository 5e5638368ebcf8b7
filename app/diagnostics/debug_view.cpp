/*
 * Draws the diagnostics panel from a DiagnosticsSnapshot and keeps it current while it is visible.
 * Showing the view starts a timer; a tick calls refresh(), which takes a snapshot into shown_ and
 * compares its shape key with the one the widgets were built for. A different key makes build()
 * replace the content widget and refill the vectors of row pointers; an equal key sends the new
 * texts through those pointers instead. Row widgets take their fixed look in their constructors,
 * so a changed tone or a meter's first value needs a new build. Buttons pass the user's choices to
 * the callbacks in model_.
 */
#include "app/diagnostics/debug_view.hpp"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/diagnostics/diagnostics_formats.hpp"
#include "app/window/visuals/app_icon_view.hpp"
#include "app/window/visuals/image_view.hpp"
#include "app/window/visuals/qt_text.hpp"
#include "app/window/visuals/section_title.hpp"
#include "app/window/visuals/status_label.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_fonts.hpp"
#include "app/window/visuals/system_symbols.hpp"

namespace tilewick {

namespace {

QColor secondary() { return systemColor(SystemColor::secondaryLabel); }
QColor gray() { return QColor(0x8E, 0x8E, 0x93); }

QLabel* label(const QString& text, QWidget* parent, std::optional<TextStyle> style = std::nullopt,
              std::optional<QColor> color = std::nullopt) {
  auto* l = new QLabel(text, parent);
  if (style) l->setFont(systemFont(*style));
  if (color) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, *color);
    l->setPalette(p);
  }
  return l;
}

void selectable(QLabel* l) { l->setTextInteractionFlags(Qt::TextSelectableByMouse); }

QColor statusValueColor(StatusTone tone) {
  switch (tone) {
    case StatusTone::attention: return systemColor(SystemColor::orange);
    case StatusTone::failed: return systemColor(SystemColor::red);
    case StatusTone::ok:
    case StatusTone::neutral: return secondary();
  }
  return secondary();
}

}  // namespace

// MARK: rows

StatusRowView::StatusRowView(const DiagnosticsSnapshot::Row& row, QWidget* parent)
    : QWidget(parent), tone_(effectiveTone(row)), valueColor_(statusValueColor(tone_)) {
  // tone_ is declared before valueColor_, and members are initialised in declaration order, so
  // statusValueColor(tone_) reads a tone that is already set. Both stay fixed for the row's life;
  // setValue() changes just the text.
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(new StatusLabel(qs(row.label), tone_, this), 0, Qt::AlignTop);
  line->addStretch(1);
  value_ = label(qs(row.value), this, std::nullopt, valueColor_);
  value_->setObjectName(QStringLiteral("statusValue"));
  value_->setWordWrap(true);
  value_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  selectable(value_);
  line->addWidget(value_, 1);
}

QString StatusRowView::valueText() const { return value_->text(); }

void StatusRowView::setValue(const QString& text) {
  // An unchanged text keeps the user's selection in it.
  if (value_->text() != text) value_->setText(text);
}

MeterRow::MeterRow(const DiagnosticsSnapshot::Meter& meter, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setSpacing(5);
  column->setContentsMargins(0, 2, 0, 2);
  auto* line = new QHBoxLayout();
  line->addWidget(label(qs(meter.label), this));
  line->addStretch(1);
  const QFont callout = systemFont(TextStyle::caption);
  // The number of figure labels is settled here for the life of the row: one for a meter without a
  // value, two (value and budget) for a measured one. setMeter() reads the size of figures_ to
  // tell them apart.
  if (!meter.value) {
    auto* text = label(QString(), this, std::nullopt, secondary());
    text->setFont(callout);
    figures_.append(text);
  } else {
    auto* value = label(QString(), this);
    QFont body = systemFont(TextStyle::body);
    body.setWeight(QFont::DemiBold);
    value->setFont(body);
    auto* budget = label(QString(), this, std::nullopt, secondary());
    budget->setFont(callout);
    figures_ = {value, budget};
  }
  for (auto* f : figures_) line->addWidget(f);
  column->addLayout(line);

  bar_ = new QProgressBar(this);
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setMaximumHeight(6);
  column->addWidget(bar_);

  detail_ = label(QString(), this, TextStyle::caption, secondary());
  detail_->setWordWrap(true);
  column->addWidget(detail_);
  setAccessibleName(qs(meter.label));
  // Comes last, since setMeter() writes to figures_, bar_ and detail_, which must exist by then.
  setMeter(meter);
}

// Puts new figures into the existing labels. It can't add a label, so a row built without a value
// goes on showing the unmeasured text even if given one; refresh() avoids that case by building
// anew when a value appears or disappears.
void MeterRow::setMeter(const DiagnosticsSnapshot::Meter& meter) {
  // A meter without its own format function falls back to std::to_string.
  auto format = [&meter](double v) { return qs(meter.format ? meter.format(v) : std::to_string(v)); };
  auto set = [](QLabel* l, const QString& text) {
    if (l->text() != text) l->setText(text);
  };
  if (!meter.value || figures_.size() < 2) {
    barColor_ = secondary();
    set(figures_.front(), "Not measured yet · budget " + format(meter.budget));
  } else {
    barColor_ = gaugeColor(meterGauge(*meter.value / meter.budget));
    set(figures_[0], format(*meter.value));
    QPalette valuePalette = figures_[0]->palette();
    valuePalette.setColor(QPalette::WindowText, barColor_);
    figures_[0]->setPalette(valuePalette);
    set(figures_[1], "of " + format(meter.budget) + " budget");
  }
  // Adding 0.5 before the cast rounds to the nearest step, where the cast alone would cut off: a
  // progress of 0.4567 gives 457.2 and so 457, which barValue() returns as 0.457.
  bar_->setValue(static_cast<int>(meterProgress(meter) * 1000 + 0.5));
  QPalette p = bar_->palette();
  p.setColor(QPalette::Highlight, barColor_);
  bar_->setPalette(p);
  set(detail_, qs(meter.detail));
  // Hiding an empty detail line takes its space out of the layout and makes detailLabel() return
  // null.
  detail_->setVisible(!meter.detail.empty());
}

QString MeterRow::figuresText() const {
  QStringList texts;
  for (auto* f : figures_) texts << f->text();
  return texts.join(' ');
}

double MeterRow::barValue() const { return bar_->value() / 1000.0; }

PlacementRow::PlacementRow(const Metrics::PlacementRecord& record, AppIconCache& icons, QWidget* parent)
    : QWidget(parent), badgeColor_(gaugeColor(placementGauge(record.millis))) {
  auto* line = new QHBoxLayout(this);
  line->setSpacing(10);
  line->setContentsMargins(0, 2, 0, 2);
  // A record without an app id gets a generic window symbol in a 24 by 24 box, so its texts line
  // up with those of rows that have an icon.
  if (record.appId) {
    line->addWidget(new AppIconView(icons, *record.appId, 24, this), 0, Qt::AlignTop);
    showsAppIcon_ = true;
  } else {
    auto* icon = new ImageView(symbolImage("macwindow", 20, SymbolWeight::regular, secondary()), this);
    icon->setFixedSize(24, 24);
    line->addWidget(icon, 0, Qt::AlignTop);
  }

  auto* text = new QVBoxLayout();
  text->setSpacing(2);
  auto* summary = label(qs(record.summary), this);
  summary->setWordWrap(true);
  summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 2);
  selectable(summary);
  auto* steps = label(qs(record.steps), this, std::nullopt, secondary());
  steps->setFont(monospaced(systemFont(TextStyle::caption)));
  steps->setWordWrap(true);
  selectable(steps);
  text->addWidget(summary);
  text->addWidget(steps);
  line->addLayout(text, 1);
  line->addSpacing(8);

  auto* right = new QVBoxLayout();
  right->setSpacing(3);
  badge_ = new QLabel(qs(placementBadgeText(record.millis)), this);
  QFont badgeFont = systemFont(TextStyle::caption);
  badgeFont.setWeight(QFont::DemiBold);
  badge_->setFont(badgeFont);
  // Half of the badge's height, text plus 2 pixels of padding above and below, gives round ends: a
  // font height of 14 makes 18 and a radius of 9. The 4 has to follow the padding in the style
  // sheet.
  const int radius = (badge_->fontMetrics().height() + 4) / 2;
  badge_->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; padding: 2px 7px; border-radius: %2px; }")
                            .arg(badgeColor_.name())
                            .arg(radius));
  right->addWidget(badge_, 0, Qt::AlignRight);
  auto* time = label(qs(DiagnosticsFormats::standardTime(record.time)), this, std::nullopt, secondary());
  time->setFont(systemFont(TextStyle::caption2));
  right->addWidget(time, 0, Qt::AlignRight);
  right->addStretch(1);
  line->addLayout(right);
}

QString PlacementRow::badgeText() const { return badge_->text(); }

// MARK: panel

DebugView::DebugView(DebugModel model, AppIconCache& icons, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), icons_(icons) {
  // The constructor makes no rows and leaves the timer stopped; showEvent() sees to both. icons_
  // is kept as a reference, so the cache must outlive the view.
  setMinimumSize(600, 560);
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  timer_.setInterval(refreshMillis);
  connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
}

// Refreshes at once, as the timer's first tick comes a full interval later and the panel would be
// empty or stale until then.
void DebugView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
  timer_.start();
}

void DebugView::hideEvent(QHideEvent* event) {
  timer_.stop();
  QWidget::hideEvent(event);
}

namespace {

// What decides the panel's widgets: when it is unchanged, a refresh only
// updates texts, so clicks and selections survive it.
std::string shapeOf(const DiagnosticsSnapshot& s) {
  // Control characters serve as separators: \x1e ends an item and \x1d a section, so a label that
  // moves from one section to the next changes the key even if the sequence of labels stays the
  // same.
  std::string key;
  // The tone is in the key because StatusRowView fixes its colours when made, and the Status
  // heading takes its tint at build time too.
  for (const auto& row : s.status) key += row.label + '\x1f' + std::to_string(static_cast<int>(effectiveTone(row))) + '\x1e';
  key += '\x1d';
  // A plus or minus marks whether the meter has a value, which decides between one figure label
  // and two: the first measurement turns "-" into "+" and so brings a rebuild.
  for (const auto& meter : s.meters) key += meter.label + (meter.value ? "+" : "-") + '\x1e';
  key += '\x1d';
  for (const auto& row : s.performance) key += row.label + '\x1e';
  key += '\x1d';
  for (const auto& row : s.displays) key += row.label + '\x1e';
  key += '\x1d';
  // Placement rows can't be updated in place, so the ids go in: a new record, or an old one
  // dropping off, changes the key.
  for (const auto& record : s.placements) key += record.id.string() + '\x1e';
  return key;
}

// Makes the same comparison as StatusRowView::setValue(), for the plain value labels: a selection
// survives a tick that brings the same text.
void setText(QLabel* l, const std::string& text) {
  if (l->text() != qs(text)) l->setText(qs(text));
}

}  // namespace

void DebugView::refresh() {
  shown_ = model_.snapshot ? model_.snapshot() : DiagnosticsSnapshot{};
  const std::string shape = shapeOf(shown_);
  if (!content_ || shape != shape_) {
    shape_ = shape;
    build();
    return;
  }
  // An equal key goes with equal row counts and order, so index i names the same row in both
  // lists; the second bound keeps the access in range regardless.
  for (std::size_t i = 0; i < statusRows_.size() && i < shown_.status.size(); ++i)
    statusRows_[i]->setValue(qs(shown_.status[i].value));
  for (std::size_t i = 0; i < meterRows_.size() && i < shown_.meters.size(); ++i) meterRows_[i]->setMeter(shown_.meters[i]);
  for (std::size_t i = 0; i < performanceValues_.size() && i < shown_.performance.size(); ++i)
    setText(performanceValues_[i], shown_.performance[i].value);
  for (std::size_t i = 0; i < displayValues_.size() && i < shown_.displays.size(); ++i)
    setText(displayValues_[i], shown_.displays[i].value);
  // The strategy isn't part of the key, so a change made elsewhere is picked up here. The group is
  // exclusive: checking one segment unchecks the previous one, and Qt ignores setChecked(false) on
  // the one currently checked.
  const PlacementStrategy current = model_.getStrategy ? model_.getStrategy() : PlacementStrategy::sizeMoveSize;
  for (std::size_t i = 0; i < strategySegments_.size() && i < std::size(allPlacementStrategies); ++i)
    strategySegments_[i]->setChecked(allPlacementStrategies[i] == current);
}

// Copies the snapshot on display, not a new one, so the text agrees with what the user sees.
// copied_ is kept so that build(), which makes a new button, gives it the same label and icon.
void DebugView::copyDiagnostics() {
  QGuiApplication::clipboard()->clear();
  QGuiApplication::clipboard()->setText(qs(diagnosticsText(shown_, true)));
  copied_ = true;
  if (copyButton_) {
    copyButton_->setText(QStringLiteral("Copied"));
    copyButton_->setIcon(symbolIcon("checkmark", 13, SymbolWeight::regular));
  }
}

void DebugView::resetStats() {
  if (model_.resetStats) model_.resetStats();
}

void DebugView::chooseStrategy(PlacementStrategy strategy) {
  if (model_.setStrategy) model_.setStrategy(strategy);
}

// Parents the heading to content_, so build() must have set the new content_ before the first
// call.
void DebugView::addSection(QVBoxLayout* column, const QString& title, const char* symbol, QColor tint) {
  column->addSpacing(8);
  auto* header = new SectionTitle(title, symbol, tint, content_);
  header->setObjectName(QStringLiteral("sectionTitle"));
  column->addWidget(header);
}

// Makes the rows anew from shown_ and swaps them in. The snapshot must have been stored first, and
// pointers to the previous rows are invalid afterwards.
void DebugView::build() {
  auto* scroll = findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
  if (!scroll) {
    scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer_->addWidget(scroll);
  }
  const int scrolled = scroll->verticalScrollBar() ? scroll->verticalScrollBar()->value() : 0;
  // Has no parent yet: setWidget() below takes ownership and deletes the previous content together
  // with its rows, buttons and button group.
  content_ = new QWidget();
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(20, 12, 20, 20);
  column->setSpacing(6);

  // These point into the old content, which is about to be deleted, so they are emptied and then
  // filled again in snapshot order, the order refresh() indexes them by.
  statusRows_.clear();
  meterRows_.clear();
  performanceValues_.clear();
  displayValues_.clear();
  strategySegments_.clear();
  addSection(column, QStringLiteral("Status"), "heart.text.square.fill", worstToneColor(shown_.status));
  for (const auto& row : shown_.status) {
    statusRows_.push_back(new StatusRowView(row, content_));
    column->addWidget(statusRows_.back());
  }

  addSection(column, QStringLiteral("Performance"), "speedometer", systemColor(SystemColor::teal));
  for (const auto& meter : shown_.meters) {
    meterRows_.push_back(new MeterRow(meter, content_));
    column->addWidget(meterRows_.back());
  }
  for (const auto& row : shown_.performance) {
    auto* line = new QHBoxLayout();
    line->addWidget(label(qs(row.label), content_));
    line->addStretch(1);
    auto* value = label(qs(row.value), content_, std::nullopt, secondary());
    selectable(value);
    performanceValues_.push_back(value);
    line->addWidget(value);
    column->addLayout(line);
  }

  addSection(column, QStringLiteral("Displays"), "display.2", systemColor(SystemColor::indigo));
  for (const auto& row : shown_.displays) {
    auto* line = new QHBoxLayout();
    line->setSpacing(10);
    if (row.image) line->addWidget(new ImageView(row.image, content_), 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    text->addWidget(label(qs(row.label), content_));
    auto* value = label(qs(row.value), content_, TextStyle::caption, secondary());
    selectable(value);
    displayValues_.push_back(value);
    text->addWidget(value);
    line->addLayout(text, 1);
    column->addLayout(line);
  }

  addSection(column, QStringLiteral("Recent Snaps"), "clock.arrow.circlepath", systemColor(SystemColor::blue));
  if (shown_.placements.empty()) {
    auto* note = new QHBoxLayout();
    note->setSpacing(6);
    note->addWidget(new ImageView(symbolImage("cursorarrow.motionlines", 13, SymbolWeight::regular, secondary()),
                                  content_));
    auto* text = label(QStringLiteral("None yet: snap a window by dragging or with a hotkey."), content_,
                       std::nullopt, secondary());
    text->setObjectName(QStringLiteral("emptyNote"));
    note->addWidget(text);
    note->addStretch(1);
    column->addLayout(note);
  }
  for (const auto& record : shown_.placements) column->addWidget(new PlacementRow(record, icons_, content_));

  addSection(column, QStringLiteral("Tuning"), "slider.horizontal.3", gray());
  auto* picker = new QHBoxLayout();
  picker->addWidget(label(QStringLiteral("Placement order"), content_));
  picker->addStretch(1);
  auto* segments = new QButtonGroup(content_);
  segments->setExclusive(true);
  const PlacementStrategy current =
      model_.getStrategy ? model_.getStrategy() : PlacementStrategy::sizeMoveSize;
  for (const PlacementStrategy strategy : allPlacementStrategies) {
    auto* segment = new QPushButton(qs(std::string(rawValue(strategy))), content_);
    segment->setCheckable(true);
    segment->setChecked(strategy == current);
    segment->setObjectName(QStringLiteral("strategySegment"));
    strategySegments_.push_back(segment);
    segments->addButton(segment);
    // clicked comes from the user's press, not from setChecked(), so the updates in refresh()
    // don't call chooseStrategy() back. The strategy is captured by value because the loop
    // variable ends with its iteration.
    connect(segment, &QPushButton::clicked, this, [this, strategy] { chooseStrategy(strategy); });
    picker->addWidget(segment);
  }
  column->addLayout(picker);
  auto* caption = label(
      QStringLiteral("resize → move → resize is the default: in a same-session test it was slightly faster and "
                     "never needed a correction."),
      content_, TextStyle::caption, secondary());
  caption->setWordWrap(true);
  column->addWidget(caption);

  auto* buttons = new QHBoxLayout();
  copyButton_ = new QPushButton(copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy Diagnostics"), content_);
  copyButton_->setIcon(symbolIcon(copied_ ? "checkmark" : "doc.on.doc", 13, SymbolWeight::regular));
  connect(copyButton_, &QPushButton::clicked, this, [this] { copyDiagnostics(); });
  auto* reset = new QPushButton(QStringLiteral("Reset Stats"), content_);
  reset->setObjectName(QStringLiteral("resetStats"));
  reset->setIcon(symbolIcon("arrow.counterclockwise", 13, SymbolWeight::regular));
  connect(reset, &QPushButton::clicked, this, [this] { resetStats(); });
  buttons->addWidget(copyButton_);
  buttons->addWidget(reset);
  buttons->addStretch(1);
  column->addLayout(buttons);
  // Takes up spare height so that the rows stay together at the top.
  column->addStretch(1);

  // The old content goes with the scroll area's swap; the place in it stays.
  scroll->setWidget(content_);
  if (scroll->verticalScrollBar()) scroll->verticalScrollBar()->setValue(scrolled);
}

}  // namespace tilewick
