/*
 * Each request is recorded before its outcome is decided, so calls() also holds those that failed.
 * Queued failures are used oldest first, one per call.
 */
#include "platform/sim/sim_login_item.hpp"

namespace tilewick::sim {

SimLoginItem::SimLoginItem(std::string programPath) : programPath_(std::move(programPath)) {}

LoginItem::Status SimLoginItem::status() {
  ++statusReads_;
  return status_;
}

std::optional<std::string> SimLoginItem::setEnabled(bool enabled) {
  calls_.emplace_back(enabled ? "register" : "unregister");
  if (!failures_.empty()) {
    std::string failure = std::move(failures_.front());
    failures_.pop_front();
    return failure;
  }
  status_ = enabled ? afterRegister_ : Status::notRegistered;
  return std::nullopt;
}

}  // namespace tilewick::sim
