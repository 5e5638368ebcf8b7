/*
 * Describes an application's placement rule as text, matches it to the screens now connected, and
 * converts it to and from JSON. The rule stores a display key and 0-based zones, and
 * resolvedTarget turns them into a screen index and the zones present there. The stored rule is
 * not changed by this, so zones missing from one layout are still there for another.
 */
#include "core/app_rule.hpp"

#include <algorithm>

namespace quire {

const std::vector<AppRule::Trigger>& AppRule::Trigger::allCases() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<Trigger> cases{firstWindow, everyWindow};
  return cases;
}

std::optional<AppRule::Trigger> AppRule::Trigger::fromJsonText(std::string_view text) {
  if (text == "firstWindow") return Trigger(firstWindow);
  if (text == "everyWindow") return Trigger(everyWindow);
  return std::nullopt;
}

std::string_view AppRule::Trigger::jsonText() const { return v_ == firstWindow ? "firstWindow" : "everyWindow"; }

std::string_view AppRule::Trigger::title() const {
  return v_ == firstWindow ? "First window after launch" : "Every new window";
}

std::string AppRule::zoneSummary() const {
  // Sorts a copy, because the rule itself keeps the order in which its zones were chosen. Zones 3
  // and 0 become 0 and 3, shown as "zones 1+4".
  std::vector<std::int64_t> sorted = zones;
  std::sort(sorted.begin(), sorted.end());
  std::string numbers;
  for (std::int64_t z : sorted) {
    if (!numbers.empty()) numbers += '+';
    // Shown numbers start at 1; a hand-edited huge id must not overflow.
    numbers += z < 0 ? std::to_string(z + 1) : std::to_string(static_cast<std::uint64_t>(z) + 1);
  }
  return (sorted.size() < 2 ? "zone " : "zones ") + numbers;
}

std::optional<AppRule::Target> AppRule::resolvedTarget(const std::vector<ScreenInfo>& screens,
                                                       const std::vector<std::int64_t>& zoneCounts) const {
  if (screens.empty()) return std::nullopt;
  // Index 0 stays in force when no screen has the rule's key.
  std::size_t index = 0;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    if (screens[i].key == displayKey) {
      index = i;
      break;
    }
  }
  // A screen without a zone count is taken to have 0 zones, so the rule yields no target there.
  const std::int64_t count = index < zoneCounts.size() ? zoneCounts[index] : 0;
  Target target{index, {}};
  for (std::int64_t z : zones) {
    // The set drops duplicates and orders the zones: with a count of 4, zones 5, 1, 1 leave just
    // 1.
    if (z >= 0 && z < count) target.zones.insert(z);
  }
  if (target.zones.empty()) return std::nullopt;
  return target;
}

AppRule AppRule::decode(const json::Node& node) {
  AppRule r;
  r.id = node.at("id").uuid();
  // The JSON key differs from the field name; encode must write the same key or saved rules will
  // not load.
  r.appId = node.at("bundleID").string();
  r.appName = node.at("appName").string();
  r.displayKey = node.at("displayKey").string();
  r.displayName = node.at("displayName").string();
  r.zones = node.at("zones").arrayOf<std::int64_t>([](const json::Node& n) { return n.integer<std::int64_t>(); });
  r.trigger = json::caseNamed<Trigger>(node.at("trigger"), "Trigger");
  return r;
}

json::Json AppRule::encode() const {
  return {{"id", id.string()},           {"bundleID", appId},       {"appName", appName},
          {"displayKey", displayKey},    {"displayName", displayName}, {"zones", zones},
          {"trigger", trigger.jsonText()}};
}

// All fields take part, and zones compare in order: 0, 1 and 1, 0 are unequal even though
// zoneSummary shows them alike.
bool operator==(const AppRule& a, const AppRule& b) {
  return a.id == b.id && a.appId == b.appId && a.appName == b.appName && a.displayKey == b.displayKey &&
         a.displayName == b.displayName && a.zones == b.zones && a.trigger == b.trigger;
}

}  // namespace quire
