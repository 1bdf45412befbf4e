// What the driver asks of the body as its states run: the clocks of a tick, the motor tone, the
// base pose, the tumble and brace of a fall, coming to rest, crawling and sitting up to fire.

#include <algorithm>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {
// Per second: the stun wears off at 0.5, and a weakened limb regains 0.6 of its strength.
constexpr float STUN_FADE = 0.5f;
constexpr float LIMB_RECOVERY = 0.6f;
// The slack a side goes to when it relaxes this tick, before anything asks for another.
constexpr float RELAX_TONE = 0.25f;
// How fast (1/s) the slope the feet follow turns to the ground under the body.
constexpr float SLOPE_FOLLOW = 12.0f;
const glm::vec3 UP(0.0f, 1.0f, 0.0f);
// A tumble rolls the trunk about the fall's side axis: torque per kg of body on chest and pelvis.
constexpr float TUMBLE_CHEST = 3.5f, TUMBLE_PELVIS = 2.0f;
}  // namespace

void RagdollBody::_place_feet() {
  for (Side side : SIDES) {
    assert(parts_[FOOT_OF[side]]);
    const glm::vec3 at = parts_[FOOT_OF[side]]->global_position();
    _steps.stand_at(side, at);
  }
}

void RagdollBody::_carry_steps(const glm::vec3& offset) {
  _steps.carry(offset);
}

void RagdollBody::_run_clocks(float dt) {
  state_time_ += dt;
  _noise_t += dt;
  stun_ = std::max(0.0f, stun_ - STUN_FADE * dt);
  _settle_t = std::max(0.0f, _settle_t - dt);
  _alert = std::max(0.0f, _alert - dt);
  _relax = 0;
  _relax_tone = RELAX_TONE;
  for (float& s : limb_strength_)
    if (s < 1.0f) s = std::min(1.0f, s + LIMB_RECOVERY * dt);
}

void RagdollBody::_follow_ground(float dt) {
  _slope_normal =
      safe_normalized(glm::mix(_slope_normal, _ground_normal, clampf(dt * SLOPE_FOLLOW, 0.0f, 1.0f)), UP);
  _balancing.run_clock(dt);
}

bool RagdollBody::_count_down_shove(float dt) {
  if (!((state_ == State::STAND || state_ == State::STAGGER) && conscious())) _shoving_t = 0.0f;
  if (_shoving_t <= 0.0f) return false;
  _shoving_t = std::max(0.0f, _shoving_t - dt);
  return true;
}

void RagdollBody::_tumble_or_brace(float dt) {
  if (_tumble_t > 0.0f) {
    _tumble_t = std::max(0.0f, _tumble_t - dt);
    _base_pose = &POSE_ROLL;
    const glm::vec3 axis = safe_normalized(glm::cross(_fall_dir, UP), glm::vec3(1, 0, 0));
    _apply_torque(parts_[CHEST], axis * total_mass_ * TUMBLE_CHEST);
    _apply_torque(parts_[PELVIS], axis * total_mass_ * TUMBLE_PELVIS);
  } else {
    _brace();
    if (_base_pose == &POSE_ROLL) _base_pose = &POSE_BRACE;
  }
}

void RagdollBody::_come_to_rest(bool face_down) {
  _lie = face_down ? LieSide::FRONT : LieSide::NONE;
  _base_pose = _lying_pose();
}
