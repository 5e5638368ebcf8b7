#include "platform/linux/linux_meeting_signals.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tilewick {
namespace {

TEST(LinuxMeetingSignals, OnlyCaptureDevicesAreCameras) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {":capture:", true},
      {":video_output:", false},
      {":capture:video_output:", true},
      {"", false},
      {":radio:", false},
  };
  for (const auto& [caps, camera] : cases) EXPECT_EQ(isCaptureCapability(caps), camera) << caps;
}

// Whatever this machine has (often no camera and no sound server), the source
// starts, answers and stops cleanly, and answers that arrive after it is gone do nothing.
TEST(LinuxMeetingSignals, StartsAndStopsWithoutDevices) {
  static int argc = 1;
  static char name[] = "linux_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  ManualExecutor main;
  {
    LinuxMeetingSignals source(main);
    for (MeetingDeviceId camera : source.cameras()) {
      EXPECT_NE(camera, 0u);
      EXPECT_TRUE(source.cameraInUse(camera).has_value());
    }
    source.listenToDefaultMicrophone([] {});
    EXPECT_FALSE(source.microphoneInUse(12345).has_value());
  }
  main.runAll();
}

}  // namespace
}  // namespace tilewick
