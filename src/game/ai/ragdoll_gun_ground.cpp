// Firing from the ground: whether a downed, armed ragdoll sits up to fire, and the seated
// posture it fires from (rolling off its front first, then facing along its legs and turning
// toward the threat).
#include <algorithm>
#include <cmath>

#include "game/ai/ragdoll_gun.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

bool RagdollGun::_wants_sit_fire() {
  // 1.
  if (!gun.get() || !ai_enabled || shock() > SIT_SHOCK || _being_helped() || state_time() < SIT_DOWN_T)
    return false;
  // 2.
  if (!_threat_pos()) return false;
  return sitting_to_fire() || alert() > SIT_ALERT || threat_memory() > 0.0f;
}

void RagdollGun::_roll_over(RigidBody* chest, RigidBody* pelvis) {
  const Basis cb = chest->global_transform().basis.orthonormalized();
  const glm::vec3 spine = safe_normalized(chest->global_position() - pelvis->global_position(), cb.y());
  const glm::vec3 out = cb.x() * (_gun_side == Side::L ? -1.0f : 1.0f);
  const float d = glm::dot(glm::cross(out, glm::vec3(0, 1, 0)), spine);
  const float s = d < 0.0f ? -1.0f : 1.0f;
  const glm::vec3 torque = spine * (s * total_mass() * ROLL_K);
  _apply_torque(chest, torque);
  _apply_torque(pelvis, torque);
}

void RagdollGun::_sit_turn(float delta) {
  const std::optional<glm::vec3> threat = _threat_pos();
  const RigidBody* pelvis = part(PELVIS);
  if (!threat || !pelvis) return;
  const glm::vec3 to = horizontal(*threat - pelvis->global_position());
  if (!(glm::length(to) > 1e-4f)) return;
  const float want = std::atan2(-to.x, -to.z);
  const float turn = std::clamp(angle_difference(facing(), want), -SIT_TURN * delta, SIT_TURN * delta);
  set_facing(wrap_angle(facing() + turn));
}

void RagdollGun::_sit_up(float delta) {
  RigidBody* chest = part(CHEST);
  RigidBody* pelvis = part(PELVIS);
  if (!chest || !pelvis) return;
  // 1. Off the front first: the gun side rises and the body rolls onto its back.
  const glm::vec3 forward = -chest->global_transform().basis.orthonormalized().z();
  if (glm::dot(forward, glm::vec3(0, -1, 0)) > FACE_DOWN) {
    _roll_over(chest, pelvis);
    _sit_t = 0.0f;
    return;
  }
  // 2. Sitting up, it faces along its legs.
  if (_sit_t <= 0.0f) {
    const glm::vec3 legs = horizontal(pelvis->global_position() - chest->global_position());
    if (glm::length(legs) > 1e-4f) set_facing(std::atan2(-legs.x, -legs.z));
  }
  // 3., 4.
  _sit_t += delta;
  _sit_turn(delta);
  // 5., 6.
  const float k = smoothstep(0.0f, SIT_BUILD, _sit_t);
  _getup_hold(PELVIS, SIT_PELVIS_H, SIT_PELVIS_PITCH, SIT_PELVIS_LIFT * k);
  _getup_hold(CHEST, glm::mix(SIT_CHEST_LOW, SIT_CHEST_H, k), SIT_CHEST_PITCH, SIT_CHEST_LIFT * k);
}
