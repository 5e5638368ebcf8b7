#include "platform/linux/x11_input_taps.hpp"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
// xkb.h names a field `explicit`, which C++ reserves.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/linux/key_code_table.hpp"
#include "platform/linux/x11_connection.hpp"

namespace tilewick {
namespace {

constexpr uint8_t kBadAccess = 10;
constexpr uint32_t kLeftButton = 1;
constexpr uint32_t kRightButton = 3;

// One event of a batch, in the order the server sent them.
struct Step {
  bool toKeyTap = false;
  bool toMouseTap = false;
  KeyTapEventType keyType = KeyTapEventType::keyDown;
  MouseEventType mouseType = MouseEventType::leftDown;
  int keyCode = 0;
  uint64_t flags = 0;
  Nanos arrival = 0;
  bool afterMotion = false;  // the pointer moved earlier in its batch
  WindowNumber topLevel = 0;
  quire::Rect topLevelAtPress;
};

// When an event reached us: its server time on our monotonic clock (the X
// server stamps events in milliseconds of the same clock), so that time spent
// in the socket while the main thread was busy counts. The wake-up time when
// the event is that fresh anyway, or when its stamp makes no sense here.
Nanos arrivalOf(uint32_t serverMillis, Nanos wake) {
  const auto wakeMillis = static_cast<uint32_t>(wake / 1'000'000);
  const uint32_t behind = wakeMillis - serverMillis;  // wraps as the server's clock does
  if (behind < 2 || behind > 10'000) return wake;
  return wake - static_cast<Nanos>(behind) * 1'000'000;
}

}  // namespace

X11InputTaps::X11InputTaps(const Clock& clock) : clock_(clock) {}

X11InputTaps::~X11InputTaps() {
  notifier_.reset();
  if (connection_ && connection_->ok()) {
    ungrabAll();
    connection_->flush();
  }
}

bool X11InputTaps::connect() {
  if (extensionsReady_) return true;
  if (!connection_) connection_ = std::make_unique<x11::Connection>();
  if (!connection_->ok()) return false;
  xcb_connection_t* c = connection_->raw();

  const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
  if (xinput == nullptr || !xinput->present) return false;
  x11::Reply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 2)) {
    return false;
  }
  xinputOpcode_ = xinput->major_opcode;

  x11::Reply<xcb_xkb_use_extension_reply_t> xkb(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
  const xcb_query_extension_reply_t* xkbData = xcb_get_extension_data(c, &xcb_xkb_id);
  if (!xkb || !xkb->supported || xkbData == nullptr || !xkbData->present) return false;
  xkbEventBase_ = xkbData->first_event;
  xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0,
                        XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, nullptr);
  x11::Reply<xcb_xkb_get_state_reply_t> state(
      xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
  if (state) mods_ = state->mods;

  x11::Reply<xcb_input_xi_get_client_pointer_reply_t> pointer(
      xcb_input_xi_get_client_pointer_reply(c, xcb_input_xi_get_client_pointer(c, XCB_NONE), nullptr));
  if (pointer && pointer->set) pointerDevice_ = pointer->deviceid;

  keyboard_.read(c);
  flags_ = flagsOf(mods_);
  origin_ = connection_->origin();
  readTopLevels();
  uint32_t buttons = 0;
  if (queryPointer(&buttons)) {
    leftHeld_ = (buttons & (1U << kLeftButton)) != 0;
    rightHeld_ = (buttons & (1U << kRightButton)) != 0;
  }
  extensionsReady_ = true;

  if (QCoreApplication::instance() != nullptr) {
    notifier_ = std::make_unique<QSocketNotifier>(connection_->fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { dispatchPending(); });
  }
  return true;
}

void X11InputTaps::readTopLevels() {
  xcb_connection_t* c = connection_->raw();
  // Selected before the tree is read: what changes meanwhile comes as events
  // after the answers, and brings the mirror up to date in order.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, connection_->root(), XCB_CW_EVENT_MASK, &mask);
  x11::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, connection_->root()), nullptr));
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  std::vector<std::pair<xcb_get_geometry_cookie_t, xcb_get_window_attributes_cookie_t>> cookies;
  for (int i = 0; i < count; ++i) {
    cookies.emplace_back(xcb_get_geometry(c, children[i]), xcb_get_window_attributes(c, children[i]));
  }
  for (int i = 0; i < count; ++i) {
    x11::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, cookies[i].first, nullptr));
    x11::Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, cookies[i].second, nullptr));
    if (!geometry || !attributes) continue;
    topLevels_[children[i]] = TopLevel{
        quire::Rect(geometry->x - origin_.x, geometry->y - origin_.y, geometry->width, geometry->height),
        attributes->map_state != XCB_MAP_STATE_UNMAPPED};
  }
}

