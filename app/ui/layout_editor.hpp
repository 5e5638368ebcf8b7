#pragma once
// The full-screen layout editor: a frameless window over one display with the
// canvas and a floating panel (name, templates, gap, merge, delete, undo, redo
// and the finishing buttons). It never touches the configuration: its one
// outcome leaves through the finish handler. The handler runs from inside the
// editor's own event handling, so its owner releases the editor with
// `deleteLater()`, never directly.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/ui/editor_canvas_view.hpp"
#include "app/ui/layout_editor_model.hpp"
#include "app/window/visuals/layout_thumbnail.hpp"
#include "core/layout.hpp"
#include "core/screen_geometry.hpp"
#include "platform/beeper.hpp"
#include "platform/execution.hpp"

class QMenu;

namespace tilewick {

// The editor's window: it takes the key focus although it has no frame, and
// its cancel key (Esc) is handed to `onCancel`.
class EditorWindow : public QWidget {
  Q_OBJECT

 public:
  EditorWindow();
  std::function<void()> onCancel;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Closed by the window manager (Alt+F4): the editing ends as if cancelled.
  void closeEvent(QCloseEvent* event) override;
  // The canvas covers the whole window, whatever size the window manager gives it.
  void resizeEvent(QResizeEvent* event) override;
};

class LayoutEditor : public QObject {
  Q_OBJECT

 public:
  using Outcome = LayoutEditorModel::Outcome;

  // `screen` places the window (none: at the origin, the display's size);
  // `display` gives the display's frame and visible frame in points.
  LayoutEditor(QScreen* screen, const quire::ScreenInfo& display, quire::Layout layout, std::string subtitle,
               bool canDelete, bool isNew, Beeper& beeper, Scheduler& scheduler,
               LayoutEditorModel::FinishHandler onFinish);
  ~LayoutEditor() override;

  void show();

  LayoutEditorModel& model() { return model_; }
  EditorWindow& window() { return *window_; }
  EditorCanvasView& canvas() { return *canvas_; }
  double aspect() const { return aspect_; }
  // The delete confirmation while it is up.
  QMessageBox* deleteConfirmation() const { return confirmation_; }

  // The panel's actions.
  void deleteZonesTapped();
  void mergeSelection();
  void applyTemplate(int itemIndex);
  void gapChanged(int value);
  void undo();
  void redo();
  void saveTapped();
  void saveAsNew();
  void cancelTapped();
  void confirmDelete();

 private:
  QWidget* makePanel(const std::string& subtitle);
  QMenu* contextMenu(int64_t zone, quire::Point unit);
  bool handleKey(QKeyEvent* event);
  // Brings every control in line with the model.
  void sync();
  void placePanel();

  LayoutEditorModel model_;
  Scheduler& scheduler_;
  double aspect_ = 16.0 / 9.0;
  quire::Rect area_;
  double scale_ = 1;
  QRect windowFrame_;
  QPointer<QScreen> screen_;
  LayoutThumbnails thumbnails_;
  std::unique_ptr<EditorWindow> window_;
  EditorCanvasView* canvas_ = nullptr;
  QWidget* panel_ = nullptr;
  QLabel* thumbnail_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QLabel* gapLabel_ = nullptr;
  QSpinBox* gapStepper_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QPushButton* mergeButton_ = nullptr;
  QPushButton* deleteZoneButton_ = nullptr;
  QPushButton* undoButton_ = nullptr;
  QPushButton* redoButton_ = nullptr;
  QPointer<QMessageBox> confirmation_;
  quire::Layout shownPreview_;
};

}  // namespace tilewick
