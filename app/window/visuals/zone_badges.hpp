#pragma once
// Small numbered badges in the zones' colours, one per zone.
#include <QList>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace tilewick {

class ZoneBadge : public QWidget {
 public:
  ZoneBadge(std::int64_t zone, QWidget* parent = nullptr);

  std::int64_t zone() const { return zone_; }
  // The 1-based number shown.
  QString text() const { return text_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int64_t zone_;
  QString text_;
};

class ZoneBadges : public QWidget {
 public:
  explicit ZoneBadges(std::vector<std::int64_t> zones, QWidget* parent = nullptr);

  const std::vector<std::int64_t>& zones() const { return zones_; }
  // The badges from left to right.
  QList<ZoneBadge*> badges() const { return badges_; }

 private:
  std::vector<std::int64_t> zones_;
  QList<ZoneBadge*> badges_;
};

}  // namespace tilewick
