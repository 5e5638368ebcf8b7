#pragma once
// The command palette's floating panel: a search field over the ranked entries,
// placed on the screen under the pointer. Up and down move the highlight,
// Return runs it, Escape closes; the palette also closes when the panel stops
// being the active window. Main thread.
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/shell/palette_model.hpp"

class QLineEdit;
class QVBoxLayout;
class QScrollArea;
class QLabel;

namespace tilewick {

class PaletteRow : public QWidget {
 public:
  PaletteRow(PaletteItem item, bool selected, std::function<void()> clicked, QWidget* parent = nullptr);
  const PaletteItem& item() const { return item_; }
  bool selected() const { return selected_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  PaletteItem item_;
  bool selected_;
  std::function<void()> clicked_;
};

class PaletteView : public QWidget {
 public:
  explicit PaletteView(PaletteModel& model, QWidget* parent = nullptr);
  QLineEdit* searchField() const { return field_; }
  const std::vector<PaletteRow*>& rows() const { return rows_; }
  QLabel* emptyLabel() const { return empty_; }
  // Builds the rows again from the model's results.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PaletteModel& model_;
  QLineEdit* field_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QLabel* empty_ = nullptr;
  std::vector<PaletteRow*> rows_;
  int shownSelection_ = 0;
};

class PaletteController : public QObject {
 public:
  static constexpr int width = 640;
  static constexpr int height = 440;
  static constexpr double cornerRadius = 18;

  PaletteController();
  ~PaletteController() override;

  PaletteModel& model() { return model_; }
  bool isOpen() const { return panel_ != nullptr; }
  QWidget* panel() const { return panel_; }
  PaletteView* view() const { return view_; }

  // Replaces an open palette with a new one holding these entries.
  void show(std::vector<PaletteItem> items);
  void close();
  // Return, keypad Enter, Escape, up and down; true when the key was used.
  bool handleKey(int qtKey);

  // Top-left corner of the panel, in Qt screen coordinates, for the available
  // geometry of the screen it opens on (none: as for 1440 × 900 at the origin).
  static QPoint panelOrigin(std::optional<QRect> available);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PaletteModel model_;
  QPointer<QWidget> panel_;
  PaletteView* view_ = nullptr;
};

}  // namespace tilewick
