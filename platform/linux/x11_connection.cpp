/*
 * Each read sends its request, blocks for the reply, hands reply and error to `adopt`, and turns a
 * failure into an absent value or an empty result. Reads of many things send all their requests
 * first and collect the answers in the same order, so the wait is one round trip. Three pieces of
 * state outlive a call: the atom cache, the event mask held on each window, and xcb's own event
 * queue. Events leave that queue through `waitForEvent` and `drainEvents`, which both pass them to
 * `forget` first so the masks stay true. Requests without a reply wait in xcb's buffer until a
 * flush or an awaited reply.
 */
#include "platform/linux/x11_connection.hpp"

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <utility>

namespace tilewick::x11 {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Takes the error by address: it is filled by the reply call, which may be
// evaluated after the other argument.
template <typename T>
Reply<T> adopt(T* reply, xcb_generic_error_t** error) {
  // On success xcb leaves the error null and freeing null does nothing. A caller that passed null
  // to the reply call passes null here too, and xcb then frees the error itself.
  if (error != nullptr) std::free(*error);
  return Reply<T>(reply);
}

}  // namespace

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
  // The length travels with the request, so the name needs no terminating zero. The 0 for
  // only-if-exists makes the server create an unknown atom instead of answering none.
  xcb_generic_error_t* error = nullptr;
  auto reply = adopt(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), &error),
      &error);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

void selectInputEvents(xcb_connection_t* c, xcb_window_t root, uint32_t mask) {
  // The mask words must follow the header directly in memory, because xcb is given only the
  // header's address and reads on from there. The header is two 16-bit fields, so the mask sits at
  // byte 4 without padding.
  struct {
    xcb_input_event_mask_t head;
    uint32_t mask;
  } selection{};
  selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
  // Counted in 32-bit words, not bytes or bits: 1 covers the single `mask` field.
  selection.head.mask_len = 1;
  selection.mask = mask;
  xcb_input_xi_select_events(c, root, 1, &selection.head);
}

std::optional<xcb_window_t> topLevelOf(xcb_connection_t* c, xcb_window_t window) {
  xcb_window_t current = window;
  // Each pass costs a round trip. For a client inside a frame, the first pass climbs to the frame
  // and the second finds the root as its parent and returns the frame. The root itself has no
  // parent and is returned as it is. A window that goes away on the climb, or 64 levels without
  // reaching the root, gives an absent value.
  for (int depth = 0; depth < 64; ++depth) {
    xcb_generic_error_t* error = nullptr;
    auto tree = adopt(xcb_query_tree_reply(c, xcb_query_tree(c, current), &error), &error);
    if (!tree) return std::nullopt;
    if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) return current;
    current = tree->parent;
  }
  return std::nullopt;
}

Connection::Connection() {
  int screenNumber = 0;
  // xcb returns an object even when it cannot connect, so failure shows only in the error check
  // and the destructor still has to release it. The early return leaves `root_` at 0.
  c_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c_)) return;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
  // Stepping lowers `rem`, so a screen number past the end of the list stops the walk and leaves
  // `root_` at 0, which `ok` reports as unusable.
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem > 0) root_ = it.data->root;

  auto resCookie = xcb_res_query_version(c_, 1, 2);
  auto randrCookie = xcb_randr_query_version(c_, 1, 5);
  auto res = adopt(xcb_res_query_version_reply(c_, resCookie, nullptr), nullptr);
  // Client id queries came with X-Resource 1.2, so 1.1 is refused while 1.2 and 2.0 pass.
  hasRes_ = res && (res->server_major > 1 || (res->server_major == 1 && res->server_minor >= 2));
  auto randr = adopt(xcb_randr_query_version_reply(c_, randrCookie, nullptr), nullptr);
  // The monitor requests came with RandR 1.5. Without it `monitors` is empty and `origin` is 0, 0.
  hasRandr_ = randr && (randr->major_version > 1 || (randr->major_version == 1 && randr->minor_version >= 5));
  if (hasRandr_) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_randr_id);
    // The server assigns extension event numbers at run time, so RandR events are recognised as
    // this base plus an offset. It stays 0 when unknown, and users must test for that before
    // adding.
    if (ext != nullptr && ext->present) randrEventBase_ = ext->first_event;
  }
}

