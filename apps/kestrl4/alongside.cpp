#include "alongside.h"

#include <chrono>

namespace k4 {
namespace {

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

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

SideThread::SideThread() {
  try {
    thread_ = std::thread([this] { Serve(); });
  } catch (const std::system_error&) {
    // Run runs both tasks here.
  }
}

SideThread::~SideThread() {
  if (!thread_.joinable()) return;
  state_.store(kStop, std::memory_order_release);
  state_.notify_one();
  thread_.join();
}

void SideThread::Serve() {
  for (;;) {
    // Idle, or done with a task whose end Run has not yet taken in.
    int state;
    while ((state = state_.load(std::memory_order_acquire)) != kTask && state != kStop) WaitWhile(state_, state);
    if (state == kStop) return;
    try {
      (*task_)();
    } catch (...) {
      error_ = std::current_exception();
    }
    state_.store(kDone, std::memory_order_release);
    state_.notify_one();
  }
}

void SideThread::Run(const std::function<void()>& side, const std::function<void()>& main) {
  if (!thread_.joinable()) {
    std::exception_ptr errors[2];
    for (int k = 0; k < 2; ++k) {
      try {
        (k == 0 ? main : side)();
      } catch (...) {
        errors[k] = std::current_exception();
      }
    }
    for (const std::exception_ptr& error : errors) {
      if (error) std::rethrow_exception(error);
    }
    return;
  }
  task_ = &side;
  error_ = nullptr;
  state_.store(kTask, std::memory_order_release);
  state_.notify_one();
  std::exception_ptr mainError;
  try {
    main();
  } catch (...) {
    mainError = std::current_exception();
  }
  WaitWhile(state_, kTask);
  state_.store(kIdle, std::memory_order_relaxed);
  if (mainError) std::rethrow_exception(mainError);
  if (error_) std::rethrow_exception(error_);
}

}  // namespace k4
