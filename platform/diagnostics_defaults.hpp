#pragma once
// The user defaults the diagnostics keep ("diagnostics.lastChecked",
// "diagnostics.dontAskAfterProblem"), as texts. Main thread.
#include <optional>
#include <string>
#include <string_view>

namespace tilewick {

class DiagnosticsDefaults {
 public:
  virtual ~DiagnosticsDefaults() = default;
  virtual std::optional<std::string> text(std::string_view key) = 0;
  virtual void setText(std::string_view key, const std::string& value) = 0;
};

}  // namespace tilewick
