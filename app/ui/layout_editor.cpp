/*
 * Runs one editing session over one display, joining a frameless window, a canvas and a floating
 * panel to a layout editor model. Input from the canvas, keys, menus and buttons changes the model
 * first, and sync() then copies the model's state back into the widgets. The name field differs:
 * it writes into the model directly and needs no sync. When the session ends, the model hides and
 * closes the window through onClose and only then reports the outcome. The constructor must have
 * built the canvas and the panel before the first sync(), which reads both.
 */
#include "app/ui/layout_editor.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "app/window/log.hpp"
#include "app/window/visuals/system_colors.hpp"
#include "app/window/visuals/system_symbols.hpp"

namespace tilewick {
namespace {

// Above panels and docks, like the zone overlays.
constexpr Qt::WindowFlags kWindowFlags =
    Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;

// The panel is a dark heads-up panel whatever the desktop's colours.
const QColor kSecondaryText(255, 255, 255, 150);

// A symbol that yields no icon gives an empty label, so the row is still built without it. The
// label has no parent until a panel row takes it.
QLabel* symbolLabel(std::string_view name, SymbolWeight weight) {
  auto* label = new QLabel;
  const QIcon icon = symbolIcon(name, 12, weight, kSecondaryText);
  if (!icon.isNull()) label->setPixmap(icon.pixmap(12, 12));
  return label;
}

QFrame* separator() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::VLine);
  line->setFixedHeight(20);
  return line;
}

// The button gets its parent when it is added to a panel row. A missing icon is skipped and the
// title stands alone. The fixed size policy keeps the button at its natural size when the row has
// room to spare.
QPushButton* button(const char* objectName, const QString& title, std::string_view symbol, const QString& tip) {
  auto* b = new QPushButton(title);
  b->setObjectName(objectName);
  if (!symbol.empty()) {
    const QIcon icon = symbolIcon(symbol, 12, SymbolWeight::regular, b->palette().color(QPalette::ButtonText));
    if (!icon.isNull()) b->setIcon(icon);
  }
  if (!tip.isEmpty()) b->setToolTip(tip);
  b->setAutoDefault(false);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

// Keys outside these three become `other`, and the model then tells them apart by their
// characters.
LayoutEditorModel::Key::Code keyCode(int key) {
  using Code = LayoutEditorModel::Key::Code;
  switch (key) {
    case Qt::Key_Escape:
      return Code::escape;
    case Qt::Key_Backspace:
      return Code::backspace;
    case Qt::Key_Delete:
      return Code::forwardDelete;
    default:
      return Code::other;
  }
}

// The key's characters without its modifiers, lower case.
std::string plainCharacters(const QKeyEvent& event) {
  const int key = event.key();
  // Letters come from the key code because text() changes with the modifiers: with Ctrl held it
  // can be a control character. Key_M is 12 after Key_A, so it gives 'm' with or without Shift or
  // Ctrl. The modifiers reach the model separately.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
  return event.text().toLower().toStdString();
}

// Converts the visible frame from coordinates with y pointing up to an area measured from the
// display's top left corner with y pointing down. For a frame of 1440 by 900 at the origin and a
// visible frame from y 80 to 875, the area starts at y 900 - 875 = 25 and is 795 high.
quire::Rect toArea(const quire::ScreenInfo& display) {
  const quire::Rect f = display.frame.standardized();
  const quire::Rect v = display.visibleFrame.standardized();
  return quire::Rect(v.minX() - f.minX(), f.maxY() - v.maxY(), v.width(), v.height());
}

}  // namespace

EditorWindow::EditorWindow() : QWidget(nullptr, kWindowFlags) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The editor holds this window in a unique_ptr, so closing must not delete it as well.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

// A key press that the focused child ignores travels up to the window, so Esc can cancel while a
// panel control has the focus.
void EditorWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (onCancel) onCancel();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// This also runs when the model itself closes the window after a save. The model has given up its
// finish handler by then, so a cancel arriving here can't report a second outcome.
void EditorWindow::closeEvent(QCloseEvent* event) {
  if (onCancel) onCancel();
  QWidget::closeEvent(event);
}

void EditorWindow::resizeEvent(QResizeEvent* event) {
  // The window keeps no pointer to the canvas and looks it up among its direct children. A resize
  // before the canvas exists finds none and does nothing. The panel keeps its place.
  for (auto* canvas : findChildren<EditorCanvasView*>(Qt::FindDirectChildrenOnly)) canvas->setGeometry(rect());
  QWidget::resizeEvent(event);
}

