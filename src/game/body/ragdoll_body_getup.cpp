// The get-up: roll face down, push up on all fours, kneel, lunge one foot forward and rise. The
// holds lift the pelvis and chest against the limbs planted on the ground, so the body climbs
// off its own supports; the same holds kneel a body beside a casualty or a gun for the mind.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace {

// Drives the get-up as a chain of phases: _next_getup enters a phase and sets its pose and
// starting values, and _getup runs it each tick until an angle, a height or a timer moves it on.
// The main work is done by _getup_hold, which turns and lifts the pelvis and the chest and can
// hand the reaction to planted limbs. The aid phases share those holds but follow their own
// timing, and rejoin the chain at the lunge. All of it measures height from _ground_y and turns
// toward facing_.
const glm::vec3 UP(0.0f, 1.0f, 0.0f);
const glm::vec3 DOWN(0.0f, -1.0f, 0.0f);

constexpr int LEG_SUPPORTS[] = {RagdollBody::R_SHIN, RagdollBody::L_SHIN, RagdollBody::R_FOOT,
                                RagdollBody::L_FOOT};
constexpr int HAND_SUPPORTS[] = {RagdollBody::R_HAND, RagdollBody::L_HAND};
// The shoulder points in the chest's frame (right side; the left mirrors x).
const glm::vec3 SHOULDER(0.2f, 0.11f, 0.0f);

// A zero vector is never longer than a non-negative cap, so the division is not reached for it.
glm::vec3 capped(glm::vec3 f, float cap) {
  const float len = glm::length(f);
  return len > cap ? f * (cap / len) : f;
}

}  // namespace

// Enters a phase, which may differ from the one asked for. The aid phases get no pose here, so the
// current one stays.
void RagdollBody::_next_getup(GetupPhase phase) {
  const glm::vec3 chest_fwd = -_ps[CHEST].basis.z();
  // 0.55 means the chest faces within about 57 degrees of straight down.
  if (phase == GetupPhase::ROLL && glm::dot(chest_fwd, DOWN) > 0.55f)
    phase = GetupPhase::ALL_FOURS;  // already face down
  _rise.start(phase);
  const float pelvis_h = _ps[PELVIS].pos.y - _ground_y;
  // _getup ramps its goals up from these heights. LUNGE records none because its goals apply in
  // full at once.
  if (phase == GetupPhase::ALL_FOURS || phase == GetupPhase::KNEEL) {
    _rise.rise_from(pelvis_h, _ps[CHEST].pos.y - _ground_y);
  }
  if (phase == GetupPhase::ROLL) {
    _base_pose = &POSE_GETUP_ROLL;
    const glm::vec3 spine = safe_normalized(_ps[CHEST].pos - _ps[PELVIS].pos, UP);
    // The cross product is the axis that turns the chest's front toward the ground by the shorter
    // way; its sign along the spine picks the roll direction. With the spine along (0, 0, -1) and
    // the chest facing +x, s is 1. Flat on the back s is 0 and the roll goes the positive way.
    const float s = glm::dot(glm::cross(chest_fwd, DOWN), spine);
    _rise.roll_over(s < 0.0f ? -1.0f : 1.0f);
  } else if (phase == GetupPhase::ALL_FOURS) {
    _base_pose = &POSE_ALL_FOURS;
    const glm::vec3 along = horizontal(_ps[CHEST].pos - _ps[PELVIS].pos);
    // When the chest is right above the pelvis there is no direction to read, so the old facing
    // stays.
    if (glm::length(along) > 0.05f) facing_ = std::atan2(-along.x, -along.z);  // get up toward the head
  } else if (phase == GetupPhase::KNEEL) {
    _base_pose = &POSE_KNEEL;
  } else if (phase == GetupPhase::LUNGE) {
    _base_pose = &POSE_LUNGE;
  } else if (phase == GetupPhase::RISE) {
    _base_pose = _settings->stand_pose;
    _rise.rise_from(pelvis_h);
    // Balance starts partly restored, and _getup brings it to 1 at 1.6 per second, which takes
    // about 0.4 s.
    balance_ = 0.4f;
    const glm::vec3 right(std::cos(facing_), 0.0f, -std::sin(facing_));
    // Both feet are planted where they stand, then the left steps in beside the pelvis; the right
    // one already went forward in the lunge.
    _steps.plant(Side::R, _ground_point(_ps[R_FOOT].pos));
    _steps.plant(Side::L, _ground_point(_ps[L_FOOT].pos));
    _steps.take(Side::L, _ground_point(_ps[PELVIS].pos - right * 0.11f), 0.45f, Stepping::Kind::WALK);
  }
}

