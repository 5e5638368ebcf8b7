#pragma once
// The snapping engine: the model of the connected displays with their layouts,
// zone rectangles and overlays; zone flashes; the zone queries every other
// component asks; the one placement path all window moves take, with its
// bookkeeping; the end of a drag (drop, swap) and the hotkey snap.
//
// Main thread only. Asynchronous answers hold the controller through a liveness
// token and are dropped once it is gone or when `dragSeq` / `flashToken` moved on.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/snapping/overlay_panel.hpp"
#include "app/window/metrics.hpp"
#include "app/window/placement.hpp"
#include "app/window/window_service.hpp"
#include "app/window/window_types.hpp"
#include "core/app_config.hpp"
#include "core/app_rule.hpp"
#include "core/geometry.hpp"
#include "core/layout.hpp"
#include "core/screen_geometry.hpp"
#include "core/snap_memory.hpp"
#include "core/workspace.hpp"
#include "platform/applications.hpp"
#include "platform/beeper.hpp"
#include "platform/displays.hpp"
#include "platform/execution.hpp"
#include "platform/input_taps.hpp"
#include "platform/logger.hpp"
#include "platform/overlay_window.hpp"

namespace tilewick {

using ZoneSet = std::set<int64_t>;
// What the asker of a command hears once it was done (none) or could not be
// (why, in the user's words).
using CommandDone = std::function<void(const std::optional<std::string>& failure)>;
// An application's icon at a size in points; nothing when it has none.
using AppIconFn = std::function<ImageRef(const std::string& appId, double size)>;

// What the controller needs of the system besides the window service.
struct SnapControllerPorts {
  Displays& displays;
  Applications& applications;
  OverlayWindows& overlayWindows;
  Beeper& beeper;
  Logger& logger;
  Clock& clock;
  Scheduler& scheduler;
  ZoneColorFn zoneColor;
  AppIconFn appIcon;
  // The user's mouse and keyboard; without it nothing follows a drag.
  InputTaps* input = nullptr;
};

// One performed move, for the undo history.
struct PlacedMove {
  WindowRef window;
  quire::Rect before;
  quire::Rect after;
  std::string group;
  std::optional<std::string> appId;
};

// One request to put a window into a frame (top-left coordinates).
struct PlacementRequest {
  WindowRef window;
  quire::Rect target;
  std::string reason;
  std::string group;
  bool remember = false;
  std::optional<quire::Rect> before;
  int screen = 0;
  std::optional<int> originScreen;
  std::optional<quire::Rect> undoBefore;
  std::optional<ZoneSet> zones;  // only for a user's snap into zones
  CommandDone done;              // told whether the window took the frame
};

class SnapController {
 public:
  struct Occupant {
    OnScreenWindow window;
    ZoneSet zones;
  };

  // The target of a hotkey snap: a zone id, or the next or previous zone.
  struct KeyTarget {
    enum class Kind { zone, next, previous };
    Kind kind = Kind::next;
    int64_t zone = 0;
    static KeyTarget zoneId(int64_t id) { return {Kind::zone, id}; }
    static KeyTarget nextZone() { return {Kind::next, 0}; }
    static KeyTarget previousZone() { return {Kind::previous, 0}; }
  };

  // A display index with zone ids, or with a frame.
  struct ZonesAnswer {
    int screen = 0;
    ZoneSet zones;
    friend bool operator==(const ZonesAnswer&, const ZonesAnswer&) = default;
  };
  struct FrameAnswer {
    int screen = 0;
    quire::Rect frame;
    friend bool operator==(const FrameAnswer&, const FrameAnswer&) = default;
  };

  static constexpr double zoneTolerance = 10;
  static constexpr double bestZoneMinimum = 0.3;

  SnapController(WindowService& windows, Metrics& metrics, quire::AppConfig config, SnapControllerPorts ports);
  ~SnapController();
  SnapController(const SnapController&) = delete;
  SnapController& operator=(const SnapController&) = delete;

  // ---- screen model, flash and zone queries ----
  void rebuildScreens();
  void flashZones(std::optional<int> screen, double seconds);
  std::optional<ZonesAnswer> zonesCoveredByFrame(const quire::Rect& frame) const;
  std::optional<ZonesAnswer> zonesForFrame(const quire::Rect& frame) const;
  std::optional<FrameAnswer> frameForEntry(const quire::Workspace::Entry& entry) const;
  std::optional<FrameAnswer> frameForRule(const quire::AppRule& rule) const;
  quire::ZoneFrames axZoneFrames(int screen) const;
  // "name: layout" of every display, joined with "; ".
  std::string screenSummary() const;

