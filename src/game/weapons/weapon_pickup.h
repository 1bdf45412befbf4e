#pragma once
#include "game/weapons/gun_build.h"
#include "platform/physics/rigid_body.h"

/// A gun lying loose in the world: a rigid body on the props layer that joins the group
/// "weapon", shaped as a plain box the size of a gun.
class WeaponPickup : public RigidBody {
 public:
  static constexpr uint32_t LAYER = 8;
  static constexpr uint32_t MASK = 1 | 2 | 4 | 8;

  /// A gun of this index fitted with a build the caller has checked (`Guns::check`).
  explicit WeaponPickup(int gun_index, GunBuild build = {});
  int gun_index() const { return gun_index_; }
  const GunBuild& build() const { return build_; }

 protected:
  void on_enter_tree() override;

 private:
  int gun_index_;
  GunBuild build_;
};