// Runs one tick of the current phase. Balance is held at zero in the roll, the aid phases and the
// table-driven phases, and comes back only in RISE.
void RagdollBody::_getup(float dt, float height) {
  _rise.count(dt);
  const GetupPhase phase = _rise.phase();
  const PartState& c = _ps[CHEST];
  if (phase == GetupPhase::ROLL) {
    balance_ = 0.0f;
    const glm::vec3 spine = safe_normalized(c.pos - _ps[PELVIS].pos, UP);
    const glm::vec3 torque = spine * (_rise.roll_dir() * total_mass_ * 1.6f);
    if (parts_[CHEST]) _apply_torque(parts_[CHEST], torque);
    if (parts_[PELVIS]) _apply_torque(parts_[PELVIS], torque);
    // The time limit moves a body on when something blocks its roll.
    if (glm::dot(-c.basis.z(), DOWN) > 0.55f || _rise.time() > 1.6f) _next_getup(GetupPhase::ALL_FOURS);
    return;
  }
  if (is_aid(phase)) {
    balance_ = 0.0f;
    // The four values are pelvis height, chest height, pelvis pitch and chest pitch.
    const std::array<float, 4>& kn = _kneel_low ? FLOOR_KNEEL : AID_KNEEL;
    // Halfway through the descent, at 0.45 s, k is 0.5 and the pelvis goal lies midway between its
    // starting height and kn[0].
    const float k = phase == GetupPhase::AID_DOWN ? smoothstep(0.0f, 0.9f, _rise.time()) : 1.0f;
    const float up = phase == GetupPhase::AID_TURN ? smoothstep(0.0f, 0.5f, _rise.time()) : 0.0f;
    _getup_hold(PELVIS, lerpf(_rise.from(), kn[0], k) + 0.1f * up, kn[2] * k * (1.0f - up), 0.5f);
    // The chest's starting height is taken as 0.42 m above the pelvis's. While turning, the chest
    // rises 0.3 m and its pitch eases to 0.1.
    _getup_hold(CHEST, lerpf(_rise.from() + 0.42f, kn[1], k) + 0.3f * up, lerpf(kn[3] * k, 0.1f, up), 0.35f);
    if (phase == GetupPhase::AID_DOWN) {
      // Drains sideways speed so the body kneels on the spot instead of sliding.
      for (int p : {int(PELVIS), int(CHEST)})
        if (parts_[p]) _apply_force(parts_[p], -horizontal(_ps[p].vel) * total_mass_ * 2.0f);
      if (_rise.time() > 1.0f) _next_getup(GetupPhase::AID_KNEEL);
    } else if (phase == GetupPhase::AID_TURN) {
      _base_pose = &POSE_KNEEL;
      if (_rise.time() > 0.5f) {
        const float diff = angle_difference(facing_, _aid_turn_to);
        // The turn waits 0.5 s for the body to rise and then runs at 1.6 rad/s. A half turn takes
        // about 2 s, so it ends before the 3 s limit.
        facing_ = wrap_angle(facing_ + clampf(diff, -1.6f * dt, 1.6f * dt));
        if (std::fabs(angle_difference(facing_, _aid_turn_to)) < 0.05f || _rise.time() > 3.0f) {
          state_time_ = 0.0f;
          _next_getup(GetupPhase::LUNGE);
        }
      }
    }
    return;
  }
  if (phase == GetupPhase::RISE) {
    balance_ = move_toward(balance_, 1.0f, 1.6f * dt);
    return;
  }
  const GetupTune& tune = _tune();
  const GetupTune::PhaseRow* row = tune_row(tune, phase);
  if (!row) return;
  const GetupTune::PhaseRow& ph = *row;
  balance_ = 0.0f;
  const bool lunge = phase == GetupPhase::LUNGE;
  // A lunge has no starting heights of its own, so the ramp is skipped.
  const float rk = lunge ? 1.0f : smoothstep(0.0f, tune.ramp, _rise.time());
  const float pelvis_goal = lerpf(_rise.from(), ph.pelvis_h, rk);
  const float chest_goal = lerpf(_rise.from_chest(), ph.chest_h, rk);
  // Rounding can push the dot product just past 1, where acos would return NaN.
  const float bent = std::acos(clampf(glm::dot(c.basis.y(), UP), -1.0f, 1.0f));
  // A kneeling body keeps its hands down only until the chest is upright enough.
  const bool pushing = phase == GetupPhase::ALL_FOURS || (phase == GetupPhase::KNEEL && bent > tune.kn_hands);
  if (pushing) {
    // The upper arms swing no further than the chest is bent, so they come down as it straightens.
    // With arm_up 1.4 and bent 0.6, the angle is 0.6.
    const float up_x = phase == GetupPhase::KNEEL ? std::min(tune.arm_up, bent) : tune.arm_up;
    _rise.push_with_arms({up_x, 0.0f, 0.1f}, {tune.arm_fore, 0.0f, 0.0f}, {tune.arm_hand, 0.0f, 0.0f});
    _plant_hands(c.pos, tune.hand_fwd);
    _relax_tone = tune.arm_tone;
  } else {
    _rise.free_arms();
  }
  if (tune.route > 0.5f) {
    // This route passes each hold's reaction to other parts: the pelvis to legs and thighs, the
    // chest to hands and pelvis. The other route lifts straight to the row's heights without a
    // ramp.
    _getup_hold(PELVIS, pelvis_goal, ph.pelvis_pitch, 0.5f, LEG_SUPPORTS, R_THIGH, L_THIGH);
    _getup_hold(CHEST, chest_goal, ph.chest_pitch, 0.35f,
                pushing ? std::span<const int>(HAND_SUPPORTS) : std::span<const int>(), PELVIS);
  } else {
    _getup_hold(PELVIS, ph.pelvis_h, ph.pelvis_pitch, 0.5f);
    _getup_hold(CHEST, ph.chest_h, ph.chest_pitch, 0.35f);
  }
  if (lunge) _lunge_foot(_ps[PELVIS].pos);
  // Past min_t the phase ends once the pelvis is near its height, or 1.2 s later in any case, so a
  // stuck body still moves on.
  const bool settled = std::fabs(height - ph.pelvis_h) < 0.12f || _rise.time() > ph.min_t + 1.2f;
  if (_rise.time() > ph.min_t && settled)
    _next_getup(phase == GetupPhase::ALL_FOURS ? GetupPhase::KNEEL
                : phase == GetupPhase::KNEEL   ? GetupPhase::LUNGE
                                               : GetupPhase::RISE);
}

