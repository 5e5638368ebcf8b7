#pragma once
// Counts repeated user snaps of one application to the same place and says when
// to offer a rule for it.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace quire {

class RuleSuggester {
 public:
  struct Target {
    std::string displayKey;
    std::set<std::int64_t> zones;
    friend bool operator==(const Target&, const Target&) = default;
  };

  explicit RuleSuggester(std::int64_t threshold) : threshold_(threshold) {}

  // Counts one user placement; true when a rule should be offered now. `suppressed`
  // is true when the application already has a rule.
  bool record(const std::string& appId, const std::string& displayKey, const std::set<std::int64_t>& zones,
              const std::set<std::string>& declined, bool suppressed);

  // Starts counting afresh for the application and lets it be offered again.
  void forget(const std::string& appId);

  std::int64_t threshold() const { return threshold_; }
  const std::map<std::string, std::pair<Target, std::int64_t>>& last() const { return last_; }
  const std::set<std::string>& offered() const { return offered_; }

 private:
  std::int64_t threshold_;
  std::map<std::string, std::pair<Target, std::int64_t>> last_;
  std::set<std::string> offered_;
};

}  // namespace quire