// The model is built first because the canvas view refers to the canvas inside it. Members are
// destroyed in reverse order, so window_ and its child widgets go before model_. Keep window_
// declared after model_ for that reason.
LayoutEditor::LayoutEditor(QScreen* screen, const quire::ScreenInfo& display, quire::Layout layout,
                           std::string subtitle, bool canDelete, bool isNew, Beeper& beeper, Scheduler& scheduler,
                           LayoutEditorModel::FinishHandler onFinish)
    : model_(std::move(layout), toArea(display), canDelete, isNew, beeper, std::move(onFinish)),
      scheduler_(scheduler),
      area_(toArea(display)),
      screen_(screen),
      window_(std::make_unique<EditorWindow>()) {
  const quire::Rect f = display.frame.standardized();
  const quire::Rect v = display.visibleFrame.standardized();
  // With a visible height of zero the aspect stays at its default of 16:9, which avoids a division
  // by zero.
  if (v.height() > 0) aspect_ = v.width() / v.height();
  if (screen != nullptr) {
    windowFrame_ = screen->geometry();
    // The area is in display points while widgets use logical pixels, and scale_ is the number of
    // points per pixel. Without a screen it stays 1, so the window size below can take the
    // display's points unchanged.
    scale_ = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
  } else {
    windowFrame_ = QRect(0, 0, static_cast<int>(std::lround(f.width())), static_cast<int>(std::lround(f.height())));
  }

  window_->setGeometry(windowFrame_);
  if (screen != nullptr) window_->setScreen(screen);
  // The canvas is created before the panel because later siblings stack on top. In the other order
  // the canvas would cover the panel.
  canvas_ = new EditorCanvasView(model_.canvas(), scale_, window_.get());
  canvas_->setGeometry(0, 0, windowFrame_.width(), windowFrame_.height());
  panel_ = makePanel(subtitle);

  // The callbacks hold a weak pointer, so a call that arrives after the editor is gone does
  // nothing. The sync() after a model call is not checked again: it relies on the owner releasing
  // the editor with deleteLater(), even when that call ends the session.
  QPointer<LayoutEditor> self(this);
  canvas_->onAction = [self](const EditorCanvas::Action& action) {
    if (!self) return;
    self->model_.handleCanvasAction(action);
    self->sync();
  };
  canvas_->onKey = [self](QKeyEvent* event) { return self ? self->handleKey(event) : false; };
  canvas_->onContextMenu = [self](int64_t zone, quire::Point unit) -> QMenu* {
    return self ? self->contextMenu(zone, unit) : nullptr;
  };
  window_->onCancel = [self] {
    if (self) self->cancelTapped();
  };
  // The model calls this before its finish handler, so the window has left the screen by the time
  // the owner acts on the outcome.
  model_.onClose = [self] {
    LayoutEditor* editor = self;
    if (!editor) return;
    editor->window_->hide();
    editor->window_->close();
  };
  sync();
}

LayoutEditor::~LayoutEditor() {
  // The box is a child of window_, and deleting it here also takes it off that window's child
  // list, so it is not deleted twice. The pointer is already null if the box was closed and
  // deleted itself.
  if (confirmation_) delete confirmation_.data();
}

