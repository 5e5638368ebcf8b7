// A config.json as large as the program reads (the cap) that fails to load is
// parsed and refused at start, on the main thread: a few hundred milliseconds
// at most. One case per way a file can be broken: a token that never ends, a
// syntax error after a large structure, and valid JSON of the wrong shape.
#include <benchmark/benchmark.h>

#include <string>

#include "core/app_config.hpp"
#include "platform/linux/stored_file.hpp"

namespace {

std::string filled(const std::string& head, const std::string& unit, const std::string& tail) {
  std::string out = head;
  while (out.size() + unit.size() + tail.size() <= tilewick::storedFileLimit) out += unit;
  return out + tail;
}

void refuse(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    auto decoded = quire::AppConfig::decoded(bytes);
    benchmark::DoNotOptimize(decoded);
    if (decoded) state.SkipWithError("a broken file loaded");
  }
  const double megabytes = static_cast<double>(bytes.size()) / (1 << 20);
  state.SetLabel(std::to_string(megabytes).substr(0, 4) + " MB; target < 300 ms");
}

void BM_BrokenConfigUnendingString(benchmark::State& state) {
  refuse(state, filled("{\"layouts\": \"", "x", ""));
}
void BM_BrokenConfigSyntaxErrorAtTheEnd(benchmark::State& state) {
  refuse(state, filled("{\"layouts\": [", "[1,2,3,4,5,6,7,8,9,0],", "x"));
}
void BM_BrokenConfigWrongShape(benchmark::State& state) {
  refuse(state, filled("{\"layouts\": [", "{\"a\":1,\"b\":\"cc\"},", "{}]}"));
}
BENCHMARK(BM_BrokenConfigUnendingString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrokenConfigSyntaxErrorAtTheEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrokenConfigWrongShape)->Unit(benchmark::kMillisecond);

}  // namespace
