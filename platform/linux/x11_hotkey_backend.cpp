#include "platform/linux/x11_hotkey_backend.hpp"

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <cstdlib>
#include <optional>

#include "platform/linux/key_code_table.hpp"
#include "platform/linux/x11_reply.hpp"

namespace tilewick {
namespace {

// The modifier bits of the binding tables.
constexpr int kControlBit = 4096;
constexpr int kOptionBit = 2048;
constexpr int kShiftBit = 512;
constexpr int kCommandBit = 256;

constexpr int kBadAccess = 10;

}  // namespace

X11HotkeyBackend::X11HotkeyBackend(std::string display) : display_(std::move(display)) {}

X11HotkeyBackend::~X11HotkeyBackend() {
  notifier_.reset();
  if (connection_ == nullptr) return;
  for (const auto& [id, combination] : grabs_) ungrab(combination);
  xcb_flush(connection_);
  xcb_disconnect(connection_);
}

bool X11HotkeyBackend::connect() {
  if (connection_ != nullptr) return true;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screenNumber);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    xcb_disconnect(c);
    return false;
  }
  connection_ = c;
  root_ = it.data->root;
  keyboard_.read(connection_);
  if (QCoreApplication::instance() != nullptr) {
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { dispatchPending(); });
  }
  return true;
}

bool X11HotkeyBackend::installHandler(std::function<void(uint32_t)> handler) {
  if (!handler || !connect()) return false;
  handler_ = std::move(handler);
  return true;
}

void X11HotkeyBackend::removeHandler() { handler_ = nullptr; }

int X11HotkeyBackend::registerHotKey(uint32_t id, int keyCode, int modifiers) {
  if (!handler_ || connection_ == nullptr) return hotkey_status::noHandler;
  if (requested_.count(id) != 0) return hotkey_status::duplicateId;

  const std::optional<uint32_t> keysym = keysymForKeyCode(keyCode);
  if (!keysym) return hotkey_status::unknownKey;
  const std::optional<Combination> combination = combinationFor(*keysym, modifiers);
  if (!combination) return hotkey_status::unknownKey;
  // Our own second grab of a combination would silently take it over.
  for (const auto& [other, held] : grabs_) {
    if (held == *combination) return kBadAccess;
  }
  const int status = grab(*combination);
  if (status == hotkey_status::registered) {
    grabs_[id] = *combination;
    requested_[id] = {*keysym, modifiers};
  }
  scheduleDispatch();
  return status;
}

std::optional<X11HotkeyBackend::Combination> X11HotkeyBackend::combinationFor(uint32_t keysym, int modifiers) const {
  const std::optional<uint8_t> xKey = keyboard_.keyFor(keysym);
  if (!xKey) return std::nullopt;
  uint16_t state = 0;
  if ((modifiers & kControlBit) != 0) state |= XCB_MOD_MASK_CONTROL;
  if ((modifiers & kOptionBit) != 0) state |= keyboard_.altMask();
  if ((modifiers & kShiftBit) != 0) state |= XCB_MOD_MASK_SHIFT;
  if ((modifiers & kCommandBit) != 0) state |= keyboard_.superMask();
  return Combination{*xKey, state};
}

int X11HotkeyBackend::grab(const Combination& combination) {
  std::vector<xcb_void_cookie_t> cookies;
  for (uint16_t lock : keyboard_.lockVariants()) {
    cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, static_cast<uint16_t>(combination.second | lock),
                                           combination.first, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  int status = hotkey_status::registered;
  for (const xcb_void_cookie_t& cookie : cookies) {
    x11::Reply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    if (error && status == hotkey_status::registered) status = error->error_code;
  }
  if (status != hotkey_status::registered) {
    // Variants we did get would still swallow the key for nothing.
    ungrab(combination);
    // A round trip: the keys are free once this returns, not some time later.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
  return status;
}

void X11HotkeyBackend::regrabAll() {
  // Key codes and modifier bits may both have moved: release the old grabs
  // under the old map, then take them again under the new one. The server
  // also sends the notice when input switches to another keyboard device with
  // the same map (XTest, a second keyboard); then the grabs stay as they are,
  // since taking them again under held keys loses them.
  x11::KeyboardMap before = keyboard_;
  keyboard_.read(connection_);
  bool moved = before.lockVariants() != keyboard_.lockVariants();
  for (const auto& [id, held] : grabs_) {
    const auto& wanted = requested_.at(id);
    moved = moved || combinationFor(wanted.first, wanted.second) != std::optional<Combination>(held);
  }
  if (!moved) return;
  std::swap(before, keyboard_);
  for (const auto& [id, combination] : grabs_) ungrab(combination);
  grabs_.clear();
  keyboard_ = before;
  for (const auto& [id, wanted] : requested_) {
    auto combination = combinationFor(wanted.first, wanted.second);
    if (combination && grab(*combination) == hotkey_status::registered) grabs_[id] = *combination;
  }
  xcb_flush(connection_);
}

void X11HotkeyBackend::ungrab(const Combination& combination) {
  for (uint16_t lock : keyboard_.lockVariants()) {
    xcb_ungrab_key(connection_, combination.first, root_, static_cast<uint16_t>(combination.second | lock));
  }
}

void X11HotkeyBackend::unregisterHotKey(uint32_t id) {
  requested_.erase(id);
  const auto it = grabs_.find(id);
  if (it == grabs_.end() || connection_ == nullptr) return;
  ungrab(it->second);
  grabs_.erase(it);
  // A round trip: the key is free once this returns, not some time later.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  scheduleDispatch();
}

void X11HotkeyBackend::scheduleDispatch() {
  // A blocking request may have pulled events off the socket into xcb's queue,
  // where the socket notifier no longer sees them.
  if (notifier_) {
    QMetaObject::invokeMethod(notifier_.get(), [this] { dispatchPending(); }, Qt::QueuedConnection);
  }
}

void X11HotkeyBackend::dispatchPending() {
  if (connection_ == nullptr) return;
  constexpr uint16_t kKeyboardMask = 0xff;
  std::vector<uint32_t> pressed;
  for (bool remapped = true; remapped;) {
    remapped = false;
    const auto lockMask = static_cast<uint16_t>(XCB_MOD_MASK_LOCK | keyboard_.numLockMask());
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
      x11::Reply<xcb_generic_event_t> event(raw);
      // Every client gets it unasked when keys or modifiers are remapped.
      if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY) {
        const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event.get());
        if (mapping->request != XCB_MAPPING_POINTER) remapped = true;
        continue;
      }
      if ((event->response_type & 0x7f) != XCB_KEY_PRESS) continue;
      const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
      const Combination combination{press->detail, static_cast<uint16_t>(press->state & kKeyboardMask & ~lockMask)};
      for (const auto& [id, held] : grabs_) {
        if (held == combination) pressed.push_back(id);
      }
    }
    // Its round trips read the socket dry: a press that came meanwhile waits
    // in xcb's queue, where the socket notifier never sees it, so look again.
    if (remapped) regrabAll();
  }
  for (uint32_t id : pressed) {
    // A copy: the handler may remove itself while it runs.
    const auto handler = handler_;
    if (handler) handler(id);
  }
}

int X11HotkeyBackend::fileDescriptor() const {
  return connection_ == nullptr ? -1 : xcb_get_file_descriptor(connection_);
}

}  // namespace tilewick
