/*
 * Builds the form's widgets as plain Qt children, so the parent passed in owns what each builder
 * returns. Values go in when a control is built and choices come out through its callback, which
 * is connected with the row or control as context and so ends with it. A section starts with
 * section(), whose result callers fill with rows and may close with addFooter(). Notes are put
 * together from symbolView() and textLabel(). Two private widgets adapt the pickers to a narrow,
 * scrolling form: ReflowRow carries the segments and FormPicker the pop-up menu.
 */
#include "app/ui/settings_form_parts.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "app/window/visuals/image_view.hpp"
#include "app/window/visuals/section_title.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_fonts.hpp"
#include "app/window/visuals/system_symbols.hpp"

namespace tilewick::settings_form {

namespace {

// A picker in a scrolling form: the wheel scrolls the form unless the user has
// put the keyboard focus on the picker, so that scrolling past it never changes it.
class FormPicker final : public QComboBox {
 public:
  // StrongFocus takes focus by Tab or click but not by wheel. With wheel focus, the first turn
  // over the picker would focus it and so pass the hasFocus() test below.
  explicit FormPicker(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    if (hasFocus()) return QComboBox::wheelEvent(event);
    // Handed to the form itself: an ignored event reaches it only when it
    // came straight from the window system.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        // The nearest enclosing scroll area gets the event through its viewport. Accepting it
        // afterwards keeps it from travelling up the parents and scrolling a second time.
        QCoreApplication::sendEvent(area->viewport(), event);
        return event->accept();
      }
    }
    event->ignore();
  }
};

// A title part and a control part side by side while the row is wide enough for
// both, the control under the title when it is not: a narrow window reflows the
// form instead of cutting it or scrolling it sideways.
class ReflowRow final : public QWidget {
  // The enclosing layout measures a widget that has a layout by that layout's
  // height for a width, never by the widget's own answer: the row's goes through it.
  class Layout final : public QBoxLayout {
   public:
    explicit Layout(ReflowRow* row) : QBoxLayout(QBoxLayout::LeftToRight, row), row_(row) {}
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return row_->heightForWidth(width); }

   private:
    ReflowRow* row_;
  };

 public:
  explicit ReflowRow(QWidget* parent) : QWidget(parent), head_(new QHBoxLayout()), tail_(new QHBoxLayout()) {
    layout_ = new Layout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    head_->setSpacing(6);
    tail_->setSpacing(0);
    layout_->addLayout(head_, 1);
    layout_->addLayout(tail_, 0);
  }
  QHBoxLayout* head() const { return head_; }
  QHBoxLayout* tail() const { return tail_; }

  // Gives the one-line size whatever the current direction, because wide() compares against it. A
  // hint that followed the direction would move the threshold each time the row flipped.
  QSize sizeHint() const override {
    const QSize h = head_->sizeHint(), t = tail_->sizeHint();
    return {h.width() + layout_->spacing() + t.width(), std::max(h.height(), t.height())};
  }
  // The wider part alone sets the minimum, since the parts can be stacked. With a head of 120 and
  // a tail of 200 the row may shrink to 200, although one line needs 120 + 6 + 200 = 326.
  QSize minimumSizeHint() const override {
    const QSize h = head_->minimumSize(), t = tail_->minimumSize();
    return {std::max(h.width(), t.width()), std::max(h.height(), t.height())};
  }
  bool hasHeightForWidth() const override { return true; }
  // With a head 20 high and a tail 28 high that need 326 for one line, width 326 gives 28 and
  // width 325 gives 20 + 6 + 28 = 54.
  int heightForWidth(int width) const override {
    const QSize h = head_->sizeHint(), t = tail_->sizeHint();
    return wide(width) ? std::max(h.height(), t.height()) : h.height() + layout_->spacing() + t.height();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    const auto direction = wide(event->size().width()) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (layout_->direction() != direction) layout_->setDirection(direction);
    QWidget::resizeEvent(event);
  }

 private:
  // Decides both the height reported and the direction set on resize, so the space reserved
  // matches the arrangement. An exact fit counts as wide.
  bool wide(int width) const { return width >= sizeHint().width(); }

  QBoxLayout* layout_;
  QHBoxLayout* head_;
  QHBoxLayout* tail_;
};

}  // namespace

