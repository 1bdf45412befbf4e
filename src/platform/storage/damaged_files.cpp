/*
 * Prints each report to stderr and queues it under a mutex until take hands the whole list over.
 */
#include "platform/storage/damaged_files.h"

#include <cstdio>

void DamagedFiles::report(const Report& r) {
  std::fprintf(stderr, "%s\n", line(r).c_str());
  const std::lock_guard<std::mutex> hold(_mutex);
  _pending.push_back(r);
}

std::string DamagedFiles::line(const Report& r) {
  std::string out = "zemro: " + r.path + " is damaged (" + r.why + "): ";
  if (!r.kept_as.empty()) return out + "kept as " + r.kept_as + "; what could be read stands in its place";
  return out + "left where it is (" + r.error + "); what could be read is used";
}

std::vector<DamagedFiles::Report> DamagedFiles::take() {
  const std::lock_guard<std::mutex> hold(_mutex);
  std::vector<Report> out = std::move(_pending);
  // A moved-from vector has no guaranteed contents, so this is what makes the list empty.
  _pending.clear();
  return out;
}
