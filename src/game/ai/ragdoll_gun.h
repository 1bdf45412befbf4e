#pragma once
#include <optional>

#include "game/ai/ragdoll_cover.h"
#include "game/weapons/weapon_pickup.h"

/// Stand-in for handling a gun: it holds the gun reference and runs the driver's gun steps as an
/// unarmed body.
class RagdollGun : public RagdollCover {
 public:
  /// The line a held gun is kept on.
  struct AimLine {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
  };

  /// Handles a held gun; `_hold_ran` tells whether it held the gun this time.
  void _gun_tick(float step);
  /// Holds the gun hand on the aim line.
  void _hold_gun(RigidBody* chest, const AimLine& line);
  /// The point the gun aims at, or none.
  std::optional<glm::vec3> _gun_target();
  /// Switches the collisions of one arm's forearm and hand with the torso back on (or off).
  void _round_collide(Side side, bool on);
  /// The sitting-to-fire posture of a lying body.
  void _sit_up(float delta);
  /// Places the team eye at the body.
  void _update_eye();
  bool _wants_sit_fire();
  /// Makes the team eye that offers this body as a walk target.
  void _make_eye();
  /// Whether the watched target is a team ragdoll's eye rather than a player.
  bool _walk_target_is_eye() const;

  /// Hunts its walk target (the session's "Zemros hunt you").
  bool hunting = false;
  /// The held world gun, or none.
  Handle<WeaponPickup> gun;
  std::optional<Side> _round_free;  ///< the side whose arm is let through the torso
  bool _hold_ran = false;
  AimLine _hold_line;
  float _sit_t = 0.0f;  ///< s
};