Connection::~Connection() {
  if (c_ != nullptr) xcb_disconnect(c_);
}

// An xcb connection error is permanent, so once this turns false for a lost connection it stays
// false.
bool Connection::ok() const { return c_ != nullptr && !xcb_connection_has_error(c_) && root_ != 0; }

int Connection::fd() const { return xcb_get_file_descriptor(c_); }

xcb_atom_t Connection::atom(const char* name) {
  auto it = atoms_.find(name);
  if (it != atoms_.end()) return it->second;
  // Taking the list empties it, so the batch goes out once, with the first miss. After expecting A
  // and B, a call for C sends three requests and waits once, and A is then found in the cache. The
  // expected names are held as bare pointers and must stay valid until that first miss.
  std::vector<const char*> names = std::exchange(expected_, {});
  names.push_back(name);
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const char* n : names) {
    cookies.push_back(xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(n)), n));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    xcb_generic_error_t* error = nullptr;
    auto reply = adopt(xcb_intern_atom_reply(c_, cookies[i], &error), &error);
    // A refused name is not cached, so the next call asks the server again.
    if (reply && reply->atom != XCB_ATOM_NONE) atoms_[names[i]] = reply->atom;
  }
  it = atoms_.find(name);
  return it != atoms_.end() ? it->second : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string Connection::atomName(xcb_atom_t a) {
  xcb_generic_error_t* error = nullptr;
  auto reply = adopt(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, a), &error), &error);
  if (!reply) return {};
  // The name in the reply is not zero-terminated; its length has to come from the reply.
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
}

std::optional<std::vector<uint32_t>> Connection::cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  // One window in gives exactly one entry out, present or absent, so `front` has something to
  // return.
  return cardinalsOfEach({w}, property, type).front();
}

std::vector<std::optional<std::vector<uint32_t>>> Connection::cardinalsOfEach(const std::vector<xcb_window_t>& windows,
                                                                              xcb_atom_t property, xcb_atom_t type) {
  std::vector<xcb_get_property_cookie_t> cookies;
  cookies.reserve(windows.size());
  // The length limit counts 32-bit units: 65536 of them, or 256 KiB, beyond which the value is cut
  // off.
  for (xcb_window_t w : windows) cookies.push_back(xcb_get_property(c_, 0, w, property, type, 0, 1u << 16));
  std::vector<std::optional<std::vector<uint32_t>>> out;
  out.reserve(windows.size());
  for (const auto& cookie : cookies) {
    xcb_generic_error_t* error = nullptr;
    auto reply = adopt(xcb_get_property_reply(c_, cookie, &error), &error);
    // A missing property answers with type none. One that exists under another type answers with
    // its real type and format but no data, so a 32-bit one passes here and becomes a present,
    // empty vector.
    if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE) {
      // The absent entry holds the window's place: callers match results to windows by index.
      out.emplace_back();
      continue;
    }
    auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, so a strut of twelve values arrives as 48 and gives 12.
    int n = xcb_get_property_value_length(reply.get()) / 4;
    out.emplace_back(std::vector<uint32_t>(values, values + n));
  }
  return out;
}

