// Ending signals held back while a step must not stop half-way, and taken
// as they come once it is done.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/signals.h"

namespace k4 {
namespace {

volatile sig_atomic_t taken = 0;
void Take(int sig) { taken = sig; }

TEST(EndingSignalsHeld, WaitUntilTheHoldEndsThenArriveAsTheyWould) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    struct sigaction sa {}, before {};
    sa.sa_handler = Take;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(sig, &sa, &before), 0);
    taken = 0;
    {
      EndingSignalsHeld outer;
      {
        EndingSignalsHeld inner;  // a hold inside a hold
        ASSERT_EQ(raise(sig), 0);
      }
      EXPECT_EQ(taken, 0) << sig << " arrived inside the outer hold";
    }
    EXPECT_EQ(taken, sig);
    sigaction(sig, &before, nullptr);
  }
}

}  // namespace
}  // namespace k4
