#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

/// A few threads kept waiting to share a run of independent jobs with the thread that asks for
/// it. Each thread works on a lane of its own (0 is the caller's), so a job may use whatever its
/// lane owns without locks. The crew's threads start with the first run and sleep between runs.
class WorkerCrew {
 public:
  /// A job: `job(context, index, lane)`.
  using Job = void (*)(void* context, int index, int lane);

  /// A crew of `lanes` lanes: the caller and `lanes - 1` threads of its own.
  explicit WorkerCrew(int lanes);
  ~WorkerCrew();
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  int lanes() const { return lanes_; }
  /// Runs `job` for every index in [0, count), spread over the lanes; returns once all are done.
  /// Which lane takes which index depends on timing: the jobs must not depend on it.
  void run(int count, Job job, void* context);

 private:
  void start();
  void work(int lane);
  // Takes the next index of run `generation` and does it, until that run has none left; a run
  // already over (a thread woken late) is left alone.
  void drain(uint32_t generation, Job job, void* context, int count, int lane);

  const int lanes_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  uint32_t generation_ = 0;  // the run under way (under `mutex_`, with its job)
  Job job_ = nullptr;
  void* context_ = nullptr;
  int count_ = 0;
  std::atomic<uint64_t> next_{0};  // the run's generation above, its next index below
  std::atomic<int> done_{0};       // jobs of the run under way finished
};