std::optional<std::string> Connection::bytes(xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                                             xcb_atom_t* actualType) {
  xcb_generic_error_t* error = nullptr;
  auto reply = adopt(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 1u << 16), &error), &error);
  if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) return std::nullopt;
  // Written only on success; after an absent result the caller's variable keeps its old value.
  if (actualType != nullptr) *actualType = reply->type;
  auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(data, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

std::optional<uint32_t> Connection::cardinal(xcb_window_t w, const char* property, xcb_atom_t type) {
  auto values = cardinals(w, atom(property), type);
  // An empty vector is possible even when the property exists, so it is tested before `front`.
  if (!values || values->empty()) return std::nullopt;
  return values->front();
}

std::vector<uint32_t> Connection::windowList(xcb_window_t w, const char* property) {
  return cardinals(w, atom(property), XCB_ATOM_WINDOW).value_or(std::vector<uint32_t>{});
}

std::vector<xcb_atom_t> Connection::atomList(xcb_window_t w, const char* property) {
  // Atoms and windows are both plain 32-bit ids in xcb, which is why the cardinal read serves for
  // them. A window that is gone and an unset property look the same to the caller.
  return cardinals(w, atom(property), XCB_ATOM_ATOM).value_or(std::vector<uint32_t>{});
}

std::optional<quire::Rect> Connection::clientRect(xcb_window_t w) {
  // Both requests go out before either answer is awaited: one round trip.
  auto geometryCookie = xcb_get_geometry(c_, w);
  // Geometry positions a window relative to its parent, which for a framed client is the frame.
  // Translating the window's own 0, 0 to the root gives the position on the screen.
  auto translateCookie = xcb_translate_coordinates(c_, w, root_, 0, 0);
  xcb_generic_error_t* e1 = nullptr;
  xcb_generic_error_t* e2 = nullptr;
  auto geometry = adopt(xcb_get_geometry_reply(c_, geometryCookie, &e1), &e1);
  auto translated = adopt(xcb_translate_coordinates_reply(c_, translateCookie, &e2), &e2);
  // Tested only after both replies were collected, so a failure of one leaves no unread reply of
  // the other in xcb.
  if (!geometry || !translated) return std::nullopt;
  return quire::Rect{{static_cast<double>(translated->dst_x), static_cast<double>(translated->dst_y)},
                     {static_cast<double>(geometry->width), static_cast<double>(geometry->height)}};
}

std::optional<xcb_window_t> Connection::parent(xcb_window_t w) {
  xcb_generic_error_t* error = nullptr;
  auto reply = adopt(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), &error), &error);
  if (!reply) return std::nullopt;
  // The root has no parent, so for it this is a present value of XCB_WINDOW_NONE, not an absent
  // one.
  return reply->parent;
}

std::optional<std::vector<xcb_window_t>> Connection::children(xcb_window_t w) {
  xcb_generic_error_t* error = nullptr;
  auto reply = adopt(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), &error), &error);
  if (!reply) return std::nullopt;
  auto* list = xcb_query_tree_children(reply.get());
  return std::vector<xcb_window_t>(list, list + xcb_query_tree_children_length(reply.get()));
}

std::map<xcb_window_t, xcb_window_t> Connection::topLevels(const std::vector<xcb_window_t>& windows) {
  std::map<xcb_window_t, xcb_window_t> out;
  std::vector<std::pair<xcb_window_t, xcb_window_t>> pending;  // window, ancestor reached so far
  for (xcb_window_t w : windows) pending.emplace_back(w, w);
  // Managers nest clients a few levels deep at most; the bound stops a loop.
  for (int depth = 0; depth < 16 && !pending.empty(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(pending.size());
    // Cookie i belongs to pending entry i, and the loop below relies on that. Each pass moves
    // every remaining window up one level: a client 7 in frame 3 starts as 7, 7, becomes 7, 3, and
    // is then recorded as 7 to 3.
    for (const auto& [w, at] : pending) cookies.push_back(xcb_query_tree(c_, at));
    std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
    for (size_t i = 0; i < pending.size(); ++i) {
      xcb_generic_error_t* error = nullptr;
      auto reply = adopt(xcb_query_tree_reply(c_, cookies[i], &error), &error);
      // Drops windows whose chain broke because something went away, and the root itself. Windows
      // still pending when the depth bound is reached are left out of the result as well.
      if (!reply || reply->parent == XCB_WINDOW_NONE) continue;
      if (reply->parent == root_) {
        out[pending[i].first] = pending[i].second;
      } else {
        next.emplace_back(pending[i].first, reply->parent);
      }
    }
    pending = std::move(next);
  }
  return out;
}

std::optional<bool> Connection::viewable(xcb_window_t w) {
  xcb_generic_error_t* error = nullptr;
  auto reply = adopt(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), &error), &error);
  if (!reply) return std::nullopt;
  // Viewable means mapped with every ancestor mapped too, so a mapped client in an unmapped frame
  // gives false. Absent is kept apart for a window that is gone.
  return reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<Monitor> Connection::monitors() {
  std::vector<Monitor> out;
  if (!hasRandr_) return out;
  xcb_generic_error_t* error = nullptr;
  // The last argument asks for active monitors only.
  auto reply = adopt(xcb_randr_get_monitors_reply(c_, xcb_randr_get_monitors(c_, root_, 1), &error), &error);
  if (!reply) return out;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    Monitor m;
    // Another round trip for each monitor, since the reply carries names as atoms; `origin` exists
    // to avoid it.
    m.name = atomName(it.data->name);
    m.bounds = {{static_cast<double>(it.data->x), static_cast<double>(it.data->y)},
                {static_cast<double>(it.data->width), static_cast<double>(it.data->height)}};
    m.primary = it.data->primary != 0;
    auto* outputs = xcb_randr_monitor_info_outputs(it.data);
    m.outputs.assign(outputs, outputs + xcb_randr_monitor_info_outputs_length(it.data));
    out.push_back(std::move(m));
  }
  // The primary monitor first.
  std::stable_partition(out.begin(), out.end(), [](const Monitor& m) { return m.primary; });
  return out;
}

