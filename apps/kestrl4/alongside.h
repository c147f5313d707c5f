// Passes of a report that share nothing but what they read, run at the
// same time: the read-only commands spend their time in passes over the
// whole database, and most machines have processors idle.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace k4 {

// Waits until `flag` no longer holds `old`: spinning for a while first,
// for the waits between passes are mostly short, and a thread that sleeps
// is slow to wake on some machines; then sleeping.
void WaitWhile(const std::atomic<int>& flag, int old);

// Threads kept for all the passes of one command, which they run a few at
// a time: a thread is slow to start on some machines, so they are started
// once, as early as can be, and wait between passes as WaitWhile does.
class SideThreads {
 public:
  // Starts up to `helpers` threads (fewer when no more can be started;
  // with none, every task runs here).
  explicit SideThreads(std::size_t helpers = 1);
  // Tells the threads to end and waits until each has taken it in; from
  // then on they touch nothing of this object.
  ~SideThreads();
  SideThreads(const SideThreads&) = delete;
  SideThreads& operator=(const SideThreads&) = delete;

  // How many tasks run at once: the threads started and this one.
  std::size_t Count() const { return helpers_.size() + 1; }
  // Runs tasks[0] here and each other on a thread of its own while there
  // are threads, the rest here after the first; returns when all are done.
  // Every task runs to its end; the first failure in the tasks' order
  // reaches the caller. No task may touch what another writes, nor call Run.
  void Run(const std::vector<std::function<void()>>& tasks);
  // Two tasks: `side` on a thread while `main` runs here.
  void Run(const std::function<void()>& side, const std::function<void()>& main) { Run({main, side}); }

 private:
  struct Helper;
  std::vector<std::unique_ptr<Helper>> helpers_;
};

// How many helper threads a command's passes can use on this machine.
std::size_t HelpersWanted();

}  // namespace k4
