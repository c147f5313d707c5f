// Two passes of a report that share nothing but what they read, run at the
// same time: the read-only commands spend their time in passes over the
// whole database, and most machines have a second processor idle.
#pragma once

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace k4 {

// Runs `side` on a thread of its own while `main` runs on this one, and
// returns when both are done. An exception of either reaches the caller
// (side's first); when no thread can be started, side runs here, after
// main. Neither may touch what the other writes.
template <class Side, class Main>
void RunAlongside(Side&& side, Main&& main) {
  std::exception_ptr sideError;
  std::thread thread;
  try {
    thread = std::thread([&] {
      try {
        side();
      } catch (...) {
        sideError = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    main();
    side();
    return;
  }
  std::exception_ptr mainError;
  try {
    main();
  } catch (...) {
    mainError = std::current_exception();
  }
  thread.join();
  if (sideError) std::rethrow_exception(sideError);
  if (mainError) std::rethrow_exception(mainError);
}

}  // namespace k4
