#pragma once
// Whether the program opens by itself when the user logs in.
#include <optional>
#include <string>

namespace tilewick {

class LoginItem {
 public:
  enum class Status { notRegistered, enabled, requiresApproval, notFound };

  virtual ~LoginItem() = default;
  virtual Status status() = 0;
  // Registers (true) or unregisters (false) this program; nothing on success,
  // else the system's description of what went wrong.
  virtual std::optional<std::string> setEnabled(bool enabled) = 0;
  // Where this copy of the program lives: what a registration opens.
  virtual std::string programPath() = 0;
};

}  // namespace tilewick
