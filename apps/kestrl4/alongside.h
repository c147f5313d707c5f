// Passes of a report that share nothing but what they read, run at the
// same time: the read-only commands spend their time in passes over the
// whole database, and most machines have processors idle.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace k4 {

// Runs every task at once, the first on this thread and the others on
// threads of their own, and returns when all are done. The first exception
// (in the tasks' order) reaches the caller. A task no thread could be
// started for runs here, after the first. No task may touch what another
// writes.
inline void RunAll(const std::vector<std::function<void()>>& tasks) {
  std::vector<std::exception_ptr> errors(tasks.size());
  std::vector<std::thread> threads(tasks.size());
  const auto run = [&](std::size_t at) {
    try {
      tasks[at]();
    } catch (...) {
      errors[at] = std::current_exception();
    }
  };
  for (std::size_t at = 1; at < tasks.size(); ++at) {
    try {
      threads[at] = std::thread(run, at);
    } catch (const std::system_error&) {
      // left to run here
    }
  }
  for (std::size_t at = 0; at < tasks.size(); ++at) {
    if (!threads[at].joinable()) run(at);
  }
  for (std::thread& thread : threads) {
    if (thread.joinable()) thread.join();
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// Two tasks: `side` on a thread of its own while `main` runs here.
inline void RunAlongside(const std::function<void()>& side, const std::function<void()>& main) {
  RunAll({main, side});
}

// Waits until `flag` no longer holds `old`: spinning for a while first,
// for the waits between passes are mostly short, and a thread that sleeps
// is slow to wake on some machines; then sleeping.
void WaitWhile(const std::atomic<int>& flag, int old);

// A second thread kept for all the passes of one command, run two at a
// time: a thread is slow to start on some machines, so it is started once,
// as early as can be, and waits between passes as WaitWhile does.
class SideThread {
 public:
  // Without a thread (none could be started) Run runs both tasks here.
  SideThread();
  // Tells the thread to end and waits for it.
  ~SideThread();
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  // Runs `side` on the side thread while `main` runs here and returns when
  // both are done; both always run to their end. The first failure, main's
  // before side's, reaches the caller. No task may touch what the other
  // writes.
  void Run(const std::function<void()>& side, const std::function<void()>& main);

 private:
  enum : int { kIdle, kTask, kDone, kStop };
  void Serve();
  std::atomic<int> state_{kIdle};
  const std::function<void()>* task_ = nullptr;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace k4
