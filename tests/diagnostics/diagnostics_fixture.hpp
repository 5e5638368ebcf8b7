/*
 * Builds the diagnostics on simulated files, system facts, clock and logger, so tests read results
 * from memory and stamped names repeat exactly. The files and the diagnostics share one clock.
 * Members are built in declaration order, so diagnostics stands after everything it refers to.
 */
#pragma once
// The diagnostics on the simulated ports, at a fixed wall time.
#include <chrono>

#include "app/diagnostics/diagnostics.hpp"
#include "platform/fake_time.hpp"
#include "platform/sim/sim_diagnostics_files.hpp"
#include "platform/sim/sim_diagnostics_ports.hpp"
#include "../snapping/recording_logger.hpp"

namespace tilewick::testing {

using namespace std::chrono_literals;

inline const std::chrono::system_clock::time_point march5 =
    std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) + 14h + 7min + 9s;

struct DiagnosticsFixture {
  DiagnosticsFixture() { (void)files.createFolders(files.desktopFolder()); }

  static FakeClock startingClock() {
    FakeClock clock;
    clock.setWallEpoch(march5 - std::chrono::seconds(1));
    return clock;
  }

  FakeClock clock = startingClock();  // its wall time reads march5 at the start
  SimDiagnosticsFiles files{clock};
  SimSystemFacts facts;
  RecordingLogger logger;
  LogRing ring{5000};
  bool trusted = true;
  // The lambda reads trusted at each call, so a test can flip it after construction.
  Diagnostics diagnostics{files, facts, clock, logger, ring, [this] { return trusted; }};

  std::string folder() { return files.diagnosticsFolder(); }
  std::chrono::system_clock::time_point now() const { return clock.now(); }
};

}  // namespace tilewick::testing
