/*
 * Keeps one streak per application: repeating the same display and zones raises its count, and a
 * different target restarts it at 1.
 */
#include "core/rule_suggester.hpp"

#include <limits>

namespace quire {

bool RuleSuggester::record(const std::string& appId, const std::string& displayKey,
                           const std::set<std::int64_t>& zones, const std::set<std::string>& declined,
                           bool suppressed) {
  Target target{displayKey, zones};
  std::int64_t count = 1;
  if (auto it = last_.find(appId); it != last_.end() && it->second.first == target) {
    count = it->second.second;
    if (count < std::numeric_limits<std::int64_t>::max()) ++count;
  }
  last_[appId] = {std::move(target), count};
  if (count < threshold_ || suppressed) return false;
  if (declined.contains(appId)) return false;
  // Reached only past the checks above, so a suppressed or declined application isn't marked as
  // offered and can still qualify later.
  return offered_.insert(appId).second;
}

void RuleSuggester::forget(const std::string& appId) {
  last_.erase(appId);
  offered_.erase(appId);
}

}  // namespace quire
