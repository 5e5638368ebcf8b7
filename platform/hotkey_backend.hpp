#pragma once
// System-wide hot keys. Key codes are the virtual key codes of the binding tables
// (an ANSI keyboard layout); modifiers are the grab modifier mask the hot-key
// service builds (control 4096, option 2048, shift 512, command 256). Each
// backend translates both into what its platform grabs.
#include <cstdint>
#include <functional>
#include <vector>

namespace tilewick {

class HotkeyBackend {  // main thread
 public:
  virtual ~HotkeyBackend() = default;
  // The one handler, called on the main thread with the id of a pressed hot key.
  // False when the platform cannot deliver hot keys at all.
  virtual bool installHandler(std::function<void(uint32_t id)> handler) = 0;
  virtual void removeHandler() = 0;
  // 0 when the combination is now held for `id`; otherwise the platform's error
  // status (on X11 the X error code, BadAccess when another client holds it).
  virtual int registerHotKey(uint32_t id, int keyCode, int modifiers) = 0;
  struct Request {
    uint32_t id;
    int keyCode;
    int modifiers;
  };
  // The status of each request, as registerHotKey gives them one after
  // another; a backend may ask its platform for all of them at once.
  virtual std::vector<int> registerHotKeys(const std::vector<Request>& requests) {
    std::vector<int> statuses;
    for (const Request& r : requests) statuses.push_back(registerHotKey(r.id, r.keyCode, r.modifiers));
    return statuses;
  }
  virtual void unregisterHotKey(uint32_t id) = 0;
};

// Statuses shared by the backends besides the platform's own error codes.
namespace hotkey_status {
inline constexpr int registered = 0;
inline constexpr int noHandler = -1;    // installHandler has not succeeded
inline constexpr int unknownKey = -2;   // the keyboard has no key for that code
inline constexpr int duplicateId = -3;  // the id is already registered
}  // namespace hotkey_status

}  // namespace tilewick
