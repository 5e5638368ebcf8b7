#pragma once
// Meeting mode: once a call has lasted 3 s, records the arrangement as "Before
// meeting" and arranges the configured meeting workspace; once the devices have
// been free for 10 s, leaves meeting mode and, unless switched off, puts the
// windows back. Start and end can also be asked for by hand. Main thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/meeting_detector.hpp"
#include "core/app_config.hpp"
#include "core/arrangement.hpp"
#include "core/workspace.hpp"
#include "platform/beeper.hpp"
#include "platform/execution.hpp"
#include "platform/logger.hpp"
#include "platform/meeting_signals.hpp"

namespace tilewick {

// What meeting mode asks of the arranger and of automation.
class MeetingArrangements {
 public:
  virtual ~MeetingArrangements() = default;
  // The completion receives the arrangement whether or not the arranger keeps it.
  virtual void captureArrangement(const std::string& label,
                                  std::function<void(const quire::Arrangement&)> completion) = 0;
  virtual void restoreArrangement(const quire::Arrangement& arrangement, const std::string& label) = 0;
  virtual void restoreWorkspace(const quire::Workspace& workspace) = 0;
};

// The arranger and automation as meeting mode sees them; the owner keeps this
// beside both for as long as meeting mode lives.
template <class ArrangerT, class AutomationT>
class ServiceArrangements final : public MeetingArrangements {
 public:
  ServiceArrangements(ArrangerT& arranger, AutomationT& automation) : arranger_(arranger), automation_(automation) {}
  void captureArrangement(const std::string& label,
                          std::function<void(const quire::Arrangement&)> completion) override {
    arranger_.captureArrangement(label, std::move(completion));
  }
  void restoreArrangement(const quire::Arrangement& arrangement, const std::string& label) override {
    arranger_.restoreArrangement(arrangement, label);
  }
  void restoreWorkspace(const quire::Workspace& workspace) override { automation_.restoreWorkspace(workspace); }

 private:
  ArrangerT& arranger_;
  AutomationT& automation_;
};

struct MeetingModePorts {
  MeetingSignals& signals;
  Scheduler& scheduler;
  Clock& clock;
  Beeper& beeper;
  Logger& logger;
};

class MeetingMode {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  static constexpr double startDelay = 3;
  static constexpr double endDelay = 10;

  // Makes the detector (which evaluates the devices at once, before meeting mode
  // listens to it: a call already running waits for the next change).
  MeetingMode(MeetingArrangements& arrangements, quire::AppConfig config, MeetingModePorts ports);
  ~MeetingMode();
  MeetingMode(const MeetingMode&) = delete;
  MeetingMode& operator=(const MeetingMode&) = delete;

  // Replaced by the owner after every configuration change, with no other effect.
  quire::AppConfig config;
  // Called after every start and end.
  std::function<void()> onStateChange;

  const MeetingDetector& detector() const { return detector_; }
  bool inMeeting() const { return inMeeting_; }
  std::optional<TimePoint> startedAt() const { return startedAt_; }
  const std::optional<quire::Arrangement>& beforeMeeting() const { return beforeMeeting_; }
  // The workspace named by the meeting workspace setting, when there is one.
  std::optional<quire::Workspace> workspace() const;

  // Turns meeting mode on, also when it is on already; beeps when there is no
  // meeting workspace.
  void start(const std::string& reason);
  // Turns meeting mode off when it is on.
  void end(const std::string& reason);

 private:
  bool callActive() const;
  void detectorChanged();
  void settle(bool startWanted);
  void arrangeMeetingWorkspace(const quire::Arrangement& before, const quire::Workspace& workspace);

  MeetingModePorts ports_;
  MeetingDetector detector_;
  MeetingArrangements& arrangements_;
  bool inMeeting_ = false;
  std::optional<TimePoint> startedAt_;
  std::optional<quire::Arrangement> beforeMeeting_;
  std::optional<TimerId> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilewick
