/*
 * Passes simulated input synchronously to the handlers the program installed, and records what
 * gets through. Button releases and keys are offered to the key tap first; left-button events then
 * go to the mouse tap, and drags, window moves and modifier changes go to the mouse tap alone.
 * Mouse events are stamped with the shared location and flags, so the methods for the hand update
 * those before they dispatch. Calls on the port are recorded before their scripted failure is
 * checked, so refused attempts show up too.
 */
#include "platform/sim/sim_input.hpp"

#include <utility>

namespace tilewick::sim {

bool SimInput::startMouseTap(std::function<void(const MouseEvent&)> handler) {
  calls_.push_back("startMouseTap");
  if (failMouseTap_) return false;
  mouseHandler_ = std::move(handler);
  mouseTapEnabled_ = true;
  return true;
}

bool SimInput::startKeyTap(std::function<bool(const KeyTapEvent&)> handler) {
  calls_.push_back("startKeyTap");
  if (failKeyTap_) return false;
  keyHandler_ = std::move(handler);
  // Unlike the mouse tap, the key tap starts switched off and sees nothing until
  // setKeyTapEnabled(true) or reenableKeyTap() is called.
  keyTapEnabled_ = false;
  return true;
}

void SimInput::setKeyTapEnabled(bool enabled) {
  calls_.push_back(enabled ? "keyTap on" : "keyTap off");
  if (keyHandler_) keyTapEnabled_ = enabled;
}

void SimInput::reenableMouseTap() {
  calls_.push_back("reenable mouseTap");
  if (mouseHandler_) mouseTapEnabled_ = true;
}

void SimInput::reenableKeyTap() {
  calls_.push_back("reenable keyTap");
  if (keyHandler_) keyTapEnabled_ = true;
}

void SimInput::setGrabbedKeys(const std::vector<int>& keyCodes, std::function<void(std::vector<int>)> told) {
  std::string text = keyCodes.empty() ? "ungrab" : "grab ";
  std::vector<int> refused;
  // Each call replaces the whole set of grabs. With {18, 53} and 53 held elsewhere, the record
  // reads "grab 18,53", 18 is grabbed and 53 is reported as refused.
  grabbed_.clear();
  for (size_t i = 0; i < keyCodes.size(); ++i) {
    text += (i == 0 ? "" : ",") + std::to_string(keyCodes[i]);
    if (heldElsewhere_.count(keyCodes[i]) != 0) {
      refused.push_back(keyCodes[i]);
    } else {
      grabbed_.insert(keyCodes[i]);
    }
  }
  calls_.push_back(text);
  // Told before this method returns, with an empty list when nothing was refused.
  if (told) told(std::move(refused));
}

bool SimInput::postOwnLeftMouseUp(quire::Point location) {
  calls_.push_back("post leftUp " + quire::toString(location));
  if (failPosting_) return false;
  // Only queued here; the release reaches the taps when the test calls deliverPosted().
  posted_.push_back(location);
  return true;
}

size_t SimInput::deliverPosted() {
  size_t n = 0;
  while (!posted_.empty()) {
    location_ = posted_.front();
    // Removed before it is dispatched, so a handler may post again meanwhile; that event is
    // delivered by this same loop. The count includes events the key tap keeps.
    posted_.pop_front();
    mouseButton(MouseEventType::leftUp, KeyTapEventType::leftUp, "leftUp", true);
    ++n;
  }
  return n;
}

bool SimInput::throughKeyTap(KeyTapEventType type, int keyCode, bool own) {
  if (!keyTapEnabled_ || !keyHandler_) return false;
  const bool swallow = keyHandler_(KeyTapEvent{type, keyCode, own});
  // The handler sees the event either way, but its verdict counts only where the platform can
  // swallow single events.
  return swallow && capabilities_.swallowPerEvent;
}

void SimInput::toMouseTap(MouseEventType type, WindowNumber topLevel, quire::Rect topLevelAtPress) {
  if (!mouseTapEnabled_ || !mouseHandler_) return;
  mouseHandler_(MouseEvent{type, location_, flags_, clock_.uptimeNanos(), topLevel, topLevelAtPress});
}

void SimInput::mouseButton(MouseEventType mouseType, std::optional<KeyTapEventType> keyType, const char* name,
                           bool own) {
  // A left press comes without a key type, so it skips the key tap and cannot be swallowed.
  if (keyType && throughKeyTap(*keyType, 0, own)) return;
  toMouseTap(mouseType);
  toApplication(name);
}

void SimInput::leftDown(quire::Point at) {
  location_ = at;
  leftHeld_ = true;
  moveToldSincePress_ = false;
  mouseButton(MouseEventType::leftDown, std::nullopt, "leftDown", false);
}

void SimInput::leftDragged(quire::Point to) {
  location_ = to;
  toMouseTap(MouseEventType::leftDragged);
}

void SimInput::rightDragged(quire::Point to) {
  location_ = to;
  toMouseTap(MouseEventType::rightDragged);
}

void SimInput::leftUp(quire::Point at) {
  location_ = at;
  leftUp();
}

void SimInput::leftUp() {
  // Cleared before dispatch, so a handler that asks leftButtonDown() already gets false, and it
  // stays cleared even if the release is swallowed.
  leftHeld_ = false;
  mouseButton(MouseEventType::leftUp, KeyTapEventType::leftUp, "leftUp", false);
}

void SimInput::rightDown() {
  if (throughKeyTap(KeyTapEventType::rightDown)) return;
  toApplication("rightDown");
}

void SimInput::rightUp() {
  if (throughKeyTap(KeyTapEventType::rightUp)) return;
  toApplication("rightUp");
}

void SimInput::topLevelMoved(WindowNumber topLevel, quire::Rect atPress) {
  // The exchange marks the move as told and yields the earlier value, so later moves are dropped
  // until leftDown() resets the flag. The mark is set even while the mouse tap is off.
  if (!std::exchange(moveToldSincePress_, true)) toMouseTap(MouseEventType::topLevelMoved, topLevel, atPress);
}

void SimInput::setFlags(uint64_t flags) {
  if (flags == flags_) return;
  flags_ = flags;
  toMouseTap(MouseEventType::flagsChanged);
}

bool SimInput::keyDown(int keyCode) {
  const bool swallowed = throughKeyTap(KeyTapEventType::keyDown, keyCode);
  // Grabs hold keys back only where single events cannot be swallowed. There a grabbed key 53 is
  // still shown to an enabled key tap, but does not reach the application.
  const bool grabbed = !capabilities_.swallowPerEvent && grabbed_.count(keyCode) != 0;
  if (swallowed || grabbed) return false;
  toApplication("key " + std::to_string(keyCode));
  return true;
}

void SimInput::disableMouseTap() {
  mouseTapEnabled_ = false;
  // Calls the handler directly, because toMouseTap() drops events once the tap is off. As the tap
  // is already off, the handler can switch it on again from inside the notice.
  if (mouseHandler_) mouseHandler_(MouseEvent{MouseEventType::tapDisabledByTimeout, location_, flags_, clock_.uptimeNanos(), 0, {}});
}

void SimInput::disableKeyTap() {
  const bool wasEnabled = keyTapEnabled_;
  keyTapEnabled_ = false;
  // The notice goes out only if the tap was on, while disableMouseTap() sends its notice whenever
  // a handler is installed.
  if (wasEnabled && keyHandler_) keyHandler_(KeyTapEvent{KeyTapEventType::tapDisabledByTimeout, 0, false});
}

}  // namespace tilewick::sim
