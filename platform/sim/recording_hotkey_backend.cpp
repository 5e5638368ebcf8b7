/*
 * Simulates hot-key registration with a map from id to combination, and delivers presses through
 * the installed handler. A handler must be installed before a registration can succeed, and
 * refused attempts are logged along with accepted ones.
 */
#include "platform/sim/recording_hotkey_backend.hpp"

namespace tilewick {

bool RecordingHotkeyBackend::installHandler(std::function<void(uint32_t)> handler) {
  calls_.push_back(refuseHandler ? "install refused" : "install");
  if (refuseHandler || !handler) return false;
  handler_ = std::move(handler);
  return true;
}

// Registrations stay in place, but presses return false until a handler is installed again.
void RecordingHotkeyBackend::removeHandler() {
  calls_.push_back("remove");
  handler_ = nullptr;
}

// The first failing check decides the answer, and only a success is stored. If id 3 holds 20/6144,
// registering id 4 for 20/6144 answers takenStatus, 10 by default.
int RecordingHotkeyBackend::registerHotKey(uint32_t id, int keyCode, int modifiers) {
  int status = hotkey_status::registered;
  if (!handler_) {
    status = hotkey_status::noHandler;
  } else if (registered_.count(id) != 0) {
    status = hotkey_status::duplicateId;
  } else if (takenElsewhere_.count({keyCode, modifiers}) != 0) {
    status = takenStatus;
  } else {
    for (const auto& [other, r] : registered_) {
      if (r.keyCode == keyCode && r.modifiers == modifiers) status = takenStatus;
    }
  }
  if (status == hotkey_status::registered) registered_[id] = {keyCode, modifiers};
  calls_.push_back("register " + std::to_string(id) + " " + std::to_string(keyCode) + "/" +
                   std::to_string(modifiers) + " -> " + std::to_string(status));
  return status;
}

void RecordingHotkeyBackend::unregisterHotKey(uint32_t id) {
  calls_.push_back("unregister " + std::to_string(id));
  registered_.erase(id);
}

bool RecordingHotkeyBackend::press(int keyCode, int modifiers) {
  for (const auto& [id, r] : registered_) {
    // The id is passed by value and the loop ends here, so the handler may unregister this very
    // entry.
    if (r.keyCode == keyCode && r.modifiers == modifiers) return deliver(id);
  }
  return false;
}

bool RecordingHotkeyBackend::deliver(uint32_t id) {
  const auto handler = handler_;  // the handler may remove itself
  if (!handler) return false;
  handler(id);
  return true;
}

}  // namespace tilewick