bool X11InputTaps::followTopLevels(const void* raw, uint8_t type, WindowNumber* moved,
                                   quire::Rect* atPress) {
  const xcb_window_t root = connection_->root();
  const auto& event = *static_cast<const xcb_generic_event_t*>(raw);
  switch (type) {
    case XCB_CREATE_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_create_notify_event_t&>(event);
      if (e.parent == root) topLevels_[e.window] = TopLevel{quire::Rect(e.x - origin_.x, e.y - origin_.y, e.width, e.height), false};
      return false;
    }
    case XCB_DESTROY_NOTIFY:
      topLevels_.erase(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
      return false;
    case XCB_REPARENT_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
      if (e.parent != root) {
        topLevels_.erase(e.window);  // a client taken into its manager's frame
      } else {
        topLevels_[e.window] = TopLevel{quire::Rect(e.x - origin_.x, e.y - origin_.y, 0, 0), false};
      }
      return false;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
      const xcb_window_t w = type == XCB_MAP_NOTIFY ? reinterpret_cast<const xcb_map_notify_event_t&>(event).window
                                                    : reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window;
      auto it = topLevels_.find(w);
      if (it != topLevels_.end()) it->second.mapped = type == XCB_MAP_NOTIFY;
      return false;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      auto it = topLevels_.find(e.window);
      if (e.event != root || it == topLevels_.end()) return false;
      const quire::Rect was = it->second.frame;
      const quire::Rect now(e.x - origin_.x, e.y - origin_.y, e.width, e.height);
      it->second.frame = now;
      // Told until the next press, even after the release: a busy manager
      // answers the drag's last motions after the server sent us the release.
      if (moveTold_ || !it->second.mapped || now.size != was.size || now.origin == was.origin) return false;
      moveTold_ = true;
      auto pressed = atPress_.find(e.window);
      *moved = e.window;
      *atPress = pressed != atPress_.end() ? pressed->second.frame : was;
      return true;
    }
    default:
      return false;
  }
}

void X11InputTaps::selectRawEvents() {
  uint32_t mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                  XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
  if (keyHandler_) mask |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS;
  x11::selectInputEvents(connection_->raw(), connection_->root(), mask);
  connection_->flush();
}

bool X11InputTaps::startMouseTap(std::function<void(const MouseEvent&)> handler) {
  if (!handler || !connect()) return false;
  mouseHandler_ = std::move(handler);
  selectRawEvents();
  return true;
}

bool X11InputTaps::startKeyTap(std::function<bool(const KeyTapEvent&)> handler) {
  if (!handler || !connect()) return false;
  keyHandler_ = std::move(handler);
  keyTapEnabled_ = false;
  selectRawEvents();
  return true;
}

void X11InputTaps::setKeyTapEnabled(bool enabled) {
  if (keyHandler_) keyTapEnabled_ = enabled;
}

std::vector<uint8_t> X11InputTaps::pointerMapping() {
  xcb_connection_t* c = connection_->raw();
  x11::Reply<xcb_get_pointer_mapping_reply_t> reply(xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr));
  if (!reply) return {};
  const uint8_t* map = xcb_get_pointer_mapping_map(reply.get());
  return {map, map + xcb_get_pointer_mapping_map_length(reply.get())};
}

