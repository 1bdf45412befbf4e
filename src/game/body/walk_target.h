#pragma once
#include <glm/glm.hpp>

class ActiveRagdoll;
class SpatialNode;

/// What a ragdoll watches, chases, shoves and shoots at: offered by the player and by a team
/// ragdoll's eye. A node that offers it derives from this as well as from its node class. The
/// members read through here are the offerer's `cam`, `dead`, `ads`, `velocity`, `reloading`,
/// `add_shake` and `body`; the accessors carry a prefix only so that an offerer can keep them
/// as plain fields under those names.
class WalkTarget {
 public:
  virtual ~WalkTarget() = default;

  /// The camera whose position is the target's eye and whose -Z is its view, or null.
  virtual SpatialNode* target_cam() const { return nullptr; }
  /// A dead target is no target.
  virtual bool target_dead() const { return false; }
  /// How far the target aims down its sights, 0..1.
  virtual float target_ads() const { return 0.0f; }
  /// m/s: loud movement is heard.
  virtual glm::vec3 target_velocity() const { return glm::vec3(0.0f); }
  /// A shove adds to the target's velocity (m/s).
  virtual void add_target_velocity(const glm::vec3& dv) { (void)dv; }
  /// s of reloading left: a reload under way is heard.
  virtual float target_reloading() const { return 0.0f; }
  /// Shakes the target's view (a shove, a shot passing the eye).
  virtual void add_shake(float amount) { (void)amount; }
  /// The ragdoll the target drives, at whose chest katana fighters aim, or null.
  virtual ActiveRagdoll* target_body() const { return nullptr; }
};
