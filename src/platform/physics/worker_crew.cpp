#include "platform/physics/worker_crew.h"

namespace {
// Spins the waiting caller makes between looks at the jobs still running before it yields its
// core: the last jobs of a run end within microseconds of each other.
constexpr int kSpinsBeforeYield = 256;

constexpr uint64_t kIndexMask = 0xffffffffu;

// Tells the core the caller is only waiting, so the other thread on it (if any) runs meanwhile.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
}  // namespace

WorkerCrew::WorkerCrew(int lanes) : lanes_(lanes < 1 ? 1 : lanes) {}

WorkerCrew::~WorkerCrew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerCrew::start() {
  threads_.reserve(size_t(lanes_ - 1));
  for (int lane = 1; lane < lanes_; ++lane) threads_.emplace_back([this, lane] { work(lane); });
}

void WorkerCrew::run(int count, Job job, void* context) {
  if (count <= 0) return;
  if (lanes_ == 1 || count == 1) {
    for (int i = 0; i < count; ++i) job(context, i, 0);
    return;
  }
  if (threads_.empty()) start();
  uint32_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation = ++generation_;
    job_ = job;
    context_ = context;
    count_ = count;
    done_.store(0, std::memory_order_relaxed);
    next_.store(uint64_t(generation) << 32, std::memory_order_release);
  }
  wake_.notify_all();
  drain(generation, job, context, count, 0);
  for (int spins = 0; done_.load(std::memory_order_acquire) < count;) {
    if (++spins < kSpinsBeforeYield) {
      cpu_relax();
    } else {
      spins = 0;
      std::this_thread::yield();
    }
  }
}

void WorkerCrew::drain(uint32_t generation, Job job, void* context, int count, int lane) {
  for (;;) {
    uint64_t taken = next_.load(std::memory_order_acquire);
    do {
      if (uint32_t(taken >> 32) != generation || int(taken & kIndexMask) >= count) return;
    } while (!next_.compare_exchange_weak(taken, taken + 1, std::memory_order_acq_rel));
    job(context, int(taken & kIndexMask), lane);
    done_.fetch_add(1, std::memory_order_release);
  }
}

void WorkerCrew::work(int lane) {
  uint32_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    const Job job = job_;
    void* const context = context_;
    const int count = count_;
    lock.unlock();
    drain(seen, job, context, count, lane);
    lock.lock();
  }
}