uint64_t X11InputTaps::flagsOf(uint16_t mods) const {
  uint64_t flags = 0;
  if ((mods & XCB_MOD_MASK_SHIFT) != 0) flags |= modifierFlag::shift;
  if ((mods & XCB_MOD_MASK_CONTROL) != 0) flags |= modifierFlag::control;
  if ((mods & keyboard_.altMask()) != 0) flags |= modifierFlag::option;
  if ((mods & keyboard_.superMask()) != 0) flags |= modifierFlag::command;
  return flags;
}

std::optional<quire::Point> X11InputTaps::queryPointer(uint32_t* buttons) {
  xcb_connection_t* c = connection_->raw();
  x11::Reply<xcb_input_xi_query_pointer_reply_t> reply(xcb_input_xi_query_pointer_reply(
      c, xcb_input_xi_query_pointer(c, connection_->root(), pointerDevice_), nullptr));
  if (!reply) return std::nullopt;
  if (buttons != nullptr) {
    *buttons = xcb_input_xi_query_pointer_buttons_length(reply.get()) > 0
                   ? xcb_input_xi_query_pointer_buttons(reply.get())[0]
                   : 0;
  }
  return quire::Point{reply->root_x / 65536.0 - origin_.x, reply->root_y / 65536.0 - origin_.y};
}

bool X11InputTaps::leftButtonDown() {
  if (!connect()) return false;
  uint32_t buttons = 0;
  const bool read = queryPointer(&buttons).has_value();
  scheduleDispatch();
  return read && (buttons & (1U << kLeftButton)) != 0;
}

std::optional<int> X11InputTaps::keyCodeOf(uint8_t xKey) const {
  for (uint32_t sym : keyboard_.keysymsOf(xKey)) {
    if (sym == 0) continue;
    if (auto code = keyCodeForKeysym(sym)) return code;
  }
  return std::nullopt;
}

void X11InputTaps::grab(const std::vector<std::pair<int, uint8_t>>& keys) {
  if (keys.empty()) return;
  xcb_connection_t* c = connection_->raw();
  // Sent checked and read once their answers are in: the first highlight of
  // a drag takes these grabs, and must not wait on the server.
  for (const auto& [code, xKey] : keys) {
    PendingGrab pending{code, xKey, {}};
    for (uint16_t lock : keyboard_.lockVariants()) {
      const auto mods = static_cast<uint16_t>(grabMods_ | lock);
      pending.requests.emplace_back(
          xcb_grab_key_checked(c, 1, connection_->root(), mods, xKey, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC).sequence,
          mods);
    }
    grabbed_.emplace_back(code, xKey);
    pendingGrabs_.push_back(std::move(pending));
  }
  if (grabFence_) xcb_discard_reply(c, *grabFence_);
  grabFence_ = xcb_get_input_focus(c).sequence;
}

bool X11InputTaps::collectGrabAnswers() {
  if (!grabFence_) return true;
  xcb_connection_t* c = connection_->raw();
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (xcb_poll_for_reply(c, *grabFence_, &reply, &error) == 0) return false;
  std::free(reply);
  std::free(error);
  grabFence_.reset();
  // Every answer before the fence's reply is in: no check below waits.
  for (const PendingGrab& pending : pendingGrabs_) {
    bool taken = true;
    for (const auto& [sequence, mods] : pending.requests) {
      x11::Reply<xcb_generic_error_t> failed(xcb_request_check(c, xcb_void_cookie_t{sequence}));
      if (failed && failed->error_code == kBadAccess) taken = false;
    }
    if (taken) continue;
    // The variants we did get would keep the key from its owner's other states.
    for (const auto& [sequence, mods] : pending.requests) xcb_ungrab_key(c, pending.xKey, connection_->root(), mods);
    grabbed_.erase(std::remove(grabbed_.begin(), grabbed_.end(), std::pair<int, uint8_t>{pending.code, pending.xKey}),
                   grabbed_.end());
    refused_.push_back(pending.code);
  }
  pendingGrabs_.clear();
  connection_->flush();
  return true;
}

