#pragma once
// Global hot keys on X11: passive key grabs on the root window, on a connection
// of their own. A grab that another client already holds fails with BadAccess,
// which is that hot key's registration failure.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
  void ungrab(const Combination& combination);
  void regrabAll();  // after the keyboard mapping changed
  void scheduleDispatch();

  std::string display_;
  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  std::function<void(uint32_t)> handler_;
  std::map<uint32_t, Combination> grabs_;
  std::map<uint32_t, std::pair<uint32_t, int>> requested_;  // keysym and modifier bits of each id

  // The keyboard as read at connection time and after each MappingNotify.
  x11::KeyboardMap keyboard_;

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tilewick
