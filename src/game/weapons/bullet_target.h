#pragma once
#include <glm/glm.hpp>

struct CaliberRecord;

/// A node that takes bullets as the player does: the bullet ray stops in it and hands it the
/// round instead of wounding a ragdoll or pushing a body.
class BulletTarget {
 public:
  virtual ~BulletTarget() = default;
  /// A round of `cal` (its working values) struck at `point`, travelling along `dir`.
  virtual void bullet_hit_player(const glm::vec3& point, const glm::vec3& dir, const CaliberRecord& cal) = 0;
};
