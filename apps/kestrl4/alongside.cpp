#include "alongside.h"

#include <algorithm>
#include <chrono>

namespace k4 {
namespace {

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

enum : int { kIdle, kTask, kDone, kStop, kGone };

}  // namespace

void WaitWhile(const std::atomic<int>& flag, int old) {
  // About two milliseconds: longer than the passes leave between them.
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(2);
  for (int spins = 0; flag.load(std::memory_order_acquire) == old; ++spins) {
    if (spins % 256 == 255 && Clock::now() > until) {
      flag.wait(old, std::memory_order_acquire);
      return;
    }
    Pause();
  }
}

// One thread and the task it is given; on a cache line of its own, for
// each is written by two threads.
struct alignas(64) SideThreads::Helper {
  std::atomic<int> state{kIdle};
  const std::function<void()>* task = nullptr;
  std::exception_ptr error;
  std::thread thread;

  void Serve() {
    for (;;) {
      // Idle, or done with a task whose end Run has not yet taken in.
      int now;
      while ((now = state.load(std::memory_order_acquire)) != kTask && now != kStop) WaitWhile(state, now);
      if (now == kStop) {
        state.store(kGone, std::memory_order_release);  // its last touch of the helper
        return;
      }
      try {
        (*task)();
      } catch (...) {
        error = std::current_exception();
      }
      state.store(kDone, std::memory_order_release);
      state.notify_one();
    }
  }
};

SideThreads::SideThreads(std::size_t helpers) {
  helpers_.reserve(helpers);  // before any thread starts: adding one below cannot fail
  for (std::size_t k = 0; k < helpers; ++k) {
    std::unique_ptr<Helper> helper;
    try {
      helper = std::make_unique<Helper>();
      helper->thread = std::thread([h = helper.get()] { h->Serve(); });
    } catch (const std::exception&) {
      break;  // the tasks of threads that could not be started run here
    }
    helpers_.push_back(std::move(helper));
  }
}

SideThreads::~SideThreads() {
  for (const auto& helper : helpers_) {
    helper->state.store(kStop, std::memory_order_release);
    helper->state.notify_one();
  }
  // A thread that has said it is gone touches nothing of ours again, and
  // is let end on its own: waiting in join for its end is slow on some
  // machines, where the waiting thread is slow to wake.
  for (const auto& helper : helpers_) {
    for (int spins = 0; helper->state.load(std::memory_order_acquire) != kGone; ++spins) {
      if (spins < 4096) {
        Pause();
      } else {
        std::this_thread::yield();
      }
    }
    helper->thread.detach();
  }
}

void SideThreads::Run(const std::vector<std::function<void()>>& tasks) {
  const std::size_t away = std::min(tasks.size() > 0 ? tasks.size() - 1 : 0, helpers_.size());
  for (std::size_t k = 0; k < away; ++k) {
    Helper& helper = *helpers_[k];
    helper.task = &tasks[k + 1];
    helper.error = nullptr;
    helper.state.store(kTask, std::memory_order_release);
    helper.state.notify_one();
  }
  std::vector<std::exception_ptr> errors(tasks.size());
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    if (t != 0 && t <= away) continue;
    try {
      tasks[t]();
    } catch (...) {
      errors[t] = std::current_exception();
    }
  }
  for (std::size_t k = 0; k < away; ++k) {
    Helper& helper = *helpers_[k];
    WaitWhile(helper.state, kTask);
    helper.state.store(kIdle, std::memory_order_relaxed);
    errors[k + 1] = helper.error;
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

std::size_t HelpersWanted() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors <= 1 ? 0 : std::min<std::size_t>(3, processors - 1);
}

}  // namespace k4
