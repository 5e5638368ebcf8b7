// The drag road of the snap controller: the taps, the press, the frame probe that
// tells a window drag from a click or an edge resize, the overlay and target
// while the drag key is held, Esc and digits, the right mouse as drag key, and
// the extras riding on a drag (size restored on drag-out, occupants, linked edges).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/snapping/snap_controller.hpp"
#include "core/linked_edges.hpp"
#include "core/screen_geometry.hpp"
#include "core/zone_hit_test.hpp"
#include "core/zone_occupancy.hpp"
#include "platform/key_codes.hpp"

namespace tilewick {
namespace {

constexpr Nanos kProbeInterval = 30'000'000;
constexpr double kMoveThreshold = 2.0;
constexpr double kResizeThreshold = 2.0;
constexpr double kAppIconSize = 72;
constexpr double kLinkedMaximumGap = 40.0;
constexpr double kLinkedMinimumSize = 120.0;
constexpr double kAwaitedReleaseSeconds = 15.0;
// How far the pointer goes from a press with the drag key down, the window
// staying put, before the window manager is asked to move the window.
constexpr double kDragKeyMoveDistance = 6.0;

double micros(Nanos from, Nanos to) { return to >= from ? static_cast<double>(to - from) / 1000.0 : 0.0; }

bool sameSize(const quire::Rect& a, const quire::Rect& b) {
  return std::fabs(a.width() - b.width()) < kResizeThreshold && std::fabs(a.height() - b.height()) < kResizeThreshold;
}

bool movedFrom(const quire::Rect& frame, const quire::Rect& start) {
  return std::hypot(frame.minX() - start.minX(), frame.minY() - start.minY()) > kMoveThreshold;
}

std::string keyName(int keyCode) {
  if (keyCode == SnapController::escapeKeyCode) return "Esc";
  const auto& table = SnapController::zoneKeyCodes();
  auto it = table.find(keyCode);
  if (it == table.end()) return "key " + std::to_string(keyCode);
  return (keyCode >= 82 ? "keypad " : "") + std::to_string(it->second + 1);
}

}  // namespace

const std::map<int, int64_t>& SnapController::zoneKeyCodes() {
  static const std::map<int, int64_t> table = [] {
    std::map<int, int64_t> t;
    for (int64_t i = 0; i < 9; ++i) {
      t[keyCodes::digitRow[i]] = i;
      t[keyCodes::keypadDigits[i]] = i;
    }
    return t;
  }();
  return table;
}

// ------------------------------------------------------------------- starting

bool SnapController::startSnapping() {
  rebuildScreens();
  std::weak_ptr<int> alive = alive_;
  ports_.displays.onChange([this, alive] {
    if (alive.lock()) screensChanged();
  });
  InputTaps* input = ports_.input;
  const bool mouseTap = input != nullptr && input->startMouseTap([this, alive](const MouseEvent& event) {
    if (alive.lock()) handleMouseEvent(event);
  });
  if (!mouseTap) {
    ports_.logger.error("Event tap creation failed");
    return false;
  }
  tap = true;
  const bool keys = input->startKeyTap([this, alive](const KeyTapEvent& event) {
    return alive.lock() ? handleKeyTapEvent(event) : false;
  });
  if (keys) {
    keyTap = true;
    keyTapSwitch = [input](bool on) { input->setKeyTapEnabled(on); };
  } else {
    ports_.logger.error(
        "Keyboard tap for keys-while-dragging couldn't be created; 1\u20139 and Esc during a drag are off");
  }
  isRunning = true;
  return true;
}

void SnapController::screensChanged() { rebuildScreens(); }

// ------------------------------------------------------------------ the mouse

bool SnapController::dragKeyHeld(uint64_t flags) const {
  switch (config.settings.dragModifier) {
    case quire::Settings::DragModifier::shift: return (flags & modifierFlag::shift) != 0;
    case quire::Settings::DragModifier::control: return (flags & modifierFlag::control) != 0;
    case quire::Settings::DragModifier::option: return (flags & modifierFlag::option) != 0;
    case quire::Settings::DragModifier::command: return (flags & modifierFlag::command) != 0;
    case quire::Settings::DragModifier::rightMouse: return zonesToggledOn;
  }
  return false;
}

void SnapController::handleMouseEvent(const MouseEvent& event) {
  if (event.type == MouseEventType::tapDisabledByTimeout || event.type == MouseEventType::tapDisabledByUserInput) {
    if (ports_.input != nullptr) ports_.input->reenableMouseTap();
    metrics.tapReenabled += 1;
    ports_.logger.error("Event tap was disabled by the system; re-enabled");
    return;
  }
  if (event.type == MouseEventType::topLevelMoved) {
    topLevelMoved(event);
    return;
  }
  const Nanos arrival = event.arrival;
  const bool keyWentDown = !modifierHeld && dragKeyHeld(event.flags);
  modifierHeld = dragKeyHeld(event.flags);
  if (event.type == MouseEventType::flagsChanged) {
    // The key pressed while the manager moves the window wants the zones at
    // once: the window is read now, not at the probe's next turn.
    if (keyWentDown && mouseDown && !isWindowDrag) probeDraggedWindow(arrival, true);
    updateDragOverlay(arrival);
    return;
  }
  lastLocation = event.location;
  switch (event.type) {
    case MouseEventType::leftDragged:
    case MouseEventType::rightDragged:
      if (!isWindowDrag && pressLookup_ == PressLookup::empty) {
        // A title bar dragged away from where the press was seen carries its
        // window under the pointer: look once more where the pointer is now.
        pressLookup_ = PressLookup::askedAgain;
        lookUpPressedWindow(lastLocation, WindowService::Where::pointerNow);
      } else if (!isWindowDrag && !startDragKeyDrag()) {
        probeDraggedWindow(arrival);
      }
      updateDragOverlay(arrival);
      break;
    case MouseEventType::leftUp:
      // Goes out before the drop's placement: a move asked for as the button
      // went up would hold the pointer until the next click.
      if (moveRequested_ && dragWindow) windows.endMove(dragWindow->element);
      if (!settleAfterRelease()) finishDrag();
      break;
    case MouseEventType::leftDown:
      press(arrival, event.flags);
      break;
    default:
      break;
  }
}

void SnapController::press(Nanos arrival, uint64_t flags) {
  // A release that a tap missed must not cost a later, unrelated click its own.
  awaitingRealLeftUp = false;
  resetDrag();
  dragKeyPress_.reset();
  unmovedAt_.reset();
  moveRequested_ = false;
  pressGrip_ = {};
  flashToken += 1;
  for (auto& o : overlays) o->hide();
  mouseDown = true;
  if (modifierHeld && !config.settings.dragModifier.isRightMouse()) {
    dragKeyPress_ = lastLocation;
    pressFlags_ = flags & (modifierFlag::shift | modifierFlag::control | modifierFlag::option | modifierFlag::command);
  }
  dragStartNanos = arrival;
  dragSeq += 1;
  pressLookup_ = PressLookup::asked;
  lookUpPressedWindow(lastLocation, WindowService::Where::point);
}

void SnapController::lookUpPressedWindow(quire::Point at, WindowService::Where where) {
  const int64_t seq = dragSeq;
  lookupInFlight_ = true;
  std::weak_ptr<int> alive = alive_;
  // With the drag key held, the lookup also tells what the press starts in
  // the manager's own bindings.
  const std::optional<uint64_t> flags = dragKeyPress_ ? std::optional<uint64_t>(pressFlags_) : std::nullopt;
  windows.windowUnderPointer(
      at, flags,
      [this, alive, seq](std::optional<WindowRef> window, std::optional<quire::Rect> frame, PressGrip grip) {
        if (alive.lock()) receivePressedWindow(seq, window, frame, grip);
      },
      where);
}

void SnapController::receivePressedWindow(int64_t seq, const std::optional<WindowRef>& window,
                                          const std::optional<quire::Rect>& frame, const PressGrip& grip) {
  if (seq != dragSeq) return;
  lookupInFlight_ = false;
  if (!mouseDown && !released_) return;
  // A window its manager was seen moving is the dragged one, at the frame it
  // had at the press: a lookup made later knows less.
  if (isWindowDrag && dragWindow) return;
  if (!window && pressLookup_ == PressLookup::asked) pressLookup_ = PressLookup::empty;
  dragWindow = window;
  dragStartFrame = frame;
  dragOriginFrame = frame;
  pressGrip_ = grip;
  if (released_) {
    if (!movedLookupInFlight_) settleReleasedDrag();
    return;
  }
  // The pointer may have gone its way before the answer came.
  if (!isWindowDrag) startDragKeyDrag();
}

bool SnapController::settleAfterRelease() {
  // A release with the drag key held that comes before the answers telling a
  // window drag (a busy machine) waits for them: the drop is not lost.
  if (isWindowDrag || !modifierHeld || cancelled || config.settings.dragModifier.isRightMouse()) return false;
  const bool asking = lookupInFlight_ || movedLookupInFlight_;
  if (!asking && !(dragWindow && dragStartFrame)) return false;
  released_ = true;
  mouseDown = false;
  hideActiveOverlay();
  if (!asking) settleReleasedDrag();
  return true;
}

void SnapController::topLevelMoved(const MouseEvent& event) {
  // Told in the order of the stream, the move is the manager's answer to
  // this press, whenever it is read; once per press.
  if (!(mouseDown || released_) || isWindowDrag || cancelled || movedLookupInFlight_) return;
  movedLookupInFlight_ = true;
  const int64_t seq = dragSeq;
  std::weak_ptr<int> alive = alive_;
  windows.windowOfTopLevel(event.topLevel, event.topLevelAtPress,
                           [this, alive, seq](std::optional<WindowRef> window, std::optional<quire::Rect> frame) {
                             if (alive.lock()) receiveMovedWindow(seq, window, frame);
                           });
}

void SnapController::receiveMovedWindow(int64_t seq, const std::optional<WindowRef>& window,
                                        const std::optional<quire::Rect>& frame) {
  if (seq != dragSeq) return;
  movedLookupInFlight_ = false;
  if (!window || !frame || isWindowDrag || cancelled) {
    // Not a window of ours to follow: the press's own answers decide.
    if (released_ && !lookupInFlight_ && !isWindowDrag) settleReleasedDrag();
    return;
  }
  dragWindow = window;
  dragStartFrame = frame;
  dragOriginFrame = frame;
  if (released_) {
    isWindowDrag = true;
    dropAtRelease();
    return;
  }
  if (mouseDown) recogniseWindowDrag(*window, *frame);
}

void SnapController::settleReleasedDrag() {
  if (!dragWindow || !dragStartFrame) {
    dropAtRelease();
    return;
  }
  // A title-bar drag with the drag key held from the press needs no read:
  // the pointer left the press, so the window was dragged.
  if (gripDecides() && leftTheDragKeyPress(lastLocation)) {
    isWindowDrag = true;
    dropAtRelease();
    return;
  }
  const int64_t seq = dragSeq;
  const quire::Rect start = *dragStartFrame;
  std::weak_ptr<int> alive = alive_;
  windows.frameAfterInput(*dragWindow, [this, alive, seq, start](std::optional<quire::Rect> frame) {
    if (!alive.lock() || seq != dragSeq || !released_) return;
    if (frame && sameSize(*frame, start) && movedFrom(*frame, start)) isWindowDrag = true;
    dropAtRelease();
  });
}

void SnapController::dropAtRelease() {
  released_ = false;
  if (isWindowDrag) {
    log("Window drag told after its release; dropped where the button went up");
    // The key was held as the button went up, whatever it is now.
    modifierHeld = true;
    const quire::Point p{lastLocation.x, screens.primaryHeight - lastLocation.y};
    const std::optional<size_t> index = screens.screenIndex(p);
    if (index && *index < zoneFrames.size()) {
      activeScreen = static_cast<int>(*index);
      if (dragScreensVisited.empty()) dragScreensVisited.push_back(*activeScreen);
      hovered = targetZones(p, *activeScreen);
    }
  }
  finishDrag();
}

ZoneSet SnapController::targetZones(quire::Point p, int screen) const {
  const quire::ZoneFrames& frames = zoneFrames[static_cast<size_t>(screen)];
  return keyedZones ? quire::ZoneOccupancy::spannedZones(*keyedZones, frames)
                    : quire::ZoneHitTest::zonesNear(p, frames, config.settings.spanDistance);
}

bool SnapController::gripDecides() const {
  return dragKeyPress_ && pressGrip_.onTitleBar && pressGrip_.managerMoves;
}

bool SnapController::leftTheDragKeyPress(quire::Point p) const {
  return dragKeyPress_ && std::hypot(p.x - dragKeyPress_->x, p.y - dragKeyPress_->y) > kDragKeyMoveDistance;
}

bool SnapController::startDragKeyDrag() {
  // What the manager does with a title-bar drag with the drag key held from
  // the press is known: no read of the frame decides it, and the zones show
  // as soon as the pointer leaves the press.
  if (!dragWindow || !dragStartFrame || !gripDecides()) return false;
  if (!leftTheDragKeyPress(lastLocation)) return true;
  const WindowRef window = *dragWindow;
  if (!*pressGrip_.managerMoves) requestManagerMove(window);
  recogniseWindowDrag(window, *dragStartFrame);
  return true;
}

void SnapController::probeDraggedWindow(Nanos arrival, bool now) {
  if (!dragWindow || !dragStartFrame) return;
  if (probeInFlight) {
    // Its answer may predate the manager's move: read once more after it.
    probeAgain_ = probeAgain_ || now;
    return;
  }
  if (!now && (arrival < lastProbeNanos || arrival - lastProbeNanos <= kProbeInterval)) return;
  probeInFlight = true;
  lastProbeNanos = arrival;
  const int64_t seq = dragSeq;
  const WindowRef window = *dragWindow;
  const quire::Rect start = *dragStartFrame;
  const quire::Point pointer = lastLocation;
  std::weak_ptr<int> alive = alive_;
  auto finished = [this, alive, seq, window, start, pointer](std::optional<quire::Rect> frame) {
    if (alive.lock()) probeFinished(seq, window, start, frame, pointer);
  };
  // While the manager might still be asked to move the window, the frame is
  // read once the manager has handled the motion so far: a window it has
  // not moved by then is one it is not moving.
  if (dragKeyPress_ && pressGrip_.onTitleBar && !moveRequested_) {
    windows.frameAfterInput(window, std::move(finished));
  } else {
    windows.frameOf(window, std::move(finished));
  }
}

void SnapController::probeFinished(int64_t seq, const WindowRef& window, const quire::Rect& startFrame,
                                   const std::optional<quire::Rect>& frame, quire::Point pointer) {
  if (seq != dragSeq) return;
  probeInFlight = false;
  if (!frame) return;
  const bool again = std::exchange(probeAgain_, false);
  const bool unresized = sameSize(*frame, startFrame);
  const bool moved = movedFrom(*frame, startFrame);
  if (unresized && !moved) beginMoveForDragKeyPress(window, pointer);
  if (!unresized || !moved) {
    if (again && mouseDown && modifierHeld) probeDraggedWindow(ports_.clock.uptimeNanos(), true);
    return;
  }
  recogniseWindowDrag(window, startFrame);
}

void SnapController::recogniseWindowDrag(const WindowRef& window, const quire::Rect& startFrame) {
  const int64_t seq = dragSeq;
  isWindowDrag = true;
  if (window.id) {
    const Nanos t0 = ports_.clock.uptimeNanos();
    for (auto& o : overlays) {
      o->belowWindow = *window.id;
      o->panel().setLevel(0);
      o->panel().orderBelow(*window.id);
    }
    dragReorderMicros = micros(t0, ports_.clock.uptimeNanos());
  }
  restoreSizeOnDragOut(window, startFrame);
  const std::optional<WindowNumber> number = window.id;
  std::weak_ptr<int> alive = alive_;
  windows.onScreenWindows([this, alive, seq, number](std::vector<OnScreenWindow> list) {
    if (alive.lock()) collectOccupants(list, seq, number);
  });
  updateDragOverlay(ports_.clock.uptimeNanos());
}

void SnapController::beginMoveForDragKeyPress(const WindowRef& window, quire::Point pointer) {
  // Stock bindings of most window managers move a window only on a plain
  // title-bar drag: with the drag key held from the start, nothing moves.
  // Never once the button is up: the move would hold the pointer.
  if (!pressGrip_.onTitleBar || moveRequested_ || released_ || !leftTheDragKeyPress(pointer)) return;
  // Others (icewm) start their own move on that drag, and move the window
  // only at the motion after the one that started it; asked meanwhile, they
  // drop the move they began. So the window must have stayed through two
  // reads with the pointer moving on between them.
  if (!unmovedAt_ || *unmovedAt_ == pointer) {
    unmovedAt_ = pointer;
    return;
  }
  requestManagerMove(window);
}

void SnapController::requestManagerMove(const WindowRef& window) {
  moveRequested_ = true;
  const int64_t seq = dragSeq;
  std::weak_ptr<int> alive = alive_;
  windows.beginMove(window.element, *dragKeyPress_, [this, alive, seq](bool started) {
    if (!alive.lock() || seq != dragSeq || !started) return;
    log("Drag key held at the press: asked the window manager to move the window");
  });
}

// ------------------------------------------------------- overlay and target

void SnapController::updateDragOverlay(Nanos arrival) {
  if (!(mouseDown && isWindowDrag && modifierHeld && !cancelled)) {
    hideActiveOverlay();
    return;
  }
  if (targetFrozen) return;
  const quire::Point p{lastLocation.x, screens.primaryHeight - lastLocation.y};
  const std::optional<size_t> index = screens.screenIndex(p);
  if (!index || *index >= overlays.size() || *index >= zoneFrames.size()) return;
  const int screen = static_cast<int>(*index);

  if (!activeScreen || *activeScreen != screen) {
    const Nanos t0 = ports_.clock.uptimeNanos();
    if (validIndex(activeScreen, overlays.size())) overlays[*activeScreen]->hide();
    OverlayPanel& shown = *overlays[screen];
    if (!shown.isVisible()) {
      shown.highlight({});
      if (!shown.panel().isOnScreen()) {
        if (shown.belowWindow) {
          shown.panel().orderBelow(*shown.belowWindow);
        } else {
          shown.panel().orderFront();
        }
      }
      shown.showByAlpha();
    }
    activeScreen = screen;
    hovered.clear();
    keyedZones.reset();
    dragScreenSwitches += 1;
    if (dragScreensVisited.empty() || dragScreensVisited.back() != screen) dragScreensVisited.push_back(screen);
    dragWorstSwitchMicros = std::max(dragWorstSwitchMicros, micros(t0, ports_.clock.uptimeNanos()));
  }
  updateKeyTapEnabled();

  const ZoneSet target = targetZones(p, screen);
  if (target == hovered) return;
  overlays[screen]->highlight(target);
  hovered = target;

  const double took = micros(arrival, ports_.clock.uptimeNanos());
  metrics.lastHighlightMicros = took;
  metrics.worstHighlightMicros = std::max(metrics.worstHighlightMicros, took);
  metrics.highlightUpdates += 1;
  dragHighlights += 1;
  dragWorstMicros = std::max(dragWorstMicros, took);
}

// ------------------------------------------------------------ the key tap

bool SnapController::handleKeyTapEvent(const KeyTapEvent& event) {
  const bool dragging = mouseDown && isWindowDrag && !cancelled;
  switch (event.type) {
    case KeyTapEventType::tapDisabledByTimeout:
    case KeyTapEventType::tapDisabledByUserInput:
      if (keyTapEnabled && ports_.input != nullptr) ports_.input->reenableKeyTap();
      return false;
    case KeyTapEventType::leftUp:
      if (!awaitingRealLeftUp || event.own) return false;
      awaitingRealLeftUp = false;
      updateKeyTapEnabled();
      return true;
    case KeyTapEventType::rightDown:
      if (!config.settings.dragModifier.isRightMouse() || !dragging) {
        // A right press that goes on to the application ends any right click we held.
        if (rightHeld) {
          rightHeld = false;
          updateKeyTapEnabled();
        }
        return false;
      }
      rightHeld = true;
      if (targetFrozen) {
        // Already dropped; the user's own release finishes it.
      } else if (!zonesToggledOn) {
        zonesToggledOn = true;
        modifierHeld = true;
        updateDragOverlay(ports_.clock.uptimeNanos());
      } else if (!hovered.empty()) {
        dropWithRightClick();
      } else {
        zonesToggledOn = false;
        modifierHeld = false;
        updateDragOverlay(ports_.clock.uptimeNanos());
      }
      updateKeyTapEnabled();
      return true;
    case KeyTapEventType::rightUp:
      if (!rightHeld) return false;
      rightHeld = false;
      updateKeyTapEnabled();
      return true;
    case KeyTapEventType::keyDown:
      break;
  }

  if (!(dragging && modifierHeld && validIndex(activeScreen, zoneFrames.size()))) return false;
  if (event.keyCode == escapeKeyCode) {
    cancelled = true;
    hideActiveOverlay();
    log("Drag snap cancelled with Esc");
    return true;
  }
  auto digit = zoneKeyCodes().find(event.keyCode);
  if (digit == zoneKeyCodes().end()) return false;
  // Digits pick zones by id; one the display doesn't have is kept from the
  // application and changes nothing, and so is any digit once the target is set.
  const int64_t zone = digit->second;
  if (targetFrozen || zoneFrames[*activeScreen].count(zone) == 0) return true;
  ZoneSet picked = keyedZones.value_or(ZoneSet{});
  if (picked.erase(zone) == 0) picked.insert(zone);
  keyedZones = picked.empty() ? std::nullopt : std::optional<ZoneSet>(picked);
  updateDragOverlay(ports_.clock.uptimeNanos());
  return true;
}

void SnapController::dropWithRightClick() {
  InputTaps* input = ports_.input;
  if (input == nullptr) return;
  if (!input->capabilities().postedReleaseEndsDrag) {
    targetFrozen = true;
    log("Dropped with a right-click");
    return;
  }
  awaitingRealLeftUp = true;
  updateKeyTapEnabled();
  if (!input->postOwnLeftMouseUp(lastLocation)) {
    awaitingRealLeftUp = false;
    updateKeyTapEnabled();
    return;
  }
  log("Dropped with a right-click");
  std::weak_ptr<int> alive = alive_;
  ports_.scheduler.after(kAwaitedReleaseSeconds, [this, alive] {
    if (alive.lock()) abandonAwaitedLeftUp();
  });
}

void SnapController::abandonAwaitedLeftUp() {
  if (!awaitingRealLeftUp || ports_.input == nullptr || ports_.input->leftButtonDown()) return;
  awaitingRealLeftUp = false;
  updateKeyTapEnabled();
}

void SnapController::updateKeyGrabs() {
  InputTaps* input = ports_.input;
  if (input == nullptr || !keyTap || input->capabilities().swallowPerEvent) return;
  const bool need =
      mouseDown && isWindowDrag && modifierHeld && !cancelled && validIndex(activeScreen, zoneFrames.size());
  if (need == keysGrabbed_) return;
  keysGrabbed_ = need;
  std::vector<int> keys;
  if (need) {
    keys.push_back(escapeKeyCode);
    for (const auto& [code, zone] : zoneKeyCodes()) keys.push_back(code);
  }
  std::weak_ptr<int> alive = alive_;
  input->setGrabbedKeys(keys, [this, alive](std::vector<int> refused) {
    if (!alive.lock()) return;
    for (int key : refused) {
      if (refusedKeys_.insert(key).second) {
        ports_.logger.error("Keyboard tap for keys-while-dragging couldn't take " + keyName(key) +
                            "; another program holds it");
      }
    }
  });
}

// --------------------------------------------------------------- drag extras

void SnapController::restoreSizeOnDragOut(const WindowRef& window, const quire::Rect& startFrame) {
  if (!window.id || !config.settings.restoreSizeOnDrag) return;
  std::optional<quire::Size> size = snapMemory.takeRestoreSize(*window.id, startFrame.size);
  if (!size) return;
  // A window maximised before its snap remembers the whole screen: as a
  // floating window it gets at most what the display shows.
  if (const std::optional<int> screen = screenOfFrame(startFrame)) {
    const quire::Size visible = screens.screens[static_cast<size_t>(*screen)].visibleFrame.size;
    size = quire::Size{std::min(size->width, visible.width), std::min(size->height, visible.height)};
  }
  dragStartFrame = quire::Rect{startFrame.origin, *size};
  const int64_t seq = dragSeq;
  const quire::Size restored = *size;
  std::weak_ptr<int> alive = alive_;
  windows.resizeAnchored(window.element, restored, lastLocation, startFrame.origin,
                         [this, alive, seq, restored](double millis, std::optional<quire::Rect> after) {
                           if (!alive.lock() || seq != dragSeq) return;
                           char line[160];
                           std::snprintf(line, sizeof line, "Restored size %ld\u00D7%ld on drag-out (%.1f ms)",
                                         static_cast<long>(restored.width), static_cast<long>(restored.height),
                                         millis);
                           // What the window manager made of it, which may not be the size asked for.
                           log(std::string(line) + "; frame now " +
                               (after ? rectText(*after) : std::string("unreadable")));
                         });
}

void SnapController::collectOccupants(const std::vector<OnScreenWindow>& list, int64_t seq,
                                      std::optional<WindowNumber> dragged) {
  if (seq != dragSeq || !mouseDown) return;
  std::map<int, std::vector<Occupant>> found;
  for (const OnScreenWindow& w : list) {
    if (dragged && *dragged == w.id) continue;
    const std::optional<RunningApp> app = ports_.applications.byPid(w.pid);
    if (!app || !app->regular) continue;
    const std::optional<int> screen = screenOfFrame(w.frame);
    if (!screen) continue;
    const auto zones = quire::ZoneOccupancy::zonesMatching(quire::Coordinates::flip(w.frame, screens.primaryHeight),
                                                           zoneFrames[*screen], zoneTolerance);
    if (!zones) continue;
    found[*screen].push_back(Occupant{w, *zones});
  }
  occupants = found;
  for (size_t i = 0; i < overlays.size(); ++i) {
    std::map<int64_t, std::vector<ImageRef>> icons;
    auto entry = found.find(static_cast<int>(i));
    if (entry != found.end()) {
      for (const Occupant& o : entry->second) {
        const std::optional<RunningApp> app = ports_.applications.byPid(o.window.pid);
        if (!app || app->appId.empty() || !ports_.appIcon) continue;
        const ImageRef icon = ports_.appIcon(app->appId, kAppIconSize);
        if (!icon) continue;
        for (int64_t zone : o.zones) icons[zone].push_back(icon);
      }
    }
    overlays[i]->showOccupants(icons);
  }
}

void SnapController::linkedEdgesAfterRelease() {
  if (!config.settings.linkedEdges || !dragWindow || !dragOriginFrame) return;
  const std::optional<ZonesAnswer> covered = zonesCoveredByFrame(*dragOriginFrame);
  if (!covered) return;
  const WindowRef window = *dragWindow;
  const quire::Rect pressFrame = *dragOriginFrame;
  const int screen = covered->screen;
  std::weak_ptr<int> alive = alive_;
  windows.frameAfterInput(window, [this, alive, window, screen, pressFrame](std::optional<quire::Rect> frame) {
    if (alive.lock()) checkLinkedEdges(frame, window, screen, pressFrame);
  });
}

void SnapController::checkLinkedEdges(const std::optional<quire::Rect>& newFrame, const WindowRef& window,
                                      int screen, const quire::Rect& pressFrame) {
  if (!newFrame) return;
  const bool resized = std::fabs(newFrame->width() - pressFrame.width()) > kResizeThreshold ||
                       std::fabs(newFrame->height() - pressFrame.height()) > kResizeThreshold;
  if (!resized) return;
  const quire::Rect after = *newFrame;
  std::weak_ptr<int> alive = alive_;
  windows.onScreenWindows([this, alive, window, screen, pressFrame, after](std::vector<OnScreenWindow> list) {
    if (alive.lock()) resizeLinkedEdges(list, window, screen, pressFrame, after);
  });
}

void SnapController::resizeLinkedEdges(const std::vector<OnScreenWindow>& list, const WindowRef& window,
                                       int screen, const quire::Rect& pressFrame, const quire::Rect& newFrame) {
  std::vector<OnScreenWindow> neighbours;
  std::vector<quire::Rect> frames;
  for (const OnScreenWindow& w : list) {
    if (window.id && *window.id == w.id) continue;
    const std::optional<int> on = screenOfFrame(w.frame);
    if (!on || *on != screen) continue;
    const auto zones = quire::ZoneOccupancy::zonesMatching(quire::Coordinates::flip(w.frame, screens.primaryHeight),
                                                           zoneFrames[*on], zoneTolerance);
    if (!zones) continue;
    neighbours.push_back(w);
    frames.push_back(w.frame);
  }
  const std::map<size_t, quire::Rect> moves =
      quire::LinkedEdges::adjust(frames, pressFrame, newFrame, kLinkedMaximumGap, kLinkedMinimumSize);
  if (moves.empty()) return;
  if (onPlaced) {
    std::optional<std::string> appId;
    if (auto app = ports_.applications.byPid(window.pid); app && !app->appId.empty()) appId = app->appId;
    onPlaced(PlacedMove{window, pressFrame, newFrame, "Resize", appId});
  }
  log("Linked edges: resizing " + std::to_string(moves.size()) + " neighbour(s)");
  std::weak_ptr<int> alive = alive_;
  for (const auto& [index, target] : moves) {
    const OnScreenWindow neighbour = neighbours[index];
    const quire::Rect to = target;
    windows.findWindow(neighbour.pid, neighbour.id,
                       [this, alive, neighbour, to, screen](std::optional<WindowRef> found) {
                         if (alive.lock()) placeLinkedNeighbour(found, to, neighbour.frame, screen);
                       });
  }
}

void SnapController::placeLinkedNeighbour(const std::optional<WindowRef>& window, const quire::Rect& target,
                                          const quire::Rect& before, int screen) {
  if (!window) return;
  PlacementRequest request;
  request.window = *window;
  request.target = target;
  request.reason = "linked edge";
  request.group = "Resize";
  request.remember = false;
  request.before = before;
  request.screen = screen;
  place(std::move(request));
}

}  // namespace tilewick
