#pragma once
// The user's mouse and keyboard as the snapping engine follows a drag: a
// listen-only mouse tap that sees every left press, drag, release and modifier
// change anywhere on screen, and a key tap that sees Esc, digits and right
// clicks while a drag needs them and may keep them from the application.
//
// Key codes are the virtual key codes of an ANSI keyboard layout (Esc 53, the
// digit row 18..29, the keypad 82..92); each implementation translates them.
// Locations are window-access coordinates (top-left origin of the primary
// display).
#include <cstdint>
#include <functional>
#include <vector>

#include "core/geometry.hpp"
#include "platform/ids.hpp"

namespace tilewick {

// The modifier flags of a mouse event.
namespace modifierFlag {
inline constexpr uint64_t shift = 0x20000;
inline constexpr uint64_t control = 0x40000;
inline constexpr uint64_t option = 0x80000;    // Alt
inline constexpr uint64_t command = 0x100000;  // Super
}  // namespace modifierFlag

enum class MouseEventType : uint32_t {
  leftDown = 1,
  leftUp = 2,
  leftDragged = 6,
  rightDragged = 7,
  flagsChanged = 12,
  // A top-level frame moved, its size kept, with the left button held: the
  // first such move after a press, told wherever it stands in the stream.
  topLevelMoved = 20,
  tapDisabledByTimeout = 0xFFFFFFFE,
  tapDisabledByUserInput = 0xFFFFFFFF,
};

struct MouseEvent {
  MouseEventType type = MouseEventType::leftDown;
  quire::Point location;
  uint64_t flags = 0;
  Nanos arrival = 0;  // monotonic time at which the event was read
  // topLevelMoved: the top-level window and where it stood at the press.
  WindowNumber topLevel = 0;
  quire::Rect topLevelAtPress;
};

enum class KeyTapEventType : uint32_t {
  leftUp = 2,
  rightDown = 3,
  rightUp = 4,
  keyDown = 10,
  tapDisabledByTimeout = 0xFFFFFFFE,
  tapDisabledByUserInput = 0xFFFFFFFF,
};

struct KeyTapEvent {
  KeyTapEventType type = KeyTapEventType::keyDown;
  int keyCode = 0;   // key down only
  bool own = false;  // posted by this program
};

struct InputCapabilities {
  // The key tap's answer decides for each event whether the application sees
  // it. Without it, only the keys grabbed with `setGrabbedKeys` are kept from
  // the application, and right clicks always reach it.
  bool swallowPerEvent = true;
  // A posted left release ends the window manager's move of the window.
  bool postedReleaseEndsDrag = true;
};

class InputTaps {  // main thread
 public:
  virtual ~InputTaps() = default;
  // False when the tap cannot be made; the handler then never runs.
  virtual bool startMouseTap(std::function<void(const MouseEvent&)> handler) = 0;
  // The handler answers whether to keep the event from the application. The key
  // tap starts disabled: it delivers nothing until enabled.
  virtual bool startKeyTap(std::function<bool(const KeyTapEvent&)> handler) = 0;
  virtual void setKeyTapEnabled(bool enabled) = 0;
  virtual void reenableMouseTap() = 0;
  virtual void reenableKeyTap() = 0;
  // Keeps exactly these keys from the application until the next call (empty:
  // none). The keys another program holds stay with it; they are told to
  // `refused` (on the main thread, possibly later) unless a later call comes
  // first. The call waits for nothing.
  virtual void setGrabbedKeys(const std::vector<int>& keyCodes,
                              std::function<void(std::vector<int> refused)> refused) = 0;
  // Posts a left release marked as this program's own; false when it cannot.
  virtual bool postOwnLeftMouseUp(quire::Point location) = 0;
  virtual bool leftButtonDown() = 0;
  virtual InputCapabilities capabilities() const = 0;
};

}  // namespace tilewick
