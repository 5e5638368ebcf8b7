#pragma once
// The user's mouse and keyboard on X11, listened to on a connection of our own:
// XInput 2.2 raw button, motion and key events selected on the root (they keep
// arriving while the window manager holds its move grab), the pointer's place
// from one XIQueryPointer per batch of events, physical buttons mapped through
// the pointer mapping, and modifier changes from XKB state notifications.
//
// Keys are kept from applications by passive grabs on the root, taken with the
// modifiers held at that moment and every CapsLock/NumLock variant, and taken
// again when the modifiers change. X cannot end the window manager's move with a
// posted release, and right clicks always reach whoever holds the pointer.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/execution.hpp"
#include "platform/input_taps.hpp"
#include "platform/linux/x11_keyboard.hpp"

class QSocketNotifier;

namespace tilewick {
namespace x11 {
class Connection;
}

class X11InputTaps final : public InputTaps {
 public:
  // Connects to $DISPLAY; arrival times are read from `clock`.
  explicit X11InputTaps(const Clock& clock);
  ~X11InputTaps() override;
  X11InputTaps(const X11InputTaps&) = delete;
  X11InputTaps& operator=(const X11InputTaps&) = delete;

  bool startMouseTap(std::function<void(const MouseEvent&)> handler) override;
  bool startKeyTap(std::function<bool(const KeyTapEvent&)> handler) override;
  void setKeyTapEnabled(bool enabled) override;
  void reenableMouseTap() override {}
  void reenableKeyTap() override {}
  void setGrabbedKeys(const std::vector<int>& keyCodes, std::function<void(std::vector<int>)> refused) override;
  bool postOwnLeftMouseUp(quire::Point) override { return false; }
  bool leftButtonDown() override;
  InputCapabilities capabilities() const override { return {false, false}; }

  // Reads every event waiting and hands them to the taps. A Qt event loop calls
  // it by itself when one runs; without one the caller does.
  void dispatchPending();
  // The connection's socket, -1 when there is none.
  int fileDescriptor() const;

 private:
  struct Pending;
  bool connect();
  void selectRawEvents();
  // Physical button n is logical button mapping[n - 1].
  std::vector<uint8_t> pointerMapping();
  uint64_t flagsOf(uint16_t mods) const;
  std::optional<quire::Point> queryPointer(uint32_t* buttons = nullptr);
  std::optional<int> keyCodeOf(uint8_t xKey) const;
  void grab(const std::vector<std::pair<int, uint8_t>>& keys);
  // Reads the grabs' answers if they are all in; true when none is left to read.
  bool collectGrabAnswers();
  void ungrabAll();
  void scheduleDispatch();

  const Clock& clock_;
  Nanos lastArrival_ = 0;  // of the last event delivered
  std::unique_ptr<x11::Connection> connection_;
  bool extensionsReady_ = false;
  uint8_t xinputOpcode_ = 0;
  uint8_t xkbEventBase_ = 0;
  uint16_t pointerDevice_ = 2;
  x11::KeyboardMap keyboard_;
  quire::Point origin_;
  quire::Point location_;
  bool locationCurrent_ = false;  // no motion since location_ was read

  // Every top-level window as the ordered stream of structure events has it:
  // which frame stood where at the press is answered from this, not from a
  // read made whenever the press is handled.
  struct TopLevel {
    quire::Rect frame;
    bool mapped = false;
  };
  void readTopLevels();
  // A structure event of a top-level; true when it is the first move since
  // the press of a top-level that kept its size, told through the last two.
  bool followTopLevels(const void* event, uint8_t type, WindowNumber* moved, quire::Rect* atPress);
  std::map<uint32_t, TopLevel> topLevels_;
  std::map<uint32_t, TopLevel> atPress_;  // as they stood at the last press
  bool moveTold_ = true;                  // since the last press

  std::function<void(const MouseEvent&)> mouseHandler_;
  std::function<bool(const KeyTapEvent&)> keyHandler_;
  bool keyTapEnabled_ = false;

  uint16_t mods_ = 0;  // core modifier state from XKB
  uint64_t flags_ = 0;
  bool leftHeld_ = false;
  bool rightHeld_ = false;

  // Grabbed keys (key code, X key) and the modifiers they were grabbed with.
  std::vector<std::pair<int, uint8_t>> grabbed_;
  uint16_t grabMods_ = 0;
  // Grabs whose answers are still on their way: the keys, each grab's
  // requests, and a request with a reply sent after them, whose reply says
  // that every answer before it is in.
  struct PendingGrab {
    int code = 0;
    uint8_t xKey = 0;
    std::vector<std::pair<unsigned, uint16_t>> requests;  // sequence, modifiers
  };
  std::vector<PendingGrab> pendingGrabs_;
  std::optional<unsigned> grabFence_;
  std::vector<int> refused_;  // of the grabs asked since the last call
  std::function<void(std::vector<int>)> tellRefused_;

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tilewick