// Scaled from the body font so that it follows the body's size: 13 points give 12, 26 give 24.
QFont calloutFont() {
  QFont font = systemFont(TextStyle::body);
  font.setPointSizeF(font.pointSizeF() * 12.0 / 13.0);
  return font;
}

QFont captionFont() { return systemFont(TextStyle::caption); }

QColor secondaryColor() { return systemColor(SystemColor::secondaryLabel); }

QColor tertiaryColor() {
  QColor c = systemColor(SystemColor::label);
  c.setAlphaF(0.3);
  return c;
}

QColor grayTint() { return darkAppearance() ? QColor(152, 152, 157) : QColor(142, 142, 147); }

QLabel* textLabel(const QString& text, const QFont& font, bool secondary, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setWordWrap(true);
  if (secondary) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryColor());
    label->setPalette(palette);
  }
  return label;
}

// The two pointers returned sit at different levels: widget is the outer column with header and
// box, rows is the layout inside the box.
Section section(const QString& title, const std::string& symbol, QColor tint, QWidget* parent) {
  auto* widget = new QWidget(parent);
  auto* column = new QVBoxLayout(widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  if (!title.isEmpty()) column->addWidget(new SectionTitle(title, symbol, tint, widget));
  auto* box = new QFrame(widget);
  box->setFrameShape(QFrame::StyledPanel);
  box->setObjectName("sectionBox");
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(12, 8, 12, 8);
  rows->setSpacing(8);
  column->addWidget(box);
  return {widget, rows};
}

void addFooter(Section& section, const QString& text) {
  auto* footer = textLabel(text, captionFont(), true, section.widget);
  footer->setObjectName("sectionFooter");
  // Appends to the outer column, which puts the footer under the box. It relies on section()
  // having given the widget a layout.
  section.widget->layout()->addWidget(footer);
}

QWidget* symbolView(const std::string& symbol, double pointSize, QColor color, int frameWidth, QWidget* parent) {
  auto* view = new ImageView(symbolImage(symbol, pointSize, SymbolWeight::regular, color), parent);
  // A minimum, not a fixed width: 0 leaves the icon its own size, while the 30 in emptyNote()
  // lines up texts beside narrower symbols.
  view->setMinimumWidth(frameWidth);
  view->setObjectName(QString::fromStdString("symbol:" + symbol));
  return view;
}

QWidget* symbolNote(const std::string& symbol, double pointSize, QColor color, const QString& text,
                    const QFont& font, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(symbolView(symbol, pointSize, color, 0, row), 0, Qt::AlignTop);
  layout->addWidget(textLabel(text, font, true, row), 1);
  return row;
}

QWidget* noteLabel(const QString& text, StatusTone tone, QWidget* parent) {
  auto* row = symbolNote(std::string(statusSymbol(tone)), 13, statusColor(tone), text, calloutFont(), parent);
  row->setObjectName("noteLabel");
  return row;
}

QWidget* emptyNote(const std::string& symbol, const QString& title, const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName("emptyNote");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(10);
  layout->addWidget(symbolView(symbol, 18, tertiaryColor(), 30, row), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  column->addWidget(textLabel(title, systemFont(TextStyle::body), true, row));
  auto* detail = textLabel(text, calloutFont(), false, row);
  // The label was made without the secondary style because its text colour is replaced here by the
  // fainter tertiary one.
  QPalette palette = detail->palette();
  palette.setColor(QPalette::WindowText, tertiaryColor());
  detail->setPalette(palette);
  column->addWidget(detail);
  layout->addLayout(column, 1);
  return row;
}

QWidget* segmentedPicker(const QString& title, const QStringList& choices, int selected,
                         std::function<void(int)> chosen, QWidget* parent, const ImagePtr& titleIcon) {
  auto* row = new ReflowRow(parent);
  if (titleIcon) row->head()->addWidget(new ImageView(titleIcon, row));
  auto* label = new QLabel(title, row);
  label->setObjectName("pickerTitle");
  row->head()->addWidget(label);
  row->head()->addStretch(1);
  QHBoxLayout* segments = row->tail();
  for (int i = 0; i < choices.size(); ++i) {
    auto* segment = new QPushButton(choices[i], row);
    segment->setObjectName("segment");
    segment->setCheckable(true);
    segment->setChecked(i == selected);
    // The button shows the model's value only: a press asks, the rebuild shows.
    QObject::connect(segment, &QPushButton::clicked, row, [segment, i, selected, chosen] {
      // Qt has already flipped the checkable button when clicked arrives, so this undoes the flip.
      // It comes before the callback, which may set off a rebuild. Pressing the selected segment
      // reports its index too.
      segment->setChecked(i == selected);
      if (chosen) chosen(i);
    });
    segments->addWidget(segment);
  }
  return row;
}

QComboBox* popupPicker(const std::vector<PopupChoice>& choices, int selected, std::function<void(int)> chosen,
                       QWidget* parent) {
  auto* combo = new FormPicker(parent);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  int current = -1;
  for (int i = 0; i < static_cast<int>(choices.size()); ++i) {
    const auto& choice = choices[static_cast<std::size_t>(i)];
    if (choice.separator) {
      combo->insertSeparator(combo->count());
      continue;
    }
    if (i == selected) current = combo->count();
    // The choice's index travels as item data. Dividers get none, so the handler below can tell
    // them apart.
    combo->addItem(choice.icon ? choice.icon->icon() : QIcon(), choice.text, i);
  }
  // Qt selects the first item added to an empty combo box by itself, so -1 must be set explicitly
  // to show no entry.
  combo->setCurrentIndex(current);
  // The activated signal comes from the user's choice, not from setCurrentIndex(), so building the
  // picker reports nothing. Picking the current entry again is reported.
  QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), combo, [combo, chosen](int item) {
    const QVariant index = combo->itemData(item);
    if (index.isValid() && chosen) chosen(index.toInt());
  });
  return combo;
}

