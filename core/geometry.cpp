/*
 * Does rectangle arithmetic in which an infinite origin marks the null rectangle. Sizes may be
 * negative: edge getters and most operations standardize first, while offsetBy keeps the stored
 * signs. Intersection, union and inset check for null before they calculate. The helpers at the
 * end turn values into text or whole points.
 */
#include "core/geometry.hpp"

#include <algorithm>
#include <cstdio>

namespace quire {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string num(double v) {
  char buf[64];
  // Six significant digits, so 1234567 prints as 1.23457e+06 and unequal values can print alike.
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

Rect Rect::null() { return Rect(kInf, kInf, 0, 0); }

// One infinite coordinate of either sign is enough. A NaN origin is not null; isFinite catches
// that.
bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

// A negative width or height is not empty, since standardizing makes it positive.
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0 || !isFinite(); }

bool Rect::isFinite() const {
  return std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(size.width) &&
         std::isfinite(size.height);
}

Rect Rect::standardized() const {
  if (isNull()) return null();
  Rect r = *this;
  // The origin moves to the opposite edge so the covered area stays the same: x 10 with width -4
  // becomes x 6 with width 4.
  if (r.size.width < 0) {
    r.origin.x += r.size.width;
    r.size.width = -r.size.width;
  }
  if (r.size.height < 0) {
    r.origin.y += r.size.height;
    r.size.height = -r.size.height;
  }
  return r;
}

double Rect::minX() const { return standardized().origin.x; }
double Rect::maxX() const { Rect s = standardized(); return s.origin.x + s.size.width; }
double Rect::midX() const { Rect s = standardized(); return s.origin.x + s.size.width / 2; }
double Rect::minY() const { return standardized().origin.y; }
double Rect::maxY() const { Rect s = standardized(); return s.origin.y + s.size.height; }
double Rect::midY() const { Rect s = standardized(); return s.origin.y + s.size.height / 2; }

bool Rect::contains(Point p) const {
  if (isEmpty()) return false;
  Rect s = standardized();
  return p.x >= s.origin.x && p.x < s.origin.x + s.size.width && p.y >= s.origin.y &&
         p.y < s.origin.y + s.size.height;
}

// Rectangles sharing only an edge have an intersection of zero width or height, which is empty, so
// they do not intersect.
bool Rect::intersects(const Rect& r) const { return !intersection(r).isEmpty(); }

Rect Rect::intersection(const Rect& r) const {
  if (isNull() || r.isNull() || !isFinite() || !r.isFinite()) return null();
  Rect a = standardized(), b = r.standardized();
  double x1 = std::max(a.minX(), b.minX());
  double x2 = std::min(a.maxX(), b.maxX());
  double y1 = std::max(a.minY(), b.minY());
  double y2 = std::min(a.maxY(), b.maxY());
  if (x2 < x1 || y2 < y1) return null();
  return Rect(x1, y1, x2 - x1, y2 - y1);
}

Rect Rect::unionWith(const Rect& r) const {
  // Null sits at infinity, so taking it through the minimum and maximum below would spoil the
  // other rectangle's edges.
  if (isNull()) return r.standardized();
  if (r.isNull()) return standardized();
  Rect a = standardized(), b = r.standardized();
  double x1 = std::min(a.minX(), b.minX());
  double x2 = std::max(a.maxX(), b.maxX());
  double y1 = std::min(a.minY(), b.minY());
  double y2 = std::max(a.maxY(), b.maxY());
  return Rect(x1, y1, x2 - x1, y2 - y1);
}

Rect Rect::insetBy(double dx, double dy) const {
  if (isNull()) return null();
  Rect s = standardized();
  Rect out(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
  // A width of 10 inset by 5 leaves 0 and is kept; inset by 6 it leaves -2 and gives null.
  if (!(out.size.width >= 0) || !(out.size.height >= 0) || !out.isFinite()) return null();
  return out;
}

Rect Rect::offsetBy(double dx, double dy) const {
  if (isNull()) return null();
  return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::integral() const {
  if (isNull() || !isFinite()) return null();
  Rect s = standardized();
  // Edges are rounded, not the width: x 0.5 with width 1 ends at 1.5 and becomes 0 to 2, where
  // rounding the width alone would stop at 1.
  double x1 = std::floor(s.minX()), y1 = std::floor(s.minY());
  double x2 = std::ceil(s.maxX()), y2 = std::ceil(s.maxY());
  return Rect(x1, y1, x2 - x1, y2 - y1);
}

bool operator==(const Rect& a, const Rect& b) {
  // Null rectangles are equal whatever their remaining fields hold.
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  return a.origin == b.origin && a.size == b.size;
}

std::string toString(const Point& p) { return "(" + num(p.x) + ", " + num(p.y) + ")"; }
std::string toString(const Size& s) { return "(" + num(s.width) + ", " + num(s.height) + ")"; }
std::string toString(const Rect& r) {
  if (r.isNull()) return "(null)";
  return "(" + num(r.origin.x) + ", " + num(r.origin.y) + ", " + num(r.size.width) + ", " +
         num(r.size.height) + ")";
}

std::optional<long long> wholePoints(double size) {
  // Casting NaN, infinity or an out-of-range double to an integer is undefined behaviour, so the
  // checks precede the cast. The limits differ because -2^63 fits in 64 bits and 2^63 does not.
  if (!std::isfinite(size)) return std::nullopt;
  const double whole = std::trunc(size);
  // ±2^63 are exact as doubles; everything strictly inside converts safely.
  if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return std::nullopt;
  return static_cast<long long>(whole);
}

std::string wholePointsText(double size) { return std::to_string(wholePoints(size).value_or(0)); }

}  // namespace quire
