/*
 * Turns requested key combinations into passive grabs on the X root window and passes the id of
 * each press to one handler. Installing a handler opens the connection and reads the keyboard map,
 * and registration needs both. A request goes from key code to keysym to X key and modifier state,
 * then out as one grab per lock variant. What the server granted is kept in grabs_ and what was
 * asked for in requested_, so a changed keyboard map can be answered by grabbing again. Events are
 * drained first and the handler runs last, once the maps are no longer being walked.
 */
#include "platform/linux/x11_hotkey_backend.hpp"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/linux/key_code_table.hpp"
#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_reply.hpp"

namespace tilewick {
namespace {

// The modifier bits of the binding tables.
constexpr int kControlBit = 4096;
constexpr int kOptionBit = 2048;
constexpr int kShiftBit = 512;
constexpr int kCommandBit = 256;

// The core X error code for a grab that is already held. It doubles as the status for a
// combination this backend holds itself, so callers see one kind of conflict.
constexpr int kBadAccess = 10;
constexpr uint16_t kAnyModifier = 0x8000;
// The low eight bits of an event's state are modifiers. The bits above include held mouse buttons,
// which must not spoil the comparison with a grab.
constexpr uint16_t kKeyboardMask = 0xff;

}  // namespace

X11HotkeyBackend::X11HotkeyBackend(std::string display) : display_(std::move(display)) {}

// The notifier goes first because it watches the socket that xcb_disconnect closes.
X11HotkeyBackend::~X11HotkeyBackend() {
  notifier_.reset();
  if (connection_ == nullptr) return;
  for (const auto& [id, combination] : grabs_) ungrab(combination);
  xcb_flush(connection_);
  xcb_disconnect(connection_);
}

// Does nothing once connected. A failure leaves connection_ null, so a later installHandler starts
// afresh.
bool X11HotkeyBackend::connect() {
  if (connection_ != nullptr) return true;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screenNumber);
  if (xcb_connection_has_error(c) != 0) {
    // xcb_connect hands back an object even when it fails, and that object still has to be
    // released.
    xcb_disconnect(c);
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // Steps to the screen the display name selects: ":0.1" gives screen number 1, hence one step.
  // Running out of screens counts as a failed connection.
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    xcb_disconnect(c);
    return false;
  }
  connection_ = c;
  root_ = it.data->root;
  keyboard_.read(connection_);
  selectRawKeys();
  if (QCoreApplication::instance() != nullptr) {
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { dispatchPending(); });
  }
  return true;
}

// A second call keeps the connection and swaps the handler. The modifier probe comes after
// connect() because it needs the keyboard map and the XInput opcode.
bool X11HotkeyBackend::installHandler(std::function<void(uint32_t)> handler) {
  if (!handler || !connect()) return false;
  handler_ = std::move(handler);
  findTakenModifiers();
  return true;
}

// Every early return leaves xinputOpcode_ at 0, which turns the raw-key fallback off: no modifiers
// are probed and generic events are skipped. Ordinary grabs work without it.
void X11HotkeyBackend::selectRawKeys() {
  const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(connection_, &xcb_input_id);
  if (xinput == nullptr || !xinput->present) return;
  x11::Reply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr));
  if (!version || version->major_version < 2) return;
  xinputOpcode_ = xinput->major_opcode;
  x11::selectInputEvents(connection_, root_,
                         XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE);
}