// Turns one part to its attitude and lifts it toward a height. A negative back means a plain hold,
// with no reaction on other parts.
void RagdollBody::_getup_hold(int part, float height, float pitch, float share, std::span<const int> supports,
                              int back, int back2) {
  assert(valid_part(part));
  RigidBody* body = parts_[part];
  if (!body) return;
  const PartState& s = _ps[part];
  const bool routed = back >= 0;
  const GetupTune::Lift lift = routed ? _tune().lift() : HOLD_PLAIN;

  // Attitude: a spring of natural frequency 7/s toward the facing, pitched forward.
  const glm::quat goal = glm::angleAxis(facing_, UP) * glm::angleAxis(-pitch, glm::vec3(1, 0, 0));
  const glm::vec3 e = _quat_to_vec(goal * glm::inverse(s.rot));
  // 49 is 7 squared and 14 is twice 7, which makes the spring critically damped: it settles
  // without swinging past.
  const glm::vec3 torque = capped(e * 49.0f - s.ang_vel * 14.0f, 200.0f) * (total_mass_ * 0.06f);
  _apply_torque(body, torque);

  // Lift toward the goal height above the ground.
  const float h = s.pos.y - _ground_y;
  // The lower limit of zero means the hold can only push up; a part above its goal sinks under
  // gravity.
  const float a = clampf(PhysicsWorld::GRAVITY * lift.lift_g + lift.lift_k * (height - h) - 10.0f * s.vel.y,
                         0.0f, lift.lift_max);
  const glm::vec3 f = UP * (a * total_mass_ * share);
  if (!routed) {
    _apply_force(body, f);
    return;
  }

  // The attitude pushes against the back body (the thighs or the pelvis).
  const glm::vec3 tilt(torque.x, 0.0f, torque.z);
  if (back2 >= 0) {
    if (parts_[back]) _apply_torque(parts_[back], -0.5f * tilt);
    if (parts_[back2]) _apply_torque(parts_[back2], -0.5f * tilt);
  } else if (parts_[back]) {
    _apply_torque(parts_[back], -tilt);
  }
  // The lift is carried by the planted supports.
  const int n = _planted(supports);
  if (n > 0) {
    _apply_force(body, f);
    // The shares add up to -f, so the lift adds no net force. A 300 N lift on two planted hands
    // presses each down with 150 N.
    const glm::vec3 each = -f / float(n);
    for (int p : supports)
      if (parts_[p] && _planted(std::span<const int>(&p, 1)) == 1) _apply_force(parts_[p], each);
  } else if (back2 < 0) {
    _apply_force(body, f);  // lifts the part off its back body
    if (parts_[back]) _apply_force(parts_[back], -f);
  } else {
    // With no planted support and two back bodies, as for the pelvis, the lift is scaled by the
    // tuned free factor and has no reaction.
    _apply_force(body, f * _tune().free);
  }
}

