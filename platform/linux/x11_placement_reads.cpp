/*
 * Sends the X requests that precede a frame write and turns their replies into plain values. The
 * ask functions return cookies; answer and prepared wait for the replies, and a question nobody
 * will answer must go through forget so its replies don't pile up in the connection. The map of
 * frame windows is shared by reference with the owner: askFrameWindow fills it, and
 * frameWindowAnswer confirms an entry or drops it.
 */
#include "platform/linux/x11_placement_reads.hpp"

#include <xcb/xcb_icccm.h>

#include <cstdlib>

namespace tilewick::x11 {

// A missing property and one with fewer than four values both give default extents; values past
// the fourth are ignored.
Extents toExtents(const std::optional<std::vector<uint32_t>>& v) {
  if (!v || v->size() < 4) return {};
  return {static_cast<int>((*v)[0]), static_cast<int>((*v)[1]), static_cast<int>((*v)[2]), static_cast<int>((*v)[3])};
}

// X places a window by the outer corner of its border but gives its size without the border, so
// only the size grows: 800 by 600 with a border of 2 becomes 804 by 604 at the same x and y.
quire::Rect outerOf(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t border) {
  return {{static_cast<double>(x), static_cast<double>(y)},
          {static_cast<double>(width + 2 * border), static_cast<double>(height + 2 * border)}};
}

Parts partsOf(const Connection::FrameParts& raw) {
  return {raw.client, toExtents(raw.extents), toExtents(raw.clientSideExtents), raw.origin, raw.inParent};
}

SizeHints PlacementReads::readSizeHints(xcb_get_property_cookie_t cookie) {
  SizeHints out;
  xcb_size_hints_t hints{};
  xcb_generic_error_t* error = nullptr;
  if (!xcb_icccm_get_wm_normal_hints_reply(x_.raw(), cookie, &hints, &error)) {
    std::free(error);
    return out;
  }
  auto size = [](int32_t width, int32_t height) {
    return quire::Size{static_cast<double>(width), static_cast<double>(height)};
  };
  // A field means something only when its flag is set, so the others keep the defaults of
  // SizeHints, as they all do when the reply fails.
  if (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) out.minimum = size(hints.min_width, hints.min_height);
  if (hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) out.maximum = size(hints.max_width, hints.max_height);
  if (hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) out.increments = size(hints.width_inc, hints.height_inc);
  if (hints.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) out.base = size(hints.base_width, hints.base_height);
  return out;
}

std::optional<std::vector<uint32_t>> PlacementReads::propertyValues(xcb_get_property_cookie_t cookie) {
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x_.raw(), cookie, &error));
  std::free(error);
  // An unset property has no type and gives nothing, while one that is set but empty gives an
  // empty list; answer relies on that difference.
  if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE) return std::nullopt;
  auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes, so 12 bytes make 3 values. They are copied because the reply is freed
  // on return.
  return std::vector<uint32_t>(v, v + xcb_get_property_value_length(reply.get()) / 4);
}

