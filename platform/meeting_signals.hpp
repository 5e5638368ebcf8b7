#pragma once
// Whether a camera or the default microphone is in use anywhere on the system.
// The program never opens a device itself. Main thread; listeners run there and
// stay for the life of the source.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/execution.hpp"

namespace tilewick {

using MeetingDeviceId = uint64_t;  // 0 is no device

class MeetingSignals {
 public:
  virtual ~MeetingSignals() = default;

  // The capture cameras, in the system's order.
  virtual std::vector<MeetingDeviceId> cameras() = 0;
  virtual void listenToCameraList(Job onChange) = 0;
  // Nothing when the device cannot be read.
  virtual std::optional<bool> cameraInUse(MeetingDeviceId camera) = 0;
  virtual void listenToCamera(MeetingDeviceId camera, Job onChange) = 0;

  // The default input device; 0 when there is none or it cannot be read.
  virtual MeetingDeviceId defaultMicrophone() = 0;
  virtual void listenToDefaultMicrophone(Job onChange) = 0;
  virtual std::optional<bool> microphoneInUse(MeetingDeviceId microphone) = 0;
  virtual void listenToMicrophone(MeetingDeviceId microphone, Job onChange) = 0;
};

}  // namespace tilewick
