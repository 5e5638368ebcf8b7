// Start-up of the built program with a 4 MB config.json that fails to load,
// and with a config.json or state.json of 4 MB of nesting, each beside a good
// start in the same run: spawned from here on a private X server with openbox
// and timed to "Services started" in its log. A broken file costs its parse
// and its moving aside, a deeply nested one next to nothing more.
#include "bench_support.hpp"
#include "program_process.hpp"
#include "tests/file_text.hpp"
#include "x_session.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tilewick;
using tilewick::bench::percentile;
using tilewick::bench::printRow;

// Far above any real file and just under what the program reads (4 MB).
constexpr size_t kSize = 4 * 1024 * 1024 - 16;
constexpr int kRounds = 7;

std::string filled(const std::string& head, const std::string& unit, const std::string& tail) {
  std::string out = head;
  while (out.size() + unit.size() + tail.size() <= kSize) out += unit;
  return out + tail;
}

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

struct Case {
  std::string name;
  std::string config;  // empty: the good one
  std::string state;   // empty: none
  std::string logged;  // what the program says of the file; empty for the good start
};

std::string ms(double v) { return tilewick::bench::figureText(v, "ms"); }

}  // namespace

int main() {
  const char* passName = std::getenv("TILEWICK_BENCH_PASS");
  const std::string pass = passName && *passName ? passName : "idle";
  std::string error;
  auto session = x11test::XSession::start({"openbox", false, false}, &error);
  if (!session) {
    std::fprintf(stderr, "bench_broken_config: %s\n", error.c_str());
    return 1;
  }
  // A good config.json as the program writes it.
  std::string good;
  {
    auto first = bench::ProgramProcess::start(TILEWICK_PROGRAM, session->displayName(), "tilewick-bench-config", &error,
                                              [&](const std::filesystem::path& home) {
                                                good = (home / "config" / "Tilewick" / "config.json").string();
                                              });
    if (!first) {
      std::fprintf(stderr, "bench_broken_config: %s\n", error.c_str());
      return 1;
    }
    good = testing::fileText(good);
    first->stop();
  }
  const std::vector<Case> cases = {
      {"good", "", "", ""},
      {"broken", filled("{\"layouts\": [", "[1,2,3,4,5,6,7,8,9,0],", "x"), "", "The config file couldn't be read"},
      {"nested config", std::string(kSize, '['), "", "The config file couldn't be read"},
      {"nested state", "", std::string(kSize, '['), "Display memory couldn't be loaded"},
  };
  std::map<std::string, std::vector<double>> starts;
  std::map<std::string, bool> refused;
  for (int round = 0; round < kRounds; ++round) {
    for (const Case& c : cases) {
      auto program = bench::ProgramProcess::start(
          TILEWICK_PROGRAM, session->displayName(), "tilewick-bench-config", &error,
          [&](const std::filesystem::path& home) {
            write(home / "config" / "Tilewick" / "config.json", c.config.empty() ? good : c.config);
            if (!c.state.empty()) write(home / "state" / "Tilewick" / "state.json", c.state);
          });
      if (!program) {
        std::fprintf(stderr, "bench_broken_config: %s: %s\n", c.name.c_str(), error.c_str());
        return 1;
      }
      starts[c.name].push_back(program->startupMillis());
      if (!c.logged.empty()) refused.try_emplace(c.name, true).first->second &= program->log().find(c.logged) != std::string::npos;
      program->stop();
    }
  }
  const double good50 = percentile(starts["good"], 0.5);
  std::printf("start to \"Services started\", %d starts of each, openbox on Xvfb (%s)\n", kRounds, pass.c_str());
  for (const Case& c : cases)
    std::printf("  %-14s p50 %s, worst %s\n", c.name.c_str(), ms(percentile(starts[c.name], 0.5)).c_str(),
                ms(percentile(starts[c.name], 1.0)).c_str());
  const auto row = [&](const std::string& goal, const std::string& name, double limit) {
    const double more = percentile(starts[name], 0.5) - good50;
    printRow(goal + ", p50 more than a good start (" + pass + ")", ms(more), "good start " + ms(good50),
             "≤ " + ms(limit), refused[name] && more <= limit);
  };
  row("a 4 MB broken config.json: start to ready", "broken", 300);
  row("a 4 MB deeply nested config.json: start to ready", "nested config", 100);
  row("a 4 MB deeply nested state.json: start to ready", "nested state", 100);
  return 0;
}
