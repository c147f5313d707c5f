#include "alongside.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace k4 {
namespace {

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until `flag` no longer holds `old`: spinning first, then sleeping.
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

constexpr std::uint64_t kTaskBits = 16;
constexpr std::uint64_t kTaskMask = (std::uint64_t{1} << kTaskBits) - 1;
std::uint64_t NextTask(std::uint64_t pass) { return (pass >> kTaskBits) & kTaskMask; }
std::uint64_t TaskCount(std::uint64_t pass) { return pass & kTaskMask; }

}  // namespace

// One thread, and whether it has taken in that it is to end; on a cache
// line of its own.
struct alignas(64) SideThreads::Helper {
  std::atomic<bool> gone{false};
  std::thread thread;
};

void SideThreads::TakeTasks() {
  std::uint64_t pass = pass_.load(std::memory_order_acquire);
  while (NextTask(pass) < TaskCount(pass)) {
    // Taking the task proves the pass is still the one read: its tasks and
    // errors stay where they are until every task taken has finished.
    if (!pass_.compare_exchange_weak(pass, pass + (std::uint64_t{1} << kTaskBits), std::memory_order_acquire)) {
      continue;
    }
    const std::size_t task = NextTask(pass);
    try {
      (*tasks_)[task]();
    } catch (...) {
      errors_[task] = std::current_exception();
    }
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == static_cast<int>(TaskCount(pass))) {
      finished_.notify_one();
    }
    pass = pass_.load(std::memory_order_acquire);
  }
}

void SideThreads::Serve(Helper& helper) {
  for (;;) {
    // The wake count read before looking for tasks: a pass begun after
    // the look has moved it on, so the wait below never misses one.
    const int seen = wake_.load(std::memory_order_acquire);
    if (stop_.load(std::memory_order_acquire)) {
      helper.gone.store(true, std::memory_order_release);  // its last touch of this object
      return;
    }
    TakeTasks();
    WaitWhile(wake_, seen);
  }
}

SideThreads::SideThreads(std::size_t helpers) {
  helpers_.reserve(helpers);  // before any thread starts: adding one below cannot fail
  for (std::size_t k = 0; k < helpers; ++k) {
    std::unique_ptr<Helper> helper;
    try {
      helper = std::make_unique<Helper>();
      helper->thread = std::thread([this, h = helper.get()] { Serve(*h); });
    } catch (const std::exception&) {
      break;  // the tasks of threads that could not be started run on the others
    }
    helpers_.push_back(std::move(helper));
  }
}

SideThreads::~SideThreads() {
  stop_.store(true, std::memory_order_release);
  wake_.fetch_add(1, std::memory_order_release);
  wake_.notify_all();
  // A thread that has said it is gone touches nothing of ours again, and
  // is let end on its own: waiting in join for its end is slow on some
  // machines, where the waiting thread is slow to wake.
  for (const auto& helper : helpers_) {
    for (int spins = 0; !helper->gone.load(std::memory_order_acquire); ++spins) {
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
  if (tasks.empty()) return;
  if (tasks.size() > kTaskMask) throw std::length_error("too many tasks for one pass of the side threads");
  std::vector<std::exception_ptr> errors(tasks.size());
  tasks_ = &tasks;
  errors_ = errors.data();
  finished_.store(0, std::memory_order_relaxed);
  const std::uint64_t generation = (pass_.load(std::memory_order_relaxed) >> (2 * kTaskBits)) + 1;
  pass_.store(generation << (2 * kTaskBits) | tasks.size(), std::memory_order_release);
  if (!helpers_.empty()) {
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_all();
  }
  TakeTasks();
  const int count = static_cast<int>(tasks.size());
  for (int done; (done = finished_.load(std::memory_order_acquire)) != count;) WaitWhile(finished_, done);
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

std::size_t HelpersWanted() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors <= 1 ? 0 : std::min<std::size_t>(3, processors - 1);
}

}  // namespace k4