void X11HotkeyBackend::findTakenModifiers() {
  // A grab of the key with any modifiers fails exactly when another client
  // grabs that key with some; ours is let go at once.
  takenModifiers_.clear();
  if (xinputOpcode_ == 0) return;
  const auto wanted = static_cast<uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | keyboard_.altMask() |
                                            keyboard_.superMask());
  std::vector<std::pair<uint8_t, xcb_void_cookie_t>> probes;
  // X key codes run from 8 to 255. The counter is an int because a uint8_t would wrap from 255 to
  // 0 and never end the loop.
  for (int key = 8; key < 256; ++key) {
    const auto code = static_cast<uint8_t>(key);
    if ((keyboard_.modifierOf(code) & wanted) == 0) continue;
    probes.emplace_back(code, xcb_grab_key_checked(connection_, 1, root_, kAnyModifier, code, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
  }
  // Answers are read only after all probes are sent, so the whole keyboard costs about one round
  // trip instead of one per key.
  for (const auto& [code, cookie] : probes) {
    x11::Reply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    if (error) {
      takenModifiers_.insert(code);
    } else {
      xcb_ungrab_key(connection_, code, root_, kAnyModifier);
    }
  }
  xcb_flush(connection_);
}

// Grabs and the connection stay. With no handler, registration answers noHandler and drained
// presses are dropped.
void X11HotkeyBackend::removeHandler() { handler_ = nullptr; }

int X11HotkeyBackend::registerHotKey(uint32_t id, int keyCode, int modifiers) {
  return registerHotKeys({{id, keyCode, modifiers}}).front();
}

// Works in two passes: the first checks each request and sends its grabs, the second reads the
// answers. Statuses keep the order of the requests.
std::vector<int> X11HotkeyBackend::registerHotKeys(const std::vector<Request>& requests) {
  std::vector<int> statuses(requests.size(), hotkey_status::noHandler);
  if (!handler_ || connection_ == nullptr) return statuses;
  struct Asked {
    size_t index;
    uint32_t keysym;
    Combination combination;
    std::vector<xcb_void_cookie_t> cookies;
  };
  std::vector<Asked> asked;
  for (size_t i = 0; i < requests.size(); ++i) {
    const Request& r = requests[i];
    // requested_ is filled only in the second pass, so a repeat within this batch has to be looked
    // for in asked. Of two requests with id 7, the second gets duplicateId.
    const bool askedBefore = std::any_of(asked.begin(), asked.end(),
                                         [&](const Asked& a) { return requests[a.index].id == r.id; });
    // Checked against requested_, not grabs_: an id whose grab was lost in a remap is still in
    // use.
    if (requested_.count(r.id) != 0 || askedBefore) {
      statuses[i] = hotkey_status::duplicateId;
      continue;
    }
    const std::optional<uint32_t> keysym = keysymForKeyCode(r.keyCode);
    const std::optional<Combination> combination = keysym ? combinationFor(*keysym, r.modifiers) : std::nullopt;
    if (!combination) {
      statuses[i] = hotkey_status::unknownKey;
      continue;
    }
    // Our own second grab of a combination would silently take it over.
    const bool ours = std::any_of(grabs_.begin(), grabs_.end(), [&](const auto& g) { return g.second == *combination; }) ||
                      std::any_of(asked.begin(), asked.end(), [&](const Asked& a) { return a.combination == *combination; });
    if (ours) {
      statuses[i] = kBadAccess;
      continue;
    }
    asked.push_back({i, *keysym, *combination, sendGrab(*combination)});
  }
  std::vector<Combination> refused;
  for (const Asked& a : asked) {
    const int status = grabAnswer(a.cookies);
    statuses[a.index] = status;
    if (status == hotkey_status::registered) {
      grabs_[requests[a.index].id] = a.combination;
      requested_[requests[a.index].id] = {a.keysym, requests[a.index].modifiers};
    } else {
      refused.push_back(a.combination);
    }
  }
  releaseRefused(refused);
  scheduleDispatch();
  return statuses;
}

// Builds the state without lock bits, which sendGrab adds. For example, modifiers 4608 (4096 +
// 512) give Control 4 and Shift 1, so state 5. Alt and Super come from the keyboard map, since
// their bits vary between keyboards.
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
  const int status = grabAnswer(sendGrab(combination));
  if (status != hotkey_status::registered) releaseRefused({combination});
  return status;
}

// A passive grab matches the exact modifier state, so each lock variant needs its own, or the hot
// key would go dead while a lock is on. Checked requests let grabAnswer read errors by cookie
// instead of finding them in the event queue.
std::vector<xcb_void_cookie_t> X11HotkeyBackend::sendGrab(const Combination& combination) {
  std::vector<xcb_void_cookie_t> cookies;
  for (uint16_t lock : keyboard_.lockVariants()) {
    cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, static_cast<uint16_t>(combination.second | lock),
                                           combination.first, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  return cookies;
}

// Reads every cookie even after a failure and keeps the first error code.
int X11HotkeyBackend::grabAnswer(const std::vector<xcb_void_cookie_t>& cookies) {
  int status = hotkey_status::registered;
  for (const xcb_void_cookie_t& cookie : cookies) {
    x11::Reply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    if (error && status == hotkey_status::registered) status = error->error_code;
  }
  return status;
}

void X11HotkeyBackend::releaseRefused(const std::vector<Combination>& refused) {
  if (refused.empty()) return;
  // Variants we did get would still swallow the key for nothing.
  for (const Combination& combination : refused) ungrab(combination);
  // A round trip: the keys are free once this returns, not some time later.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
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
    // at() finds every id because whatever enters grabs_ is in requested_ too. keyboard_ is
    // already the new map here, and a key missing from it counts as moved.
    const auto& wanted = requested_.at(id);
    moved = moved || combinationFor(wanted.first, wanted.second) != std::optional<Combination>(held);
  }
  if (!moved) return;
  // ungrab() takes its lock variants from keyboard_, so the old map must be back in place while
  // the old grabs are released. The new one waits in before.
  std::swap(before, keyboard_);
  for (const auto& [id, combination] : grabs_) ungrab(combination);
  grabs_.clear();
  keyboard_ = before;
  // Walks requested_ rather than grabs_, so an id that failed in an earlier pass is tried again
  // here. One that fails now keeps its id but has no grab.
  for (const auto& [id, wanted] : requested_) {
    auto combination = combinationFor(wanted.first, wanted.second);
    if (combination && grab(*combination) == hotkey_status::registered) grabs_[id] = *combination;
  }
  xcb_flush(connection_);
}

