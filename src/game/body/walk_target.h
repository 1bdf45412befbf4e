#pragma once
#include <glm/glm.hpp>

class SpatialNode;

/// What a ragdoll watches and chases: offered by the player and by a team ragdoll's eye. A node
/// that offers it derives from this as well as from its node class.
class WalkTarget {
 public:
  virtual ~WalkTarget() = default;

  /// The eye and aim of the target, or null.
  virtual SpatialNode* cam() const { return nullptr; }
  virtual bool dead() const { return false; }
  /// Aim weight 0..1.
  virtual float ads() const { return 0.0f; }
  virtual glm::vec3 velocity() const { return glm::vec3(0.0f); }
  /// s of reloading left.
  virtual float reloading() const { return 0.0f; }
};