// All five reads go out together: placements ask this before every move.
PlacementReads::SettableQuestion PlacementReads::askSettable(xcb_window_t w) {
  xcb_connection_t* c = x_.raw();
  auto property = [&](const char* name, xcb_atom_t type, xcb_window_t on) {
    // The length counts units of four bytes, so up to 65536 values come back and a longer list is
    // cut there.
    return xcb_get_property(c, 0, on, x_.atom(name), type, 0, 1u << 16);
  };
  return {property("_NET_WM_STATE", XCB_ATOM_ATOM, w), property("_NET_CLIENT_LIST", XCB_ATOM_WINDOW, x_.root()),
          property("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, w), property("_NET_WM_ALLOWED_ACTIONS", XCB_ATOM_ATOM, w),
          xcb_icccm_get_wm_normal_hints(c, w)};
}

Facts PlacementReads::answer(xcb_window_t w, const SettableQuestion& q) {
  Facts f;
  f.state = propertyValues(q.state);
  // For clients and types a missing property counts as an empty list; state and allowed keep the
  // two apart.
  f.clients = propertyValues(q.clients).value_or(std::vector<uint32_t>{});
  f.types = propertyValues(q.types).value_or(std::vector<uint32_t>{});
  f.allowed = propertyValues(q.allowed);
  f.hints = readSizeHints(q.hints);
  // A gone window and one that never had a state both lack the property. A viewable window is
  // plainly not gone, so it gets an empty state; the extra check is made only in this case.
  if (!f.state && x_.viewable(w)) f.state = std::vector<xcb_atom_t>{};
  return f;
}

// The size hints and the manager's frame window travel with the frame read:
// one round trip for all.
PlacementReads::PrepareQuestion PlacementReads::askPrepare(xcb_window_t w) {
  auto hints = xcb_icccm_get_wm_normal_hints(x_.raw(), w);
  auto frameWindow = askFrameWindow(w);
  return {hints, frameWindow, x_.askFrameParts(w, x_.atom("_NET_FRAME_EXTENTS"), x_.atom("_GTK_FRAME_EXTENTS"))};
}

Prepared PlacementReads::prepared(xcb_window_t w, const PrepareQuestion& q) {
  Prepared out;
  if (auto raw = x_.framePartsAnswer(q.parts)) {
    out.parts = partsOf(*raw);
  }
  // Taken even when the parts are missing, so that no reply of this question stays behind.
  out.hints = readSizeHints(q.hints);
  out.frameWindow = frameWindowAnswer(w, q.frameWindow);
  return out;
}

PlacementReads::PlacementQuestion PlacementReads::askPlacement(xcb_window_t w) {
  // Read before anything is sent, so the answers describe the window at this time or later.
  const auto at = std::chrono::steady_clock::now();
  SettableQuestion settable = askSettable(w);
  return {w, at, settable, askPrepare(w), std::nullopt};
}

void PlacementReads::forget(const PlacementQuestion& q) {
  xcb_connection_t* c = x_.raw();
  const SettableQuestion& s = q.settable;
  for (auto cookie : {s.state, s.clients, s.types, s.allowed, s.hints}) xcb_discard_reply(c, cookie.sequence);
  // The prepare cookies are used up once prepared is filled; only those of the settable part were
  // still open.
  if (q.prepared) return;
  const PrepareQuestion& p = q.prepare;
  xcb_discard_reply(c, p.hints.sequence);
  // Without a known frame window these two requests were never sent, and their cookies are only
  // zeros.
  if (p.frameWindow.window != XCB_WINDOW_NONE) {
    xcb_discard_reply(c, p.frameWindow.geometry.sequence);
    xcb_discard_reply(c, p.frameWindow.tree.sequence);
  }
  x_.forget(p.parts);
}

PlacementReads::FrameWindowQuestion PlacementReads::askFrameWindow(xcb_window_t w) {
  FrameWindowQuestion q;
  auto known = frameWindows_.find(w);
  if (known == frameWindows_.end()) {
    // Found once per window: the manager reparents a client when it maps it.
    if (frameWindows_.size() > 256) frameWindows_.clear();  // of windows long gone, mostly
    auto tops = x_.topLevels({w});
    auto it = tops.find(w);
    // A client that is itself a child of the root has no frame window. Nothing is stored for it,
    // so the next question looks again.
    if (it == tops.end() || it->second == w) return q;
    known = frameWindows_.emplace(w, FrameWindow{it->second, XCB_WINDOW_NONE, std::nullopt}).first;
  }
  q.window = known->second.window;
  q.geometry = xcb_get_geometry(x_.raw(), q.window);
  // Asked of the client, not of the frame window, since its present parent shows whether it was
  // reparented.
  q.tree = xcb_query_tree(x_.raw(), w);
  return q;
}

// The frame window's outer rectangle (root coordinates), absent when it is
// no longer the client's.
std::optional<quire::Rect> PlacementReads::frameWindowAnswer(xcb_window_t w, const FrameWindowQuestion& q) {
  if (q.window == XCB_WINDOW_NONE) return std::nullopt;
  xcb_generic_error_t* e[2] = {};
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x_.raw(), q.geometry, &e[0]));
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x_.raw(), q.tree, &e[1]));
  for (auto* error : e) std::free(error);
  FrameWindow& known = frameWindows_[w];
  // The first answer accepts the parent it finds and records it; later ones must match it. A
  // client moved back to the root then reports another parent and fails here.
  const bool sameParent = tree && (known.parent == XCB_WINDOW_NONE || known.parent == tree->parent);
  if (!geometry || !tree || !sameParent || geometry->root != tree->root) {
    // Dropping the entry makes the next askFrameWindow search anew. The reference known is dead
    // from here on.
    frameWindows_.erase(w);
    return std::nullopt;
  }
  known.parent = tree->parent;
  return outerOf(geometry->x, geometry->y, geometry->width, geometry->height, geometry->border_width);
}

}  // namespace tilewick::x11
