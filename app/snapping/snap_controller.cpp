/*
 * Keeps a model of the displays with their layouts, zone frames and overlays, and moves windows
 * into zones after a drag, a swap or a command. The model's lists share one index per display, so
 * rebuildScreens refills them together. Moves go through place, and placementFinished then
 * remembers, records and reports the outcome. Window frames are measured from the other vertical
 * end than zone frames and must be flipped with the primary display's height before the two are
 * compared. Answers that arrive later first check alive_, because the controller may be gone by
 * then.
 */
#include "app/snapping/snap_controller.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/window/support.hpp"
#include "core/placement.hpp"
#include "core/uuid.hpp"
#include "core/window_matcher.hpp"
#include "core/zone_hit_test.hpp"
#include "core/zone_occupancy.hpp"

namespace tilewick {

namespace {

// The format must hold exactly one conversion for a double; text beyond 63 characters is cut off.
std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// Uses the numbers a user sees, so the ids 0 and 1 read "1+2".
std::string zonesText(const ZoneSet& zones) {
  if (zones.empty()) return "none";
  std::string out;
  for (int64_t id : zones) {
    if (!out.empty()) out += "+";
    out += OverlayPanel::zoneNumberText(id);
  }
  return out;
}

}  // namespace

SnapController::SnapController(WindowService& windowService, Metrics& sharedMetrics, quire::AppConfig initialConfig,
                               SnapControllerPorts ports)
    : windows(windowService), metrics(sharedMetrics), config(std::move(initialConfig)), ports_(std::move(ports)) {}

SnapController::~SnapController() {
  for (auto& o : overlays) o->panel().close();
}

void SnapController::log(const std::string& line) { ports_.logger.notice(line); }

// ---------------------------------------------------------------- screen model

void SnapController::rebuildScreens() {
  // The windows are closed explicitly before their panels are dropped, as in the destructor.
  for (auto& o : overlays) o->panel().close();
  overlays.clear();
  screens = currentScreenSnapshot(ports_.displays);
  screenLayouts.clear();
  zoneFrames.clear();
  // Layouts and zone frames are appended in the order of the screens, so that index i means the
  // same display in each list. The overlays come in a second loop because they are built from
  // zoneFrames.
  for (const auto& screen : screens.screens) {
    screenLayouts.push_back(config.effectiveLayout(screen.key));
    zoneFrames.push_back(screenLayouts.back().zoneFrames(screen.visibleFrame));
  }
  for (size_t i = 0; i < screens.screens.size(); ++i) {
    // A display whose scale is not known is drawn at 2.0.
    const double scale = ports_.overlayWindows.backingScale(i).value_or(2.0);
    overlays.push_back(std::make_unique<OverlayPanel>(ports_.overlayWindows.make(), zoneFrames[i],
                                                      config.settings.showZoneNumbers, screens.screens[i].frame,
                                                      scale, ports_.zoneColor));
  }
  // The index referred to the previous list of displays and could now name a different one.
  activeScreen.reset();
  log("Screens rebuilt: " + screenSummary());
}

std::string SnapController::screenSummary() const {
  std::string out;
  for (size_t i = 0; i < screens.screens.size(); ++i) {
    if (i > 0) out += "; ";
    out += screens.screens[i].name + ": " + (i < screenLayouts.size() ? screenLayouts[i].name : std::string());
  }
  return out;
}

// Shows the zones of one display, or of all when none is named, for the given time. The token lets
// the latest flash decide when to end: after a flash at 0 s and another at 1 s, both lasting 2 s,
// the timer at 2 s finds a newer token and does nothing, and the overlays go at 3 s. With the
// mouse button down nothing is shown.
void SnapController::flashZones(std::optional<int> screen, double seconds) {
  if (mouseDown) return;
  const int64_t token = ++flashToken;
  for (size_t i = 0; i < overlays.size(); ++i) {
    if (screen && static_cast<size_t>(*screen) != i) continue;
    OverlayPanel& o = *overlays[i];
    // A drag may have left the overlay at another level or beneath a window, where the flash could
    // be covered.
    if (o.belowWindow || o.panel().level() != OverlayPanel::statusLevel) {
      o.belowWindow.reset();
      o.panel().setLevel(OverlayPanel::statusLevel);
      o.panel().orderFront();
    }
    if (!o.isVisible()) {
      // Hiding keeps the last highlight, so it is cleared before the overlay becomes visible.
      o.highlight({});
      if (!o.panel().isOnScreen()) o.panel().orderFront();
      o.showByAlpha();
    }
  }
  std::weak_ptr<int> alive = alive_;
  ports_.scheduler.after(seconds, [this, alive, token] {
    if (alive.lock()) endFlash(token);
  });
}

// Once the mouse button is down the drag decides about the overlays, so a timer that fires then
// leaves them alone.
void SnapController::endFlash(int64_t token) {
  if (flashToken != token || mouseDown) return;
  for (auto& o : overlays) o->hide();
}

// The centre of the window decides. On a display 1920 wide that starts at 0, a window at x 1500
// with a width of 1000 has its centre at 2000 and no longer belongs to it. A centre on no display
// gives nothing.
std::optional<int> SnapController::screenOfFrame(const quire::Rect& axFrame) const {
  const quire::Rect r = quire::Coordinates::flip(axFrame, screens.primaryHeight);
  auto index = screens.screenIndex(quire::Point{r.midX(), r.midY()});
  if (!index || *index >= zoneFrames.size()) return std::nullopt;
  return static_cast<int>(*index);
}

// Answers only when the frame matches a set of zones within zoneTolerance; a window that merely
// lies over zones gets no answer.
std::optional<SnapController::ZonesAnswer> SnapController::zonesCoveredByFrame(const quire::Rect& frame) const {
  auto screen = screenOfFrame(frame);
  if (!screen) return std::nullopt;
  const quire::Rect r = quire::Coordinates::flip(frame, screens.primaryHeight);
  auto zones = quire::ZoneOccupancy::zonesMatching(r, zoneFrames[*screen], zoneTolerance);
  if (!zones) return std::nullopt;
  return ZonesAnswer{*screen, *zones};
}

// The looser question: an exact match may name several zones, and failing that the single best
// zone is taken if it reaches bestZoneMinimum.
std::optional<SnapController::ZonesAnswer> SnapController::zonesForFrame(const quire::Rect& frame) const {
  if (auto covered = zonesCoveredByFrame(frame)) return covered;
  auto screen = screenOfFrame(frame);
  if (!screen) return std::nullopt;
  const quire::Rect r = quire::Coordinates::flip(frame, screens.primaryHeight);
  auto best = quire::ZoneHitTest::bestZone(r, zoneFrames[*screen], bestZoneMinimum);
  if (!best) return std::nullopt;
  return ZonesAnswer{*screen, ZoneSet{*best}};
}

// The entry's rectangle is resolved against the visible frame of its display. If that display is
// not connected, index 0 stands and the window goes to the first one.
std::optional<SnapController::FrameAnswer> SnapController::frameForEntry(const quire::Workspace::Entry& entry) const {
  if (screens.screens.empty()) return std::nullopt;
  size_t index = 0;
  for (size_t i = 0; i < screens.screens.size(); ++i) {
    if (screens.screens[i].key == entry.displayKey) {
      index = i;
      break;
    }
  }
  const quire::Rect r = quire::WindowMatcher::absoluteRect(entry.rect, screens.screens[index].visibleFrame);
  return FrameAnswer{static_cast<int>(index), quire::Coordinates::flip(r, screens.primaryHeight)};
}

std::optional<SnapController::FrameAnswer> SnapController::frameForRule(const quire::AppRule& rule) const {
  // The rule gets the number of zones per display, in screen order, to resolve its target.
  std::vector<int64_t> counts;
  for (const auto& frames : zoneFrames) counts.push_back(static_cast<int64_t>(frames.size()));
  auto target = rule.resolvedTarget(screens.screens, counts);
  if (!target || target->screenIndex >= zoneFrames.size()) return std::nullopt;
  auto span = quire::ZoneHitTest::spanFrame(target->zones, zoneFrames[target->screenIndex]);
  if (!span) return std::nullopt;
  return FrameAnswer{static_cast<int>(target->screenIndex), quire::Coordinates::flip(*span, screens.primaryHeight)};
}

quire::ZoneFrames SnapController::axZoneFrames(int screen) const {
  quire::ZoneFrames out;
  if (!validIndex(screen, zoneFrames.size())) return out;
  for (const auto& [id, r] : zoneFrames[screen]) out[id] = quire::Coordinates::flip(r, screens.primaryHeight);
  return out;
}

// ------------------------------------------------------------------ placements

void SnapController::place(PlacementRequest request) {
  std::weak_ptr<int> alive = alive_;
  // Copied before request is moved into the callback below. Arguments are evaluated in no fixed
  // order, so reading request.window in that same call could find it already emptied.
  const WindowRef window = request.window;
  const quire::Rect target = request.target;
  // A window larger than its target stays on the target's display.
  std::optional<quire::Rect> bounds;
  if (validIndex(request.screen, screens.screens.size())) {
    bounds = quire::Coordinates::flip(screens.screens[request.screen].visibleFrame, screens.primaryHeight);
    // A target centred outside the visible area of the named display is placed without bounds,
    // since the two would contradict each other.
    if (!bounds->contains(quire::Point(target.midX(), target.midY()))) bounds.reset();
  }
  windows.place(
      window, target, placementStrategy,
      [this, alive, request = std::move(request)](PlacementResult result) {
        if (alive.lock()) placementFinished(result, request);
      },
      bounds);
}

void SnapController::placementFinished(const PlacementResult& result, const PlacementRequest& request) {
  // Without the window's id, its earlier frame and a frame read back there is nothing to remember
  // the snap by.
  if (request.remember && request.window.id && request.before && result.actual) {
    // A window maximised before its snap had the size its manager restores
    // it to, not the whole screen.
    const quire::Rect before =
        result.unmaximized ? quire::Rect{request.before->origin, result.unmaximized->size} : *request.before;
    snapMemory.rememberSnap(*request.window.id, before, *result.actual);
  }
  // A move that names no origin started where its window was.
  const std::optional<int> origin =
      request.originScreen ? request.originScreen : request.before ? screenOfFrame(*request.before) : std::nullopt;
  recordPlacement(result, request.reason, request.screen, origin);
  // The asker hears of success as an empty optional and of failure as a message. It is told before
  // the early return below, so a failed move is answered too.
  if (request.done) {
    request.done(result.actual ? std::nullopt
                               : std::optional<std::string>(result.appName + "'s window didn't take the zone."));
  }
  if (!result.actual) return;
  // A drag supplies both frames, and undo goes back to undoBefore; other moves have only before.
  const std::optional<quire::Rect> before = request.undoBefore ? request.undoBefore : request.before;
  if (onPlaced && before)
    onPlaced(PlacedMove{request.window, *before, *result.actual, request.group, result.appId});
  // Only drops and zone commands fill in zones. A swap leaves them empty, so the partner's move
  // does not count as the user's choice for that app.
  if (request.zones && result.appId && onUserSnap) onUserSnap(*result.appId, request.screen, *request.zones);
}

// Displays appear by their index from 0: "display 1" for a move within one, "display 0→1" across
// two and "display ?→1" when the start is unknown.
std::string SnapController::displayText(std::optional<int> originScreen, int screen) {
  if (!originScreen) return "display ?\u2192" + std::to_string(screen);
  if (*originScreen == screen) return "display " + std::to_string(screen);
  return "display " + std::to_string(*originScreen) + "\u2192" + std::to_string(screen);
}

std::string SnapController::rectText(const quire::Rect& r) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "(%.0f,%.0f %.0f\u00D7%.0f)", r.minX(), r.minY(), r.width(), r.height());
  return buf;
}

