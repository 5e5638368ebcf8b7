#pragma once
// The layout editor's canvas widget: draws an `EditorCanvas` over the dimmed
// display and turns mouse and key input into its edit requests. It never changes
// the grid: edits leave through `onAction`, keys through `onKey`, and the context
// menu comes from `onContextMenu`.
#include <QWidget>
#include <functional>

#include "app/ui/editor_canvas.hpp"

class QMenu;

namespace tilewick {

class EditorCanvasView : public QWidget {
  Q_OBJECT

 public:
  using Action = EditorCanvas::Action;

  // `canvas` outlives the view; `pointsPerPixel` converts the widget's logical
  // pixels into display points.
  EditorCanvasView(EditorCanvas& canvas, double pointsPerPixel, QWidget* parent = nullptr);

  std::function<void(const Action&)> onAction;
  // True when the key was consumed.
  std::function<bool(QKeyEvent*)> onKey;
  std::function<QMenu*(int64_t zone, quire::Point unit)> onContextMenu;

  EditorCanvas& canvas() { return canvas_; }
  // The menu a context-menu request at a widget position gets; null outside the zones.
  QMenu* menuAt(QPointF position);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  quire::Point toPoints(QPointF p) const;
  void send(const std::vector<Action>& actions);
  void updateCursor();

  EditorCanvas& canvas_;
  double scale_;
};

}  // namespace tilewick
