#pragma once
// Qt screens against the program's displays. Displays are in X pixels with the
// origin at the primary display's bottom-left corner, y up. Qt keeps each
// screen's top-left corner in device pixels but its size (and every position
// inside it) in device-independent pixels, so on a scaled desktop the two only
// meet in device pixels.
#include <QPoint>
#include <QRect>
#include <optional>
#include <vector>

#include "core/geometry.hpp"

class QScreen;

namespace tilewick {

// One Qt screen: its geometry as Qt gives it and its device pixel ratio.
struct QtScreenGeometry {
  QRect qt;
  double ratio = 1;
  // The screen's rectangle on the X root, in device pixels.
  QRect device() const;
};

// The screens in Qt's order, with the primary's index.
struct QtScreenSet {
  std::vector<QtScreenGeometry> screens;
  std::size_t primary = 0;

  static QtScreenSet current();
  // The screen whose device rectangle is the display's frame.
  std::optional<std::size_t> indexForFrame(const quire::Rect& frame) const;
  // A point of screen coordinates in Qt's global coordinates.
  QPoint qtPoint(quire::Point point) const;
};

// The Qt screen showing the display whose frame is given; none when no screen has it.
QScreen* qtScreenForFrame(const quire::Rect& frame);

}  // namespace tilewick
