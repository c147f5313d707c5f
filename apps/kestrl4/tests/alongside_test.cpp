#include "alongside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace k4 {
namespace {

TEST(RunAll, EveryTaskRunsAndTheFirstFailureInOrderReachesTheCaller) {
  std::atomic<int> ran{0};
  try {
    RunAll({[&] { ++ran; },
            [&] {
              ++ran;
              throw std::runtime_error("second");
            },
            [&] {
              ++ran;
              throw std::runtime_error("third");
            }});
    ADD_FAILURE() << "no failure reached the caller";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "second");
  }
  EXPECT_EQ(ran.load(), 3);  // the others still ran to their end
}

TEST(RunAll, AFailureHereWaitsForTheTasksElsewhere) {
  std::atomic<bool> sideDone{false};
  EXPECT_THROW(RunAlongside(
                   [&] {
                     // Long enough that the failure here comes first.
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     sideDone = true;
                   },
                   [] { throw std::logic_error("here"); }),
               std::logic_error);
  EXPECT_TRUE(sideDone.load());
}

// Each Run returns only once its own side task is done, however quickly
// the passes follow one another, and whether the thread was spinning or
// asleep when the task came.
TEST(SideThread, EachRunWaitsForItsOwnSideTask) {
  SideThread side;
  int seen = -1;
  for (int round = 0; round < 2000; ++round) {
    side.Run([&] { seen = round; }, [] {});
    ASSERT_EQ(seen, round);
  }
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // past the spinning: asleep
    side.Run([&] { seen = -round; }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(3)); });
    EXPECT_EQ(seen, -round);
  }
}

TEST(SideThread, BothRunToTheirEndAndMainsFailureComesFirst) {
  SideThread side;
  bool sideDone = false, mainDone = false;
  const auto failBoth = [&] {
    side.Run(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          sideDone = true;
          throw std::runtime_error("side");
        },
        [&] {
          mainDone = true;
          throw std::logic_error("main");
        });
  };
  EXPECT_THROW(failBoth(), std::logic_error);
  EXPECT_TRUE(sideDone);
  EXPECT_TRUE(mainDone);
  // The side's failure alone reaches the caller, and the thread serves on.
  EXPECT_THROW(side.Run([] { throw std::runtime_error("side"); }, [] {}), std::runtime_error);
  int value = 0;
  side.Run([&] { value = 7; }, [] {});
  EXPECT_EQ(value, 7);
}

}  // namespace
}  // namespace k4
