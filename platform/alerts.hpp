#pragma once
// Modal alerts: the program comes to the front first, then the alert runs on
// the main thread until it is answered.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tilewick {

struct AlertCheckbox {
  std::string title;
  std::string toolTip;
  bool checked = false;
};

struct AlertRequest {
  enum class Style { informational, warning };
  Style style = Style::informational;
  std::string message;
  std::string informativeText;
  // In order, the first is the default; none gives a single "OK".
  std::vector<std::string> buttons;
  // A checkbox below the texts.
  std::optional<AlertCheckbox> accessory;
  // The title of an unticked "don't show again" style checkbox.
  std::optional<std::string> suppressionTitle;
};

struct AlertAnswer {
  size_t button = 0;  // index into the buttons (0 for the single "OK")
  bool accessoryChecked = false;
  bool suppressionChecked = false;
};

class Alerts {
 public:
  virtual ~Alerts() = default;
  virtual AlertAnswer run(const AlertRequest& request) = 0;
};

}  // namespace tilewick
