#pragma once
#include "platform/physics/rigid_body.h"

/// A gun lying loose in the world: a rigid body on the props layer that joins the group
/// "weapon", shaped as a plain box the size of a gun.
class WeaponPickup : public RigidBody {
 public:
  static constexpr uint32_t LAYER = 8;
  static constexpr uint32_t MASK = 1 | 2 | 4 | 8;

  explicit WeaponPickup(int gun_index);
  int gun_index() const { return gun_index_; }

 protected:
  void on_enter_tree() override;

 private:
  int gun_index_;
};
