#include "platform/fake_time.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tilewick {
namespace {

TEST(ManualExecutor, RunsJobsInPostOrderOnlyWhenTold) {
  ManualExecutor exec;
  std::vector<int> seen;
  exec.post([&] { seen.push_back(1); });
  exec.post([&] {
    seen.push_back(2);
    exec.post([&] { seen.push_back(3); });  // posted while running: runs later
  });
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(exec.pending(), 2u);
  EXPECT_TRUE(exec.runOne());
  EXPECT_EQ(seen, std::vector<int>({1}));
  // Counts job 2 and the job it posts while running, so runAll goes on until nothing is left.
  EXPECT_EQ(exec.runAll(), 2u);
  EXPECT_EQ(seen, std::vector<int>({1, 2, 3}));
  EXPECT_FALSE(exec.runOne());
}

TEST(FakeScheduler, FiresTimersInDueOrderWithTheClockAtTheirDueTime) {
  FakeClock clock;
  clock.setUptime(0);
  FakeScheduler sched(clock);
  std::vector<std::pair<std::string, Nanos>> fired;
  // The name is copied into the returned callback because the parameter is gone by the time the
  // timer fires.
  auto record = [&](std::string name) { return [&, name] { fired.emplace_back(name, clock.uptimeNanos()); }; };
  sched.after(0.3, record("c"));
  sched.after(0.1, record("a"));
  sched.after(0.1, record("b"));  // same due time: scheduling order
  TimerId cancelled = sched.after(0.2, record("x"));
  sched.cancel(cancelled);
  sched.cancel(9999);  // unknown ids are ignored

  sched.advance(0.05);
  EXPECT_TRUE(fired.empty());
  // The clock ends at 0.25 s, yet both callbacks saw 0.1 s.
  sched.advance(0.2);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0], std::make_pair(std::string("a"), Nanos{100'000'000}));
  EXPECT_EQ(fired[1], std::make_pair(std::string("b"), Nanos{100'000'000}));
  EXPECT_EQ(clock.uptimeNanos(), 250'000'000u);
  sched.advance(1);
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[2].first, "c");
  EXPECT_EQ(sched.pending(), 0u);
}

TEST(FakeScheduler, TimersScheduledByATimerFireInTheSameAdvanceWhenDue) {
  FakeClock clock;
  clock.setUptime(0);
  FakeScheduler sched(clock);
  int ticks = 0;
  // Held in a named std::function so that the callback can schedule itself again.
  std::function<void()> tick = [&] {
    if (++ticks < 5) sched.after(0.1, tick);
  };
  sched.after(0.1, tick);
  sched.advance(0.35);
  // Ticks fall due at 0.1, 0.2 and 0.3 s; the fourth, at 0.4 s, lies beyond 0.35 s.
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(sched.nextDue(), std::optional<Nanos>(400'000'000));
  // Due at once, so runDue fires it without moving the clock: 3 + 100 = 103.
  sched.after(0, [&] { ticks += 100; });
  sched.runDue();
  EXPECT_EQ(ticks, 103);
}

TEST(FakeClock, WallTimeFollowsUptimeAndReadsCanTick) {
  FakeClock clock;
  clock.setUptime(0);
  clock.setWallEpoch(std::chrono::system_clock::time_point(std::chrono::seconds(1000)));
  clock.advanceSeconds(1.5);
  EXPECT_EQ(clock.now(), std::chrono::system_clock::time_point(std::chrono::milliseconds(1'001'500)));
  clock.setTickPerRead(7);
  // The step is added after the read, so the first read still gives the plain value.
  EXPECT_EQ(clock.uptimeNanos(), 1'500'000'000u);
  EXPECT_EQ(clock.uptimeNanos(), 1'500'000'007u);
}

}  // namespace
}  // namespace tilewick
