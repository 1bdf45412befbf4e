#pragma once
#include <cstdint>

/// A small seeded generator (PCG32, XSH-RR output) with our own uniform and normal draws, so a
/// seed gives the same sequence with every compiler and standard library.
class Rng {
 public:
  explicit Rng(uint64_t seed = 0) { set_seed(seed); }

  void set_seed(uint64_t seed);
  uint64_t seed() const { return seed_; }
  /// Seeds from the clock and the system's entropy source.
  void randomize();

  uint32_t next_u32();
  /// Uniform integer in [lo, hi], both included; lo when hi < lo.
  int64_t randi_range(int64_t lo, int64_t hi);
  /// Uniform float in [0, 1).
  float randf();
  /// Uniform float in [lo, hi).
  float randf_range(float lo, float hi);
  /// Normal draw with the given mean and standard deviation.
  float randfn(float mean = 0.0f, float deviation = 1.0f);

  /// Mixes a list of two numbers into one well-spread 64-bit seed (SplitMix64 finaliser).
  static uint64_t hash_seed(uint64_t a, uint64_t b);
  /// The process-wide generator standing for the platform's global one.
  static Rng& global();

 private:
  uint64_t seed_ = 0;
  uint64_t state_ = 0;
  // Polar-method draws come in pairs; the second is kept for the next call.
  bool has_spare_ = false;
  float spare_ = 0.0f;
};
