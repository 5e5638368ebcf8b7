#pragma once
// A widget that shows a drawn image at its own size, drawn at the widget's
// device pixel ratio.
#include <QWidget>

#include "app/window/visuals/drawn_image.hpp"

namespace tilewick {

class ImageView : public QWidget {
 public:
  explicit ImageView(ImagePtr image = nullptr, QWidget* parent = nullptr);

  const ImagePtr& image() const { return image_; }
  void setImage(ImagePtr image);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ImagePtr image_;
};

}  // namespace tilewick
