#pragma once
// Small numbered badges in the zones' colours, one per zone.
#include <QList>
#include <QWidget>
#include <vector>

namespace tilewick {

class ZoneBadge : public QWidget {
 public:
  ZoneBadge(int zone, QWidget* parent = nullptr);

  int zone() const { return zone_; }
  // The 1-based number shown.
  QString text() const { return text_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int zone_;
  QString text_;
};

class ZoneBadges : public QWidget {
 public:
  explicit ZoneBadges(std::vector<int> zones, QWidget* parent = nullptr);

  const std::vector<int>& zones() const { return zones_; }
  // The badges from left to right.
  QList<ZoneBadge*> badges() const { return badges_; }

 private:
  std::vector<int> zones_;
  QList<ZoneBadge*> badges_;
};

}  // namespace tilewick
