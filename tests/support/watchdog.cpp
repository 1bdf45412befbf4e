/*
 * Waits on a second thread for either the done flag or the time limit; the destructor sets the
 * flag under the mutex, wakes the thread and joins it.
 */
#include "support/watchdog.h"

#include <cstdio>
#include <cstdlib>

Watchdog::Watchdog(std::string what, std::chrono::seconds limit) : what_(std::move(what)) {
  thread_ = std::thread([this, limit] {
    std::unique_lock lock(mutex_);
    if (done_cv_.wait_for(lock, limit, [this] { return done_; })) return;
    std::fprintf(stderr, "watchdog: %s still running after %lld s\n", what_.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    // Skips destructors and exit handlers, which might wait for the hung code.
    std::_Exit(3);
  });
}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  done_cv_.notify_all();
  thread_.join();
}
