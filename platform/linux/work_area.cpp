/*
 * Works out the part of each monitor that panels leave free. visibleFrames takes one source of
 * panel sizes for all monitors, in a fixed order of preference, and cuts each monitor to it;
 * applyStruts does this for struts, which strutFromLegacy can widen to the twelve-number form.
 * Where the source leaves no usable room the monitor is kept whole, so the result has one
 * rectangle per monitor.
 */
#include "platform/linux/work_area.hpp"

#include <algorithm>

namespace tilewick::x11 {

Strut strutFromLegacy(const std::array<double, 4>& s, quire::Size screen) {
  return {s[0], s[1], s[2], s[3], 0, screen.height - 1, 0, screen.height - 1, 0, screen.width - 1, 0,
          screen.width - 1};
}

namespace {

quire::Rect applyStruts(quire::Rect m, quire::Size screen, const std::vector<Strut>& struts) {
  double minX = m.minX(), maxX = m.maxX(), minY = m.minY(), maxY = m.maxY();
  // Both ends are inclusive: 0 to 1079 is 1080 pixels. An end before its start gives an empty
  // span.
  auto span = [](double start, double end) { return end >= start ? end - start + 1 : 0.0; };
  for (const auto& s : struts) {
    quire::Rect left{{0, s[4]}, {s[0], span(s[4], s[5])}};
    // Struts are measured from the edges of the whole screen, not of a monitor: on a screen 3840
    // wide a right strut of 40 starts at 3800, so a monitor covering 0 to 1920 isn't cut.
    quire::Rect right{{screen.width - s[1], s[6]}, {s[1], span(s[6], s[7])}};
    quire::Rect top{{s[8], 0}, {span(s[8], s[9]), s[2]}};
    quire::Rect bottom{{s[10], screen.height - s[3]}, {span(s[10], s[11]), s[3]}};
    if (s[0] > 0 && left.intersects(m)) minX = std::max(minX, left.maxX());
    if (s[1] > 0 && right.intersects(m)) maxX = std::min(maxX, right.minX());
    if (s[2] > 0 && top.intersects(m)) minY = std::max(minY, top.maxY());
    if (s[3] > 0 && bottom.intersects(m)) maxY = std::min(maxY, bottom.minY());
  }
  if (maxX <= minX || maxY <= minY) return m;  // a strut that covers it all is bogus
  return {{minX, minY}, {maxX - minX, maxY - minY}};
}

}  // namespace

std::vector<quire::Rect> visibleFrames(const std::vector<quire::Rect>& monitors, quire::Size screen,
                                       const std::vector<quire::Rect>& gtkWorkAreas,
                                       const std::vector<Strut>& struts,
                                       const std::optional<quire::Rect>& netWorkArea) {
  std::vector<quire::Rect> out;
  for (const auto& m : monitors) {
    if (!gtkWorkAreas.empty()) {
      // The work area lying most on this monitor.
      quire::Rect best = m;
      // With a strict comparison from zero, a work area that misses the monitor never wins, and
      // the first of two equal ones stays.
      double bestArea = 0;
      for (const auto& w : gtkWorkAreas) {
        quire::Rect i = w.intersection(m);
        double area = i.isNull() ? 0 : i.width() * i.height();
        if (area > bestArea) {
          bestArea = area;
          best = i;
        }
      }
      out.push_back(best);
    } else if (!struts.empty()) {
      out.push_back(applyStruts(m, screen, struts));
    } else if (monitors.size() == 1 && netWorkArea) {
      quire::Rect i = netWorkArea->intersection(m);
      out.push_back(i.isNull() || i.isEmpty() ? m : i);
    } else {
      out.push_back(m);
    }
  }
  return out;
}

}  // namespace tilewick::x11
