#pragma once
// An application's icon in a size × size square; a dashed placeholder symbol
// when no application with that app id is known.
#include <QWidget>
#include <string>

namespace tilewick {

class AppIconCache;

class AppIconView : public QWidget {
 public:
  AppIconView(AppIconCache& icons, std::string bundleID, double size, QWidget* parent = nullptr);

  const std::string& bundleID() const { return bundleID_; }
  double iconSize() const { return size_; }
  void setIconSize(double size);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppIconCache& icons_;
  std::string bundleID_;
  double size_;
};

}  // namespace tilewick
