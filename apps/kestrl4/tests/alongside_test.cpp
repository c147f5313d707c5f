#include "alongside.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace k4 {
namespace {

// Each Run returns only once all its tasks are done, however quickly the
// passes follow one another, and whether the threads were spinning or
// asleep when the tasks came.
TEST(SideThreads, EachRunWaitsForAllItsTasks) {
  SideThreads side(3);
  std::array<int, 4> seen{-1, -1, -1, -1};
  const auto round = [&](int r, int sleepMs) {
    std::vector<std::function<void()>> tasks;
    for (std::size_t k = 0; k < seen.size(); ++k) {
      tasks.push_back([&, k, r, sleepMs] {
        if (k == 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        seen[k] = r;
      });
    }
    side.Run(tasks);
    for (const int s : seen) ASSERT_EQ(s, r);
  };
  for (int r = 0; r < 2000; ++r) round(r, 0);
  for (int r = 0; r < 3; ++r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past the spinning: asleep
    round(-r, 3);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // and ended while asleep
}

// More tasks than threads: every one runs.
TEST(SideThreads, TasksBeyondTheThreadsRunAsThreadsComeFree) {
  for (const std::size_t helpers : {0u, 1u, 2u}) {
    SideThreads side(helpers);
    EXPECT_LE(side.Count(), helpers + 1);
    std::atomic<int> ran{0};
    std::vector<std::function<void()>> tasks(5, [&] { ++ran; });
    side.Run(tasks);
    EXPECT_EQ(ran.load(), 5) << helpers;
  }
}

// A thread held up in one task delays no other: the rest of the tasks are
// taken by the threads that are free, this one among them. (The first task
// waits here for those after it, which a real pass may not do, so that a
// task held until the others are run elsewhere shows it.)
TEST(SideThreads, ThreadsFreeTakeTheTasksOfOneHeldUp) {
  SideThreads side(2);
  if (side.Count() < 3) GTEST_SKIP() << "no threads could be started";
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> others{0};
    bool waitedInVain = false;
    std::vector<std::function<void()>> tasks = {[&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (others.load() < 8 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      waitedInVain = others.load() < 8;
    }};
    for (int k = 0; k < 8; ++k) tasks.push_back([&] { ++others; });
    side.Run(tasks);
    ASSERT_FALSE(waitedInVain) << round;
    ASSERT_EQ(others.load(), 8);
  }
}

TEST(SideThreads, EveryTaskRunsToItsEndAndTheFirstFailureInOrderReachesTheCaller) {
  SideThreads side(2);
  std::atomic<int> ran{0};
  const auto failSome = [&] {
    side.Run({[&] {
                ++ran;
                throw std::logic_error("first");
              },
              [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++ran;
                throw std::runtime_error("second");
              },
              [&] { ++ran; }});
  };
  EXPECT_THROW(failSome(), std::logic_error);
  EXPECT_EQ(ran.load(), 3);
  // A failure away from here alone reaches the caller, and the threads serve on.
  EXPECT_THROW(side.Run([] { throw std::runtime_error("side"); }, [] {}), std::runtime_error);
  int value = 0;
  side.Run([&] { value = 7; }, [] {});
  EXPECT_EQ(value, 7);
}

}  // namespace
}  // namespace k4
