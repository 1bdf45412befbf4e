// Hands up and shoves: forces on a surrendering body's hands, and the push of an aggressive one.

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/body/walk_target.h"
#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {
// Works out the physical pushes behind two behaviours. A surrendering body's usable hands are each
// drawn by a damped spring to a point above the shoulder, while the chest takes the opposite
// force. For a shove, _shove_player fixes the direction and the arms and starts the move;
// _update_shove_hit then follows its progress and lands at most one contact per start. The two
// share _shove_dir, _shove_hit_done and the arm choice, so the start has to come first.
const glm::vec3 UP(0.0f, 1.0f, 0.0f);
constexpr float INF = std::numeric_limits<float>::infinity();
}  // namespace

// ------------------------------------------------------------------ hands up

glm::vec3 ActiveRagdoll::hands_up_force(const glm::vec3& goal, const glm::vec3& hand,
                                        const glm::vec3& hand_vel, const glm::vec3& chest_vel, float w) {
  // The damping works on the hand's speed relative to the chest, so a moving body's own travel
  // does not drag its hands back.
  const glm::vec3 acc = (goal - hand) * HANDS_K - (hand_vel - chest_vel) * HANDS_D;
  glm::vec3 f = acc * HANDS_MASS * w;
  const float len = glm::length(f);
  // Scales the whole vector, so the cap keeps the direction: a force twice HANDS_FORCE_MAX is
  // multiplied by 0.5.
  if (len > HANDS_FORCE_MAX) f *= HANDS_FORCE_MAX / len;
  return f;
}

void ActiveRagdoll::_hands_up() {
  if (!_standing_up() || !part(CHEST)) return;
  const PartState& chest = ps(CHEST);
  const glm::vec3 right = chest.basis.x();
  const glm::vec3 fwd = -chest.basis.z();
  const float t = noise_time();
  const float w = hands_weight();
  for (Side side : {Side::R, Side::L}) {
    // Mirrors the shoulder offset and the outward offset, so one set of constants serves both
    // arms.
    const float sign = side == Side::R ? 1.0f : -1.0f;
    const int upper = side == Side::R ? R_UPPERARM : L_UPPERARM;
    const int hand = side == Side::R ? R_HAND : L_HAND;
    if (limb_cap(upper) < ARM_CAP || !_usable(hand) || !part(hand)) continue;
    _relax_add(side);
    const glm::vec3 shoulder = chest.pos + chest.basis.xform(HANDS_SHOULDER * glm::vec3(sign, 1.0f, 1.0f));
    const glm::vec3 tremble =
        glm::vec3(std::sin(13.0f * t + sign), std::sin(11.0f * t), 0.0f) * HANDS_TREMBLE;
    const glm::vec3 goal = shoulder + UP * HANDS_UP + right * sign * HANDS_OUT + fwd * HANDS_FWD + tremble;
    const glm::vec3 f = hands_up_force(goal, ps(hand).pos, ps(hand).vel, chest.vel, w);
    if (!is_finite(f)) continue;  // a part flung out of the world: skip the tick
    _apply_force(part(hand), f);
    // The equal and opposite force keeps the pair's sum at zero; without it the raised hands would
    // haul the whole body upward.
    _apply_force(part(CHEST), -f);
  }
  const bool r_up = limb_cap(R_UPPERARM) >= ARM_CAP, l_up = limb_cap(L_UPPERARM) >= ARM_CAP;
  if (r_up && l_up) return;
  if (!r_up && l_up) {
    _apply_torque(part(CHEST), chest.basis.z() * HANDS_ONE_ARM_TORQUE * w);
  } else if (r_up) {
    _apply_torque(part(CHEST), -chest.basis.z() * HANDS_ONE_ARM_TORQUE * w);
  } else if (part(HEAD)) {
    _apply_torque(part(HEAD), chest.basis.x() * HANDS_NO_ARM_TORQUE * w);
  }
}

// ------------------------------------------------------------------ shoves

float ActiveRagdoll::capsule_gap(const glm::vec3& base, const glm::vec3& p, float r) {
  // Picks the height on the capsule's inner axis nearest to the point. A point level with base is
  // measured from PLAYER_R above it, the centre of the bottom cap.
  const float h = std::clamp(p.y - base.y, PLAYER_R, PLAYER_H - PLAYER_R);
  const glm::vec3 axis(base.x, base.y + h, base.z);
  // Surface to surface: zero is touching, negative is overlap.
  return glm::distance(p, axis) - PLAYER_R - r;
}

float ActiveRagdoll::_gap_to_player(const glm::vec3& p, float r) const {
  const std::optional<glm::vec3> base = _target_pos();
  if (!base) return INF;
  return capsule_gap(*base, p, r);
}

