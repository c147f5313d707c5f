// Passes of a report that share nothing but what they read, run at the
// same time: the read-only commands spend their time in passes over the
// whole database, and most machines have processors idle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace k4 {

// Threads kept for all the passes of one command, which they run a few at
// a time: a thread is slow to start on some machines, so they are started
// once, as early as can be. Between passes they spin for a while, for the
// waits are mostly short and a thread that sleeps is slow to wake on some
// machines, and then sleep.
// Each thread takes the next task not yet taken, this one as well, so that
// a thread slow to wake (or held up by the machine) delays no task it has
// not begun: the others take the tasks it would have run.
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
  // Runs the tasks, each on whichever thread takes it first, this one
  // among them, in their order; returns when all are done. Every task runs
  // to its end; the first failure in the tasks' order reaches the caller.
  // No task may touch what another writes, nor call Run, nor wait for a
  // task after it (which may not have begun). At most 65535 tasks.
  void Run(const std::vector<std::function<void()>>& tasks);
  // Two tasks at once: `side` and `main`.
  void Run(const std::function<void()>& side, const std::function<void()>& main) { Run({main, side}); }

 private:
  struct Helper;
  void Serve(Helper& helper);
  // Takes and runs tasks of the current pass while there are any left.
  void TakeTasks();

  // The pass, as the generation of Run (32 bits), the next task not yet
  // taken (16) and the number of tasks (16): a thread takes a task by
  // moving it on, which fails once a later pass has begun.
  std::atomic<std::uint64_t> pass_{0};
  const std::vector<std::function<void()>>* tasks_ = nullptr;  // the current pass's, set before it is begun
  std::exception_ptr* errors_ = nullptr;                       // by task
  alignas(64) std::atomic<int> finished_{0};                   // tasks of the current pass run to their end
  alignas(64) std::atomic<int> wake_{0};                       // moved on for each pass, and to stop
  std::atomic<bool> stop_{false};
  std::vector<std::unique_ptr<Helper>> helpers_;
};

// How many helper threads a command's passes can use on this machine.
std::size_t HelpersWanted();

}  // namespace k4
