#pragma once
// Alerts that record what they were asked and give a chosen answer.
#include <vector>

#include "platform/alerts.hpp"

namespace tilewick {

class FrontEndAlerts final : public Alerts {
 public:
  AlertAnswer run(const AlertRequest& request) override {
    shown.push_back(request);
    return AlertAnswer{answer, false, false};
  }
  std::vector<AlertRequest> shown;
  size_t answer = 0;
};

}  // namespace tilewick