namespace {

// The primary monitor's corner from a monitors reply, else the first's.
quire::Point primaryCorner(const xcb_randr_get_monitors_reply_t* reply) {
  // The fallback must agree with the order `monitors` gives, so that this corner is the corner of
  // its first entry. With none marked primary, both use the first one listed.
  std::optional<quire::Point> first;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
    quire::Point corner{static_cast<double>(it.data->x), static_cast<double>(it.data->y)};
    if (it.data->primary != 0) return corner;
    if (!first) first = corner;
  }
  return first.value_or(quire::Point{0, 0});
}

std::optional<std::vector<uint32_t>> cardinalValues(xcb_get_property_reply_t* reply) {
  // Accepts null so that a failed property read can be passed straight in. The values are copied
  // out, so the reply may be freed afterwards.
  if (reply == nullptr || reply->format != 32 || reply->type == XCB_ATOM_NONE) return std::nullopt;
  auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
  int n = xcb_get_property_value_length(reply) / 4;
  return std::vector<uint32_t>(values, values + n);
}

}  // namespace

quire::Point Connection::origin() {
  // Monitor names are not needed here: no atom-name round trips.
  if (!hasRandr_) return {0, 0};
  xcb_generic_error_t* error = nullptr;
  auto reply = adopt(xcb_randr_get_monitors_reply(c_, xcb_randr_get_monitors(c_, root_, 1), &error), &error);
  return reply ? primaryCorner(reply.get()) : quire::Point{0, 0};
}

std::optional<Connection::FrameParts> Connection::frameParts(xcb_window_t w, xcb_atom_t extents,
                                                             xcb_atom_t clientSideExtents) {
  // Asking and answering back to back meets the rule that each question is settled once.
  return framePartsAnswer(askFrameParts(w, extents, clientSideExtents));
}

Connection::FramePartsQuestion Connection::askFrameParts(xcb_window_t w, xcb_atom_t extents,
                                                         xcb_atom_t clientSideExtents) {
  // Every request goes out before any answer is awaited: a frame read costs
  // one round trip, which placements pay after every step.
  FramePartsQuestion q{xcb_get_geometry(c_, w), xcb_translate_coordinates(c_, w, root_, 0, 0),
                       xcb_get_property(c_, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4),
                       xcb_get_property(c_, 0, w, clientSideExtents, XCB_ATOM_CARDINAL, 0, 4), std::nullopt};
  // The empty optional tells `framePartsAnswer` and `forget` that no monitors request was sent and
  // no reply may be awaited.
  if (hasRandr_) q.monitors = xcb_randr_get_monitors(c_, root_, 1);
  return q;
}

