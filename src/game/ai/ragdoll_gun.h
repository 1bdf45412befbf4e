#pragma once
#include <optional>

#include "game/ai/ragdoll_cover.h"
#include "game/core/gun_build.h"
#include "game/weapons/weapon_pickup.h"

/// Stand-in for handling a gun: it takes and drops a world gun with its bookkeeping (held
/// set-up, collision exceptions, the carried mass) and runs the driver's gun steps as an
/// unarmed body. Until the hands hold guns, a taken gun waits frozen where the hand was.
class RagdollGun : public RagdollCover {
 public:
  /// s after a drop before the gun collides with the body that held it again.
  static constexpr float COLLIDE_AGAIN_T = 0.6f;
  /// A look direction steeper than this (its normalised vertical part) gives no heading: the eye
  /// looks along the facing instead.
  static constexpr float EYE_STEEP = 0.98f;

  /// The line a held gun is kept on.
  struct AimLine {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
  };

  /// Handles a held gun; `_hold_ran` tells whether it held the gun this time.
  virtual void _gun_tick(float step);
  /// Takes a world gun into the hand of `_gun_side` (or the other arm when that one cannot
  /// hold; nothing when neither can). `quiet`: no sound and no log line.
  void _take_gun(WeaponPickup* g, bool quiet = false);
  /// Creates the world gun `gun_index` beside the body and puts it in the gun hand (the right
  /// arm first); null for an index outside the catalogue or a body outside the tree. A build
  /// that does not suit the gun (`Guns::check`) gives the gun as it comes.
  WeaponPickup* arm(int gun_index, bool quiet, const GunBuild& build = GunBuild());
  /// Lets the held gun go: loose again, colliding with this body after `COLLIDE_AGAIN_T`.
  void _drop_gun();
  /// The arm of that side can hold a gun: its hand is on the body and the arm strong enough.
  bool _arm_holds(Side side) const;
  /// "r" when the right arm can hold, else the left when it can, else none.
  std::optional<Side> _gun_hand_side() const;
  /// Holds the gun hand on the aim line.
  void _hold_gun(RigidBody* chest, const AimLine& line);
  /// The point the gun aims at, or none.
  virtual std::optional<glm::vec3> _gun_target();
  /// A team fighter chooses its enemy anew (points its walk target at it); nothing yet.
  virtual void _pick_enemy() {}
  /// Switches the collisions of one arm's forearm and hand with the torso back on (or off).
  void _round_collide(Side side, bool on);
  /// The sitting-to-fire posture of a lying body.
  void _sit_up(float delta);
  /// Fills the team eye: on the floor under the pelvis, its camera at the head looking along
  /// the chest (or the facing when the chest looks nearly straight up or down), and the owner's
  /// velocity, death and aim.
  void _update_eye();
  bool _wants_sit_fire();
  /// Makes the team eye that offers this body as a walk target (once).
  void _make_eye();
  /// The held gun's muzzle, or none.
  std::optional<glm::vec3> _muzzle() const override;
  /// Whether the watched target is a team ragdoll's eye rather than a player.
  bool _walk_target_is_eye() const;

  /// Hunts its walk target (the session's "Zemros hunt you").
  bool hunting = false;
  /// The held world gun, or none.
  Handle<WeaponPickup> gun;
  /// The side of the hand that holds (or will hold) the gun.
  Side _gun_side = Side::R;
  /// kg the held gun added to `total_mass`.
  float _gun_mass = 0.0f;
  std::optional<Side> _round_free;  ///< the side whose arm is let through the torso
  bool _hold_ran = false;
  AimLine _hold_line;
  float _sit_t = 0.0f;    ///< s
  float _enemy_t = 0.0f;  ///< s to a team fighter's next choice of enemy
};
