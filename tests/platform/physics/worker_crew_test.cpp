#include "platform/physics/worker_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {
struct Tally {
  std::vector<std::atomic<int>> hits;
  std::atomic<int> bad_lane{0};
  int lanes = 0;
  explicit Tally(int count, int lane_count) : hits(size_t(count)), lanes(lane_count) {}
};

void count_job(void* context, int index, int lane) {
  auto* t = static_cast<Tally*>(context);
  t->hits[size_t(index)].fetch_add(1);
  if (lane < 0 || lane >= t->lanes) t->bad_lane.fetch_add(1);
}
}  // namespace

// Run after run, of every size, each index is done exactly once on a lane of the crew, and the
// run is over when it returns: a thread woken late for an earlier run takes nothing of a later one.
TEST(WorkerCrew, EveryIndexOfEveryRunIsDoneOnceBeforeTheRunReturns) {
  for (int lanes : {1, 2, 4}) {
    WorkerCrew crew(lanes);
    for (int round = 0; round < 400; ++round) {
      const int count = round % 7 == 0 ? 0 : round % 13 + 1;
      Tally tally(count, lanes);
      crew.run(count, &count_job, &tally);
      for (int i = 0; i < count; ++i)
        ASSERT_EQ(tally.hits[size_t(i)].load(), 1) << lanes << " lanes, round " << round << ", index " << i;
      ASSERT_EQ(tally.bad_lane.load(), 0);
    }
  }
}