// Both rows join the panel's layout before they are filled, so each widget becomes a child of the
// panel as it is added and the panel owns it. The member pointers set here are only for sync() and
// placePanel().
QWidget* LayoutEditor::makePanel(const std::string& subtitle) {
  auto* panel = new QFrame(window_.get());
  panel->setObjectName("editorPanel");
  // These rules find their widgets by object name, so a renamed panel or label loses its colours.
  // The two named label rules are more specific than the general QLabel rule and win over it.
  panel->setStyleSheet(
      "#editorPanel { background-color: rgba(28, 28, 30, 225); border-radius: 12px; }"
      "#editorPanel QLabel { color: rgba(255, 255, 255, 255); }"
      "#editorPanel #statusLabel { color: rgba(255, 255, 255, 150); }"
      "#editorPanel #subtitleLabel { color: rgba(255, 255, 255, 100); }");

  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(14, 12, 14, 10);
  column->setSpacing(8);
  auto* row1 = new QHBoxLayout;
  row1->setSpacing(8);
  auto* row2 = new QHBoxLayout;
  row2->setSpacing(6);
  column->addLayout(row1);
  column->addLayout(row2);

  thumbnail_ = new QLabel;
  thumbnail_->setObjectName("thumbnail");
  thumbnail_->setToolTip("Preview of this layout");
  row1->addWidget(thumbnail_);

  nameField_ = new QLineEdit(QString::fromStdString(model_.name));
  nameField_->setObjectName("nameField");
  nameField_->setPlaceholderText("Layout name");
  nameField_->setFixedWidth(180);
  // Connected after the initial text is set, so only later changes reach the model. The raw text
  // is stored, and trimming waits until the layout is saved. A name change takes no undo step.
  QObject::connect(nameField_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { model_.name = text.toStdString(); });
  row1->addWidget(nameField_);

  auto* templates = new QToolButton;
  templates->setObjectName("templatesButton");
  templates->setText("Start From\u2026");
  templates->setIcon(symbolIcon("square.grid.2x2", 12, SymbolWeight::semibold,
                                templates->palette().color(QPalette::ButtonText)));
  templates->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  templates->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(templates);
  const auto& list = LayoutEditorModel::templates();
  for (size_t i = 0; i < list.size(); ++i) {
    // Items count from 1 and the model subtracts 1 again, so "Columns ×2", first in the list, is
    // item 1 and index 0.
    const int item = static_cast<int>(i) + 1;
    QObject::connect(menu->addAction(QString::fromStdString(list[i].title)), &QAction::triggered, this,
                     [this, item] { applyTemplate(item); });
  }
  templates->setMenu(menu);
  row1->addWidget(templates);

  row1->addWidget(symbolLabel("rectangle.split.2x1", SymbolWeight::semibold));
  gapLabel_ = new QLabel;
  gapLabel_->setObjectName("gapLabel");
  gapLabel_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  row1->addWidget(gapLabel_);
  gapStepper_ = new QSpinBox;
  gapStepper_->setObjectName("gapStepper");
  gapStepper_->setRange(0, 40);
  gapStepper_->setSingleStep(2);
  // Set before the signal is connected, because gapChanged() would otherwise record an undo step
  // before the user has done anything. The spin box limits what it shows: a gap of 60 appears as
  // 40 while the model keeps 60.
  gapStepper_->setValue(model_.stepperValue());
  QObject::connect(gapStepper_, &QSpinBox::valueChanged, this, [this](int value) { gapChanged(value); });
  row1->addWidget(gapStepper_);
  row1->addWidget(separator());

  mergeButton_ = button("mergeButton", "Merge", "arrow.triangle.merge", "Merge the selected zones (M)");
  QObject::connect(mergeButton_, &QPushButton::clicked, this, [this] { mergeSelection(); });
  row1->addWidget(mergeButton_);
  deleteZoneButton_ = button("deleteZoneButton", "Delete Zone", "minus.square",
                             "Delete the selected zones, or the one under the pointer (\u232b). The zones beside it "
                             "grow to fill the space.");
  QObject::connect(deleteZoneButton_, &QPushButton::clicked, this, [this] { deleteZonesTapped(); });
  row1->addWidget(deleteZoneButton_);
  undoButton_ = button("undoButton", "Undo", "arrow.uturn.backward", {});
  // A disabled button ignores its shortcut, so the enabled state set in sync() governs the
  // keyboard as well.
  undoButton_->setShortcut(QKeySequence::Undo);
  QObject::connect(undoButton_, &QPushButton::clicked, this, [this] { undo(); });
  row1->addWidget(undoButton_);
  redoButton_ = button("redoButton", "Redo", "arrow.uturn.forward", {});
  // Written out as a fixed chord because the standard Redo sequence differs between platforms.
  redoButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  QObject::connect(redoButton_, &QPushButton::clicked, this, [this] { redo(); });
  row1->addWidget(redoButton_);
  row1->addWidget(separator());

  auto* deleteLayout = button("deleteLayoutButton", "Delete\u2026", {}, {});
  const QIcon trash = symbolIcon("trash", 12, SymbolWeight::regular, systemColor(SystemColor::red));
  if (!trash.isNull()) deleteLayout->setIcon(trash);
  // An existing layout that may not be deleted shows a disabled button, while a new layout hides
  // it.
  deleteLayout->setEnabled(model_.canDelete());
  deleteLayout->setVisible(!model_.isNew());
  QObject::connect(deleteLayout, &QPushButton::clicked, this, [this] { confirmDelete(); });
  row1->addWidget(deleteLayout);
  auto* cancel = button("cancelButton", "Cancel", {}, {});
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { cancelTapped(); });
  row1->addWidget(cancel);
  // Hidden for a new layout, where Save already reports the result as a new one.
  auto* saveNew = button("saveAsNewButton", "Save as New", "plus.square.on.square", {});
  saveNew->setVisible(!model_.isNew());
  QObject::connect(saveNew, &QPushButton::clicked, this, [this] { saveAsNew(); });
  row1->addWidget(saveNew);
  auto* save = button("saveButton", "Save", {}, {});
  const QIcon check = symbolIcon("checkmark", 12, SymbolWeight::regular, QColor(Qt::white));
  if (!check.isNull()) save->setIcon(check);
  QPalette accent = save->palette();
  accent.setColor(QPalette::Button, accent.color(QPalette::Highlight));
  accent.setColor(QPalette::ButtonText, accent.color(QPalette::HighlightedText));
  save->setPalette(accent);
  save->setShortcut(QKeySequence::Save);
  QObject::connect(save, &QPushButton::clicked, this, [this] { saveTapped(); });
  row1->addWidget(save);

  row2->addWidget(symbolLabel("cursorarrow.click.2", SymbolWeight::regular));
  statusLabel_ = new QLabel;
  statusLabel_->setObjectName("statusLabel");
  // The ignored width keeps a long status text from widening the panel. The stretch of 1 gives the
  // label whatever width the row has left.
  statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row2->addWidget(statusLabel_, 1);
  auto* subtitleLabel = new QLabel(QString::fromStdString(subtitle));
  subtitleLabel->setObjectName("subtitleLabel");
  row2->addWidget(subtitleLabel);
  return panel;
}

