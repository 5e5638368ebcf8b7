#pragma once
// Live figures of the snapping engine for the debug panel; in memory only.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/uuid.hpp"

namespace tilewick {

class Metrics {
 public:
  struct PlacementRecord {
    quire::Uuid id = quire::Uuid::random();
    std::chrono::system_clock::time_point time;
    std::string summary;
    double millis = 0;
    std::string steps;
    std::optional<std::string> appId;
  };

  // Records kept, newest first.
  static constexpr size_t maxPlacements = 25;

  std::optional<double> lastHighlightMicros;
  double worstHighlightMicros = 0;
  int highlightUpdates = 0;
  std::string lastPlacement = "none yet";
  int tapReenabled = 0;
  std::vector<PlacementRecord> placements;

  // Every field back to its start value.
  void reset() { *this = Metrics(); }
};

}  // namespace tilewick
