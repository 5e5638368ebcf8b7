#include "core/rule_suggester.hpp"

#include <limits>

namespace quire {

bool RuleSuggester::record(const std::string& bundleID, const std::string& displayKey,
                           const std::set<std::int64_t>& zones, const std::set<std::string>& declined,
                           bool suppressed) {
  Target target{displayKey, zones};
  std::int64_t count = 1;
  if (auto it = last_.find(bundleID); it != last_.end() && it->second.first == target) {
    count = it->second.second;
    if (count < std::numeric_limits<std::int64_t>::max()) ++count;
  }
  last_[bundleID] = {std::move(target), count};
  if (count < threshold_ || suppressed) return false;
  if (declined.contains(bundleID)) return false;
  return offered_.insert(bundleID).second;
}

void RuleSuggester::forget(const std::string& bundleID) {
  last_.erase(bundleID);
  offered_.erase(bundleID);
}

}  // namespace quire
