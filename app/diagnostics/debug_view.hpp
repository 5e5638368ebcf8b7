#pragma once
// The debug panel: status, timing meters, displays, recent placements and the
// tuning controls, refreshed once a second from one fresh snapshot while shown.
#include <QTimer>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

#include "app/diagnostics/diagnostics_snapshot.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tilewick {

class AppIconCache;

// One timing meter: its name and figures, a bar against the budget and a detail line.
class MeterRow : public QWidget {
  Q_OBJECT
 public:
  MeterRow(const DiagnosticsSnapshot::Meter& meter, QWidget* parent = nullptr);
  QString figuresText() const;  // the texts right of the name, joined by a space
  QColor barColor() const { return barColor_; }
  double barValue() const;  // 0...1
  // The detail line; none while the meter has no detail.
  QLabel* detailLabel() const { return detail_ && !detail_->isHidden() ? detail_ : nullptr; }
  // The same meter's new figures, in place.
  void setMeter(const DiagnosticsSnapshot::Meter& meter);

 private:
  QList<QLabel*> figures_;
  QProgressBar* bar_;
  QColor barColor_;
  QLabel* detail_ = nullptr;
};

// One recent placement: app icon, summary and steps, duration badge and time.
class PlacementRow : public QWidget {
  Q_OBJECT
 public:
  PlacementRow(const Metrics::PlacementRecord& record, AppIconCache& icons, QWidget* parent = nullptr);
  QString badgeText() const;
  QColor badgeColor() const { return badgeColor_; }
  bool showsAppIcon() const { return showsAppIcon_; }

 private:
  QLabel* badge_;
  QColor badgeColor_;
  bool showsAppIcon_ = false;
};

// One status row: the label with its tone's symbol, the value in its colour.
class StatusRowView : public QWidget {
  Q_OBJECT
 public:
  StatusRowView(const DiagnosticsSnapshot::Row& row, QWidget* parent = nullptr);
  StatusTone tone() const { return tone_; }
  QString valueText() const;
  QColor valueColor() const { return valueColor_; }
  void setValue(const QString& text);

 private:
  StatusTone tone_;
  QLabel* value_;
  QColor valueColor_;
};

class DebugView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int refreshMillis = 1000;

  DebugView(DebugModel model, AppIconCache& icons, QWidget* parent = nullptr);

  // One tick: one snapshot. The panel is built again only when its rows
  // change; otherwise the texts are updated in place.
  void refresh();
  // The copy button's action.
  void copyDiagnostics();
  void resetStats();
  void chooseStrategy(PlacementStrategy strategy);

  bool copied() const { return copied_; }
  const DiagnosticsSnapshot& shownSnapshot() const { return shown_; }
  bool refreshing() const { return timer_.isActive(); }
  QPushButton* copyButton() const { return copyButton_; }
  QWidget* content() const { return content_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void build();
  void addSection(QVBoxLayout* column, const QString& title, const char* symbol, QColor tint);

  DebugModel model_;
  AppIconCache& icons_;
  bool copied_ = false;
  DiagnosticsSnapshot shown_;
  QTimer timer_;
  QWidget* content_ = nullptr;
  QVBoxLayout* outer_ = nullptr;
  QPushButton* copyButton_ = nullptr;
  std::string shape_;
  std::vector<StatusRowView*> statusRows_;
  std::vector<MeterRow*> meterRows_;
  std::vector<QLabel*> performanceValues_;
  std::vector<QLabel*> displayValues_;
  std::vector<QPushButton*> strategySegments_;
};

}  // namespace tilewick