// Only queues the requests; the caller flushes or makes a round trip. keyboard_ must have the lock
// variants the grab was made with.
void X11HotkeyBackend::ungrab(const Combination& combination) {
  for (uint16_t lock : keyboard_.lockVariants()) {
    xcb_ungrab_key(connection_, combination.first, root_, static_cast<uint16_t>(combination.second | lock));
  }
}

void X11HotkeyBackend::unregisterHotKey(uint32_t id) {
  // Forgotten even when no grab is held, or regrabAll would bring the hot key back.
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

// Returns whether the keyboard was remapped and leaves the regrabbing to the caller. It calls no
// handler.
bool X11HotkeyBackend::drainEvents(std::vector<uint32_t>& pressed) {
  bool remapped = false;
  const auto lockMask = static_cast<uint16_t>(XCB_MOD_MASK_LOCK | keyboard_.numLockMask());
  while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
    x11::Reply<xcb_generic_event_t> event(raw);
    // The top bit only marks events sent by another client with SendEvent.
    const uint8_t type = event->response_type & 0x7f;
    // Every client gets it unasked when keys or modifiers are remapped.
    if (type == XCB_MAPPING_NOTIFY) {
      const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event.get());
      if (mapping->request != XCB_MAPPING_POINTER) remapped = true;
      continue;
    }
    if (type == XCB_GE_GENERIC) {
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
      if (xinputOpcode_ == 0 || ge->extension != xinputOpcode_) continue;
      const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(ge);
      const auto code = static_cast<uint8_t>(key->detail);
      if (ge->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
        held_.erase(code);
        continue;
      }
      if (ge->event_type != XCB_INPUT_RAW_KEY_PRESS) continue;
      bool underTaken = false;
      uint16_t state = 0;
      // The state is built from keys already down, before this one joins them, just as a grab's
      // press reports the modifiers from before the event.
      for (uint8_t down : held_) {
        state = static_cast<uint16_t>(state | keyboard_.modifierOf(down));
        underTaken = underTaken || takenModifiers_.count(down) != 0;
      }
      held_.insert(code);
      // Without a taken modifier the grab's own press is relied on, and modifier keys themselves
      // are never stood in for.
      if (!underTaken || keyboard_.modifierOf(code) != 0) continue;
      const Combination combination{code, static_cast<uint16_t>(state & kKeyboardMask & ~lockMask)};
      for (const auto& [id, grabbed] : grabs_) {
        if (grabbed == combination) unanswered_.push_back({key->time, combination});
      }
      continue;
    }
    if (type != XCB_KEY_PRESS) continue;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
    answered_.insert({press->time, press->detail});
    // With Num Lock on bit 0x10, state 0x114 loses mouse button 0x100 and then the lock, leaving
    // 0x04: plain Control, as stored in grabs_.
    const Combination combination{press->detail, static_cast<uint16_t>(press->state & kKeyboardMask & ~lockMask)};
    for (const auto& [id, held] : grabs_) {
      if (held == combination) pressed.push_back(id);
    }
  }
  return remapped;
}

void X11HotkeyBackend::dispatchPending() {
  if (connection_ == nullptr) return;
  std::vector<uint32_t> pressed;
  // Starts true for a first pass and repeats as long as a pass saw a remap.
  for (bool remapped = true; remapped;) {
    remapped = drainEvents(pressed);
    // The grab's press leaves the server with its raw press: after a round
    // trip, one still missing went to the client that holds the keyboard.
    if (!unanswered_.empty()) {
      std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
      // The call stands left of the || so that it runs even when remapped is already true.
      remapped = drainEvents(pressed) || remapped;
      for (const RawPress& lost : unanswered_) {
        // The grab's press has the same server time and key, and its id is already in pressed.
        // Adding it again would fire the hot key twice.
        if (answered_.count({lost.time, lost.combination.first}) != 0) continue;
        for (const auto& [id, held] : grabs_) {
          if (held == lost.combination) pressed.push_back(id);
        }
      }
      unanswered_.clear();
    }
    answered_.clear();
    // Its round trips read the socket dry: a press that came meanwhile waits
    // in xcb's queue, where the socket notifier never sees it, so look again.
    if (remapped) {
      // Regrabbing comes first because it reads the new map, which the probe then uses to find the
      // modifier keys.
      regrabAll();
      findTakenModifiers();
    }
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
