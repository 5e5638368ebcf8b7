#pragma once
// Starting an application by its app id. Thread-safe.
#include <functional>
#include <optional>
#include <string>

namespace tilewick {

class AppLauncher {
 public:
  virtual ~AppLauncher() = default;
  // Where the application is installed; nothing when none is known for the app id
  // (an id that is not a well-formed app id names none).
  virtual std::optional<std::string> location(const std::string& appId) = 0;
  // Starts the application at the location without bringing it to the front. The
  // completion runs once, on any thread, with the failure's description or
  // nothing when the start succeeded.
  virtual void open(const std::string& location, std::function<void(std::optional<std::string> error)> completion) = 0;
};

}  // namespace tilewick
