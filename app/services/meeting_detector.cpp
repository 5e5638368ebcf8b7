/*
 * Reduces the state of several devices to two flags, camera and microphone in use, and reports
 * when either flips. Listeners on the device lists lead to the refresh methods, which add
 * listeners for new devices; those lead straight to evaluate, which asks the devices afresh.
 */
#include "app/services/meeting_detector.hpp"

#include <algorithm>

namespace tilewick {

MeetingDetector::MeetingDetector(MeetingSignals& signals, Logger& logger) : signals_(signals), logger_(logger) {
  // Listening starts before the first reading, so a device that appears in between is not missed.
  signals_.listenToCameraList(ifAlive(&MeetingDetector::refreshCameras));
  signals_.listenToDefaultMicrophone(ifAlive(&MeetingDetector::refreshMicrophone));
  refreshCameras();
  refreshMicrophone();
}

Job MeetingDetector::ifAlive(void (MeetingDetector::*step)()) {
  // The weak reference is tested before the member call, since the signal source may outlive the
  // detector.
  const std::weak_ptr<bool> alive = alive_;
  return [this, alive, step] {
    if (!alive.expired()) (this->*step)();
  };
}

std::string MeetingDetector::statusText() const {
  return std::string("camera ") + (cameraOn_ ? "in use" : "off") + ", microphone " + (micOn_ ? "in use" : "off") +
         " \u00B7 " + std::to_string(cameras_.size()) + " camera(s)";
}

void MeetingDetector::refreshCameras() {
  std::vector<MeetingDeviceId> list = signals_.cameras();
  for (MeetingDeviceId camera : list) {
    // Devices that left the list keep their listeners.
    if (std::find(cameras_.begin(), cameras_.end(), camera) == cameras_.end()) {
      signals_.listenToCamera(camera, ifAlive(&MeetingDetector::evaluate));
    }
  }
  cameras_ = std::move(list);
  evaluate();
}

void MeetingDetector::refreshMicrophone() {
  const MeetingDeviceId device = signals_.defaultMicrophone();
  if (device != 0 && device != micDevice_) {
    signals_.listenToMicrophone(device, ifAlive(&MeetingDetector::evaluate));
    micDevice_ = device;
  }
  evaluate();
}

void MeetingDetector::evaluate() {
  // A device whose state can't be read counts as not in use.
  const bool camera = std::any_of(cameras_.begin(), cameras_.end(),
                                  [this](MeetingDeviceId id) { return signals_.cameraInUse(id).value_or(false); });
  const bool mic = micDevice_ != 0 && signals_.microphoneInUse(micDevice_).value_or(false);
  // A second camera switched on while one is already in use changes neither flag, so nothing is
  // logged or reported.
  if (camera == cameraOn_ && mic == micOn_) return;
  cameraOn_ = camera;
  micOn_ = mic;
  logger_.notice("Meeting detector: " + statusText());
  if (onChange) onChange();
}

}  // namespace tilewick
