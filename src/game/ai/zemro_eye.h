#pragma once
#include <glm/glm.hpp>

#include "game/body/walk_target.h"
#include "platform/scene/handle.h"
#include "platform/scene/spatial_node.h"

class Camera3D;
class RagdollSenses;

/// What a ragdoll on a team offers its enemies in place of a player: a watched target whose
/// camera stands at the owner's head and looks along its raised gun or its chest. The owner
/// fills it at the start of every physics tick; it never moves by itself.
class ZemroEye : public SpatialNode, public WalkTarget {
 public:
  /// An eye of `owner`, named "Eye", top-level, with its camera "Cam" as its child.
  explicit ZemroEye(RagdollSenses* owner);

  SpatialNode* target_cam() const override;
  bool target_dead() const override { return dead; }
  float target_ads() const override { return ads; }
  glm::vec3 target_velocity() const override { return velocity; }
  float target_reloading() const override { return reloading; }
  /// An eye has no view to shake.
  void add_shake(float amount) override { (void)amount; }

  /// The ragdoll whose eye this is.
  Handle<RagdollSenses> zemro;
  /// Carries the eye's position and look direction; never the active view.
  Camera3D* cam = nullptr;
  /// The owner is dead or unconscious.
  bool dead = false;
  /// The owner's aim weight while it holds a gun, else 0.
  float ads = 0.0f;
  /// The owner's pelvis velocity (m/s).
  glm::vec3 velocity{0.0f};
  /// s of the owner's reload left.
  float reloading = 0.0f;
};