void SnapController::recordPlacement(const PlacementResult& result, const std::string& reason, int screen,
                                     std::optional<int> originScreen) {
  std::string summary = result.appName + " via " + reason + " on " + displayText(originScreen, screen) + ": " +
                        format("%.1f", result.millis) + " ms, " + placementText(result) + " [" +
                        std::string(rawValue(result.strategy)) + "]";
  if (!result.actual) {
    summary += ", couldn't read the frame back";
  } else {
    const double distance = quire::Placement::frameDistance(*result.actual, result.requested);
    // Up to 2 points off counts as a hit and is not mentioned; a distance of 12 adds "differs from
    // zone by 12 pt".
    if (distance > 2.0) summary += format(", differs from zone by %.0f pt", distance);
  }
  metrics.lastPlacement = summary;
  // Newest first, so the loop below trims the oldest records from the back.
  metrics.placements.insert(metrics.placements.begin(),
                            Metrics::PlacementRecord{quire::Uuid::random(), ports_.clock.now(), summary,
                                                     result.millis, result.steps, result.appId});
  while (metrics.placements.size() > Metrics::maxPlacements) metrics.placements.pop_back();
  // The frames and steps go to the log only; the summary kept in the metrics stays short.
  const std::string detail = "requested " + rectText(result.requested) + " actual " +
                             (result.actual ? rectText(*result.actual) : std::string("?")) +
                             " steps: " + result.steps;
  log("Placed: " + summary + " [" + detail + "]");
}

