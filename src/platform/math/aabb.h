#pragma once
#include <glm/glm.hpp>

/// An axis-aligned box given by its corner with the smallest coordinates and its size.
class Aabb {
 public:
  glm::vec3 position{0.0f};
  glm::vec3 size{0.0f};

  Aabb() = default;
  Aabb(const glm::vec3& pos, const glm::vec3& sz) : position(pos), size(sz) {}
  static Aabb from_min_max(const glm::vec3& lo, const glm::vec3& hi) { return {lo, hi - lo}; }

  glm::vec3 end() const { return position + size; }
  glm::vec3 center() const { return position + size * 0.5f; }
  bool has_point(const glm::vec3& p) const;
  bool intersects(const Aabb& o) const;
  Aabb merged(const Aabb& o) const;
  Aabb expanded_to(const glm::vec3& p) const;
  Aabb grown(float by) const { return {position - glm::vec3(by), size + glm::vec3(2 * by)}; }
};
