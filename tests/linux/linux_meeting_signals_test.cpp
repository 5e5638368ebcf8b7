#include "platform/linux/linux_meeting_signals.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <thread>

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

void ensureApp() {
  static int argc = 1;
  static char name[] = "linux_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Whatever this machine has (often no camera and no sound server), the source
// starts, answers and stops cleanly, and answers that arrive after it is gone do nothing.
TEST(LinuxMeetingSignals, StartsAndStopsWithoutDevices) {
  ensureApp();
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

// With no sound server to reach, attempts come one per retry interval; they
// used to double on every round until a core was busy with them.
TEST(LinuxMeetingSignals, AnAbsentSoundServerIsRetriedOnceAtATime) {
  ::setenv("PULSE_SERVER", "unix:/nonexistent/tilewick-test-pulse", 1);
  ::setenv("PULSE_CLIENTCONFIG", "/dev/null", 1);  // no autospawn from a user file
  ensureApp();
  ManualExecutor main;
  {
    const auto retry = std::chrono::milliseconds(20);
    LinuxMeetingSignals source(main, retry);
    const auto start = std::chrono::steady_clock::now();
    while (source.soundServerAttempts() < 6) std::this_thread::sleep_for(retry);
    const auto rounds = (std::chrono::steady_clock::now() - start) / retry;
    EXPECT_LE(source.soundServerAttempts(), rounds + 2);
  }
  ::unsetenv("PULSE_SERVER");
  ::unsetenv("PULSE_CLIENTCONFIG");
  main.runAll();
}

}  // namespace
}  // namespace tilewick