// ------------------------------------------------------------- end of a drag

void SnapController::finishDrag() {
  // The summary and the drop both read the drag's state, so they come before resetDrag at the end.
  // A release that was not a window drag may have been a resize, which linkedEdgesAfterRelease
  // handles.
  if (isWindowDrag) {
    const double seconds =
        static_cast<double>(ports_.clock.uptimeNanos() - std::min(dragStartNanos, ports_.clock.uptimeNanos())) / 1e9;
    std::string visited;
    for (int s : dragScreensVisited) visited += (visited.empty() ? "" : "\u2192") + std::to_string(s);
    if (visited.empty()) visited = "-";
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "Window drag %.1fs: modifier=%s displays=%s under-window=%.0f\u00B5s overlay-shows=%d "
                  "worst-show=%.0f\u00B5s highlights=%d worst-highlight=%.0f\u00B5s drop=",
                  seconds, modifierHeld ? "yes" : "no", visited.c_str(), dragReorderMicros, dragScreenSwitches,
                  dragWorstSwitchMicros, dragHighlights, dragWorstMicros);
    log(buf + zonesText(hovered) + (keyedZones ? " (keys)" : "") + (cancelled ? " cancelled" : ""));
  } else {
    linkedEdgesAfterRelease();
  }

  // The modifier must still be held at the release. In all other cases the window stays where it
  // was dropped and only the state is reset.
  if (isWindowDrag && modifierHeld && !cancelled && dragWindow && validIndex(activeScreen, zoneFrames.size())) {
    const int screen = *activeScreen;
    // No span, as with nothing hovered, means no snap.
    if (auto span = quire::ZoneHitTest::spanFrame(hovered, zoneFrames[screen])) {
      std::optional<int> origin;
      if (dragStartFrame) {
        const quire::Rect r = quire::Coordinates::flip(*dragStartFrame, screens.primaryHeight);
        auto index = screens.screenIndex(quire::Point{r.midX(), r.midY()});
        if (index && *index < zoneFrames.size()) origin = static_cast<int>(*index);
      }
      PlacementRequest request;
      request.window = *dragWindow;
      request.target = quire::Coordinates::flip(*span, screens.primaryHeight);
      request.reason = "drag";
      request.group = "Snap";
      request.remember = true;
      request.before = dragStartFrame;
      request.screen = screen;
      request.originScreen = origin;
      request.undoBefore = dragOriginFrame;
      request.zones = hovered;
      const ZoneSet target = hovered;
      place(std::move(request));
      // Has to run before resetDrag, which clears the occupants and dragOriginFrame it works from.
      swapOnDrop(target, screen);
    }
  }
  resetDrag();
}