  // ---- placements ----
  void place(PlacementRequest request);
  // `source` names the asker in the log ("hotkey", "URL", "palette", ...).
  void snapFocusedWindow(KeyTarget target, std::optional<RunningApp> app = std::nullopt,
                         const std::string& source = "hotkey", CommandDone done = {});
  // Ends every left-button press: the drag summary, the drop and the swap; always
  // leaves the drag state reset.
  void finishDrag();
  void resetDrag();
  void hideActiveOverlay();
  void updateKeyTapEnabled();

  // ---- the drag road ----
  // Rebuilds the screen model, then starts the mouse tap and, when it can be
  // made, the key tap. False when there is no mouse tap.
  bool startSnapping();
  void screensChanged();
  void handleMouseEvent(const MouseEvent& event);
  // Whether to keep the event from the application.
  bool handleKeyTapEvent(const KeyTapEvent& event);
  // Brings overlay and target up to date with `lastLocation` and the keys.
  void updateDragOverlay(Nanos arrival);
  void restoreSizeOnDragOut(const WindowRef& window, const quire::Rect& startFrame);
  void collectOccupants(const std::vector<OnScreenWindow>& list, int64_t seq, std::optional<WindowNumber> dragged);
  // Key code → 0-based zone index: the digits 1 to 9 of the row and the keypad.
  static const std::map<int, int64_t>& zoneKeyCodes();
  static constexpr int escapeKeyCode = 53;

  static std::string displayText(std::optional<int> originScreen, int screen);
  static std::string rectText(const quire::Rect& r);

  // ---- what other components read and set ----
  const quire::ScreenSnapshot& screenSnapshot() const { return screens; }
  // Per display, in the order of `screenSnapshot()`.
  const std::vector<quire::Layout>& displayLayouts() const { return screenLayouts; }
  const std::vector<quire::ZoneFrames>& displayZoneFrames() const { return zoneFrames; }
  const quire::AppConfig& appConfig() const { return config; }
  // Settings apply at once, layouts with the next `rebuildScreens()`.
  void setAppConfig(quire::AppConfig c) { config = std::move(c); }
  const quire::SnapMemory& rememberedSnaps() const { return snapMemory; }
  PlacementStrategy strategy() const { return placementStrategy; }
  void setPlacementStrategy(PlacementStrategy s) { placementStrategy = s; }
  void setOnPlaced(std::function<void(const PlacedMove&)> f) { onPlaced = std::move(f); }
  void setOnUserSnap(std::function<void(const std::string& appId, int screen, const ZoneSet& zones)> f) {
    onUserSnap = std::move(f);
  }
  bool running() const { return isRunning; }
  bool hasKeyTap() const { return keyTap; }
  // The keys-while-dragging that another program holds, as far as drags have met them.
  const std::set<int>& refusedKeys() const { return refusedKeys_; }

 private:
  // Tests look inside through this view.
  friend struct SnapControllerInternals;

  // ---- state ----
  WindowService& windows;
  Metrics& metrics;
  bool keyTapEnabled = false;
  bool rightHeld = false;
  bool zonesToggledOn = false;
  bool awaitingRealLeftUp = false;
  quire::AppConfig config;
  quire::ScreenSnapshot screens;
  std::vector<quire::Layout> screenLayouts;
  std::vector<quire::ZoneFrames> zoneFrames;
  std::vector<std::unique_ptr<OverlayPanel>> overlays;
  int64_t flashToken = 0;
  quire::SnapMemory snapMemory{500};
  std::function<void(const PlacedMove&)> onPlaced;
  std::function<void(const std::string& appId, int screen, const ZoneSet& zones)> onUserSnap;

  // ---- the drag ----
  bool mouseDown = false;
  int64_t dragSeq = 0;
  std::optional<WindowRef> dragWindow;
  std::optional<quire::Rect> dragOriginFrame;
  std::optional<quire::Rect> dragStartFrame;
  bool isWindowDrag = false;
  bool probeInFlight = false;
  Nanos lastProbeNanos = 0;
  bool modifierHeld = false;
  quire::Point lastLocation;
  std::optional<int> activeScreen;
  ZoneSet hovered;
  std::optional<ZoneSet> keyedZones;
  bool cancelled = false;
  std::map<int, std::vector<Occupant>> occupants;
  int dragHighlights = 0;
  double dragWorstMicros = 0;
  Nanos dragStartNanos = 0;
  int dragScreenSwitches = 0;
  double dragWorstSwitchMicros = 0;
  std::vector<int> dragScreensVisited;
  double dragReorderMicros = 0;
  bool isRunning = false;
  PlacementStrategy placementStrategy = PlacementStrategy::sizeMoveSize;
  // Switches the key tap; empty while there is none.
  std::function<void(bool)> keyTapSwitch;
  bool tap = false;     // the mouse tap exists
  bool keyTap = false;  // the key tap exists
  // A right-click dropped where a posted release cannot end the move: the target
  // stays as it is until the user's own release drops the window (per drag).
  bool targetFrozen = false;

