/*
 * Binds one reference to each listed member of a controller, so a test reads and writes the live
 * state and not a copy. A test can thus set up a drag, call one operation and look at what is
 * left. The references are valid as long as the controller lives, so the object is best made
 * afresh for each use.
 */
#pragma once
// A look inside a snap controller, for tests that must set up or read state its
// operations do not show (a drag half-way through, a flash's token).
#include <vector>

#include "app/snapping/snap_controller.hpp"

namespace tilewick {

struct SnapControllerInternals {
  // The types below must match the controller's members exactly, or the references won't bind. A
  // new member needs an entry here and a declaration in the same place in the list below.
  explicit SnapControllerInternals(SnapController& c)
      : overlays(c.overlays),
        zoneFrames(c.zoneFrames),
        flashToken(c.flashToken),
        snapMemory(c.snapMemory),
        onPlaced(c.onPlaced),
        tap(c.tap),
        rightHeld(c.rightHeld),
        zonesToggledOn(c.zonesToggledOn),
        awaitingRealLeftUp(c.awaitingRealLeftUp),
        mouseDown(c.mouseDown),
        dragWindow(c.dragWindow),
        dragOriginFrame(c.dragOriginFrame),
        dragStartFrame(c.dragStartFrame),
        isWindowDrag(c.isWindowDrag),
        modifierHeld(c.modifierHeld),
        lastLocation(c.lastLocation),
        activeScreen(c.activeScreen),
        hovered(c.hovered),
        keyedZones(c.keyedZones),
        cancelled(c.cancelled),
        occupants(c.occupants),
        dragHighlights(c.dragHighlights),
        dragWorstMicros(c.dragWorstMicros),
        dragStartNanos(c.dragStartNanos),
        dragScreenSwitches(c.dragScreenSwitches),
        dragScreensVisited(c.dragScreensVisited),
        targetFrozen(c.targetFrozen) {}

  std::vector<std::unique_ptr<OverlayPanel>>& overlays;
  std::vector<quire::ZoneFrames>& zoneFrames;
  int64_t& flashToken;
  quire::SnapMemory& snapMemory;
  std::function<void(const PlacedMove&)>& onPlaced;
  bool& tap;
  bool& rightHeld;
  bool& zonesToggledOn;
  bool& awaitingRealLeftUp;
  bool& mouseDown;
  std::optional<WindowRef>& dragWindow;
  std::optional<quire::Rect>& dragOriginFrame;
  std::optional<quire::Rect>& dragStartFrame;
  bool& isWindowDrag;
  bool& modifierHeld;
  quire::Point& lastLocation;
  std::optional<int>& activeScreen;
  ZoneSet& hovered;
  std::optional<ZoneSet>& keyedZones;
  bool& cancelled;
  // Keyed by display index, like activeScreen.
  std::map<int, std::vector<SnapController::Occupant>>& occupants;
  int& dragHighlights;
  double& dragWorstMicros;
  Nanos& dragStartNanos;
  int& dragScreenSwitches;
  std::vector<int>& dragScreensVisited;
  bool& targetFrozen;
};

}  // namespace tilewick