void X11InputTaps::ungrabAll() {
  xcb_connection_t* c = connection_->raw();
  // Answers still on their way no longer matter.
  for (const PendingGrab& pending : pendingGrabs_) {
    for (const auto& [sequence, mods] : pending.requests) xcb_discard_reply(c, sequence);
  }
  pendingGrabs_.clear();
  if (grabFence_) xcb_discard_reply(c, *grabFence_);
  grabFence_.reset();
  for (const auto& [code, xKey] : grabbed_) {
    for (uint16_t lock : keyboard_.lockVariants()) {
      xcb_ungrab_key(c, xKey, connection_->root(), static_cast<uint16_t>(grabMods_ | lock));
    }
  }
  grabbed_.clear();
}

void X11InputTaps::setGrabbedKeys(const std::vector<int>& keyCodes, std::function<void(std::vector<int>)> refused) {
  refused_.clear();
  tellRefused_ = std::move(refused);
  if (!connect()) {
    if (auto tell = std::exchange(tellRefused_, nullptr)) tell({});
    return;
  }
  ungrabAll();
  std::vector<std::pair<int, uint8_t>> keys;
  for (int code : keyCodes) {
    const std::optional<uint32_t> keysym = keysymForKeyCode(code);
    const std::optional<uint8_t> xKey = keysym ? keyboard_.keyFor(*keysym) : std::nullopt;
    if (xKey) keys.emplace_back(code, *xKey);  // a keyboard without that key has nothing to grab
  }
  const auto locks = static_cast<uint16_t>(XCB_MOD_MASK_LOCK | keyboard_.numLockMask());
  grabMods_ = static_cast<uint16_t>(mods_ & 0xff & ~locks);
  grab(keys);
  connection_->flush();
  // The answer is told from the dispatch that finds the grabs' answers in.
  scheduleDispatch();
}

void X11InputTaps::scheduleDispatch() {
  // A blocking request may have pulled events off the socket into xcb's queue,
  // where the socket notifier no longer sees them.
  if (notifier_) {
    QMetaObject::invokeMethod(notifier_.get(), [this] { dispatchPending(); }, Qt::QueuedConnection);
  }
}

