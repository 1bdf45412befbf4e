/*
 * Steps a 64-bit linear congruential state and scrambles each old state into 32 bits; the integer,
 * float and normal draws are all built on that step, so each draw moves the shared sequence on.
 */
#include "platform/random/rng.h"

#include <chrono>
#include <cmath>
#include <random>

namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kIncrement = 1442695040888963407ULL;

uint64_t splitmix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}
}  // namespace

void Rng::set_seed(uint64_t seed) {
  seed_ = seed;
  state_ = 0;
  next_u32();
  state_ += splitmix(seed);
  next_u32();
  // A spare kept from before would carry the old seed's sequence into the next normal draw.
  has_spare_ = false;
}

void Rng::randomize() {
  std::random_device rd;
  const uint64_t entropy = (uint64_t(rd()) << 32) ^ rd();
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  set_seed(hash_seed(entropy, uint64_t(now)));
}

uint32_t Rng::next_u32() {
  const uint64_t old = state_;
  state_ = old * kMultiplier + kIncrement;
  const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
  const uint32_t rot = uint32_t(old >> 59u);
  // The mask keeps the left shift below 32: rot 0 shifts by 0, where a shift by 32 would be
  // undefined.
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int64_t Rng::randi_range(int64_t lo, int64_t hi) {
  if (hi <= lo) return lo;
  const uint64_t span = uint64_t(hi - lo) + 1;  // 0 means the whole 64-bit range
  auto draw64 = [this] { return (uint64_t(next_u32()) << 32) | next_u32(); };
  if (span == 0) return int64_t(draw64());
  if (span <= 0xFFFFFFFFULL) {
    // Lemire's unbiased bounded draw.
    const uint32_t s = uint32_t(span);
    uint64_t m = uint64_t(next_u32()) * s;
    uint32_t low = uint32_t(m);
    // The threshold is 2^32 mod s, hence below s, so the costly remainder is needed only here. For
    // s = 6 it is 4: low words 0 to 3 are redrawn.
    if (low < s) {
      const uint32_t threshold = uint32_t(-s) % s;
      while (low < threshold) {
        m = uint64_t(next_u32()) * s;
        low = uint32_t(m);
      }
    }
    return lo + int64_t(m >> 32);
  }
  // A multiple of span, so the remainder favours no value; draws from here up are repeated.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t x = draw64();
  while (x >= limit) x = draw64();
  return lo + int64_t(x % span);
}

// 24 bits fit a float exactly, so the largest result is 16777215/16777216, still below 1.
float Rng::randf() { return float(next_u32() >> 8) * (1.0f / 16777216.0f); }

float Rng::randf_range(float lo, float hi) { return lo + (hi - lo) * randf(); }

float Rng::randfn(float mean, float deviation) {
  if (has_spare_) {
    has_spare_ = false;
    return mean + deviation * spare_;
  }
  double u, v, s;
  // Points outside the unit circle are redrawn, and so is s = 0, which the logarithm and division
  // cannot take.
  do {
    u = 2.0 * (double(next_u32()) / 4294967296.0) - 1.0;
    v = 2.0 * (double(next_u32()) / 4294967296.0) - 1.0;
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);
  const double f = std::sqrt(-2.0 * std::log(s) / s);
  spare_ = float(v * f);
  has_spare_ = true;
  return mean + deviation * float(u * f);
}

uint64_t Rng::hash_seed(uint64_t a, uint64_t b) { return splitmix(splitmix(a) ^ (b + 0x632BE59BD9B4E019ULL)); }

Rng& Rng::global() {
  static Rng rng = [] {
    Rng r;
    r.randomize();
    return r;
  }();
  return rng;
}
