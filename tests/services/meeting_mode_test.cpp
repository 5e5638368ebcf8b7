/*
 * Tests how meeting mode turns device signals into window arrangements, with simulated cameras and
 * microphones and a fake clock. MeetingDetector reduces the devices to two states, camera and
 * microphone in use, and reports changes; MeetingMode waits out a delay before it starts or ends a
 * meeting. A start first asks for a capture of the current windows and arranges the workspace when
 * the answer comes, and an end puts the captured windows back. Captures are answered by hand here,
 * so tests can place an end or a destruction between request and answer.
 */
#include "app/services/meeting_mode.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "platform/fake_time.hpp"
#include "platform/sim/sim_meeting_signals.hpp"
#include "snapping/recording_logger.hpp"

namespace tilewick {
namespace {

using quire::AppConfig;
using Trigger = quire::Settings::MeetingTrigger;

// Distinct and not zero, because a default microphone of 0 means that there is none.
constexpr MeetingDeviceId kCamera = 11, kSecondCamera = 12, kMic = 21, kOtherMic = 22;

class CountingBeeper final : public Beeper {
 public:
  void beep() override { ++beeps; }
  int beeps = 0;
};

// Hands captures back only when the test says so, as the arranger does later.
class RecordingArrangements final : public MeetingArrangements {
 public:
  // The completion is stored and not called, so the caller returns with its capture still open.
  void captureArrangement(const std::string& label,
                          std::function<void(const quire::Arrangement&)> completion) override {
    captures.push_back({label, std::move(completion)});
  }
  void restoreArrangement(const quire::Arrangement& arrangement, const std::string& label) override {
    restores.push_back({arrangement, label});
  }
  // Keeps the name alone, which is enough to see which workspace was arranged and how often.
  void restoreWorkspace(const quire::Workspace& workspace) override { workspaces.push_back(workspace.name); }

  // Answers the oldest capture still open with an arrangement of that label.
  void answerCapture(const std::string& displaySet) {
    // Needs at least one open capture. The entry is moved out and erased before its completion
    // runs, so a completion that asks for another capture can't disturb the one being answered.
    auto capture = std::move(captures.front());
    captures.erase(captures.begin());
    quire::Arrangement a;
    a.label = capture.first;
    // The test's own mark: it shows later which answer was stored or restored.
    a.displaySet = displaySet;
    capture.second(a);
  }

  std::vector<std::pair<std::string, std::function<void(const quire::Arrangement&)>>> captures;
  std::vector<std::pair<quire::Arrangement, std::string>> restores;
  std::vector<std::string> workspaces;
};

// The setting "call" has to find the workspace named "Call", so the defaults also cover a match
// that ignores case. An empty setting stands for no meeting workspace at all.
AppConfig meetingConfig(std::optional<std::string> workspaceSetting = "call", Trigger trigger = Trigger::camera,
                        bool restoresAfter = true) {
  AppConfig config = AppConfig::defaultConfig();
  quire::Workspace call;
  call.name = "Call";
  config.workspaces.push_back(call);
  config.settings.meetingWorkspace = std::move(workspaceSetting);
  config.settings.meetingTrigger = trigger;
  config.settings.meetingRestoresAfter = restoresAfter;
  return config;
}

class MeetingTest : public ::testing::Test {
 protected:
  MeetingTest() {
    // Set before a detector exists, since it reads the devices when it is built.
    signals.cameraList = {kCamera, kSecondCamera};
    signals.defaultMic = kMic;
  }

  // The reference stays valid until the next make() or mode.reset(). The callback is attached
  // after construction, so stateChanges counts nothing from the constructor.
  MeetingMode& make(AppConfig config = meetingConfig()) {
    mode = std::make_unique<MeetingMode>(arrangements, std::move(config),
                                         MeetingModePorts{signals, scheduler, clock, beeper, logger});
    mode->onStateChange = [this] { ++stateChanges; };
    return *mode;
  }

  // Looks for ordinary messages only: the flag is fixed to false, so a problem with the same text
  // doesn't match.
  bool logged(const std::string& text) const {
    return std::find(logger.lines.begin(), logger.lines.end(), LogLine{false, text}) != logger.lines.end();
  }