  void placementFinished(const PlacementResult& result, const PlacementRequest& request);
  void recordPlacement(const PlacementResult& result, const std::string& reason, int screen,
                       std::optional<int> originScreen);
  void swapOnDrop(const ZoneSet& targetZones, int dropScreen);
  void placeSwapPartner(const std::optional<WindowRef>& window, const Occupant& partner, int screen,
                        int dropScreen, const quire::Rect& destination);
  void snapWindowToZone(KeyTarget target, const std::string& appName, const std::optional<WindowRef>& window,
                        const std::optional<quire::Rect>& frame, const std::string& source, const CommandDone& done);
  void endFlash(int64_t token);
  void press(Nanos arrival, uint64_t flags);
  void receivePressedWindow(int64_t seq, const std::optional<WindowRef>& window,
                            const std::optional<quire::Rect>& frame, const PressGrip& grip);
  // True when the press's grip decides the drag (now, or once the pointer
  // leaves the press) with no frame read.
  bool startDragKeyDrag();
  // A top-level the manager moved under the held button: its window is the
  // dragged one, at the frame it had at the press.
  void topLevelMoved(const MouseEvent& event);
  void receiveMovedWindow(int64_t seq, const std::optional<WindowRef>& window, const std::optional<quire::Rect>& frame);
  // A drag key held from a title-bar press under a manager whose bindings are known.
  bool gripDecides() const;
  // The pointer at `p` is more than a click's jitter from a press with the drag key held.
  bool leftTheDragKeyPress(quire::Point p) const;
  void recogniseWindowDrag(const WindowRef& window, const quire::Rect& startFrame);
  void requestManagerMove(const WindowRef& window);
  // `now`: read at once, whatever the probe's pace.
  void probeDraggedWindow(Nanos arrival, bool now = false);
  void probeFinished(int64_t seq, const WindowRef& window, const quire::Rect& startFrame,
                     const std::optional<quire::Rect>& frame, quire::Point pointer);
  bool dragKeyHeld(uint64_t flags) const;
  void dropWithRightClick();
  void abandonAwaitedLeftUp();
  void updateKeyGrabs();
  void linkedEdgesAfterRelease();
  void checkLinkedEdges(const std::optional<quire::Rect>& newFrame, const WindowRef& window, int screen,
                        const quire::Rect& pressFrame);
  void resizeLinkedEdges(const std::vector<OnScreenWindow>& list, const WindowRef& window, int screen,
                         const quire::Rect& pressFrame, const quire::Rect& newFrame);
  void placeLinkedNeighbour(const std::optional<WindowRef>& window, const quire::Rect& target,
                            const quire::Rect& before, int screen);
  std::optional<int> screenOfFrame(const quire::Rect& axFrame) const;
  // Whether `i` indexes a list of `count` entries.
  static bool validIndex(std::optional<int> i, size_t count) { return i && *i >= 0 && static_cast<size_t>(*i) < count; }
  void log(const std::string& line);

  void beginMoveForDragKeyPress(const WindowRef& window, quire::Point pointer);
  void lookUpPressedWindow(quire::Point at, WindowService::Where where);
  // At a release that comes before the drag is told: whether the drop waits
  // for the answers (true) or the drag finishes now.
  bool settleAfterRelease();
  void settleReleasedDrag();
  void dropAtRelease();
  // The zones a drop at `p` (bottom-left coordinates) on `screen` fills.
  ZoneSet targetZones(quire::Point p, int screen) const;

  SnapControllerPorts ports_;
  // Where a press with the drag key already down landed; the window manager
  // is asked once per drag to move the window when its own bindings don't.
  std::optional<quire::Point> dragKeyPress_;
  std::optional<quire::Point> unmovedAt_;  // the pointer at the first read that found the window unmoved
  bool moveRequested_ = false;
  uint64_t pressFlags_ = 0;  // the modifiers held at the press
  PressGrip pressGrip_;      // what the press starts in the manager's bindings
  // The press's answer came back without a window: a press that reached us
  // late finds the pointer's old place empty when the window moved on with it.
  enum class PressLookup { asked, empty, askedAgain } pressLookup_ = PressLookup::asked;
  bool lookupInFlight_ = false;
  bool movedLookupInFlight_ = false;  // the window of a top-level that moved is being asked for
  bool probeAgain_ = false;  // the drag key went down while a read was out
  bool released_ = false;  // the button went up before the drag was told
  bool keysGrabbed_ = false;
  std::set<int> refusedKeys_;  // reported once each
  // Answers that arrive after the controller is gone find this expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tilewick
