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

}  // namespace
}  // namespace k4
