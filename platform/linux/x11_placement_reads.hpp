#pragma once
// The reads a frame write starts with, in halves (questions sent, then their
// answers), on any connection: the window access makes them before it writes,
// and the placement facts watch keeps their answers current between writes.
#include <xcb/xcb.h>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "core/geometry.hpp"
#include "platform/linux/frame_math.hpp"
#include "platform/linux/x11_connection.hpp"

namespace tilewick::x11 {

// The margins of a frame window around the frame (invisible borders).
struct Around {
  double left = 0, top = 0, right = 0, bottom = 0;
  static Around between(const quire::Rect& inner, const quire::Rect& outer) {
    return {inner.minX() - outer.minX(), inner.minY() - outer.minY(), outer.maxX() - inner.maxX(),
            outer.maxY() - inner.maxY()};
  }
  quire::Rect outside(const quire::Rect& inner) const {
    return {{inner.minX() - left, inner.minY() - top}, {inner.width() + left + right, inner.height() + top + bottom}};
  }
  quire::Rect inside(const quire::Rect& outer) const {
    return {{outer.minX() + left, outer.minY() + top}, {outer.width() - left - right, outer.height() - top - bottom}};
  }
};
// The manager's frame window of a client (its child of the root), the
// client's parent when it was found, and how it sits around the frame.
struct FrameWindow {
  xcb_window_t window, parent;
  std::optional<Around> around;
};
using FrameWindows = std::map<xcb_window_t, FrameWindow>;  // by client

Extents toExtents(const std::optional<std::vector<uint32_t>>& v);
quire::Rect outerOf(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t border);

struct Parts {
  quire::Rect client;
  Extents manager, clientSide;
  quire::Point origin;  // of window-access coordinates, in root coordinates
  quire::Point inParent;  // the client's corner in its parent, border included
  quire::Rect outer() const { return outerFrame(client, manager, clientSide).offsetBy(-origin.x, -origin.y); }
  friend bool operator==(const Parts&, const Parts&) = default;
};

Parts partsOf(const Connection::FrameParts& raw);

// What decides whether a window can be moved or resized.
struct Facts {
  std::optional<std::vector<xcb_atom_t>> state;  // absent for a gone window
  std::vector<uint32_t> clients, types;
  std::optional<std::vector<xcb_atom_t>> allowed;
  SizeHints hints;
  friend bool operator==(const Facts&, const Facts&) = default;
};
// What a frame write reads first.
struct Prepared {
  std::optional<Parts> parts;
  SizeHints hints;
  std::optional<quire::Rect> frameWindow;  // root coordinates
  friend bool operator==(const Prepared&, const Prepared&) = default;
};

class PlacementReads {
 public:
  PlacementReads(Connection& x, FrameWindows& frameWindows) : x_(x), frameWindows_(frameWindows) {}

  struct SettableQuestion {
    xcb_get_property_cookie_t state, clients, types, allowed, hints;
  };
  // The manager's frame window: its geometry, and the client's parent to
  // tell whether the one known is still the client's.
  struct FrameWindowQuestion {
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_get_geometry_cookie_t geometry{};
    xcb_query_tree_cookie_t tree{};
  };
  struct PrepareQuestion {
    xcb_get_property_cookie_t hints;
    FrameWindowQuestion frameWindow;
    Connection::FramePartsQuestion parts;
  };
  // Both, sent and not yet answered.
  struct PlacementQuestion {
    xcb_window_t window;
    std::chrono::steady_clock::time_point at;
    SettableQuestion settable;
    PrepareQuestion prepare;
    std::optional<Prepared> prepared;  // the prepare part, once a frame read took its answer
  };

  SettableQuestion askSettable(xcb_window_t w);
  Facts answer(xcb_window_t w, const SettableQuestion& q);
  PrepareQuestion askPrepare(xcb_window_t w);
  Prepared prepared(xcb_window_t w, const PrepareQuestion& q);
  PlacementQuestion askPlacement(xcb_window_t w);
  // Drops the answers of a question not taken.
  void forget(const PlacementQuestion& q);

  SizeHints readSizeHints(xcb_get_property_cookie_t cookie);
  std::optional<std::vector<uint32_t>> propertyValues(xcb_get_property_cookie_t cookie);

 private:
  FrameWindowQuestion askFrameWindow(xcb_window_t w);
  std::optional<quire::Rect> frameWindowAnswer(xcb_window_t w, const FrameWindowQuestion& q);

  Connection& x_;
  FrameWindows& frameWindows_;
};

}  // namespace tilewick::x11
