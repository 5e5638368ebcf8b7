/*
 * Keeps a record of where windows are and moves them back on request. Moves become undo steps;
 * captures read the windows and file the layout under the current display set, in a short history
 * and in state.json; a display change can bring a remembered layout back. Undo, restore and tidy
 * all move windows through snap.place. Window reads answer through callbacks, so the state they
 * depend on is copied beforehand or checked again on arrival, and alive_ stops callbacks that
 * arrive after destruction.
 */
#include "app/services/arranger.hpp"

#include <algorithm>
#include <ctime>
#include <set>

#include "app/services/kept_file.hpp"
#include "core/arrangement_matcher.hpp"
#include "core/json_support.hpp"
#include "core/placement.hpp"
#include "core/text.hpp"
#include "core/tidy.hpp"
#include "core/window_matcher.hpp"
#include "core/zone_hit_test.hpp"

namespace tilewick {

namespace {

Nanos toNanos(double seconds) { return static_cast<Nanos>(seconds * 1e9); }

// The time of day as a short text ("14:05") in local time.
std::string shortTime(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[16];
  // strftime returns 0 when the text doesn't fit and leaves the buffer undefined, so the buffer
  // must not be read then.
  if (std::strftime(buf, sizeof buf, "%H:%M", &local) == 0) return {};
  return buf;
}

}  // namespace

// ------------------------------------------------------------------ the steps

void Arranger::Step::mergeMove(const PlacedMove& move, Nanos now) {
  // Windows are matched by id, and one without an id matches nothing and gets its own entry.
  auto same = std::find_if(moves.begin(), moves.end(), [&](const Move& m) {
    return m.window.id.has_value() && move.window.id.has_value() && *m.window.id == *move.window.id;
  });
  if (same != moves.end()) {
    // Only the end of the move is replaced. A window that went from A to B and then from B to C is
    // kept as A to C, so one undo takes it back to A.
    same->after = move.after;
  } else {
    moves.push_back(Move{move.window, move.before, move.after});
  }
  time = now;
}

// --------------------------------------------------------------- construction

Arranger::Arranger(WindowService& windowService, SnapController& snapController, quire::AppConfig initialConfig,
                   ArrangerPorts ports)
    : windows(windowService),
      snap(snapController),
      config(std::move(initialConfig)),
      hud(ports.stackPanels, ports.displays, ports.pointer, ports.scheduler),
      ports_(std::move(ports)) {
  // Set directly, not through checkDisplaySet, so starting up doesn't count as a display change
  // and restores nothing.
  displaySet = currentDisplaySetKey();
  // Loads the remembered arrangements before the first capture is scheduled, so that restores and
  // saves have them to work from.
  takeOverStateFile();
  std::weak_ptr<int> alive = alive_;
  ports_.displays.onChange([this, alive] {
    if (alive.lock()) scheduleDisplayCheck();
  });
  ports_.sleep.onSleep([this, alive] {
    if (alive.lock()) captureIfAlive("Before sleep");
  });
  schedulePeriodic();
  ports_.scheduler.after(launchCaptureDelay, [this, alive] {
    if (alive.lock()) captureIfAlive("Launch");
  });
}

// The handle of the launch capture isn't kept, so that job can't be cancelled here; it relies on
// the alive_ token to do nothing.
Arranger::~Arranger() {
  // The scheduler may outlive the arranger; its jobs are harmless but need not wait.
  for (auto* work : {&captureWork, &displayWork, &periodic})
    if (*work) ports_.scheduler.cancel(**work);
}

Nanos Arranger::now() const { return ports_.clock.uptimeNanos(); }

void Arranger::log(const std::string& line) { ports_.logger.notice(line); }

std::string Arranger::currentDisplaySetKey() const {
  std::vector<std::string> keys;
  for (const auto& s : snap.screenSnapshot().screens) keys.push_back(s.key);
  return quire::DisplaySet::key(std::move(keys));
}

std::optional<int> Arranger::screenOfFrame(const quire::Rect& axFrame) const {
  // The snapshot's screens use the other vertical direction, so the frame is flipped before the
  // lookup. The centre decides: a window lying across two displays belongs to the one that holds
  // its midpoint.
  const quire::Rect r = quire::Coordinates::flip(axFrame, snap.screenSnapshot().primaryHeight);
  auto index = snap.screenSnapshot().screenIndex(quire::Point{r.midX(), r.midY()});
  // The screen list and the zone frames are separate lists, so the index is checked against the
  // second one too before callers use it there.
  if (!index || *index >= snap.displayZoneFrames().size()) return std::nullopt;
  return static_cast<int>(*index);
}

std::string Arranger::zoneLabel(const ZoneSet& zones) {
  std::string out;
  for (int64_t id : zones) {
    if (!out.empty()) out += "+";
    // Zone ids count from 0 and the labels from 1: ids 0 and 1 give "1+2".
    out += std::to_string(id + 1);
  }
  return out;
}

// ----------------------------------------------------------------------- undo

void Arranger::recordMove(const PlacedMove& move) {
  // applyStep places windows under these two group names. Recording such moves would make each
  // undo a new step to undo, so they lead only to a capture of the new layout.
  if (move.group == "Undo" || move.group == "Redo") {
    scheduleCapture(move.group);
    return;
  }
  // A shift up to and including the threshold counts as no move: it makes no step and asks for no
  // capture.
  if (quire::Placement::frameDistance(move.before, move.after) <= moveThreshold) return;
  const Nanos t = now();
  auto newest = undo.peekUndo();
  // Moves of one group that follow closely join the newest step, so an action on many windows is
  // undone at once. mergeMove renews the step's time, so the limit applies to the gap between
  // moves and not to the whole run. Testing t >= newest->time first keeps the difference from
  // going below zero.
  if (newest && newest->group == move.group && t >= newest->time && t - newest->time < toNanos(joinSeconds)) {
    undo.amendLast([&](Step& step) { step.mergeMove(move, t); });
  } else {
    undo.push(Step{move.group, {Step::Move{move.window, move.before, move.after}}, t});
  }
  scheduleCapture(move.group);
}

void Arranger::applyStep(const Step& step, bool undoing) {
  const std::string name = undoing ? "Undo" : "Redo";
  log(name + " " + step.group + ": " + std::to_string(step.moves.size()) + " window(s)");
  for (const auto& move : step.moves) {
    const quire::Rect target = undoing ? move.before : move.after;
    // The frame the step says the window has now; it goes into the request as its starting point.
    const quire::Rect other = undoing ? move.after : move.before;
    PlacementRequest request;
    request.window = move.window;
    request.target = target;
    request.reason = quire::text::lowercased(name);
    request.group = name;
    // Putting a window back is not a new choice of place, so the request asks for it not to be
    // remembered.
    request.remember = false;
    request.before = other;
    // A target whose centre is no longer on a display falls back to the first one, so the request
    // still has a screen.
    request.screen = screenOfFrame(target).value_or(0);
    snap.place(std::move(request));
  }
}

void Arranger::performUndo() { applyTaken(undo.undo(), true); }

void Arranger::performRedo() { applyTaken(undo.redo(), false); }

void Arranger::applyTaken(const std::optional<Step>& step, bool undoing) {
  // No step means that there was nothing to undo or redo, and the beep is the only answer.
  if (!step) {
    ports_.beeper.beep();
    return;
  }
  applyStep(*step, undoing);
}

std::optional<std::string> Arranger::undoTitle() const {
  // The last entry is the step that comes next, so its group names the menu action, for example
  // "Undo Tidy".
  if (undo.undoSteps().empty()) return std::nullopt;
  return "Undo " + undo.undoSteps().back().group;
}

std::optional<std::string> Arranger::redoTitle() const {
  if (undo.redoSteps().empty()) return std::nullopt;
  return "Redo " + undo.redoSteps().back().group;
}

// ------------------------------------------------------------------- captures

void Arranger::scheduleCapture(const std::string& label) {
  // Each call replaces the waiting one, so a burst of moves ends in one capture, captureDelay
  // after the last move and with the last label.
  if (captureWork) ports_.scheduler.cancel(*captureWork);
  std::weak_ptr<int> alive = alive_;
  captureWork = ports_.scheduler.after(captureDelay, [this, alive, label] {
    if (!alive.lock()) return;
    // The job has run, so its handle is dropped before the capture; a later cancel then can't be
    // aimed at a finished job.
    captureWork.reset();
    captureArrangement(label);
  });
}

void Arranger::schedulePeriodic() {
  std::weak_ptr<int> alive = alive_;
  periodic = ports_.scheduler.after(periodicSeconds, [this, alive] {
    if (!alive.lock()) return;
    // The next round is booked before this one runs, so a capture that is skipped doesn't end the
    // series.
    schedulePeriodic();
    periodicCapture();
  });
}

void Arranger::periodicCapture() {
  // A pressed button may mean a window is being dragged, and its position would be a passing one.
  // This round is skipped and the next comes after the usual interval.
  if (ports_.pointer.anyButtonPressed()) return;
  captureArrangement("Periodic");
}

void Arranger::captureIfAlive(const std::string& label) { captureArrangement(label); }

void Arranger::captureArrangement(const std::string& label,
                                  std::function<void(const quire::Arrangement&)> completion) {
  // Copied now because the answer comes later, perhaps after the displays have changed.
  // storeCapture compares this copy with the set in force by then.
  const std::string kept = displaySet;
  std::weak_ptr<int> alive = alive_;
  windows.captureWindows(regularApps(), [this, alive, kept, label, completion = std::move(completion)](
                                            std::vector<CapturedWindow> captured) {
    if (alive.lock()) storeCapture(captured, kept, label, completion);
  });
}

// Works in two halves: it builds the arrangement from the captured windows, then decides whether
// that arrangement may replace what is remembered.
void Arranger::storeCapture(const std::vector<CapturedWindow>& captured, const std::string& capturedDisplaySet,
                            const std::string& label,
                            const std::function<void(const quire::Arrangement&)>& completion) {
  quire::Arrangement arrangement;
  for (const auto& window : captured) {
    const quire::Rect r = quire::Coordinates::flip(window.frame, snap.screenSnapshot().primaryHeight);
    auto index = snap.screenSnapshot().screenIndex(quire::Point{r.midX(), r.midY()});
    // A window whose centre lies on no display has no screen to be stored against and is left out.
    if (!index) continue;
    const quire::ScreenInfo& screen = snap.screenSnapshot().screens[*index];
    quire::ArrangementEntry entry;
    // The position is stored relative to the screen's visible area and together with the screen's
    // key, not as absolute coordinates.
    entry.entry = quire::Workspace::Entry{window.appId, window.appName, window.title, screen.key,
                                          quire::WindowMatcher::relativeRect(r, screen.visibleFrame)};
    entry.windowID = window.ref.id;
    arrangement.entries.push_back(std::move(entry));
  }
  arrangement.date = quire::Arrangement::dateOf(ports_.clock.now());
  arrangement.displaySet = capturedDisplaySet;
  arrangement.label = label;
  // Called before the checks below, so the caller gets its arrangement even when it isn't kept.
  if (completion) completion(arrangement);

  const Nanos t = now();
  // These four checks protect the remembered layout. Refused are captures begun under another
  // display set, those within settleSeconds of a screen change, those during the quiet time of a
  // restore, when windows may still be on their way, and empty ones, which would wipe out a useful
  // entry.
  if (capturedDisplaySet != displaySet) return;
  if (lastScreenChange && !(t > *lastScreenChange && t - *lastScreenChange > toNanos(settleSeconds))) return;
  if (restoringUntil && !(t > *restoringUntil)) return;
  if (arrangement.entries.empty()) return;

  // An arrangement that matches the newest entry only renews its date, so periodic captures of an
  // unchanged desktop don't push older layouts out. Otherwise it goes in front and the oldest
  // entries beyond historyLimit fall off the end.
  if (!history.empty() && history.front().hasSameWindows(arrangement)) {
    history.front().date = arrangement.date;
  } else {
    history.insert(history.begin(), arrangement);
    if (history.size() > historyLimit) history.resize(historyLimit);
  }
  // Another copy of state.json's (a sync client's, a hand edit) is taken
  // first; this capture goes on top of it.
  const bool readable = takeOverStateFile();
  // Memory is updated even when the file can't be, so restores in this session still use the
  // newest layout.
  memory.arrangements[capturedDisplaySet] = arrangement;
  if (readable) saveDisplayMemory();
}

// Brings memory in line with state.json and tells whether the file may be written. True covers a
// file that is missing, unchanged, merged in or moved aside; false means that its contents could
// be neither loaded nor set aside, and a save would destroy them.
bool Arranger::takeOverStateFile() {
  auto bytes = ports_.stateFile.read();
  if (!bytes && bytes.error().unreachable) {
    // The flag is still that of the previous attempt here, so a problem that lasts is logged once
    // and not at every capture.
    if (!stateUnreadable_)
      ports_.logger.error("Display memory can't be read (" + bytes.error().description +
                          "); state.json is left as it is and not written until it can be read");
    stateUnreadable_ = true;
    setSaveProblem("state.json can't be read (" + bytes.error().description + "), so it is not written over");
    return false;
  }
  if (!bytes && bytes.error().missing) {
    stateUnreadable_ = false;
    return true;
  }
  // These are the bytes last written or loaded, so memory already includes them and decoding them
  // again could only bring back older entries.
  if (bytes && stateWritten_ == *bytes) {
    stateUnreadable_ = false;
    return true;
  }
  std::string reason;
  if (!bytes) {
    reason = bytes.error().description;
  } else {
    auto decoded =
        quire::json::decode(*bytes, [](const quire::json::Node& n) { return quire::DisplayMemory::decode(n); });
    if (decoded) {
      stateUnreadable_ = false;
      stateWritten_ = std::move(bytes).value();
      auto taken = std::move(decoded).value().arrangements;
      // merge adds only the keys that the target lacks, so the file wins for shared display sets.
      // With A and B in the file and B and C in memory, the result is A and B from the file and C
      // from memory.
      taken.merge(memory.arrangements);
      memory.arrangements = std::move(taken);
      return true;
    }
    reason = quire::AppConfig::loadErrorMessage(decoded.error());
  }
  // What cannot be loaded is kept for the user, never replaced by the next save.
  auto kept = keepAside(
      "state", ports_.clock.now(), [this](const std::string& name) { return ports_.stateFile.hasSibling(name); },
      [this](const std::string& name) { return ports_.stateFile.moveAside(name); });
  // The file could not be moved away and is still the only copy of its contents, so writing stays
  // blocked.
  if (!kept) {
    if (!stateUnreadable_)
      ports_.logger.error("Display memory can't be loaded (" + reason + ") nor kept aside (" +
                          kept.error().description + "); state.json is left as it is and not written over");
    stateUnreadable_ = true;
    setSaveProblem("state.json can't be loaded (" + reason + ") nor kept aside, so it is not written over");
    return false;
  }
  // The bad file has left its place, so the next save can write a new one from what memory holds.
  stateUnreadable_ = false;
  ports_.logger.error("Display memory couldn't be loaded (" + reason + "); state.json was kept as " + kept.value());
  return true;
}

void Arranger::setSaveProblem(std::optional<std::string> problem) {
  if (problem) problem = "Window state couldn't be saved: " + *problem;
  // Saves can fail again and again for the same reason; listeners hear only of a change, including
  // the change back to no problem. The new value is stored before the call, so a listener that
  // reads it sees the current state.
  if (problem == saveProblem_) return;
  saveProblem_ = std::move(problem);
  if (onSaveProblemChange) onSaveProblemChange();
}

void Arranger::saveDisplayMemory() {
  // After a failed read the file gets another try first. If it can be read by now, its entries are
  // merged before they are written over; if not, nothing is written.
  if (stateUnreadable_ && !takeOverStateFile()) return;
  auto bytes = quire::json::encode(memory.encode(), quire::json::Style::compact);
  if (!bytes) {
    ports_.logger.error("Couldn't save display memory: a frame holds a number that cannot be written");
    setSaveProblem("a frame holds a number that cannot be written");
    return;
  }
  auto written = ports_.stateFile.write(*bytes);
  if (!written) {
    ports_.logger.error("Couldn't save display memory: " + written.error());
    setSaveProblem(written.error());
    return;
  }
  // Noted only after the write succeeded, so that takeOverStateFile recognises the program's own
  // file and doesn't load it again.
  stateWritten_ = std::move(bytes).value();
  setSaveProblem(std::nullopt);
}

std::optional<quire::Arrangement> Arranger::rememberedArrangement() const {
  auto found = memory.arrangements.find(displaySet);
  if (found == memory.arrangements.end()) return std::nullopt;
  return found->second;
}

std::vector<AppInfo> Arranger::regularApps() const {
  return tilewick::regularApps(ports_.applications.running(), windows.ownPID());
}

// ------------------------------------------------------------ display changes

void Arranger::scheduleDisplayCheck() {
  // Stamped at once, not when the delayed check runs, so captures already on their way are refused
  // by storeCapture. The waiting capture is cancelled too, because it could record windows pushed
  // around by the change.
  lastScreenChange = now();
  if (captureWork) {
    ports_.scheduler.cancel(*captureWork);
    captureWork.reset();
  }
  // Screen changes may come in quick succession; each one restarts the delay, and the check runs
  // once they have stopped.
  if (displayWork) ports_.scheduler.cancel(*displayWork);
  std::weak_ptr<int> alive = alive_;
  displayWork = ports_.scheduler.after(displayCheckDelay, [this, alive] {
    if (!alive.lock()) return;
    displayWork.reset();
    checkDisplaySet();
  });
}

void Arranger::checkDisplaySet() {
  const std::string key = currentDisplaySetKey();
  // A notice that leaves the key as it was moves no windows.
  if (key == displaySet) return;
  log("Display set changed (" + std::to_string(snap.screenSnapshot().screens.size()) + " display(s))");
  // Updated before the setting is looked at, so later captures are filed under the new set even
  // when restoring is turned off.
  displaySet = key;
  if (!config.settings.restoreOnDisplayChange) return;
  auto remembered = memory.arrangements.find(key);
  if (remembered != memory.arrangements.end()) restoreArrangement(remembered->second, "Display Restore");
}

// ------------------------------------------------------------------- restores

void Arranger::restoreArrangement(const quire::Arrangement& arrangement, const std::string& label) {
  // Set before the windows are even read, so that a half-restored layout isn't stored over the one
  // being restored.
  restoringUntil = now() + toNanos(restoreQuietSeconds);
  std::set<std::string> appIds;
  for (const auto& e : arrangement.entries) appIds.insert(e.entry.appId);
  std::vector<AppInfo> apps;
  // Only running apps that occur in the arrangement are read; windows of others could not match an
  // entry.
  for (auto& app : regularApps())
    if (appIds.count(app.appId)) apps.push_back(std::move(app));
  std::weak_ptr<int> alive = alive_;
  windows.captureWindows(std::move(apps), [this, alive, arrangement, label](std::vector<CapturedWindow> captured) {
    if (alive.lock()) finishRestore(captured, arrangement, label);
  });
}

void Arranger::finishRestore(const std::vector<CapturedWindow>& captured, const quire::Arrangement& arrangement,
                             const std::string& label) {
  std::vector<quire::ArrangementMatcher::Window> saved, live;
  for (const auto& e : arrangement.entries) saved.push_back({e.windowID, e.entry.appId, e.entry.title});
  for (const auto& w : captured) live.push_back({w.ref.id, w.appId, w.title});
  int64_t moved = 0;
  // Each pair holds an index into saved and one into live. Both lists were filled without
  // skipping, so the same indexes work for arrangement.entries and captured.
  for (const auto& [i, j] : quire::ArrangementMatcher::match(saved, live)) {
    auto target = snap.frameForEntry(arrangement.entries[i].entry);
    if (!target) continue;
    const CapturedWindow& window = captured[j];
    // A window that is already in place, give or take the threshold, is neither moved nor counted.
    if (quire::Placement::frameDistance(target->frame, window.frame) <= moveThreshold) continue;
    PlacementRequest request;
    request.window = window.ref;
    request.target = target->frame;
    request.reason = quire::text::lowercased(label);
    request.group = label;
    request.remember = false;
    request.before = window.frame;
    request.screen = target->screen;
    snap.place(std::move(request));
    ++moved;
  }
  // The total counts the saved entries, including those whose window is closed or already in
  // place: "Display Restore: moved 3 of 5 window(s), 14:05".
  const std::string note = label + ": moved " + std::to_string(moved) + " of " +
                           std::to_string(arrangement.entries.size()) + " window(s), " +
                           shortTime(ports_.clock.now());
  lastRestoreNote = note;
  log(note);
}

// ----------------------------------------------------------------------- tidy

void Arranger::tidyWindows(const std::vector<CapturedWindow>& captured, std::optional<int> display) {
  const int count = static_cast<int>(snap.screenSnapshot().screens.size());
  std::vector<int> targets;
  if (display) {
    targets.push_back(*display);
  } else {
    for (int d = 0; d < count; ++d) targets.push_back(d);
  }
  int64_t moved = 0;
  for (int d : targets) {
    // A display number that no longer exists is passed over, so a request for it moves nothing and
    // ends in the beep.
    if (d < 0 || d >= count) continue;
    const std::string& key = snap.screenSnapshot().screens[static_cast<size_t>(d)].key;
    std::vector<const CapturedWindow*> mine;
    for (const auto& w : captured)
      if (screenOfFrame(w.frame) == d) mine.push_back(&w);
    const quire::ZoneFrames zones = snap.axZoneFrames(d);
    std::vector<quire::Tidy::Window> plannedWindows;
    for (const CapturedWindow* w : mine) {
      quire::Tidy::Window tw{w->frame, std::nullopt};
      auto rule = config.ruleForAppId(w->appId);
      // A rule made for another display is ignored here, since its zone numbers refer to that
      // display's layout.
      if (rule && rule->displayKey == key) tw.preferred = std::set<int64_t>(rule->zones.begin(), rule->zones.end());
      plannedWindows.push_back(std::move(tw));
    }
    // The index points into plannedWindows, which runs parallel to mine: each window of mine adds
    // exactly one entry. A filter added to the loop above would break that link.
    for (const auto& [index, ids] : quire::Tidy::plan(plannedWindows, zones)) {
      auto target = quire::ZoneHitTest::spanFrame(ids, zones);
      if (!target) continue;
      const CapturedWindow& window = *mine[index];
      if (quire::Placement::frameDistance(*target, window.frame) <= moveThreshold) continue;
      PlacementRequest request;
      request.window = window.ref;
      request.target = *target;
      request.reason = "tidy";
      request.group = "Tidy";
      // Unlike undo and restore, tidying asks for the new place to be remembered.
      request.remember = true;
      request.before = window.frame;
      request.screen = d;
      snap.place(std::move(request));
      ++moved;
    }
  }
  log("Tidy: moved " + std::to_string(moved) + " window(s)");
  if (moved == 0) ports_.beeper.beep();
}

// --------------------------------------------------------------------- stacks

void Arranger::cycleStack() {
  auto app = ports_.applications.frontmost();
  if (!app) return;
  std::weak_ptr<int> alive = alive_;
  windows.focusedWindow(app->pid, [this, alive](std::optional<WindowRef> window, std::optional<quire::Rect> frame) {
    if (alive.lock()) cycleStackWithWindow(window, frame);
  });
}

void Arranger::cycleStackWithWindow(const std::optional<WindowRef>& window, const std::optional<quire::Rect>& frame) {
  std::optional<SnapController::ZonesAnswer> covered;
  // Both the window and its frame are needed; without them, or when the frame covers no zone, the
  // panel says so and the chain ends.
  if (window && frame) covered = snap.zonesCoveredByFrame(*frame);
  if (!covered) {
    hud.show("This window isn't in a zone", {}, std::nullopt);
    return;
  }
  std::weak_ptr<int> alive = alive_;
  windows.onScreenWindows([this, alive, covered = *covered](std::vector<OnScreenWindow> list) {
    if (alive.lock()) cycleStackWithOnScreen(list, covered.screen, covered.zones);
  });
}

void Arranger::cycleStackWithOnScreen(const std::vector<OnScreenWindow>& list, int screen, const ZoneSet& zones) {
  // The displays changed while the list was read: the zones no longer mean the same.
  if (screen < 0 || static_cast<size_t>(screen) >= snap.displayZoneFrames().size()) return;
  std::vector<OnScreenWindow> stack;
  for (const auto& w : list) {
    auto app = ports_.applications.byPid(w.pid);
    if (!app || !app->regular) continue;
    auto covered = snap.zonesCoveredByFrame(w.frame);
    if (!covered) continue;
    // The zone sets must be equal, not just overlap: a window over zones 1 and 2 isn't in the
    // stack of zone 1.
    if (covered->screen == screen && covered->zones == zones) stack.push_back(w);
  }
  const auto zoneRect = quire::ZoneHitTest::spanFrame(zones, snap.displayZoneFrames()[static_cast<size_t>(screen)]);
  const std::string label = zoneLabel(zones);
  if (stack.size() < 2) {
    hud.show("Only window in zone " + label, appIcons(stack), zoneRect);
    return;
  }
  // Taking the last entry each time visits the whole stack, provided that the list runs from front
  // to back: A, B, C becomes C, A, B and then B, C, A. Swapping the first two would only go back
  // and forth between them.
  const OnScreenWindow back = stack.back();
  std::weak_ptr<int> alive = alive_;
  windows.findWindow(back.pid, back.id,
                     [this, alive, back, stack, label, zoneRect](std::optional<WindowRef> element) {
                       if (alive.lock()) finishCycleStack(element, back, stack, label, zoneRect);
                     });
}

void Arranger::finishCycleStack(const std::optional<WindowRef>& element, const OnScreenWindow& back,
                                const std::vector<OnScreenWindow>& stack, const std::string& label,
                                const std::optional<quire::Rect>& zoneRect) {
  // The window may have closed since the list was read; nothing is focused or shown then.
  if (!element) return;
  windows.focus(*element);
  // Builds the order expected after the focus change instead of reading the windows again. Leaving
  // out the last element needs a stack that isn't empty, which the caller's test for at least two
  // windows ensures.
  std::vector<OnScreenWindow> order{back};
  order.insert(order.end(), stack.begin(), stack.end() - 1);
  hud.show("Zone " + label + " \u00B7 " + std::to_string(stack.size()) + " windows", appIcons(order), zoneRect);
}

std::vector<ImageRef> Arranger::appIcons(const std::vector<OnScreenWindow>& list) const {
  std::vector<ImageRef> out;
  if (!ports_.appIcon) return out;
  for (const auto& w : list) {
    auto app = ports_.applications.byPid(w.pid);
    // Windows without a known app or icon are skipped, so there can be fewer icons than windows;
    // the count in the panel's text comes from the stack itself.
    if (!app || app->appId.empty()) continue;
    if (auto icon = ports_.appIcon(app->appId, 96)) out.push_back(std::move(icon));
  }
  return out;
}

}  // namespace tilewick
