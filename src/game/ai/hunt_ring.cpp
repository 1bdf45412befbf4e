/*
 * Spreads hunters around a target by trying the rotations of an evenly spaced set of open bearings
 * and keeping the one that turns the hunters least. Plans live in per-target tables found by
 * linear search.
 */
#include "game/ai/hunt_ring.h"

#include <cmath>
#include <numbers>

namespace {
// Folds an angle in radians into -pi up to but not including pi: 350 degrees becomes -10. fmod
// keeps the sign of its input, hence the added turn for negatives.
double wrapped(double a) {
  const double tau = 2.0 * std::numbers::pi;
  double r = std::fmod(a + std::numbers::pi, tau);
  if (r < 0.0) r += tau;
  return r - std::numbers::pi;
}
}  // namespace

const float* HuntRing::Table::slot(ObjectId hunter) const {
  for (const auto& [id, bearing] : slots)
    if (id == hunter) return &bearing;
  return nullptr;
}

double HuntRing::bearing(int j) {
  return -std::numbers::pi + 2.0 * std::numbers::pi * (j + 0.5) / BEARINGS;
}

void HuntRing::assign(const std::vector<double>& hunters, const std::vector<double>& open,
                      std::vector<double>& out) {
  out.clear();
  const size_t n = hunters.size(), m = open.size();
  if (n == 0 || m == 0) return;
  double best = std::numeric_limits<double>::infinity();
  size_t best_o = 0, best_s = 0;
  for (size_t o = 0; o < m; ++o) {
    for (size_t s = 0; s < n; ++s) {
      double cost = 0.0;
      for (size_t i = 0; i < n; ++i) {
        const size_t k = (i + s) % n;
        // With 5 open bearings and 2 hunters, the integer division gives offsets 0 and 2; with
        // more hunters than bearings, offsets repeat and hunters share one.
        const double d = wrapped(hunters[i] - open[(o + k * m / n) % m]);
        cost += d * d;
      }
      if (cost < best - COST_TIE) {
        best = cost;
        best_o = o;
        best_s = s;
      }
    }
  }
  for (size_t i = 0; i < n; ++i) out.push_back(open[(best_o + ((i + best_s) % n) * m / n) % m]);
}

HuntRing::Table& HuntRing::table(ObjectId target) {
  for (Table& t : _tables)
    if (t.target == target) return t;
  // Growing the vector may move the tables, so a reference from an earlier call must not be held
  // across this one.
  _tables.push_back(Table{});
  _tables.back().target = target;
  return _tables.back();
}
