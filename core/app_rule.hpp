#pragma once
// Where the windows of one application go: a display and zones on its layout.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_support.hpp"
#include "core/screen_geometry.hpp"
#include "core/uuid.hpp"

namespace quire {

struct AppRule {
  class Trigger {
   public:
    enum Value { firstWindow, everyWindow };
    constexpr Trigger(Value v) : v_(v) {}  // NOLINT(implicit)
    constexpr operator Value() const { return v_; }

    static const std::vector<Trigger>& allCases();
    static std::optional<Trigger> fromJsonText(std::string_view text);
    std::string_view jsonText() const;
    std::string_view title() const;

   private:
    Value v_;
  };

  // A display index and the zones there.
  struct Target {
    std::size_t screenIndex = 0;
    std::set<std::int64_t> zones;
    friend bool operator==(const Target&, const Target&) = default;
  };

  Uuid id;
  std::string appId;
  std::string appName;
  std::string displayKey;
  std::string displayName;
  std::vector<std::int64_t> zones;  // 0-based, in the order the rule was made
  Trigger trigger = Trigger::firstWindow;

  // "zone 3", "zones 1+4": the zones sorted, numbered from 1.
  std::string zoneSummary() const;

  // The rule's display among `screens` (else the primary one) and its zones that
  // exist there; `zoneCounts[i]` is the zone count of the layout on screen i.
  // Nothing when no zone is left.
  std::optional<Target> resolvedTarget(const std::vector<ScreenInfo>& screens,
                                       const std::vector<std::int64_t>& zoneCounts) const;

  static AppRule decode(const json::Node& node);
  json::Json encode() const;
  friend bool operator==(const AppRule& a, const AppRule& b);
};

}  // namespace quire
