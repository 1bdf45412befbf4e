/*
 * Records dispatches as plain copies, so the caller's push data may go once dispatch returns;
 * bytes past PUSH_BYTES are dropped.
 */
#include "platform/render/compute_list.h"

#include <algorithm>

void ComputeList::dispatch(const void* push, size_t bytes, uint32_t gx, uint32_t gy, uint32_t gz) {
  Dispatch d{};
  if (push) std::memcpy(d.push.data(), push, std::min(bytes, PUSH_BYTES));
  d.groups[0] = gx;
  d.groups[1] = gy;
  d.groups[2] = gz;
  dispatches_.push_back(d);
}

void ComputeList::clear() {
  program_ = 0;
  bindings_.clear();
  dispatches_.clear();
}