// Exchanges two windows: one dragged from zone 0 onto zone 2 sends the window that fills zone 2 to
// zone 0. The sets must be equal, so a window spanning zones 1 and 2 is no partner for a drop on
// zone 2 alone.
void SnapController::swapOnDrop(const ZoneSet& targetZones, int dropScreen) {
  if (!config.settings.swapOnDrop) return;
  auto list = occupants.find(dropScreen);
  if (list == occupants.end()) return;
  auto partner = std::find_if(list->second.begin(), list->second.end(),
                              [&](const Occupant& o) { return o.zones == targetZones; });
  if (partner == list->second.end()) return;
  if (!dragOriginFrame) return;
  // The dragged window must have filled its zones before the drag. One that floated freely leaves
  // no place to send the partner to.
  auto home = zonesCoveredByFrame(*dragOriginFrame);
  if (!home) return;
  // Dropped back where it came from, the window frees no other place.
  if (home->screen == dropScreen && home->zones == targetZones) return;
  auto span = quire::ZoneHitTest::spanFrame(home->zones, zoneFrames[home->screen]);
  if (!span) return;
  const quire::Rect destination = quire::Coordinates::flip(*span, screens.primaryHeight);
  // A copy, because resetDrag clears the occupants and the answer to findWindow may come after
  // that.
  const Occupant who = *partner;
  const int screen = home->screen;
  std::weak_ptr<int> alive = alive_;
  windows.findWindow(who.window.pid, who.window.id,
                     [this, alive, who, screen, dropScreen, destination](std::optional<WindowRef> window) {
                       if (alive.lock()) placeSwapPartner(window, who, screen, dropScreen, destination);
                     });
}

