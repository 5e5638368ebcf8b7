#pragma once
// Whether a camera is in use anywhere on the system and whether the default
// microphone is. Listens to the device lists and to each device it has seen;
// listeners stay for the life of the signal source and do nothing once the
// detector is gone. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/logger.hpp"
#include "platform/meeting_signals.hpp"

namespace tilewick {

class MeetingDetector {
 public:
  // Starts listening and evaluates the devices once.
  MeetingDetector(MeetingSignals& signals, Logger& logger);
  MeetingDetector(const MeetingDetector&) = delete;
  MeetingDetector& operator=(const MeetingDetector&) = delete;

  bool cameraOn() const { return cameraOn_; }
  bool micOn() const { return micOn_; }
  // Called after `cameraOn` or `micOn` changed.
  std::function<void()> onChange;
  // The cameras of the last list read, and the microphone listened to (0: none).
  const std::vector<MeetingDeviceId>& cameras() const { return cameras_; }
  MeetingDeviceId micDevice() const { return micDevice_; }

  // "camera in use, microphone off · 2 camera(s)".
  std::string statusText() const;

  void refreshCameras();
  void refreshMicrophone();
  void evaluate();

 private:
  Job ifAlive(void (MeetingDetector::*step)());

  MeetingSignals& signals_;
  Logger& logger_;
  bool cameraOn_ = false;
  bool micOn_ = false;
  std::vector<MeetingDeviceId> cameras_;
  MeetingDeviceId micDevice_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tilewick