QCheckBox* toggle(const QString& title, bool on, std::function<void(bool)> switched, QWidget* parent) {
  auto* box = new QCheckBox(title, parent);
  box->setChecked(on);
  QObject::connect(box, &QCheckBox::clicked, box, [box, on, switched](bool wanted) {
    // Puts back the value the box was built with, then passes on the wanted one: a box built off
    // returns to off and reports true. Until it is rebuilt, a second click reports true again.
    box->setChecked(on);
    if (switched) switched(wanted);
  });
  return box;
}

QWidget* removeButton(const QString& help, std::function<void()> pressed, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName("removeButton");
  b->setAutoRaise(true);
  b->setToolTip(help);
  // The button shows an icon or a bare minus sign, so the help text doubles as its spoken name.
  b->setAccessibleName(help);
  if (auto image = symbolImage("minus.circle.fill", 15, SymbolWeight::regular, systemColor(SystemColor::red))) {
    b->setIcon(image->icon());
  } else {
    b->setText(QStringLiteral("−"));
    QPalette palette = b->palette();
    palette.setColor(QPalette::ButtonText, systemColor(SystemColor::red));
    b->setPalette(palette);
  }
  QObject::connect(b, &QToolButton::clicked, b, [pressed] {
    if (pressed) pressed();
  });
  return b;
}

QWidget* button(const QString& title, const std::string& symbol, std::function<void()> pressed, QWidget* parent,
                std::optional<QColor> tint) {
  auto* b = new QPushButton(title, parent);
  if (auto image = symbolImage(symbol, 13, SymbolWeight::regular, tint ? tint : std::optional<QColor>(
                                                                             systemColor(SystemColor::label)))) {
    b->setIcon(image->icon());
  }
  // The test allows a button without an action, as calling an empty std::function throws.
  QObject::connect(b, &QPushButton::clicked, b, [pressed] {
    if (pressed) pressed();
  });
  return b;
}

}  // namespace tilewick::settings_form
