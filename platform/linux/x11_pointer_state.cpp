#include "platform/linux/x11_pointer_state.hpp"

#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/linux/x11_connection.hpp"

namespace tilewick {

X11PointerState::X11PointerState() : connection_(std::make_unique<x11::Connection>()) {}
X11PointerState::~X11PointerState() = default;

namespace {
struct Pointer {
  quire::Point root;
  uint16_t mask = 0;
};

std::optional<Pointer> query(x11::Connection& c) {
  if (!c.ok()) return std::nullopt;
  auto* reply = xcb_query_pointer_reply(c.raw(), xcb_query_pointer(c.raw(), c.root()), nullptr);
  if (!reply) return std::nullopt;
  Pointer p{{static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)}, reply->mask};
  std::free(reply);
  return p;
}
}  // namespace

quire::Point X11PointerState::location() {
  auto& c = *connection_;
  const auto p = query(c);
  if (!p) return {};
  const auto monitors = c.monitors();
  if (monitors.empty()) return p->root;
  // Screen coordinates: origin at the primary monitor's bottom-left corner, y up.
  const quire::Rect primary = monitors.front().bounds;
  return {p->root.x - primary.minX(), primary.maxY() - p->root.y};
}

bool X11PointerState::anyButtonPressed() {
  const auto p = query(*connection_);
  constexpr uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
  return p && (p->mask & buttons) != 0;
}

}  // namespace tilewick
