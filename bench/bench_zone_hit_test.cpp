// The drag's highlight asks for the display under the pointer and the zones near it
// on every pointer event; that must stay well under 1 µs.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/grid_spec.hpp"
#include "core/layout.hpp"
#include "core/screen_geometry.hpp"
#include "core/zone_hit_test.hpp"

namespace {

// Three displays side by side, each with a canvas of 24 zones (4 rows × 6 columns).
struct Desk {
  quire::ScreenSnapshot screens;
  std::vector<quire::ZoneFrames> frames;
};

Desk makeDesk() {
  std::vector<quire::Zone> zones;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 6; ++c) {
      zones.push_back(quire::Zone{r * 6 + c, quire::Rect(c / 6.0, r / 4.0, 1 / 6.0, 1 / 4.0)});
    }
  }
  quire::Layout layout(quire::Uuid(), "Bench", quire::Layout::Kind::canvas(zones), 8);
  std::vector<quire::ScreenInfo> infos;
  Desk desk;
  for (int d = 0; d < 3; ++d) {
    quire::Rect frame(d * 2560.0, 0, 2560, 1440);
    infos.push_back({frame, frame.insetBy(0, 12), "display-" + std::to_string(d), "Display"});
    desk.frames.push_back(layout.zoneFrames(infos.back().visibleFrame));
  }
  desk.screens = quire::ScreenSnapshot(infos);
  return desk;
}

void BM_ZoneHitTestPerPointerEvent(benchmark::State& state) {
  Desk desk = makeDesk();
  std::vector<quire::Point> path;
  for (int i = 0; i < 1024; ++i) path.push_back({(i * 7.3) * 7680 / 7474.0, 100.0 + (i * 13 % 1240)});
  std::size_t i = 0;
  for (auto _ : state) {
    quire::Point p = path[i++ & 1023];
    auto screen = desk.screens.screenIndex(p);
    auto zones = quire::ZoneHitTest::zonesNear(p, desk.frames[*screen], 20);
    benchmark::DoNotOptimize(zones);
  }
  state.SetLabel("display lookup + zones near the pointer; target < 1 us");
}
BENCHMARK(BM_ZoneHitTestPerPointerEvent)->Unit(benchmark::kNanosecond);

}  // namespace
