#pragma once
// Alerts that ask and return at once: the answer comes later, on the main
// thread, to the callback given with the question. Nothing waits meanwhile,
// and other questions may open and be answered before this one.
#include <cstddef>
#include <functional>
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

using AlertAnswered = std::function<void(const AlertAnswer&)>;

class Alerts {
 public:
  virtual ~Alerts() = default;
  // Shows the alert; `answered` runs once, when it is answered. The same
  // alert asked for while it is up comes to the front, and the new request
  // is answered at once as dismissed.
  virtual void ask(const AlertRequest& request, AlertAnswered answered = {}) = 0;
};

}  // namespace tilewick
