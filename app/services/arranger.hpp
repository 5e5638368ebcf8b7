#pragma once
// The arrangement service: the undo history of window moves, snapshots of the
// whole arrangement (a recent history and the display memory per set of
// displays, kept in state.json), restoring an arrangement, putting windows back
// when a set of displays reconnects, tidying displays and cycling the windows
// stacked in one zone.
//
// Main thread only. Every asynchronous answer and delayed job holds the arranger
// through a liveness token and does nothing once it is gone.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/stack_hud.hpp"
#include "app/snapping/snap_controller.hpp"
#include "app/window/window_service.hpp"
#include "app/window/window_types.hpp"
#include "core/app_config.hpp"
#include "core/arrangement.hpp"
#include "core/geometry.hpp"
#include "core/undo_stack.hpp"
#include "platform/applications.hpp"
#include "platform/beeper.hpp"
#include "platform/displays.hpp"
#include "platform/execution.hpp"
#include "platform/logger.hpp"
#include "platform/pointer_state.hpp"
#include "platform/sleep_events.hpp"
#include "platform/stack_panel.hpp"
#include "platform/state_file.hpp"

namespace tilewick {

// What the arranger needs of the system besides the window service and the
// snap controller.
struct ArrangerPorts {
  Applications& applications;
  Displays& displays;  // its change notification schedules the display check
  SleepEvents& sleep;
  PointerState& pointer;
  StackPanels& stackPanels;
  StateFile& stateFile;
  Beeper& beeper;
  Logger& logger;
  Clock& clock;
  Scheduler& scheduler;
  AppIconFn appIcon;
};

class Arranger {
 public:
  // One entry of the undo history: the moves of one undo group that arrived
  // less than 1.5 s apart.
  struct Step {
    struct Move {
      WindowRef window;
      quire::Rect before;  // before the first move recorded for it in this step
      quire::Rect after;   // after the latest one
      friend bool operator==(const Move&, const Move&) = default;
    };
    std::string group;
    std::vector<Move> moves;  // in the order the windows were first recorded
    Nanos time = 0;           // monotonic; when the latest move was added

    // Joins a move by window number (never by element or process), else appends it.
    void mergeMove(const PlacedMove& move, Nanos now);
    friend bool operator==(const Step&, const Step&) = default;
  };

  static constexpr int64_t undoLimit = 40;
  static constexpr size_t historyLimit = 12;
  static constexpr double joinSeconds = 1.5;
  static constexpr double captureDelay = 1.5;
  static constexpr double launchCaptureDelay = 2;
  static constexpr double periodicSeconds = 180;
  static constexpr double displayCheckDelay = 3;
  static constexpr double settleSeconds = 8;
  static constexpr double restoreQuietSeconds = 4;
  static constexpr double moveThreshold = 2;

  // Reads the display memory, starts the observers, the periodic capture and
  // the launch capture.
  Arranger(WindowService& windows, SnapController& snap, quire::AppConfig config, ArrangerPorts ports);
  ~Arranger();
  Arranger(const Arranger&) = delete;
  Arranger& operator=(const Arranger&) = delete;

  // ---- undo ----
  // The snap controller's `onPlaced` goes here.
  void recordMove(const PlacedMove& move);
  // Puts the step's windows where they were before it (undo) or after it (redo).
  void applyStep(const Step& step, bool undoing);
  // Takes the newest step off one side and applies it; beeps when there is none.
  void performUndo();
  void performRedo();
  // "Undo " / "Redo " and the group of the newest step on that side.
  std::optional<std::string> undoTitle() const;
  std::optional<std::string> redoTitle() const;

  // ---- arrangements ----
  // Snapshots the windows and stores the result when conditions are calm. The
  // completion gets the arrangement, stored or not, unless the arranger is gone.
  void captureArrangement(const std::string& label,
                          std::function<void(const quire::Arrangement&)> completion = {});
  // Moves the live windows of the arrangement back; the label becomes the
  // placements' undo group and, in lower case, their reason.
  void restoreArrangement(const quire::Arrangement& arrangement, const std::string& label);
  // The display memory's arrangement for the displays in force.
  std::optional<quire::Arrangement> rememberedArrangement() const;
  // Why the last save of state.json failed or was held back; nothing after one
  // that worked. `onSaveProblemChange` runs when it changes.
  const std::optional<std::string>& saveProblem() const { return saveProblem_; }
  std::function<void()> onSaveProblemChange;
  // The running applications whose windows the arranger deals with.
  std::vector<AppInfo> regularApps() const;

  // ---- tidy ----
  // Fits the captured windows into the zones of one display, or of every
  // display when none is given.
  void tidyWindows(const std::vector<CapturedWindow>& captured, std::optional<int> display);

  // ---- stacks ----
  // Brings the window at the back of the focused window's zone stack to the front.
  void cycleStack();

  // ---- internal steps, callable by tests ----
  void scheduleCapture(const std::string& label);
  void periodicCapture();
  void storeCapture(const std::vector<CapturedWindow>& captured, const std::string& capturedDisplaySet,
                    const std::string& label, const std::function<void(const quire::Arrangement&)>& completion);
  void saveDisplayMemory();
  void scheduleDisplayCheck();
  void checkDisplaySet();
  void finishRestore(const std::vector<CapturedWindow>& captured, const quire::Arrangement& arrangement,
                     const std::string& label);
  void cycleStackWithWindow(const std::optional<WindowRef>& window, const std::optional<quire::Rect>& frame);
  void cycleStackWithOnScreen(const std::vector<OnScreenWindow>& list, int screen, const ZoneSet& zones);
  void finishCycleStack(const std::optional<WindowRef>& element, const OnScreenWindow& back,
                        const std::vector<OnScreenWindow>& stack, const std::string& label,
                        const std::optional<quire::Rect>& zoneRect);
  std::vector<ImageRef> appIcons(const std::vector<OnScreenWindow>& list) const;

  // "1+2": the zone ids plus 1, ascending, joined with "+".
  static std::string zoneLabel(const ZoneSet& zones);

  // ---- fields the shell reads (and `config`, which it writes) ----
  WindowService& windows;
  SnapController& snap;
  quire::AppConfig config;
  quire::UndoStack<Step> undo{undoLimit};
  std::vector<quire::Arrangement> history;  // newest first
  quire::DisplayMemory memory;
  std::string displaySet;
  std::optional<std::string> lastRestoreNote;
  std::optional<TimerId> captureWork;
  std::optional<TimerId> displayWork;
  std::optional<Nanos> lastScreenChange;  // none: the distant past
  std::optional<Nanos> restoringUntil;    // none: the distant past
  std::optional<TimerId> periodic;
  StackHUD hud;

 private:
  void applyTaken(const std::optional<Step>& step, bool undoing);
  void schedulePeriodic();
  void captureIfAlive(const std::string& label);
  std::string currentDisplaySetKey() const;
  // The display holding the centre of a window-access frame, when it has zone frames.
  std::optional<int> screenOfFrame(const quire::Rect& axFrame) const;
  Nanos now() const;
  void log(const std::string& line);
  // Reads state.json into `memory` when it is not what was last read or
  // written, its entries taking the place of those in memory; false while the
  // file exists but cannot be read.
  bool takeOverStateFile();
  void setSaveProblem(std::optional<std::string> problem);

  ArrangerPorts ports_;
  std::optional<std::string> saveProblem_;
  // state.json could not be read: it is not written over until it can be.
  bool stateUnreadable_ = false;
  // state.json as last read or written.
  std::optional<std::string> stateWritten_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tilewick