// The displays are reversed compared with the drop: the partner starts on the drop display and
// ends on the one the dragged window left. If the window has gone in the meantime, nothing
// happens.
void SnapController::placeSwapPartner(const std::optional<WindowRef>& window, const Occupant& partner, int screen,
                                      int dropScreen, const quire::Rect& destination) {
  if (!window) return;
  PlacementRequest request;
  request.window = *window;
  request.target = destination;
  request.reason = "swap";
  request.group = "Snap";
  request.remember = true;
  request.before = partner.window.frame;
  request.screen = screen;
  request.originScreen = dropScreen;
  place(std::move(request));
}

void SnapController::resetDrag() {
  // Comes first because it needs activeScreen to find the overlay to hide.
  hideActiveOverlay();
  if (!occupants.empty()) {
    for (auto& o : overlays) o->showOccupants({});
    occupants.clear();
  }
  // An overlay left under a dragged window goes back over every window, so that
  // a later show never appears beneath an unrelated one.
  for (auto& o : overlays) {
    if (!o->belowWindow) continue;
    o->belowWindow.reset();
    o->panel().setLevel(OverlayPanel::statusLevel);
    o->panel().orderFront();
  }
  mouseDown = false;
  released_ = false;
  movedLookupInFlight_ = false;
  isWindowDrag = false;
  probeInFlight = false;
  probeAgain_ = false;
  cancelled = false;
  zonesToggledOn = false;
  targetFrozen = false;
  dragWindow.reset();
  dragStartFrame.reset();
  dragOriginFrame.reset();
  keyedZones.reset();
  lastProbeNanos = 0;
  dragReorderMicros = 0;
  dragHighlights = 0;
  dragWorstMicros = 0;
  dragScreenSwitches = 0;
  dragWorstSwitchMicros = 0;
  dragScreensVisited.clear();
  // hideActiveOverlay already asked for this, but with mouseDown and isWindowDrag still set. Now
  // that they are cleared, only rightHeld or awaitingRealLeftUp can keep the tap on.
  updateKeyTapEnabled();
}

void SnapController::hideActiveOverlay() {
  // The range check covers an empty activeScreen as well as an index beyond the present overlays.
  if (validIndex(activeScreen, overlays.size())) overlays[*activeScreen]->hide();
  activeScreen.reset();
  hovered.clear();
  updateKeyTapEnabled();
}

void SnapController::updateKeyTapEnabled() {
  updateKeyGrabs();
  const bool dragging = mouseDown && isWindowDrag && !cancelled;
  // With the right mouse button as modifier the tap is needed for the whole drag, otherwise only
  // while a display's zones are active. A cancelled drag does not need it.
  const bool need = rightHeld || awaitingRealLeftUp ||
                    (dragging && (config.settings.dragModifier.isRightMouse() || activeScreen.has_value()));
  // The switch is called on changes only. While none is set, keyTapEnabled keeps its value, so the
  // first call after one is set still takes effect.
  if (!keyTapSwitch || need == keyTapEnabled) return;
  keyTapSwitch(need);
  keyTapEnabled = need;
}

// ------------------------------------------------------------------ hotkey snap

