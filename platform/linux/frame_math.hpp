#pragma once
// The arithmetic between a client window and the frame a user sees around it.
#include <optional>

#include "core/geometry.hpp"
#include "platform/linux/x11_connection.hpp"

namespace tilewick::x11 {

// The window manager's decoration grows the client; client-side decoration
// (shadows drawn by the client itself) shrinks it.
quire::Rect outerFrame(const quire::Rect& client, const Extents& manager, const Extents& clientSide);
quire::Rect clientFrame(const quire::Rect& outer, const Extents& manager, const Extents& clientSide);

// WM_NORMAL_HINTS as far as sizes go.
struct SizeHints {
  std::optional<quire::Size> minimum, maximum, increments, base;
  friend bool operator==(const SizeHints&, const SizeHints&) = default;
};

// The client size a window manager grants for a requested one (ICCCM 4.1.2.3):
// rounded down to the increments above the base, then clamped to min and max.
quire::Size constrainedSize(quire::Size requested, const SizeHints&);

}  // namespace tilewick::x11
