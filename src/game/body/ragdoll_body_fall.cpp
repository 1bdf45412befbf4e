// Falling and lying: bracing hands and head while falling, the coward's dive, the prone settle,
// the way a body lies, twitches, and a hand braced on a wall beside a standing body.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/world3d.h"

namespace {

// Steers a falling or lying body with capped forces and impulses on single parts, on top of the
// joint servos. A dive starts an ordinary fall through _fall and then overrides its direction and
// pose; bracing reads that direction to place the hands. _lying_pose keeps its last answer in
// _lie, so each choice depends on the one before. The wall touch runs only while the body stands
// or staggers, and its result is rebuilt on every call.
const glm::vec3 UP(0.0f, 1.0f, 0.0f);

// A servo force toward a goal, capped: (goal - at) * k - vel * d, times `scale`.
glm::vec3 pull(const glm::vec3& goal, const glm::vec3& at, const glm::vec3& vel, float k, float d,
               float scale, float cap) {
  // The damping is scaled along with the spring. With k 70, d 9 and scale 2, a still hand 1 m from
  // its goal gets 140 N; past the cap only the length is cut, not the direction.
  glm::vec3 f = ((goal - at) * k - vel * d) * scale;
  const float len = glm::length(f);
  if (len > cap) f *= cap / len;
  return f;
}

}  // namespace

void RagdollBody::_brace() {
  RigidBody* chest = parts_[CHEST];
  if (!chest) return;
  const PartState& c = _ps[CHEST];
  if (c.pos.y - _ground_y < 0.15f) return;  // already down: nothing left to catch
  if (RigidBody* head = parts_[HEAD]) {
    const glm::vec3 axis = _fall_back ? c.basis.x() : -c.basis.x();
    _apply_torque(head, axis * (total_mass_ * (_fall_back ? 1.6f : 1.1f)));
  }
  const glm::vec3 side_axis = glm::cross(_fall_dir, UP);  // right of the fall direction
  for (Side side : SIDES) {
    const int hand = side == Side::R ? R_HAND : L_HAND;
    RigidBody* body = parts_[hand];
    if (!body || !_usable(hand)) continue;
    // A relaxed side has its hand and forearm servos scaled by _relax_tone in _muscles, so the
    // joints give way to this pull.
    _relax_add(side);
    const float s = side == Side::R ? 1.0f : -1.0f;
    const PartState& h = _ps[hand];
    glm::vec3 goal;
    if (_fall_back) {
      goal = c.pos + side_axis * (0.45f * s) - _fall_dir * 0.25f;
      goal.y = _ground_y + 0.06f;
      _apply_force(body, pull(goal, h.pos, h.vel, 65.0f, 8.0f, 1.8f, 180.0f));
    } else {
      // Falling along (0, 0, -1), the right hand aims 0.55 m ahead of the chest and 0.22 m to its
      // right, the left hand as far to the left.
      goal = c.pos + _fall_dir * 0.55f + side_axis * (0.22f * s);
      goal.y = _ground_y + 0.05f;
      _apply_force(body, pull(goal, h.pos, h.vel, 70.0f, 9.0f, 2.0f, 220.0f));
    }
  }
}

// Throws the body face down, directly away from the danger. A dead body, or one without chest or
// pelvis, does nothing.
void RagdollBody::_dive_from(const glm::vec3& danger) {
  RigidBody* chest = parts_[CHEST];
  RigidBody* pelvis = parts_[PELVIS];
  if (!chest || !pelvis || state_ == State::DEAD) return;
  const Basis basis = chest->global_transform().basis;
  const glm::vec3 ahead = safe_normalized(horizontal(-basis.z()), glm::vec3(0, 0, -1));
  const glm::vec3 off = horizontal(chest->global_position() - danger);
  // A danger almost level with the chest in plan gives no usable direction, so the dive goes where
  // the chest faces.
  const glm::vec3 away = glm::length(off) < 0.05f ? ahead : glm::normalize(off);
  facing_ = std::atan2(-away.x, -away.z);
  // _lying_pose makes a coward cover the head while _alert is above 2, so this also keeps the
  // hands up after landing.
  _alert = std::max(_alert, 12.0f);
  _lie = LieSide::FRONT;
  _fall();
  // These must follow _fall, which derives its own direction, tumble time and pose from the
  // current motion and could choose a backward fall or a roll.
  _fall_dir = away;
  _fall_back = false;
  _tumble_t = 0.0f;
  _base_pose = &POSE_BRACE;
  const glm::vec3 down(0.0f, -1.0f, 0.0f);
  // The chest gets the larger push, so the top leads. At 80 kg it receives about 49 N s along the
  // dive, the pelvis about 28.
  _apply_impulse(chest, (away * 2.2f + down * 0.2f) * (total_mass_ * 0.28f));
  _apply_impulse(pelvis, (away * 1.6f + down * 0.4f) * (total_mass_ * 0.22f));
  _apply_torque_impulse(chest, glm::cross(UP, away) * (total_mass_ * 0.12f));  // pitches into the dive
}

