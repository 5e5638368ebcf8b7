/*
 * Turns the detector's camera and microphone flags into a meeting state, with a delay before each
 * switch so that short flickers have no effect. Starting captures the current arrangement and then
 * restores the meeting workspace; ending can put the captured arrangement back. The automatic path
 * runs from detectorChanged through settle, which calls start or end.
 */
#include "app/services/meeting_mode.hpp"

#include <utility>

namespace tilewick {

MeetingMode::MeetingMode(MeetingArrangements& arrangements, quire::AppConfig initialConfig, MeetingModePorts ports)
    : config(std::move(initialConfig)), ports_(ports), detector_(ports.signals, ports.logger), arrangements_(arrangements) {
  const std::weak_ptr<bool> alive = alive_;
  detector_.onChange = [this, alive] {
    if (!alive.expired()) detectorChanged();
  };
}

MeetingMode::~MeetingMode() {
  // Detached first, so the detector can't call into an object that is being destroyed.
  detector_.onChange = nullptr;
  if (pending_) ports_.scheduler.cancel(*pending_);
}

std::optional<quire::Workspace> MeetingMode::workspace() const {
  const auto& name = config.settings.meetingWorkspace;
  if (!name) return std::nullopt;
  return config.workspaceNamed(*name);
}

bool MeetingMode::callActive() const {
  // The microphone counts only under the cameraOrMicrophone trigger; a camera counts under any
  // setting.
  return detector_.cameraOn() ||
         (config.settings.meetingTrigger == quire::Settings::MeetingTrigger::cameraOrMicrophone && detector_.micOn());
}

void MeetingMode::detectorChanged() {
  if (!workspace()) return;  // a step already scheduled stays
  // A newer change replaces the waiting step. If a camera goes on and off again within startDelay,
  // the start is cancelled here and, with no meeting running, nothing new is scheduled.
  if (pending_) ports_.scheduler.cancel(*pending_);
  const bool active = callActive();
  const bool startWanted = active && !inMeeting_;
  const bool endWanted = !active && inMeeting_;
  if (!startWanted && !endWanted) return;
  const std::weak_ptr<bool> alive = alive_;
  pending_ = ports_.scheduler.after(startWanted ? startDelay : endDelay, [this, alive, startWanted] {
    if (!alive.expired()) settle(startWanted);
  });
}

void MeetingMode::settle(bool startWanted) {
  // Evaluated again because the trigger setting or the meeting state may have changed during the
  // delay.
  const bool active = callActive();
  if (startWanted && active && !inMeeting_) {
    start("call detected");
  } else if (!startWanted && !active && inMeeting_) {
    end("call ended");
  }
}

void MeetingMode::start(const std::string& reason) {
  auto meeting = workspace();
  if (!meeting) {
    ports_.beeper.beep();
    return;
  }
  inMeeting_ = true;
  startedAt_ = ports_.clock.now();
  ports_.logger.notice("Meeting mode on (" + reason + "): arranging " + meeting->name);
  const std::weak_ptr<bool> alive = alive_;
  // The workspace is restored only from the completion, so the capture sees the windows before the
  // meeting moves them. It is captured by value because the answer may come after this method has
  // returned.
  arrangements_.captureArrangement("Before meeting",
                                   [this, alive, ws = *meeting](const quire::Arrangement& before) {
                                     if (!alive.expired()) arrangeMeetingWorkspace(before, ws);
                                   });
  if (onStateChange) onStateChange();
}

void MeetingMode::arrangeMeetingWorkspace(const quire::Arrangement& before, const quire::Workspace& workspace) {
  beforeMeeting_ = before;
  arrangements_.restoreWorkspace(workspace);
}

void MeetingMode::end(const std::string& reason) {
  if (!inMeeting_) return;
  inMeeting_ = false;
  startedAt_.reset();
  ports_.logger.notice("Meeting mode off (" + reason + ")");
  if (config.settings.meetingRestoresAfter && beforeMeeting_) {
    arrangements_.restoreArrangement(*beforeMeeting_, "Meeting Ended");
  }
  // Dropped even when it was not restored, so the next meeting can't bring back an outdated
  // arrangement.
  beforeMeeting_.reset();
  if (onStateChange) onStateChange();
}

}  // namespace tilewick