std::optional<Connection::FrameParts> Connection::framePartsAnswer(const FramePartsQuestion& q) {
  xcb_generic_error_t* e[5] = {};
  auto geometry = adopt(xcb_get_geometry_reply(c_, q.geometry, &e[0]), &e[0]);
  auto translated = adopt(xcb_translate_coordinates_reply(c_, q.translate, &e[1]), &e[1]);
  auto extentsReply = adopt(xcb_get_property_reply(c_, q.extents, &e[2]), &e[2]);
  auto clientSideReply = adopt(xcb_get_property_reply(c_, q.clientSideExtents, &e[3]), &e[3]);
  Reply<xcb_randr_get_monitors_reply_t> monitors;
  if (q.monitors) monitors = adopt(xcb_randr_get_monitors_reply(c_, *q.monitors, &e[4]), &e[4]);
  // Every reply is taken before this return, because an early exit would leave the others stored
  // in xcb. Only the geometry and the position are required; missing extents just stay absent.
  if (!geometry || !translated) return std::nullopt;

  FrameParts out;
  out.client = {{static_cast<double>(translated->dst_x), static_cast<double>(translated->dst_y)},
                {static_cast<double>(geometry->width), static_cast<double>(geometry->height)}};
  out.inParent = {static_cast<double>(geometry->x), static_cast<double>(geometry->y)};
  out.extents = cardinalValues(extentsReply.get());
  out.clientSideExtents = cardinalValues(clientSideReply.get());
  out.origin = monitors ? primaryCorner(monitors.get()) : quire::Point{0, 0};
  return out;
}

void Connection::forget(const FramePartsQuestion& q) {
  for (unsigned int sequence : {q.geometry.sequence, q.translate.sequence, q.extents.sequence,
                                q.clientSideExtents.sequence}) {
    // Replies nobody collects would stay in xcb's memory as long as the connection lives.
    // Discarding does not wait for the server.
    xcb_discard_reply(c_, sequence);
  }
  if (q.monitors) xcb_discard_reply(c_, q.monitors->sequence);
}

std::optional<int32_t> Connection::resourcePid(xcb_window_t w) {
  auto question = askResourcePid(w);
  if (!question) return std::nullopt;
  return resourcePidAnswer(*question);
}

std::optional<unsigned int> Connection::askResourcePid(xcb_window_t w) {
  if (!hasRes_) return std::nullopt;
  xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  // Only the sequence number is handed out, and `resourcePidAnswer` rebuilds the cookie from it.
  // Each question needs its answer read once, or the reply stays in xcb.
  return xcb_res_query_client_ids(c_, 1, &spec).sequence;
}

std::optional<int32_t> Connection::resourcePidAnswer(unsigned int question) {
  xcb_generic_error_t* error = nullptr;
  auto reply = adopt(xcb_res_query_client_ids_reply(c_, xcb_res_query_client_ids_cookie_t{question}, &error), &error);
  if (!reply) return std::nullopt;
  for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0; xcb_res_client_id_value_next(&it)) {
    // The server knows the process only of clients on its own machine, so a remote client yields
    // no usable entry and the result is absent.
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
        xcb_res_client_id_value_value_length(it.data) >= 1) {
      auto pid = static_cast<int32_t>(*xcb_res_client_id_value_value(it.data));
      if (pid > 0) return pid;
    }
  }
  return std::nullopt;
}

std::optional<int32_t> Connection::windowPid(xcb_window_t w) {
  if (auto pid = resourcePid(w)) return pid;
  // This property is written by the client itself, so the server's own answer comes first. The
  // upper bound keeps the cast from turning 4294967295 into -1.
  if (auto pid = cardinal(w, "_NET_WM_PID", XCB_ATOM_CARDINAL); pid && *pid > 0 && *pid <= INT32_MAX) {
    return static_cast<int32_t>(*pid);
  }
  return std::nullopt;
}

uint32_t Connection::sendRootMessage(xcb_window_t w, const char* type, const std::array<uint32_t, 5>& data) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = w;
  event.type = atom(type);
  for (size_t i = 0; i < data.size(); ++i) event.data.data32[i] = data[i];
  // A window manager holds substructure redirect on the root, and this mask makes the server
  // deliver the message to it. Nothing is flushed here, so the caller must flush or await a reply
  // before the message is sure to leave.
  return xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                        reinterpret_cast<const char*>(&event))
      .sequence;
}

void Connection::selectInput(xcb_window_t w, uint32_t mask) {
  uint32_t& held = masks_[w];
  if ((held & mask) == mask) return;
  // The server replaces this connection's whole mask on the window, so the union has to be sent.
  // With 0x20000 held, adding 0x400000 sends 0x420000; sending the new bit alone would end the
  // earlier events.
  held |= mask;
  xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &held);
}

void Connection::clearInput(xcb_window_t w) {
  auto it = masks_.find(w);
  // A window without an entry was never selected through `selectInput`, so no request is made.
  // Events already queued for a cleared window can still be offered.
  if (it == masks_.end()) return;
  masks_.erase(it);
  const uint32_t none = 0;
  xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &none);
}

// The focus is not wanted; the request serves because it is small and has a reply. The server
// answers in order, so events sent earlier arrive ahead of it.
void Connection::sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

void Connection::forget(const xcb_generic_event_t& e) {
  // A destroyed window's id may come back for a new window: its mask must not.
  if ((e.response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
    // With the old entry kept, `selectInput` would find the bits already held for a new window
    // with this id and send nothing, and its events would never come.
    masks_.erase(reinterpret_cast<const xcb_destroy_notify_event_t&>(e).window);
  }
}

void Connection::flush() { xcb_flush(c_); }

bool Connection::waitForEvent(std::chrono::milliseconds timeout,
                              const std::function<bool(const xcb_generic_event_t&)>& done) {
  // Requests still in the buffer would not reach the server while this sleeps, and the events they
  // cause would never arrive.
  xcb_flush(c_);
  auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    // The queue is emptied before sleeping, because events xcb has already read no longer make the
    // socket readable. This also gives a zero timeout one full look at the queue.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      forget(*e);
      // Type 0 marks an error, which `done` never sees. The event is freed right after, so `done`
      // must copy what it wants to keep.
      bool finished = e->response_type != 0 && done(*e);
      std::free(e);
      // Events behind the matching one stay queued for the next drain or wait.
      if (finished) return true;
    }
    if (xcb_connection_has_error(c_)) return false;
    // Measured against a fixed deadline, so a stream of unrelated events cannot lengthen the wait.
    // Less than a whole millisecond rounds down to 0 and ends it.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd(), POLLIN, 0};
    // The result needs no look: after data, a timeout or an interruption the loop checks the
    // queue, the connection and the clock again.
    poll(&p, 1, static_cast<int>(left));
  }
}

bool Connection::drainClientListChanges() {
  bool changed = false;
  // Looked up before draining: a first lookup is a round trip, and events that arrive during it
  // land in the queue in time to be counted.
  const xcb_atom_t clientList = atom("_NET_CLIENT_LIST");
  drainPropertyChanges([&](const xcb_property_notify_event_t& p) {
    // Events of other kinds are taken from the queue and dropped as well, so anything else the
    // caller needs must be read before this call.
    if (p.window == root_ && p.atom == clientList) changed = true;
  });
  return changed;
}

void Connection::drainPropertyChanges(const std::function<void(const xcb_property_notify_event_t&)>& each) {
  drainEvents([&](const xcb_generic_event_t& e) {
    if ((e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY) each(reinterpret_cast<const xcb_property_notify_event_t&>(e));
  });
}

void Connection::drainEvents(const std::function<void(const xcb_generic_event_t&)>& each) {
  // Takes what is queued or readable now and does not block. Each event has left the queue before
  // `each` runs, so a nested drain from inside it does not meet the same event again.
  while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
    forget(*e);
    if (e->response_type != 0) each(*e);
    std::free(e);
  }
}

}  // namespace tilewick::x11