void ActiveRagdoll::_shove_player() {
  const std::optional<glm::vec3> target = _target_pos();
  if (!target || _shove_t > 0.0f || shoving() || !_standing_up()) return;
  const glm::vec3 to = horizontal(*target - ps(CHEST).pos);
  const float d = glm::length(to);
  // The lower bound also keeps the division by d below away from zero.
  if (d > SHOVE_REACH || d < SHOVE_NEAREST) return;
  const glm::vec3 dir = to / d;
  if (glm::dot(_flat_forward(), dir) < SHOVE_FACING) return;
  // Charged at the start, so a miss costs the same wait as a hit.
  _shove_t = SHOVE_COOLDOWN;
  _shove_hit_done = false;
  _shove_dir = dir;
  const bool r = limb_cap(R_UPPERARM) >= ARM_CAP, l = limb_cap(L_UPPERARM) >= ARM_CAP;
  _start_shove(r && l ? ShoveArms::BOTH : r ? ShoveArms::RIGHT : l ? ShoveArms::LEFT : ShoveArms::SHOULDER);
}

ActiveRagdoll::ShoveParts ActiveRagdoll::_shove_parts() const {
  ShoveParts out;
  const ShoveArms arms = shove_arms();
  if (arms == ShoveArms::SHOULDER) {
    out.part[out.count++] = CHEST;
    return out;
  }
  for (Side side : {Side::R, Side::L}) {
    const bool used =
        arms == ShoveArms::BOTH || (side == Side::R ? arms == ShoveArms::RIGHT : arms == ShoveArms::LEFT);
    if (!used) continue;
    const int hand = side == Side::R ? R_HAND : L_HAND;
    const int forearm = side == Side::R ? R_FOREARM : L_FOREARM;
    // The forearm stands in for a lost hand. An arm with neither adds nothing, so the count can be
    // 0.
    if (_attached(hand))
      out.part[out.count++] = hand;
    else if (_attached(forearm))
      out.part[out.count++] = forearm;
  }
  return out;
}

void ActiveRagdoll::_update_shove_hit() {
  const float sp = _shove_progress();
  if (_shove_hit_done || sp < SHOVE_HIT_FROM) return;
  const std::optional<glm::vec3> target = _target_pos();
  // With the target gone the shove is closed quietly, with neither a hit nor a miss logged.
  if (!target) {
    _shove_hit_done = true;
    return;
  }
  // With no part left to touch with, the gap stays infinite and the shove runs out as a miss.
  float gap = INF;
  const ShoveParts sp_parts = _shove_parts();
  for (int i = 0; i < sp_parts.count; ++i) {
    const int p = sp_parts.part[size_t(i)];
    const float r = p == CHEST                     ? SHOVE_CHEST_R
                    : (p == R_HAND || p == L_HAND) ? SHOVE_HAND_R
                                                   : SHOVE_FOREARM_R;
    gap = std::min(gap, capsule_gap(*target, ps(p).pos, r));
  }
  // Not touching yet: later calls test again until progress passes SHOVE_MISS_AFTER, and only then
  // is it a miss.
  if (gap > SHOVE_CONTACT) {
    if (sp > SHOVE_MISS_AFTER) {
      _shove_hit_done = true;
      _log_event([&] { return _tagged() + " shoved at the player and missed!"; });
    }
    return;
  }
  _shove_hit_done = true;
  const glm::vec3 chest = ps(CHEST).pos;
  const glm::vec3 to = horizontal(*target - chest);
  // Normalizing a near-zero offset would give a useless direction, so a chest almost on top of the
  // target uses the one stored at the start.
  const glm::vec3 push = glm::length(to) < SHOVE_NEAREST ? _shove_dir : glm::normalize(to);
  // Only a WalkTarget takes the velocity and the shake; for another kind of target the recoil, the
  // log line and the sounds still follow.
  if (WalkTarget* wt = dynamic_cast<WalkTarget*>(steering().walk_target.get())) {
    wt->add_target_velocity(push * SHOVE_PUSH_V + UP * SHOVE_LIFT_V);
    wt->add_shake(SHOVE_SHAKE);
  }
  _apply_impulse(part(CHEST), push * -SHOVE_RECOIL);
  const char* line = "";
  switch (shove_arms()) {
    case ShoveArms::BOTH:
      for (int p : {R_UPPERARM, L_UPPERARM})
        if (part(p)) _apply_impulse(part(p), push * SHOVE_BOTH_OUT + UP * SHOVE_BOTH_UP);
      line = " shoved the player!";
      break;
    case ShoveArms::RIGHT:
      if (part(R_UPPERARM)) _apply_impulse(part(R_UPPERARM), push * SHOVE_ARM_OUT + UP * SHOVE_ARM_UP);
      line = " shoved the player with right arm!";
      break;
    case ShoveArms::LEFT:
      if (part(L_UPPERARM)) _apply_impulse(part(L_UPPERARM), push * SHOVE_ARM_OUT + UP * SHOVE_ARM_UP);
      line = " shoved the player with left arm!";
      break;
    case ShoveArms::SHOULDER:
      // Comes on top of the recoil above, so along push the chest gets SHOVE_SHOULDER_OUT minus
      // SHOVE_RECOIL.
      _apply_impulse(part(CHEST), push * SHOVE_SHOULDER_OUT + UP * SHOVE_SHOULDER_UP);
      line = " rammed the player with shoulder!";
      break;
  }
  _log_event([&] { return _tagged() + line; });
  Sfx::get().play_at("impact_hard", chest, 1.0f, 1.1f);
  Sfx::get().play_at("grunt", chest, 0.5f, _rng.randf_range(0.9f, 1.2f));
}
