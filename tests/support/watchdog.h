#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

/// A wall-clock guard for code that must not hang (readers fed crafted files): when the scope
/// is still open after `limit`, the program prints what was running and ends at once with a
/// failure, instead of waiting for the test runner's own timeout. The limit is generous; it
/// catches a hang, not a slow run.
class Watchdog {
 public:
  Watchdog(std::string what, std::chrono::seconds limit);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};