  sim::SimMeetingSignals signals;
  FakeClock clock;
  FakeScheduler scheduler{clock};
  CountingBeeper beeper;
  RecordingLogger logger;
  RecordingArrangements arrangements;
  // Declared below the ports and the arrangements it works with, so it is destroyed before them.
  std::unique_ptr<MeetingMode> mode;
  int stateChanges = 0;
};

// --- Detector

TEST_F(MeetingTest, DetectorReadsEveryCameraAndTheWatchedMicrophone) {
  struct Case {
    const char* name;
    // A device left out of its map has no state set and is expected to read as free; an empty
    // value stands for one whose state can't be read.
    std::map<MeetingDeviceId, std::optional<bool>> cameras, mics;
    bool cameraOn, micOn;
    std::string status;
  };
  // One busy camera is enough, whichever it is, but only the default microphone counts: kOtherMic
  // in use leaves the state off. The camera count in the text is the number of devices, not of
  // those in use.
  const std::vector<Case> cases = {
      {"all free", {}, {}, false, false, "camera off, microphone off \u00B7 2 camera(s)"},
      {"second camera", {{kSecondCamera, true}}, {}, true, false, "camera in use, microphone off \u00B7 2 camera(s)"},
      {"unreadable camera counts as free", {{kCamera, std::nullopt}}, {{kMic, true}}, false, true,
       "camera off, microphone in use \u00B7 2 camera(s)"},
      {"unreadable microphone", {{kCamera, true}}, {{kMic, std::nullopt}}, true, false,
       "camera in use, microphone off \u00B7 2 camera(s)"},
      {"another microphone in use", {}, {{kOtherMic, true}}, false, false,
       "camera off, microphone off \u00B7 2 camera(s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signals.cameraStates = c.cameras;
    signals.micStates = c.mics;
    // Built after the states are set and sent no signal, so the results come from the first
    // reading.
    MeetingDetector detector(signals, logger);
    EXPECT_EQ(detector.cameraOn(), c.cameraOn);
    EXPECT_EQ(detector.micOn(), c.micOn);
    EXPECT_EQ(detector.statusText(), c.status);
  }
}

TEST_F(MeetingTest, DetectorReportsAndLogsOnlyChanges) {
  MeetingDetector detector(signals, logger);
  int changes = 0;
  detector.onChange = [&] { ++changes; };
  signals.setCameraInUse(kCamera, true);
  signals.setCameraInUse(kSecondCamera, true);  // still "in use"
  signals.setMicrophoneInUse(kMic, true);
  signals.setCameraInUse(kCamera, false);
  signals.setCameraInUse(kSecondCamera, false);
  // Five signals make three changes. The second camera joins while the first is on, and the first
  // leaves while the second is on, so neither moves the combined state.
  EXPECT_EQ(changes, 3);
  // The full list is compared, which also shows that the initial state is not logged.
  EXPECT_EQ(logger.lines, (std::vector<LogLine>{
                              {false, "Meeting detector: camera in use, microphone off \u00B7 2 camera(s)"},
                              {false, "Meeting detector: camera in use, microphone in use \u00B7 2 camera(s)"},
                              {false, "Meeting detector: camera off, microphone in use \u00B7 2 camera(s)"},
                          }));
}

TEST_F(MeetingTest, DetectorListensToNewDevicesAndKeepsOldListeners) {
  MeetingDetector detector(signals, logger);
  EXPECT_EQ(signals.cameraListeners.count(kCamera), 1u);

  // A camera leaves and a new one arrives: the new one is listened to, the old keeps its listener.
  signals.setCameras({kSecondCamera, 13});
  EXPECT_EQ(detector.cameras(), (std::vector<MeetingDeviceId>{kSecondCamera, 13}));
  EXPECT_EQ(signals.cameraListeners.count(13), 1u);
  EXPECT_EQ(signals.cameraListeners.count(kSecondCamera), 1u);
  // The camera that left keeps its listener, and the one that stayed still has exactly one, so a
  // changed list adds listeners only for ids not seen before.
  EXPECT_EQ(signals.cameraListeners.count(kCamera), 1u);
  signals.setCameraInUse(13, true);
  EXPECT_TRUE(detector.cameraOn());
  EXPECT_EQ(detector.statusText(), "camera in use, microphone off \u00B7 2 camera(s)");

  // The default microphone: a new one gets its own listener, none leaves the watched one.
  EXPECT_EQ(detector.micDevice(), kMic);
  signals.setDefaultMicrophone(kOtherMic);
  EXPECT_EQ(detector.micDevice(), kOtherMic);
  // Losing the default microphone is no reason to stop watching the last known one.
  signals.setDefaultMicrophone(0);
  EXPECT_EQ(detector.micDevice(), kOtherMic);
  signals.setMicrophoneInUse(kOtherMic, true);
  EXPECT_TRUE(detector.micOn());
  signals.setDefaultMicrophone(kMic);
  // Switching away doesn't remove a listener, so coming back to kMic adds a second one for the
  // same device.
  EXPECT_EQ(signals.micListeners.count(kMic), 2u) << "switching back listens again";
  // The other microphone is still in use, but it is no longer the watched one.
  EXPECT_FALSE(detector.micOn());
}

TEST_F(MeetingTest, ListenersOfADroppedDetectorDoNothing) {
  auto detector = std::make_unique<MeetingDetector>(signals, logger);
  detector->onChange = [] { FAIL() << "called after the detector was dropped"; };
  // The simulated signals still hold the listeners after this, so each of them has to notice by
  // itself that its detector is gone.
  detector.reset();
  signals.setCameraInUse(kCamera, true);
  signals.setCameras({kCamera, 14});
  signals.setDefaultMicrophone(kOtherMic);
  EXPECT_TRUE(logger.lines.empty());
}

// --- Meeting mode, driven by the devices

TEST_F(MeetingTest, ACallLasting3SecondsStartsTheMeetingWorkspace) {
  auto& meeting = make();
  signals.setCameraInUse(kCamera, true);
  // The start is due 3 s after the signal. Stopping at 2.9 s and then adding 0.1 s pins the limit
  // from both sides.
  scheduler.advance(2.9);
  EXPECT_FALSE(meeting.inMeeting());
  scheduler.advance(0.1);
  ASSERT_TRUE(meeting.inMeeting());
  EXPECT_EQ(meeting.startedAt(), clock.now());
  EXPECT_EQ(stateChanges, 1) << "told before the capture comes back";
  EXPECT_TRUE(logged("Meeting mode on (call detected): arranging Call"));
  // The order matters: the windows must be captured before the workspace moves them, so no
  // workspace may be arranged while this capture is open.
  ASSERT_EQ(arrangements.captures.size(), 1u);
  EXPECT_EQ(arrangements.captures[0].first, "Before meeting");
  EXPECT_TRUE(arrangements.workspaces.empty());

  arrangements.answerCapture("d1");
  EXPECT_EQ(arrangements.workspaces, std::vector<std::string>{"Call"});
  ASSERT_TRUE(meeting.beforeMeeting());
  EXPECT_EQ(meeting.beforeMeeting()->displaySet, "d1");

  // A pause of 5 s is not the end.
  signals.setCameraInUse(kCamera, false);
  // Half of the 10 s an end needs. The camera comes back in time, and the 20 s that follow would
  // show an end that had not been called off.
  scheduler.advance(5);
  signals.setCameraInUse(kCamera, true);
  scheduler.advance(20);
  EXPECT_TRUE(meeting.inMeeting());
  EXPECT_TRUE(arrangements.restores.empty());

  // Free for 10 s: the end, and the windows go back.
  signals.setCameraInUse(kCamera, false);
  // Counted from the latest release of the camera: nothing at 9.9 s, the end at 10 s.
  scheduler.advance(9.9);
  EXPECT_TRUE(meeting.inMeeting());
  scheduler.advance(0.1);
  EXPECT_FALSE(meeting.inMeeting());
  EXPECT_FALSE(meeting.startedAt());
  EXPECT_FALSE(meeting.beforeMeeting());
  EXPECT_EQ(stateChanges, 2);
  EXPECT_TRUE(logged("Meeting mode off (call ended)"));
  ASSERT_EQ(arrangements.restores.size(), 1u);
  EXPECT_EQ(arrangements.restores[0].first.displaySet, "d1");
  EXPECT_EQ(arrangements.restores[0].second, "Meeting Ended");
}

TEST_F(MeetingTest, ShortOrIgnoredSignalsStartNoMeeting) {
  struct Case {
    const char* name;
    AppConfig config;
    bool camera, mic;
    // The third case uses exactly 3 s, the shortest time that starts a meeting; 2.5 s falls short.
    double lasting;  // seconds the devices stay in use
    bool meeting;
  };
  const std::vector<Case> cases = {
      {"camera for 2.5 s", meetingConfig(), true, false, 2.5, false},
      {"microphone with the camera trigger", meetingConfig("call", Trigger::camera), false, true, 60, false},
      {"microphone with the camera-or-microphone trigger", meetingConfig("call", Trigger::cameraOrMicrophone),
       false, true, 3, true},
      {"no meeting workspace set", meetingConfig(std::nullopt), true, false, 60, false},
      {"a workspace name that matches none", meetingConfig("standup"), true, false, 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared directly, without a signal, while no meeting mode is listening.
    signals.cameraStates.clear();
    signals.micStates.clear();
    auto& meeting = make(c.config);
    if (c.camera) signals.setCameraInUse(kCamera, true);
    if (c.mic) signals.setMicrophoneInUse(kMic, true);
    scheduler.advance(c.lasting);
    if (c.camera) signals.setCameraInUse(kCamera, false);
    if (c.mic) signals.setMicrophoneInUse(kMic, false);
    // Gives a start that was wrongly left scheduled time to show itself. The case with a meeting
    // skips this, since 60 free seconds would end it.
    if (!c.meeting) scheduler.advance(60);
    EXPECT_EQ(meeting.inMeeting(), c.meeting);
    // Without a usable workspace a call is ignored quietly. The beep is kept for a start that was
    // really attempted.
    EXPECT_EQ(beeper.beeps, 0);
    // Dropped while its end may still be scheduled; the 60 s after it let leftover timers run out
    // before the next case.
    mode.reset();
    scheduler.advance(60);
  }
}

TEST_F(MeetingTest, ACallRunningAtStartWaitsForTheNextChange) {
  // Set without a signal, so the camera is already busy when the detector first reads it. The mode
  // must not take that as a call beginning.
  signals.cameraStates[kCamera] = true;
  auto& meeting = make();
  scheduler.advance(60);
  EXPECT_FALSE(meeting.inMeeting());
  // The trigger is the camera alone, yet a microphone change makes the mode judge the state again
  // and find the camera on.
  signals.setMicrophoneInUse(kMic, true);  // a change; the camera is still on
  scheduler.advance(3);
  EXPECT_TRUE(meeting.inMeeting());
}

TEST_F(MeetingTest, AScheduledStartRejudgesTheWorkspaceAndBeepsWithoutOne) {
  auto& meeting = make();
  signals.setCameraInUse(kCamera, true);
  // Taken away while the start is waiting. The decision made at the signal is not final: the
  // workspace is looked up again when the 3 s are over.
  meeting.config = meetingConfig(std::nullopt);
  scheduler.advance(3);
  EXPECT_FALSE(meeting.inMeeting());
  EXPECT_EQ(beeper.beeps, 1);
  EXPECT_TRUE(arrangements.captures.empty());
  EXPECT_EQ(stateChanges, 0);
}

TEST_F(MeetingTest, WithoutRestoringAfterTheWindowsStayInTheMeetingWorkspace) {
  auto& meeting = make(meetingConfig("call", Trigger::camera, false));
  meeting.start("menu");
  arrangements.answerCapture("d1");
  meeting.end("menu");
  EXPECT_TRUE(arrangements.restores.empty());
  // The captured arrangement is dropped even though it was not used, so it can't be restored after
  // some later meeting.
  EXPECT_FALSE(meeting.beforeMeeting());
}

// --- By hand

TEST_F(MeetingTest, StartAndEndByHand) {
  auto& meeting = make();
  meeting.end("menu");
  EXPECT_EQ(stateChanges, 0) << "an end outside a meeting does nothing";
  EXPECT_TRUE(logger.lines.empty());

  meeting.start("menu");
  arrangements.answerCapture("first");
  meeting.start("menu again");  // no guard: captures and arranges again
  EXPECT_EQ(stateChanges, 2);
  EXPECT_TRUE(logged("Meeting mode on (menu again): arranging Call"));
  arrangements.answerCapture("second");
  // The second capture replaces the first, so the end goes back to the windows as they were at the
  // second start.
  EXPECT_EQ(meeting.beforeMeeting()->displaySet, "second");
  EXPECT_EQ(arrangements.workspaces, (std::vector<std::string>{"Call", "Call"}));

  meeting.end("menu");
  EXPECT_TRUE(logged("Meeting mode off (menu)"));
  ASSERT_EQ(arrangements.restores.size(), 1u);
  EXPECT_EQ(arrangements.restores[0].first.displaySet, "second");
  // Two starts and one end. The end that came before any meeting added nothing.
  EXPECT_EQ(stateChanges, 3);
}

TEST_F(MeetingTest, AMeetingEndedBeforeItsCaptureCameBackRestoresNothing) {
  auto& meeting = make();
  meeting.start("menu");
  // The capture is still open, so there is no arrangement to go back to.
  meeting.end("menu");
  EXPECT_TRUE(arrangements.restores.empty());
  arrangements.answerCapture("late");
  EXPECT_EQ(meeting.beforeMeeting()->displaySet, "late") << "stored all the same";
  // The late answer still arranges the workspace, although the meeting is over and stays over.
  EXPECT_EQ(arrangements.workspaces, std::vector<std::string>{"Call"});
  EXPECT_FALSE(meeting.inMeeting());
}

TEST_F(MeetingTest, AManualEndLeavesTheScheduledStepToRejudge) {
  auto& meeting = make();
  signals.setCameraInUse(kCamera, true);
  scheduler.advance(3);
  signals.setCameraInUse(kCamera, false);  // end scheduled in 10 s
  meeting.end("menu");
  signals.setCameraInUse(kCamera, true);  // not in a meeting: a start is scheduled
  scheduler.advance(3);
  EXPECT_TRUE(meeting.inMeeting());
  // The start after 3 s, the end by hand and the second start make three. The end scheduled
  // earlier must not close the new meeting or add a fourth.
  EXPECT_EQ(stateChanges, 3);
}

TEST_F(MeetingTest, ADroppedMeetingModeIgnoresLateAnswersAndTimers) {
  auto& meeting = make();
  signals.setCameraInUse(kCamera, true);
  scheduler.advance(3);
  ASSERT_TRUE(meeting.inMeeting());
  signals.setCameraInUse(kCamera, false);
  // Three things outlive the mode here: an open capture, an end due in 10 s and the device
  // listeners. The lines below set off each of them in turn.
  mode.reset();
  arrangements.answerCapture("late");
  scheduler.advance(20);
  signals.setCameraInUse(kCamera, true);
  EXPECT_TRUE(arrangements.workspaces.empty());
  EXPECT_TRUE(arrangements.restores.empty());
}

TEST_F(MeetingTest, TheServicesAdapterForwardsToTheArrangerAndAutomation) {
  // Derives from no interface: the adapter needs just these two members. The capture is answered
  // before the call returns, so a start is complete by the time start() comes back.
  struct Arranger {
    void captureArrangement(const std::string& label, std::function<void(const quire::Arrangement&)> done) {
      calls.push_back("capture " + label);
      done({});
    }
    void restoreArrangement(const quire::Arrangement&, const std::string& label) { calls.push_back("restore " + label); }
    std::vector<std::string> calls;
  } arranger;
  struct Automation {
    void restoreWorkspace(const quire::Workspace& w) { calls.push_back("workspace " + w.name); }
    std::vector<std::string> calls;
  } automation;
  ServiceArrangements services(arranger, automation);
  MeetingMode meeting(services, meetingConfig(), MeetingModePorts{signals, scheduler, clock, beeper, logger});
  meeting.start("menu");
  meeting.end("menu");
  // Captures and restores go to one service and the workspace to the other. Each keeps its own
  // list, so the order between the two is not checked here.
  EXPECT_EQ(arranger.calls, (std::vector<std::string>{"capture Before meeting", "restore Meeting Ended"}));
  EXPECT_EQ(automation.calls, std::vector<std::string>{"workspace Call"});
}

}  // namespace
}  // namespace tilewick