void X11InputTaps::dispatchPending() {
  if (!extensionsReady_) return;
  xcb_connection_t* c = connection_->raw();
  const Nanos wake = clock_.uptimeNanos();
  std::vector<Step> steps;
  bool pressed = false;
  bool moved = false;
  bool modifiersMoved = false;
  std::optional<std::vector<uint8_t>> mapping;
  const auto dragged = [&](MouseEventType type, Nanos arrival) {
    // Every motion of a batch between two other events becomes one dragged
    // event, arrived with the first of them.
    if (!steps.empty() && steps.back().toMouseTap && steps.back().mouseType == type) return;
    Step s;
    s.toMouseTap = true;
    s.mouseType = type;
    s.flags = flags_;
    s.arrival = arrival;
    s.afterMotion = true;
    steps.push_back(s);
  };

  while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
    x11::Reply<xcb_generic_event_t> event(raw);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
      if (ge->extension != xinputOpcode_) continue;
      if (ge->event_type == XCB_INPUT_RAW_MOTION) {
        const Nanos arrival = arrivalOf(reinterpret_cast<const xcb_input_raw_motion_event_t*>(ge)->time, wake);
        moved = true;
        if (leftHeld_) {
          dragged(MouseEventType::leftDragged, arrival);
        } else if (rightHeld_) {
          dragged(MouseEventType::rightDragged, arrival);
        }
      } else if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS || ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE) {
        const bool down = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        if (!mapping) {
          // Read once per batch with buttons: not every client hears of a new mapping.
          mapping = pointerMapping();
        }
        const uint32_t physical = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ge)->detail;
        const uint32_t button = physical >= 1 && physical <= mapping->size() ? (*mapping)[physical - 1] : physical;
        Step s;
        s.flags = flags_;
        s.arrival = arrivalOf(reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ge)->time, wake);
        s.afterMotion = moved;
        if (button == kLeftButton) {
          leftHeld_ = down;
          if (down) {
            atPress_ = topLevels_;
            moveTold_ = false;
          }
          pressed = pressed || down;
          s.toMouseTap = true;
          s.mouseType = down ? MouseEventType::leftDown : MouseEventType::leftUp;
          s.toKeyTap = !down;
          s.keyType = KeyTapEventType::leftUp;
        } else if (button == kRightButton) {
          rightHeld_ = down;
          s.toKeyTap = true;
          s.keyType = down ? KeyTapEventType::rightDown : KeyTapEventType::rightUp;
        } else {
          continue;  // middle, scroll and extra buttons
        }
        steps.push_back(s);
      } else if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
        const uint32_t key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(ge)->detail;
        if (auto code = keyCodeOf(static_cast<uint8_t>(key))) {
          Step s;
          s.toKeyTap = true;
          s.keyType = KeyTapEventType::keyDown;
          s.keyCode = *code;
          s.flags = flags_;
          s.arrival = arrivalOf(reinterpret_cast<const xcb_input_raw_key_press_event_t*>(ge)->time, wake);
          steps.push_back(s);
        }
      }
    } else if (xkbEventBase_ != 0 && type == xkbEventBase_) {
      const auto* notify = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event.get());
      if (notify->xkbType != XCB_XKB_STATE_NOTIFY) continue;
      modifiersMoved = modifiersMoved || notify->mods != mods_;
      mods_ = notify->mods;
      const uint64_t flags = flagsOf(mods_);
      if (flags == flags_) continue;
      flags_ = flags;
      Step s;
      s.toMouseTap = true;
      s.mouseType = MouseEventType::flagsChanged;
      s.flags = flags_;
      s.arrival = arrivalOf(notify->time, wake);
      steps.push_back(s);
    } else if (type == XCB_MAPPING_NOTIFY) {
      keyboard_.read(c);
    } else {
      Step s;
      if (!followTopLevels(event.get(), type, &s.topLevel, &s.topLevelAtPress)) continue;
      s.toMouseTap = true;
      s.mouseType = MouseEventType::topLevelMoved;
      s.flags = flags_;
      s.arrival = wake;
      s.afterMotion = moved;
      steps.push_back(s);
    }
  }

  if (modifiersMoved && !grabbed_.empty()) {
    // The grabs match the modifiers they were taken with; follow the hand.
    const auto locks = static_cast<uint16_t>(XCB_MOD_MASK_LOCK | keyboard_.numLockMask());
    const auto held = static_cast<uint16_t>(mods_ & 0xff & ~locks);
    if (held != grabMods_) {
      std::vector<std::pair<int, uint8_t>> keys = grabbed_;
      ungrabAll();
      grabMods_ = held;
      grab(keys);
      connection_->flush();
    }
  }
  if (collectGrabAnswers() && tellRefused_) std::exchange(tellRefused_, nullptr)(std::exchange(refused_, {}));
  // The pointer's place is known from one query per batch, made after all of
  // it: a press followed in its batch by motion (a busy main thread) happened
  // where the last query found the pointer, when nothing moved it since. So
  // while a modifier is held (a drag key, maybe), a batch of motion alone is
  // followed by a query too.
  const bool knownBefore = locationCurrent_;
  if (moved) locationCurrent_ = false;
  if (steps.empty() && !(moved && flags_ != 0 && !leftHeld_ && !rightHeld_)) return;

  const quire::Point before = location_;
  if (pressed) origin_ = connection_->origin();
  if (auto at = queryPointer()) {
    location_ = *at;
    locationCurrent_ = true;
  }
  for (const Step& s : steps) {
    if (s.toKeyTap && keyTapEnabled_ && keyHandler_) {
      // Whether a key reaches its application was settled by the grabs already.
      (void)keyHandler_(KeyTapEvent{s.keyType, s.keyCode, false});
    }
    // Millisecond stamps must not put a later event before an earlier one.
    lastArrival_ = std::max(s.arrival, lastArrival_ + 1);
    const quire::Point at = knownBefore && !s.afterMotion ? before : location_;
    if (s.toMouseTap && mouseHandler_) {
      mouseHandler_(MouseEvent{s.mouseType, at, s.flags, lastArrival_, s.topLevel, s.topLevelAtPress});
    }
  }
  // The pointer query may have queued events behind the socket's back; one more
  // look finds them (and schedules nothing when there were none).
  scheduleDispatch();
}

int X11InputTaps::fileDescriptor() const { return connection_ && connection_->ok() ? connection_->fd() : -1; }

}  // namespace tilewick
