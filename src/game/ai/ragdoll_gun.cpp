#include "game/ai/ragdoll_gun.h"

void RagdollGun::_gun_tick(float step) {
  (void)step;
  _hold_ran = false;
}

void RagdollGun::_hold_gun(RigidBody* chest, const AimLine& line) {
  (void)chest;
  _hold_line = line;
  _hold_ran = true;
}

std::optional<glm::vec3> RagdollGun::_gun_target() {
  return std::nullopt;
}

void RagdollGun::_round_collide(Side side, bool on) {
  _round_free = on ? std::nullopt : std::optional<Side>(side);
}

void RagdollGun::_sit_up(float delta) {
  (void)delta;
}

void RagdollGun::_update_eye() {}

bool RagdollGun::_wants_sit_fire() {
  return false;
}

void RagdollGun::_make_eye() {}

bool RagdollGun::_walk_target_is_eye() const {
  return false;
}
