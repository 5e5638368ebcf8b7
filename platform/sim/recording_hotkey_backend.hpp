#pragma once
// A hot-key backend in memory: records every call, lets a test say which
// combinations another program holds and press the keys that are registered.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/hotkey_backend.hpp"

namespace tilewick {

class RecordingHotkeyBackend final : public HotkeyBackend {
 public:
  bool installHandler(std::function<void(uint32_t id)> handler) override;
  void removeHandler() override;
  int registerHotKey(uint32_t id, int keyCode, int modifiers) override;
  void unregisterHotKey(uint32_t id) override;

  // Script.
  bool refuseHandler = false;
  int takenStatus = 10;  // what a combination held elsewhere answers
  void takeElsewhere(int keyCode, int modifiers) { takenElsewhere_.insert({keyCode, modifiers}); }

  // Presses a combination: the handler hears the id registered for it, if any.
  // False when nothing is registered for it or no handler is installed.
  bool press(int keyCode, int modifiers);
  // Hands the handler an id as the platform would, registered or not.
  bool deliver(uint32_t id);

  // Observations.
  bool handlerInstalled() const { return static_cast<bool>(handler_); }
  struct Registration {
    int keyCode;
    int modifiers;
  };
  const std::map<uint32_t, Registration>& registered() const { return registered_; }
  // Every call in order, e.g. "install", "register 3 20/6144 -> 10", "unregister 3", "remove".
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::function<void(uint32_t)> handler_;
  std::map<uint32_t, Registration> registered_;
  std::set<std::pair<int, int>> takenElsewhere_;
  std::vector<std::string> calls_;
};

}  // namespace tilewick
