/*
 * Answers device queries from public fields and runs listeners only from the setters. Each setter
 * stores the new state before it calls fire, so a listener that queries the object sees the new
 * value. Writing to a field directly changes what the queries return but notifies nobody.
 */
#pragma once
// Cameras and microphones in memory. The setters change a device and call its
// listeners at once, on the caller's thread, as the system would report it.
#include <map>
#include <optional>
#include <vector>

#include "platform/meeting_signals.hpp"

namespace tilewick::sim {

class SimMeetingSignals final : public MeetingSignals {
 public:
  std::vector<MeetingDeviceId> cameras() override { return cameraList; }
  void listenToCameraList(Job onChange) override { cameraListListeners.push_back(std::move(onChange)); }
  std::optional<bool> cameraInUse(MeetingDeviceId camera) override { return stateOf(cameraStates, camera); }
  void listenToCamera(MeetingDeviceId camera, Job onChange) override {
    cameraListeners.emplace(camera, std::move(onChange));
  }
  MeetingDeviceId defaultMicrophone() override { return defaultMic; }
  void listenToDefaultMicrophone(Job onChange) override { defaultMicListeners.push_back(std::move(onChange)); }
  std::optional<bool> microphoneInUse(MeetingDeviceId microphone) override { return stateOf(micStates, microphone); }
  void listenToMicrophone(MeetingDeviceId microphone, Job onChange) override {
    micListeners.emplace(microphone, std::move(onChange));
  }

  void setCameras(std::vector<MeetingDeviceId> list) {
    cameraList = std::move(list);
    fire(cameraListListeners);
  }
  // Nothing: the device cannot be read.
  void setCameraInUse(MeetingDeviceId camera, std::optional<bool> inUse) {
    cameraStates[camera] = inUse;
    fire(cameraListeners, camera);
  }
  void setDefaultMicrophone(MeetingDeviceId microphone) {
    defaultMic = microphone;
    fire(defaultMicListeners);
  }
  void setMicrophoneInUse(MeetingDeviceId microphone, std::optional<bool> inUse) {
    micStates[microphone] = inUse;
    fire(micListeners, microphone);
  }

  std::vector<MeetingDeviceId> cameraList;
  std::map<MeetingDeviceId, std::optional<bool>> cameraStates, micStates;
  MeetingDeviceId defaultMic = 0;
  std::vector<Job> cameraListListeners, defaultMicListeners;
  // One device can have several listeners; equal keys in a multimap keep their insertion order, so
  // they run in the order they were added.
  std::multimap<MeetingDeviceId, Job> cameraListeners, micListeners;

 private:
  // An id with no entry reads as not in use, while an entry that holds nothing reads as
  // unreadable: after setCameraInUse(7, std::nullopt), camera 7 gives nothing and camera 8, never
  // set, gives false.
  static std::optional<bool> stateOf(const std::map<MeetingDeviceId, std::optional<bool>>& states,
                                     MeetingDeviceId id) {
    auto it = states.find(id);
    return it == states.end() ? std::optional<bool>(false) : it->second;
  }
  // Copies first: a listener may add listeners.
  static void fire(std::vector<Job> jobs) {
    // A listener added by one of these jobs is not in the copy, so it first runs on the next
    // change.
    for (auto& job : jobs) job();
  }
  static void fire(const std::multimap<MeetingDeviceId, Job>& listeners, MeetingDeviceId id) {
    std::vector<Job> jobs;
    for (auto [it, end] = listeners.equal_range(id); it != end; ++it) jobs.push_back(it->second);
    fire(std::move(jobs));
  }
};

}  // namespace tilewick::sim