// Counts the attached parts close enough to the ground to carry load. _getup_hold also calls it
// with a single part to test that one.
int RagdollBody::_planted(std::span<const int> names) const {
  int n = 0;
  for (int p : names) {
    if (!parts_[p] || !_attached(p)) continue;
    const PartState& s = _ps[p];
    if (TISSUE_OF[p] == Tissue::SHIN) {
      // A shin counts by its knee end, 0.16 m up its own axis, since its centre can be high while
      // the knee rests on the ground.
      const glm::vec3 knee_side = s.pos + s.basis.y() * 0.16f;
      if (knee_side.y - _ground_y < 0.1f) ++n;
    } else if (s.pos.y - _ground_y < 0.09f) {
      ++n;
    }
  }
  return n;
}

void RagdollBody::_lunge_foot(const glm::vec3& pelvis) {
  RigidBody* foot = parts_[R_FOOT];
  if (!foot || !_usable(R_FOOT)) return;
  const glm::vec3 fwd(-std::sin(facing_), 0.0f, -std::cos(facing_));
  const glm::vec3 right(std::cos(facing_), 0.0f, -std::sin(facing_));
  glm::vec3 goal = pelvis + fwd * 0.42f + right * 0.12f;
  // For the first 0.3 s the foot aims 0.22 m above the ground, then 0.04 m.
  goal.y = _ground_y + 0.04f + (_rise.time() < 0.3f ? 0.18f : 0.0f);  // clears the floor first
  const PartState& s = _ps[R_FOOT];
  const glm::vec3 f = capped((goal - s.pos) * 120.0f - s.vel * 14.0f, 320.0f);
  _apply_force(foot, f);
  // Half of the horizontal pull is taken back from the pelvis, so the foot is not drawn forward
  // entirely for free.
  if (parts_[PELVIS]) _apply_force(parts_[PELVIS], -0.5f * horizontal(f));
}

// Pulls each usable, free hand to the ground ahead of its own shoulder, so the chest hold finds
// planted supports.
void RagdollBody::_plant_hands(const glm::vec3& chest, float ahead) {
  const glm::vec3 fwd(-std::sin(facing_), 0.0f, -std::cos(facing_));
  const PartState& c = _ps[CHEST];
  for (Side side : SIDES) {
    const int hand = side == Side::R ? R_HAND : L_HAND;
    if (!parts_[hand] || !_usable(hand) || _hand_busy(hand)) continue;
    _relax_add(side);
    const glm::vec3 shoulder_local(side == Side::R ? SHOULDER.x : -SHOULDER.x, SHOULDER.y, SHOULDER.z);
    // The shoulder point follows the chest's tilt, but the step ahead follows facing_, which stays
    // level.
    glm::vec3 goal = chest + c.basis.xform(shoulder_local) + fwd * ahead;
    goal.y = _ground_y + 0.05f;
    const PartState& h = _ps[hand];
    _apply_force(parts_[hand], capped((goal - h.pos) * 80.0f - h.vel * 12.0f, 220.0f));
  }
}
