#pragma once
// Global hot keys on X11: passive key grabs on the root window, on a connection
// of their own. A grab that another client already holds fails with BadAccess,
// which is that hot key's registration failure.
// A desktop that grabs a lone modifier key (icewm's Super opens its menu) takes
// the whole keyboard when that key comes after another modifier, as a person
// presses Alt and then Super: the combination's own grab never sees its key.
// Raw key events (XInput 2) still arrive then, and stand in for the lost press.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/hotkey_backend.hpp"
#include "platform/linux/x11_keyboard.hpp"

struct xcb_connection_t;
class QSocketNotifier;

namespace tilewick {

class X11HotkeyBackend final : public HotkeyBackend {
 public:
  // `display` names the X display; empty means $DISPLAY. Nothing connects
  // before installHandler.
  explicit X11HotkeyBackend(std::string display = {});
  ~X11HotkeyBackend() override;
  X11HotkeyBackend(const X11HotkeyBackend&) = delete;
  X11HotkeyBackend& operator=(const X11HotkeyBackend&) = delete;

  // Connects; false (and nothing installed) when the display cannot be reached.
  bool installHandler(std::function<void(uint32_t id)> handler) override;
  void removeHandler() override;
  int registerHotKey(uint32_t id, int keyCode, int modifiers) override;
  // Every grab goes out before the first answer is awaited: one round trip.
  std::vector<int> registerHotKeys(const std::vector<Request>& requests) override;
  void unregisterHotKey(uint32_t id) override;

  // Handles the events waiting on the connection, calling the handler once per
  // hot-key press. A Qt event loop calls it by itself when one runs; without one
  // the caller does. The handler must not destroy the backend.
  void dispatchPending();
  // The connection's socket, -1 before a successful installHandler.
  int fileDescriptor() const;

 private:
  using Combination = std::pair<uint8_t, uint16_t>;  // X key code, modifier state

  bool connect();
  std::optional<Combination> combinationFor(uint32_t keysym, int modifiers) const;
  int grab(const Combination& combination);  // a hotkey_status or X error code
  // A grab's requests sent, and their answer read: a hotkey_status or X error code.
  std::vector<xcb_void_cookie_t> sendGrab(const Combination& combination);
  int grabAnswer(const std::vector<xcb_void_cookie_t>& cookies);
  // Lets go of what a refused grab got, and makes sure the server has.
  void releaseRefused(const std::vector<Combination>& refused);
  void ungrab(const Combination& combination);
  void regrabAll();  // after the keyboard mapping changed
  void scheduleDispatch();
  void selectRawKeys();
  void findTakenModifiers();
  // Reads what waits on the connection; hot-key presses go to `pressed`.
  bool drainEvents(std::vector<uint32_t>& pressed);

  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  std::function<void(uint32_t)> handler_;
  std::map<uint32_t, Combination> grabs_;
  std::map<uint32_t, std::pair<uint32_t, int>> requested_;  // keysym and modifier bits of each id

  // The keyboard as read at connection time and after each MappingNotify.
  x11::KeyboardMap keyboard_;

  uint8_t xinputOpcode_ = 0;  // 0: no raw key events
  std::set<uint8_t> held_;    // keys down, as raw events tell
  std::set<uint8_t> takenModifiers_;  // modifier keys another client grabs
  // Raw presses of our combinations made under a taken modifier, not yet
  // matched by the grab's own press (server time, key, state).
  struct RawPress {
    uint32_t time;
    Combination combination;
  };
  std::vector<RawPress> unanswered_;
  std::set<std::pair<uint32_t, uint8_t>> answered_;  // grab presses by time and key

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tilewick
