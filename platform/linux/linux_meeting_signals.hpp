#pragma once
// Cameras and the microphone in use on Linux. Cameras: the video4linux capture
// devices known to udev; one is in use while some process holds its node open
// (found by scanning /proc/*/fd for its device number), looked at again on every
// open and close inotify reports on the node. The microphone: the default
// source of the sound server (PulseAudio or PipeWire through libpulse) is in use
// while it is RUNNING; the connection is made again when the server restarts.
// Listeners run on the main thread.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/meeting_signals.hpp"

namespace tilewick {

// Whether the capability list udev gives a video4linux device (":capture:...")
// makes it a camera.
bool isCaptureCapability(const std::string& capabilities);

class LinuxMeetingSignals final : public MeetingSignals {
 public:
  // soundServerRetry: how long to wait before connecting again to a sound
  // server that is absent or went away.
  explicit LinuxMeetingSignals(Executor& main, std::chrono::milliseconds soundServerRetry = std::chrono::seconds(2));
  ~LinuxMeetingSignals() override;
  LinuxMeetingSignals(const LinuxMeetingSignals&) = delete;
  LinuxMeetingSignals& operator=(const LinuxMeetingSignals&) = delete;

  std::vector<MeetingDeviceId> cameras() override;
  void listenToCameraList(Job onChange) override;
  std::optional<bool> cameraInUse(MeetingDeviceId camera) override;
  void listenToCamera(MeetingDeviceId camera, Job onChange) override;
  MeetingDeviceId defaultMicrophone() override;
  void listenToDefaultMicrophone(Job onChange) override;
  std::optional<bool> microphoneInUse(MeetingDeviceId microphone) override;
  void listenToMicrophone(MeetingDeviceId microphone, Job onChange) override;

  // Connections asked of the sound server so far.
  int soundServerAttempts() const;

  // What the sound server reported last; filled on its thread.
  struct Sound {
    std::string defaultSource;
    std::set<std::string> running;
    friend bool operator==(const Sound&, const Sound&) = default;
  };

 private:
  struct Cameras;
  struct Pulse;
  void publishSound();
  MeetingDeviceId microphoneId(const std::string& name);

  Executor& main_;
  std::unique_ptr<Cameras> cameras_;
  std::unique_ptr<Pulse> pulse_;
  std::mutex soundMutex_;
  Sound reported_;   // guarded by soundMutex_
  Sound published_;  // main thread
  std::map<std::string, MeetingDeviceId> micIds_;
  std::vector<Job> defaultMicListeners_;
  std::multimap<MeetingDeviceId, Job> micListeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilewick
