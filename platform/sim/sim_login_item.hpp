#pragma once
// A login item in memory: a status the test sets, failures it scripts, and the
// registration calls made.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/login_item.hpp"

namespace tilewick::sim {

class SimLoginItem final : public LoginItem {
 public:
  explicit SimLoginItem(std::string programPath = "/opt/tilewick/bin/tilewick");

  Status status() override;
  // A call fails with the next scripted failure when there is one (the status
  // stays); otherwise it succeeds and the status becomes `enabled` or
  // `notRegistered` (or what `statusAfterRegister` says).
  std::optional<std::string> setEnabled(bool enabled) override;
  std::string programPath() override { return programPath_; }

  void setStatus(Status status) { status_ = status; }
  void failNext(std::string description) { failures_.push_back(std::move(description)); }
  // The status a successful registration leaves, e.g. `requiresApproval`.
  void setStatusAfterRegister(Status status) { afterRegister_ = status; }

  // "register" and "unregister", in call order.
  const std::vector<std::string>& calls() const { return calls_; }
  int statusReads() const { return statusReads_; }

 private:
  std::string programPath_;
  Status status_ = Status::notRegistered;
  Status afterRegister_ = Status::enabled;
  std::deque<std::string> failures_;
  std::vector<std::string> calls_;
  int statusReads_ = 0;
};

}  // namespace tilewick::sim
