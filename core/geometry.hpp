#pragma once
// Plain geometry values. Rect follows the familiar null-rectangle rules: the null
// rectangle stands for "no area at all"; it absorbs nothing in unions, makes
// every intersection null and contains no point.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace quire {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}

  static Rect null();
  static Rect zero() { return {}; }

  bool isNull() const;
  // Null, or no width or no height.
  bool isEmpty() const;
  // Every coordinate finite.
  bool isFinite() const;

  // Edges of the standardized rectangle (non-negative width and height).
  double minX() const;
  double maxX() const;
  double midX() const;
  double minY() const;
  double maxY() const;
  double midY() const;
  double width() const { return std::fabs(size.width); }
  double height() const { return std::fabs(size.height); }

  Rect standardized() const;
  // Half-open: the minimum edges belong to the rectangle, the maximum edges do not.
  bool contains(Point p) const;
  bool intersects(const Rect& r) const;
  // Null when the rectangles do not meet; rectangles that only touch give a
  // rectangle of zero width or height.
  Rect intersection(const Rect& r) const;
  Rect unionWith(const Rect& r) const;
  // Shrinks by dx on the left and right and dy at the top and bottom (negative
  // values grow it); null when that leaves a negative width or height.
  Rect insetBy(double dx, double dy) const;
  Rect offsetBy(double dx, double dy) const;
  // The smallest rectangle with whole-number edges that contains this one (minimum
  // edges rounded down, maximum edges up); null stays null.
  Rect integral() const;

  friend bool operator==(const Rect& a, const Rect& b);
};

std::string toString(const Point& p);
std::string toString(const Size& s);
std::string toString(const Rect& r);

// A size in points cut toward zero; nothing when no 64-bit integer holds it.
std::optional<long long> wholePoints(double size);
// The same as text for labels and log lines, "0" where there is no such number.
std::string wholePointsText(double size);

}  // namespace quire