// The size is settled first because centring needs the final width. With a scale of 2, an area top
// of 50 and a middle of 1440 become 25 and 720, so a panel 900 wide goes to x 270 and y 45.
void LayoutEditor::placePanel() {
  panel_->adjustSize();
  const double top = area_.minY() / scale_ + 20;
  const double midX = area_.midX() / scale_;
  panel_->move(static_cast<int>(std::lround(midX - panel_->width() / 2.0)), static_cast<int>(std::lround(top)));
  panel_->raise();
}

void LayoutEditor::show() {
  window_->setGeometry(windowFrame_);
  placePanel();
  // Full screen over the display, panels and docks included; without a screen
  // (offscreen) the window keeps the display's size at the origin.
  if (screen_) {
    window_->showFullScreen();
  } else {
    window_->show();
  }
  window_->raise();
  window_->activateWindow();
  // With the focus on the canvas, M and the delete keys reach handleKey() instead of being typed
  // into the name field.
  canvas_->setFocus(Qt::OtherFocusReason);
  QPointer<LayoutEditor> self(this);
  // Activation is settled by the window system after the calls above return, so its result is
  // logged a little later. The editor may be gone by then, hence the weak pointer.
  scheduler_.after(0.3, [self] {
    LayoutEditor* editor = self;
    if (!editor) return;
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    const bool key = editor->window_->isActiveWindow();
    log().notice(std::string("Editor shown: app active=") + (active ? "true" : "false") +
                 " key window=" + (key ? "true" : "false"));
  });
}

void LayoutEditor::sync() {
  canvas_->update();
  const quire::Layout preview = model_.previewLayout();
  // Rendering is skipped while the preview is unchanged, since sync() runs after every canvas
  // action. The empty pixmap forces the first rendering, and a failed one leaves the previous
  // picture in place.
  if (thumbnail_->pixmap().isNull() || !(preview == shownPreview_)) {
    shownPreview_ = preview;
    if (const ImagePtr image = thumbnails_.layoutThumbnail(preview, false, aspect_, 26, 80)) {
      thumbnail_->setPixmap(QPixmap::fromImage(image->render(window_->devicePixelRatioF())));
      thumbnail_->setAccessibleName(image->accessibilityDescription());
    }
  }
  gapLabel_->setText(QString::fromStdString(model_.gapLabel()));
  if (gapStepper_->value() != model_.stepperValue()) {
    // Without the blocker, setValue() would call gapChanged(), which records an undo step and
    // clears the redo stack. Undoing a gap change from 10 to 12 would then make redo impossible.
    const QSignalBlocker quiet(gapStepper_);
    gapStepper_->setValue(model_.stepperValue());
  }
  statusLabel_->setText(QString::fromStdString(model_.status()));
  const auto b = model_.buttons();
  undoButton_->setEnabled(b.undo);
  redoButton_->setEnabled(b.redo);
  mergeButton_->setEnabled(b.merge);
  deleteZoneButton_->setEnabled(b.deleteZone);
}

