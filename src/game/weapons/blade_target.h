#pragma once
#include <glm/glm.hpp>

/// A node that takes katana cuts as the player's capsule does: the blade hands it the cut and
/// goes on.
class BladeTarget {
 public:
  virtual ~BladeTarget() = default;
  /// The blade struck at `point`, travelling along `dir` (unit).
  virtual void blade_hit_player(const glm::vec3& point, const glm::vec3& dir) = 0;
};
