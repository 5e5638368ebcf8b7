#pragma once
// An application's icon in a size × size square; a dashed placeholder symbol
// when no application with that app id is known.
#include <QWidget>
#include <string>

namespace tilewick {

class AppIconCache;

class AppIconView : public QWidget {
 public:
  AppIconView(AppIconCache& icons, std::string appId, double size, QWidget* parent = nullptr);

  const std::string& appId() const { return appId_; }
  double iconSize() const { return size_; }
  void setIconSize(double size);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppIconCache& icons_;
  std::string appId_;
  double size_;
};

}  // namespace tilewick
