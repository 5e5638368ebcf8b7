/*
 * Exercises SerialQueue with real threads: order, draining at shutdown, and jobs that post further
 * jobs. Nothing here sleeps; joins, promises and the queue's own shutdown decide when a result may
 * be looked at.
 */
#include "platform/execution.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

namespace tilewick {
namespace {

TEST(SerialQueue, RunsJobsFromManyThreadsOnceEachInPerThreadOrder) {
  constexpr int kThreads = 4;
  constexpr int kJobs = 500;
  std::vector<std::vector<int>> seen(kThreads);  // touched only on the queue's thread
  std::atomic<int> ran{0};
  {
    SerialQueue queue("test");
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is copied, since the loop variable changes while the threads run.
      posters.emplace_back([&, t] {
        for (int i = 0; i < kJobs; ++i) queue.post([&, t, i] {
          EXPECT_TRUE(queue.isCurrent());
          seen[static_cast<size_t>(t)].push_back(i);
          ++ran;
        });
      });
    }
    // Every post must be done before the queue is destroyed at the end of the block.
    for (auto& p : posters) p.join();
  }  // shutdown drains what was posted
  EXPECT_EQ(ran.load(), kThreads * kJobs);
  for (const auto& list : seen) {
    ASSERT_EQ(list.size(), static_cast<size_t>(kJobs));
    // Only the order within one posting thread is fixed; how the threads mix is left open.
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(list[static_cast<size_t>(i)], i);
  }
}

TEST(SerialQueue, ShutdownRunsPendingJobsAndDropsLaterOnes) {
  SerialQueue queue;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::vector<int> order;
  // Holds the queue until the gate opens, so the next three jobs are still waiting behind it.
  queue.post([opened] { opened.wait(); });
  for (int i = 0; i < 3; ++i) queue.post([&order, i] { order.push_back(i); });
  // Needs its own thread: shutdown waits for the held job, and calling it here would keep the gate
  // from ever opening.
  std::thread closer([&] { queue.shutdown(); });
  gate.set_value();
  closer.join();
  EXPECT_EQ(order, std::vector<int>({0, 1, 2}));
  queue.post([&order] { order.push_back(99); });
  queue.shutdown();  // again: nothing happens
  EXPECT_EQ(order, std::vector<int>({0, 1, 2}));
  EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, JobsMayPostToTheirOwnQueueAndToAnother) {
  std::promise<std::vector<int>> done;
  auto result = done.get_future();
  auto trail = std::make_shared<std::vector<int>>();
  // Declared before the first queue so that it outlives the jobs there that post to it.
  SerialQueue second("second");
  {
    SerialQueue first("first");
    first.post([&, trail] {
      trail->push_back(1);
      first.post([&, trail] {
        trail->push_back(2);
        second.post([&, trail] {
          trail->push_back(3);
          done.set_value(*trail);
        });
      });
    });
    // Waits inside the block, so the first queue is still alive when its job posts to it again.
    EXPECT_EQ(result.get(), std::vector<int>({1, 2, 3}));
  }
}

}  // namespace
}  // namespace tilewick
