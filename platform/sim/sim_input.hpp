#pragma once
// A scriptable mouse and keyboard behind the input port. A test drives it like
// a hand would (press, drag, release, modifiers, keys, right clicks); each event
// goes through the enabled key tap first and, unless kept from the application
// there, through the mouse tap and on to the application. What reached the
// application and every call the program made are recorded.
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/execution.hpp"
#include "platform/input_taps.hpp"

namespace tilewick::sim {

class SimInput final : public InputTaps {
 public:
  explicit SimInput(const Clock& clock) : clock_(clock) {}

  // ---- what the platform offers ----
  void setCapabilities(InputCapabilities c) { capabilities_ = c; }
  void failMouseTap(bool fail) { failMouseTap_ = fail; }
  void failKeyTap(bool fail) { failKeyTap_ = fail; }
  void failPosting(bool fail) { failPosting_ = fail; }
  // Keys another program holds: grabbing them is refused.
  void holdKeysElsewhere(std::set<int> keyCodes) { heldElsewhere_ = std::move(keyCodes); }

  // ---- the user's hand ----
  void leftDown(quire::Point at);
  void leftDragged(quire::Point to);
  void leftUp();
  void leftUp(quire::Point at);
  void rightDown();
  void rightUp();
  void rightClick() {
    rightDown();
    rightUp();
  }
  void rightDragged(quire::Point to);
  // The manager moved a top-level window with the button held, as X tells it:
  // only the first move after a press reaches the tap.
  void topLevelMoved(WindowNumber topLevel, quire::Rect atPress);
  // Changes the held modifiers; a change is one flags-changed event.
  void setFlags(uint64_t flags);
  // True when the application received the key.
  bool keyDown(int keyCode);
  // The system turns a tap off, as after a time-out; the notice reaches its handler.
  void disableMouseTap();
  void disableKeyTap();
  // Delivers the events the program posted, oldest first; returns how many.
  size_t deliverPosted();

  // ---- what happened ----
  quire::Point location() const { return location_; }
  uint64_t flags() const { return flags_; }
  bool keyTapEnabled() const { return keyTapEnabled_; }
  bool mouseTapEnabled() const { return mouseTapEnabled_; }
  const std::set<int>& grabbedKeys() const { return grabbed_; }
  // Events the application received, e.g. "leftUp", "rightDown", "key 53".
  const std::vector<std::string>& applicationEvents() const { return appEvents_; }
  // Calls the program made on the port, e.g. "keyTap on", "grab 18,53", "post leftUp (10,20)".
  const std::vector<std::string>& calls() const { return calls_; }
  size_t pendingPosted() const { return posted_.size(); }
  void clearRecords() {
    appEvents_.clear();
    calls_.clear();
  }

  // ---- the port ----
  bool startMouseTap(std::function<void(const MouseEvent&)> handler) override;
  bool startKeyTap(std::function<bool(const KeyTapEvent&)> handler) override;
  void setKeyTapEnabled(bool enabled) override;
  void reenableMouseTap() override;
  void reenableKeyTap() override;
  void setGrabbedKeys(const std::vector<int>& keyCodes, std::function<void(std::vector<int>)> refused) override;
  bool postOwnLeftMouseUp(quire::Point location) override;
  bool leftButtonDown() override { return leftHeld_; }
  InputCapabilities capabilities() const override { return capabilities_; }

 private:
  // Offers an event to the key tap; true when it keeps it from everyone after it.
  bool throughKeyTap(KeyTapEventType type, int keyCode = 0, bool own = false);
  void toMouseTap(MouseEventType type, WindowNumber topLevel = 0, quire::Rect topLevelAtPress = {});
  void toApplication(std::string text) { appEvents_.push_back(std::move(text)); }
  void mouseButton(MouseEventType mouseType, std::optional<KeyTapEventType> keyType, const char* name, bool own);

  const Clock& clock_;
  InputCapabilities capabilities_;
  bool failMouseTap_ = false;
  bool failKeyTap_ = false;
  bool failPosting_ = false;
  std::set<int> heldElsewhere_;

  std::function<void(const MouseEvent&)> mouseHandler_;
  std::function<bool(const KeyTapEvent&)> keyHandler_;
  bool mouseTapEnabled_ = false;
  bool keyTapEnabled_ = false;
  std::set<int> grabbed_;

  quire::Point location_;
  uint64_t flags_ = 0;
  bool leftHeld_ = false;
  bool moveToldSincePress_ = false;
  std::deque<quire::Point> posted_;
  std::vector<std::string> appEvents_;
  std::vector<std::string> calls_;
};

}  // namespace tilewick::sim