bool LayoutEditor::handleKey(QKeyEvent* event) {
  LayoutEditorModel::Key key;
  key.code = keyCode(event->key());
  key.characters = plainCharacters(*event);
  const auto mods = event->modifiers();
  key.control = mods.testFlag(Qt::ControlModifier);
  key.alt = mods.testFlag(Qt::AltModifier);
  key.super = mods.testFlag(Qt::MetaModifier);
  const bool consumed = model_.handleKey(key);
  // After Esc the session is over and the window closed, so there is nothing left to update. An
  // unconsumed key changes nothing in the model.
  if (consumed && !model_.finished()) sync();
  return consumed;
}

QMenu* LayoutEditor::contextMenu(int64_t zone, quire::Point unit) {
  auto* menu = new QMenu(window_.get());
  QPointer<LayoutEditor> self(this);
  for (const auto& item : model_.contextMenu(zone, unit)) {
    using Kind = LayoutEditorModel::MenuItem::Kind;
    if (item.kind == Kind::separator) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(symbolIcon(item.symbol, 13, SymbolWeight::regular, std::nullopt),
                                      QString::fromStdString(item.title));
    if (!item.keyEquivalent.empty()) action->setShortcut(QKeySequence(QString::fromStdString(item.keyEquivalent)));
    // The item list is gone by the time the action fires, so the action carries its own copies of
    // the payload and kind.
    const auto payload = item.payload;
    const Kind kind = item.kind;
    QObject::connect(action, &QAction::triggered, this, [self, kind, payload] {
      if (!self) return;
      if (kind == Kind::split) self->model_.contextSplit(payload);
      if (kind == Kind::remove) self->model_.contextDelete(payload);
      if (kind == Kind::merge) self->model_.mergeSelection();
      self->sync();
    });
  }
  return menu;
}

// This and the following panel actions sync even when the model refuses, because a refusal still
// puts a new text in the status line.
void LayoutEditor::deleteZonesTapped() {
  model_.deleteZonesTapped();
  sync();
}

void LayoutEditor::mergeSelection() {
  model_.mergeSelection();
  sync();
}

void LayoutEditor::applyTemplate(int itemIndex) {
  model_.applyTemplate(itemIndex);
  sync();
}

// Runs for each new stepper value, so going from 10 to 14 by twos makes two undo steps. The sync()
// doesn't loop back, because the stepper already shows the model's value.
void LayoutEditor::gapChanged(int value) {
  model_.gapChanged(value);
  sync();
}

void LayoutEditor::undo() {
  model_.undo();
  sync();
}

void LayoutEditor::redo() {
  model_.redo();
  sync();
}

// No sync here, since saving closes the window.
void LayoutEditor::saveTapped() { model_.saveTapped(); }

void LayoutEditor::saveAsNew() { model_.saveAsNew(); }

void LayoutEditor::cancelTapped() { model_.cancelTapped(); }

void LayoutEditor::confirmDelete() {
  // Allows one confirmation at a time. The box deletes itself on closing, which clears this
  // pointer and lets the question be asked again.
  if (confirmation_) return;
  auto* box = new QMessageBox(window_.get());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setText(QString::fromStdString("Delete \u201c" + model_.original().name + "\u201d?"));
  box->setInformativeText("Displays using it will switch to the default layout. This can't be undone.");
  QPushButton* remove = box->addButton("Delete", QMessageBox::DestructiveRole);
  box->addButton("Cancel", QMessageBox::RejectRole);
  box->setWindowModality(Qt::WindowModal);
  QPointer<LayoutEditor> self(this);
  QObject::connect(box, &QMessageBox::buttonClicked, this, [self, remove](QAbstractButton* clicked) {
    // Only the Delete button reaches the model, so any other way out of the box leaves the session
    // as it was.
    if (self && clicked == remove) self->model_.deleteConfirmed();
  });
  confirmation_ = box;
  // Returns at once, and the answer comes later through buttonClicked. The box blocks its parent
  // window meanwhile.
  box->open();
}

}  // namespace tilewick
