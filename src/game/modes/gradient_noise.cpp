/*
 * Sums octaves of gradient noise, each blended from the eight lattice corners around the point.
 * The seed is used only to shuffle the table at construction; sampling just reads it, so equal
 * points give equal values.
 */
#include "game/modes/gradient_noise.h"

#include <cmath>
#include <numeric>

#include "platform/random/rng.h"

namespace {
// Each octave doubles the frequency and halves the weight.
constexpr float kLacunarity = 2.0f;
constexpr float kGain = 0.5f;

// Runs from 0 to 1 with no slope at either end, so neighbouring cells join without creases;
// fade(0.5) is 0.5.
float fade(float t) {
  return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}
}  // namespace

GradientNoise::GradientNoise(uint64_t seed, int octaves, float frequency)
    : _octaves(octaves), _frequency(frequency) {
  std::array<uint8_t, 256> p{};
  std::iota(p.begin(), p.end(), uint8_t(0));
  Rng rng(seed);
  for (int i = 255; i > 0; --i) std::swap(p[size_t(i)], p[size_t(rng.randi_range(0, i))]);
  // The table is stored twice so the nested lookups need no wrap: the largest index is 255 + 255 +
  // 1 = 511.
  for (size_t i = 0; i < 512; ++i) _perm[i] = p[i & 255];
}

// The low four bits pick two axes and their signs: hash 5 gives -d.x + d.z.
float GradientNoise::_grad(int hash, const glm::vec3& d) const {
  const int h = hash & 15;
  const float u = h < 8 ? d.x : d.y;
  const float v = h < 4 ? d.y : (h == 12 || h == 14) ? d.x : d.z;
  return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

float GradientNoise::_single(const glm::vec3& p) const {
  const glm::vec3 f = glm::floor(p);
  // The mask also wraps negative cells, -1 becoming 255, so the pattern repeats every 256 cells.
  const glm::ivec3 i = glm::ivec3(f) & 255;
  const glm::vec3 d = p - f;
  const glm::vec3 w{fade(d.x), fade(d.y), fade(d.z)};
  auto corner = [&](int a, int b, int c) {
    const int h = _perm[size_t(_perm[size_t(_perm[size_t(i.x + a)] + i.y + b)] + i.z + c)];
    return _grad(h, d - glm::vec3(float(a), float(b), float(c)));
  };
  const float x00 = glm::mix(corner(0, 0, 0), corner(1, 0, 0), w.x);
  const float x10 = glm::mix(corner(0, 1, 0), corner(1, 1, 0), w.x);
  const float x01 = glm::mix(corner(0, 0, 1), corner(1, 0, 1), w.x);
  const float x11 = glm::mix(corner(0, 1, 1), corner(1, 1, 1), w.x);
  return glm::mix(glm::mix(x00, x10, w.y), glm::mix(x01, x11, w.y), w.z);
}

float GradientNoise::at(const glm::vec3& p) const {
  float sum = 0.0f, weight = 1.0f, total = 0.0f, freq = _frequency;
  for (int o = 0; o < _octaves; ++o) {
    sum += _single(p * freq) * weight;
    total += weight;
    weight *= kGain;
    freq *= kLacunarity;
  }
  // Dividing by the summed weights, 1.75 for three octaves, keeps the range independent of the
  // octave count.
  return sum / total;
}
