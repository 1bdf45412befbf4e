#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>

/// Seeded 3D gradient noise summed over octaves (fractal), for generated textures. The same seed
/// gives the same values everywhere (our own generator shuffles the gradient table).
class GradientNoise {
 public:
  GradientNoise(uint64_t seed, int octaves, float frequency);
  /// About -1..1.
  float at(const glm::vec3& p) const;

 private:
  float _single(const glm::vec3& p) const;
  float _grad(int hash, const glm::vec3& d) const;

  std::array<uint8_t, 512> _perm{};
  int _octaves;
  float _frequency;
};
