// The physical katana held by the body's two hands.
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/weapons/melee.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"

void Player::_arm_katana(bool on) {
  // The physical katana is not made yet: with a body the katana stays the view model.
  if (on) return;
  for (const Handle<Joint>& j : _katana_joints)
    if (Joint* joint = j.get()) joint->free_later();
  _katana_joints.clear();
  RigidBody* k = katana.get();
  if (!k) return;
  if (melee) {
    if (SpatialNode* m = melee->model.get(); m && holder && m->parent() != holder) {
      auto moved = m->parent()->remove_child(m);
      holder->add_child(std::move(moved));
      m->set_transform(Transform3D());
    }
    melee->held = {};
  }
  k->free_later();
  katana = {};
}

void Player::_katana_tick(float delta) {
  (void)delta;
}