// Pulls the pelvis away from the chest and down, stretching a folded body flat. At 80 kg that is
// 84 N back and 56 N down; with the chest right above the pelvis only the downward part remains.
void RagdollBody::_settle_prone(float height) {
  RigidBody* pelvis = parts_[PELVIS];
  if (!pelvis || height < 0.28f) return;
  const glm::vec3 back_raw = horizontal(_ps[PELVIS].pos - _ps[CHEST].pos);
  const glm::vec3 back = glm::length(back_raw) < 0.05f ? glm::vec3(0.0f) : glm::normalize(back_raw);
  _apply_force(pelvis, (back * 3.0f + glm::vec3(0.0f, -2.0f, 0.0f)) * (total_mass_ * 0.35f));
}

const PoseTable* RagdollBody::_lying_pose() {
  const float u = glm::dot(-_ps[CHEST].basis.z(), UP);  // the chest's forward axis against up
  // Hysteresis keeps the pose from flickering: a side already held lasts until 0.15, while
  // switching takes 0.45, or 0.3 from NONE. At u = 0.2 a body on its back stays BACK, but one on
  // its side stays SIDE.
  const float enter = _lie == LieSide::NONE ? 0.3f : 0.45f;
  if (u > enter || (_lie == LieSide::BACK && u > 0.15f))
    _lie = LieSide::BACK;
  else if (-u > enter || (_lie == LieSide::FRONT && -u > 0.15f))
    _lie = LieSide::FRONT;
  else
    _lie = LieSide::SIDE;
  // A frightened coward covers up however the body lies, except on the back after a backward fall.
  if (personality_ == Personality::COWARD && _alert > 2.0f && !(_lie == LieSide::BACK && _fall_back)) {
    _lie = LieSide::FRONT;
    return &POSE_LIE_FRONT_COVER;  // hands over the head
  }
  if (_lie == LieSide::BACK) return &POSE_LIE_BACK;
  if (_lie == LieSide::FRONT) return &POSE_LIE_FRONT;
  return &POSE_WRITHE;
}

void RagdollBody::_twitch(float power) {
  const int i = int(_rng.randi_range(0, PART_COUNT - 1));
  RigidBody* body = parts_[i];
  // Drawn before the null check, so a missing part uses up as many random numbers as a present
  // one.
  const float x = _rng.randfn(), y = _rng.randfn(), z = _rng.randfn();
  if (body) _apply_torque_impulse(body, glm::vec3(x, y, z) * (power * body->mass() * 0.1f));
}

void RagdollBody::_update_wall_touch(float dt) {
  (void)dt;
  _wall_touch = {};
  if (state_ != State::STAND && state_ != State::STAGGER) return;
  if (_hands_w > 0.1f || _fw > 0.1f || _clutch.active()) return;
  World3D* world = world3d();
  RigidBody* chest = parts_[CHEST];
  if (!world || !chest) return;
  PhysicsWorld& physics = world->service<PhysicsWorld>();
  const PartState& c = _ps[CHEST];
  for (Side side : SIDES) {
    const int hand = side == Side::R ? R_HAND : L_HAND;
    const int upper = side == Side::R ? R_UPPERARM : L_UPPERARM;
    if (limb_cap(hand) < 0.4f || !_usable(hand) || !parts_[hand] || !parts_[upper]) continue;
    const glm::vec3 out = (side == Side::R ? c.basis.x() : -c.basis.x());
    RayQuery ray;
    ray.from = _ps[upper].pos;
    // The direction is normalized, so the reach is 0.65 m from the upper arm, mostly sideways and
    // a little forward.
    ray.to = ray.from + glm::normalize(0.85f * out + 0.25f * -c.basis.z()) * 0.65f;
    ray.mask = GROUND_MASK;
    RayHit hit;
    if (!physics.intersect_ray(ray, hit)) continue;
    _wall_touch[side] = true;
    _relax_add(side);
    const PartState& h = _ps[hand];
    const glm::vec3 goal = hit.position + hit.normal * 0.05f;
    // Damping against the chest's velocity lets the hand travel with a moving body instead of
    // dragging behind it.
    glm::vec3 f = ((goal - h.pos) * 80.0f - (h.vel - c.vel) * 12.0f) * 1.5f;
    const float len = glm::length(f);
    if (len > 120.0f) f *= 120.0f / len;
    _apply_force(parts_[hand], f);
    // A fifth of the push returns to the chest, at most 24 N, so the wall props the body up a
    // little.
    _apply_force(chest, -0.2f * f);
    const float gap = glm::dot(h.pos - hit.position, hit.normal);
    // Subtracting the gap along the normal puts the print on the wall's plane, even when the hand
    // hovers or has sunk in by a few centimetres.
    if (std::fabs(gap) < 0.08f) _try_print(side, h.pos - hit.normal * gap, hit.normal, UP, hit.body);
  }
}
