#pragma once
// Overlapping icons of several applications: as one image (menus) and as a view
// with a "+N" for the ones left over (settings, palette).
#include <QWidget>
#include <string>
#include <vector>

#include "app/window/visuals/drawn_image.hpp"

class QLabel;

namespace tilewick {

class AppIconCache;
class AppIconView;

// The ids without repeats, first occurrences in their order.
std::vector<std::string> uniqueAppIds(const std::vector<std::string>& ids);

// The icons of the first three distinct ids that have one, overlapping with the
// first on top, `size` high; without any, the template symbol of a window group.
ImagePtr appIconStackImage(AppIconCache& icons, const std::vector<std::string>& appIds, double size);

class AppIconStack : public QWidget {
 public:
  AppIconStack(AppIconCache& icons, std::vector<std::string> appIds, double size, int limit,
               QWidget* parent = nullptr);

  const std::vector<std::string>& appIds() const { return appIds_; }
  double iconSize() const { return size_; }
  void setIconSize(double size);
  int limit() const { return limit_; }
  // A negative limit counts as 0.
  void setLimit(int limit);

  // The icon views from left to right.
  const std::vector<AppIconView*>& iconViews() const { return views_; }
  // "+" and the number of ids left over; empty when none are.
  QString overflowText() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void place();
  double contentWidth() const;

  AppIconCache& icons_;
  std::vector<std::string> appIds_;
  double size_;
  int limit_;
  std::vector<AppIconView*> views_;
  QLabel* overflow_ = nullptr;
};

}  // namespace tilewick