void SnapController::snapFocusedWindow(KeyTarget target, std::optional<RunningApp> app, const std::string& source,
                                       CommandDone done) {
  // A caller may name the app; otherwise the frontmost one is used.
  if (!app) app = ports_.applications.frontmost();
  if (!app) {
    if (done) done("No app is in front.");
    return;
  }
  const std::string name = app->name.empty() ? std::string("app") : app->name;
  std::weak_ptr<int> alive = alive_;
  // The window is looked up asynchronously, so done and the texts travel by value in the callback.
  windows.focusedWindow(app->pid, [this, alive, target, name, source, done = std::move(done)](
                                      std::optional<WindowRef> window, std::optional<quire::Rect> frame) {
    if (alive.lock()) snapWindowToZone(target, name, window, frame, source, done);
  });
}

// Picks the zone for a command and hands the move to place. Refusals are answered through done at
// once; otherwise done goes along with the request and is called when the placement has finished.
void SnapController::snapWindowToZone(KeyTarget target, const std::string& appName,
                                      const std::optional<WindowRef>& window,
                                      const std::optional<quire::Rect>& frame, const std::string& source,
                                      const CommandDone& done) {
  // The asker heads the line: "Hotkey: ...", "URL: ...", "D-Bus action: ...".
  std::string asker = source;
  // toupper is undefined for negative values, which a plain char can hold, hence the detour
  // through unsigned char.
  if (!asker.empty()) asker[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(asker[0])));
  if (!window || !frame) {
    metrics.lastPlacement = "No movable focused window in " + appName;
    log(asker + ": no movable focused window in " + appName);
    ports_.beeper.beep();
    if (done) done(appName + " has no window that can be moved.");
    return;
  }
  auto screen = screenOfFrame(*frame);
  // The check for an empty map matters below as well: begin and rbegin are dereferenced there.
  if (!screen || zoneFrames[*screen].empty()) {
    if (done) done(appName + "'s window isn't on a display with zones.");
    return;
  }
  const quire::ZoneFrames& frames = zoneFrames[*screen];
  const int64_t count = static_cast<int64_t>(frames.size());

  int64_t id = 0;
  if (target.kind == KeyTarget::Kind::zone) {
    // Ids start at 0 and the message shows them plus one, so id 4 on a display with ids 0 to 3
    // reads "Zone 5 doesn't exist in", followed by the layout's name and "(4 zones)".
    if (!frames.count(target.zone)) {
      const std::string what = " " + OverlayPanel::zoneNumberText(target.zone) + " doesn't exist in " +
                               screenLayouts[*screen].name + " (" + std::to_string(count) + " zones)";
      log(asker + ": zone" + what);
      ports_.beeper.beep();
      if (done) done("Zone" + what + ".");
      return;
    }
    id = target.zone;
  } else {
    // Steps through the ids the display has, in ascending order, wrapping round.
    const quire::Rect r = quire::Coordinates::flip(*frame, screens.primaryHeight);
    // The ids may have gaps. With 0, 3 and 7, next goes from 3 to 7 and from 7 to 0, and previous
    // goes from 0 to 7. A window in no zone starts at the first id for next and at the last for
    // previous.
    auto current = quire::ZoneHitTest::bestZone(r, frames, bestZoneMinimum);
    const bool next = target.kind == KeyTarget::Kind::next;
    if (!current) {
      id = next ? frames.begin()->first : frames.rbegin()->first;
    } else if (next) {
      auto it = frames.upper_bound(*current);
      id = it == frames.end() ? frames.begin()->first : it->first;
    } else {
      auto it = frames.lower_bound(*current);
      id = it == frames.begin() ? frames.rbegin()->first : std::prev(it)->first;
    }
  }

  PlacementRequest request;
  request.window = *window;
  // The id was found in frames on either path, so at does not throw.
  request.target = quire::Coordinates::flip(frames.at(id), screens.primaryHeight);
  request.reason = source + " (zone " + OverlayPanel::zoneNumberText(id) + ")";
  request.group = "Snap";
  request.remember = true;
  request.before = frame;
  request.screen = *screen;
  request.originScreen = *screen;
  // Naming the zone makes placementFinished report this as the user's own snap.
  request.zones = ZoneSet{id};
  request.done = done;
  place(std::move(request));
}

}  // namespace tilewick
