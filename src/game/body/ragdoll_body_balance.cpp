// The standing controller: a limp read from the legs, the hips and chest held upright toward the
// facing, the pelvis carried at standing height, kept over the feet and pushed off neighbours and
// the player; each update then steers first and steps last.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/character_body.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);
constexpr const Balance::Tuning& T = Balance::TUNING;
// The push-off walks only the neighbours whose pelvis was this close (m) when the list was last
// refreshed: the push's reach plus how far two bodies closing at 12 m/s (two sprinters, or one
// flung at the other) come together between two refreshes of a quarter second.
constexpr float PUSH_LIST_REACH = T.crowd_reach + 3.0f;

glm::quat rot_x(float a) {
  return glm::angleAxis(a, glm::vec3(1, 0, 0));
}
glm::quat rot_y(float a) {
  return glm::angleAxis(a, glm::vec3(0, 1, 0));
}
glm::quat rot_z(float a) {
  return glm::angleAxis(a, glm::vec3(0, 0, 1));
}

}  // namespace

float RagdollBody::_authority() const {
  return balance_ * clampf(1.0f - 0.85f * stun(), 0.0f, 1.0f) * std::sqrt(std::max(vital(), 0.0f));
}

void RagdollBody::_upright_torque(int part, float w, float k, const glm::quat& goal, float b) {
  assert(valid_part(part));
  RigidBody* body = parts_[part];
  if (!body) return;
  const PartState& s = _ps[part];
  const glm::vec3 e = _quat_to_vec(goal * glm::inverse(s.rot));
  glm::vec3 om = s.ang_vel;
  om.y *= YAW_DAMP;  // turning is damped less, so the body can follow its facing
  glm::vec3 acc = (e * (w * w) - om * (2.0f * w)) * b;
  const float len = glm::length(acc);
  if (len > T.acc_cap) acc *= T.acc_cap / len;
  _apply_torque(body, acc * total_mass_ * k);
}

void RagdollBody::_balance(float dt, float height) {
  if (!parts_[PELVIS]) return;
  BalanceFrame f;
  f.b = _authority();
  f.p = _ps[PELVIS].pos;
  f.vh = horizontal(_ps[PELVIS].vel);
  _read_limp(dt);  // 1
  _steer(dt);      // 2. steering, then the driving player's say
  _drive(dt);
  f.speed = glm::length(_v_des);
  f.fwd = glm::vec3(-std::sin(facing_), 0.0f, -std::cos(facing_));
  f.right = glm::vec3(std::cos(facing_), 0.0f, -std::sin(facing_));
  _edge_brake(f);       // 3
  _stance_and_turn(f);  // 4
  _attitude_goals(f);   // 5
  _hold_upright(f);     // 6
  _balancing.set_running(state_ == State::STAND && f.speed > RUN_GAIT_SPEED &&
                         _balancing.limp_weight() <= RUN_LIMP_MAX);  // 7
  _hold_height(f, height);                                           // 8
  _centre_over_feet(f);                                              // 9
  _push_off_neighbours(f);                                           // 10
  _push_off_player(f);                                               // 11
  _step_feet(dt, f.b);                                               // 12
}

void RagdollBody::_read_limp(float dt) {
  _balancing.read_limp(leg_hp(), _steps, LIMP_FULL, dt);
  _hold_leg_wound();
}

void RagdollBody::_edge_brake(const BalanceFrame& f) {
  // A body that wants to stand still (below STILL_V m/s) must not drift off a ledge ahead.
  if (f.speed >= STILL_V) return;
  const float ahead = glm::dot(f.vh, f.fwd);
  if (ahead > T.drift_v && _is_edge_drop(f.p, f.fwd, T.look_ahead).edge)
    _apply_force(parts_[PELVIS], -f.fwd * ahead * total_mass_ * T.brake * f.b);
}

void RagdollBody::_stance_and_turn(BalanceFrame& f) {
  // The hips lead the feet by a little, the chest by a little more, below TURN_V m/s.
  _balancing.stance_and_turn(
      f, _steps, {.facing = facing_, .lead = _lead_shoulder(), .turn_v = TURN_V, .hip_lead = HIP_LEAD});
}

void RagdollBody::_attitude_goals(BalanceFrame& f) {
  const glm::vec3 n = _slope_normal;
  const float slope_pitch = glm::dot(n, f.fwd);
  const float slope_roll = glm::dot(n, f.right);
  f.hip_base = rot_y(f.hip_yaw) * rot_x(T.slope_pitch * std::min(slope_pitch, 0.0f)) *
               rot_z(T.slope_roll * slope_roll);
  // The hips lean into a slope and the legs hang along their down axis, so the feet stand
  // downhill of the pelvis by the legs' reach times the lean. The hold over the feet and the feet's
  // homes both take that in; otherwise the legs push the pelvis uphill off its hold, every step
  // re-centres the feet under it, and an idle body walks itself up the slope.
  _balancing.lean_stance(f.hip_base);
  f.roll = _balancing.limp_roll();
  f.roll += _idle_shift * IDLE_HIP_DROP;
  float lean = smoothstep(WALK_SPEED, RUN_SPEED, f.speed) * RUN_LEAN;
  if (state_ == State::GETUP)
    lean = T.getup_lean * (1.0f - smoothstep(T.getup_straight_from, T.getup_straight_by, _rise.time()));
  lean = lerpf(lean, DRAG_LEAN, _drag_w);
  if (_shoving_t > 0.0f) {
    // The body leans back into the wind-up and throws its weight forward into the push.
    const ShoveStage st = PoseComposer::shove_stage(_shove_progress());
    if (st.stage == ShoveStage::WIND_UP)
      lean -= T.wind_lean * st.w;
    else if (st.stage == ShoveStage::PUSH)
      lean = lerpf(-T.wind_lean, T.push_lean, st.w);
    else
      lean = lerpf(T.push_lean, 0.0f, st.w);
  }
  f.lean = lean;
}

void RagdollBody::_hold_upright(const BalanceFrame& f) {
  // The pelvis takes half the lean; the chest the rest, the drag's bend and the limp's roll.
  _upright_torque(PELVIS, T.pelvis_w, T.pelvis_k, f.hip_base * rot_x(-T.pelvis_lean * f.lean) * rot_z(f.roll),
                  f.b);
  const glm::quat chest_goal = rot_y(f.chest_yaw - f.hip_yaw) * f.hip_base *
                               rot_x(-f.lean - DRAG_BEND * _drag_w - _bend_at_waist()) *
                               rot_z(LIMP_TORSO_K * f.roll);
  _upright_torque(CHEST, T.chest_w, T.chest_k, chest_goal, f.b);
}

void RagdollBody::_hold_height(const BalanceFrame& f, float height) {
  // A flinch or a crouch lowers the pelvis; a limp dips it onto the bad leg; a runner runs low.
  float target = STAND_HEIGHT - T.duck * std::max(_fw, T.crouch_share * _crouch_w) -
                 LIMP_DIP * _balancing.limp_amount() * _balancing.on_bad_leg() -
                 (_balancing.running() ? RUN_HIP_DROP : 0.0f);
  if (state_ == State::GETUP)
    target = lerpf(_rise.from(), STAND_HEIGHT, smoothstep(0.0f, T.getup_rise_by, _rise.time()));
  // The damping lets the pelvis rise as fast as the ground under it rises: damping that rise
  // against still air would let a body running up a ramp sink under the fall height. (Going down,
  // the damping against still air is what keeps it from dropping onto the flat at the foot.)
  const glm::vec3 n = _slope_normal;
  const glm::vec3& vh = f.vh;
  const float ground_vy = std::max(-(n.x * vh.x + n.z * vh.z) / std::max(n.y, 0.5f), 0.0f);
  // The whole weight is carried at the pelvis, and it never pulls down.
  const float a = clampf(
      PhysicsWorld::GRAVITY + HEIGHT_K * (target - height) - HEIGHT_D * (_ps[PELVIS].vel.y - ground_vy), 0.0f,
      HEIGHT_ACC_MAX);
  _apply_force(parts_[PELVIS], UP * (a * total_mass_ * f.b));
}

void RagdollBody::_centre_over_feet(const BalanceFrame& f) {
  // A staggering body is held loosely.
  if (!parts_[R_FOOT] || !parts_[L_FOOT]) return;
  const bool staggering = state_ == State::STAGGER;
  const glm::vec3 mid = 0.5f * (_ps[R_FOOT].pos + _ps[L_FOOT].pos);
  // Leading by half a step.
  glm::vec3 off = horizontal(mid - _balancing.slope_stance() - (_v_des + f.vh) * (0.5f * STEP_LEAD_T) - f.p);
  if (_balancing.running()) off = f.right * glm::dot(off, f.right);  // a runner may run ahead of its feet
  off += f.right * (_idle_shift * IDLE_HIP_SHIFT);
  const float cg = staggering ? T.stagger_centre_k : T.centre_k;
  const float vg =
      staggering
          ? T.stagger_vel_k
          : T.vel_k + T.fast_vel_k * std::max(std::max(f.speed, glm::length(f.vh)) - T.fast_from, 0.0f);
  glm::vec3 force = (off * cg + (_v_des - f.vh) * vg) * (total_mass_ * T.mass_share * f.b);
  const float cap = total_mass_ * T.cap_g;
  const float len = glm::length(force);
  if (len > cap) force *= cap / len;
  _apply_force(parts_[PELVIS], force);
}

void RagdollBody::_add_neighbor(const RagdollBody* other) {
  _neighbors.push_back(other);
  if (!other || !parts_[PELVIS] || !other->parts_[PELVIS]) return;
  if (glm::length(horizontal(_ps[PELVIS].pos - other->_ps[PELVIS].pos)) < PUSH_LIST_REACH)
    _push_offs.push_back(other);
}

void RagdollBody::_push_off_neighbours(const BalanceFrame& f) {
  for (const Handle<RagdollBody>& h : _push_offs) {
    const RagdollBody* o = h.get();
    if (!o || o == this) continue;
    // The distance first: most of the list stands out of reach, and then nothing else of it is read.
    const glm::vec3 away = horizontal(f.p - o->_ps[PELVIS].pos);
    const float d = glm::length(away);
    if (!(d > T.crowd_min_d && d < T.crowd_reach)) continue;
    if (o->state_ == State::DEAD || _ignores(o) || !o->parts_[PELVIS]) continue;
    _apply_force(parts_[PELVIS], away / d * ((T.crowd_reach - d) * T.crowd_push * f.b));
  }
}

void RagdollBody::_push_off_player(const BalanceFrame& f) {
  // The player's capsule pushes the body off; a sprint into it, aimed at it, checks it, and a
  // fast one staggers a standing body.
  RigidBody* pelvis = parts_[PELVIS];
  SpatialNode* player = _steering.walk_target.get();
  if (!player && scene()) player = dynamic_cast<SpatialNode*>(scene()->first_in_group("player"));
  const auto* capsule = dynamic_cast<const CharacterBody*>(player);
  if (!capsule || capsule->collision_layer() == 0) return;
  const glm::vec3 away = horizontal(f.p - capsule->global_position());
  const float d = glm::length(away);
  if (d <= T.player_min_d || d >= T.player_reach) return;
  const glm::vec3 dir = away / d;
  _apply_force(pelvis, dir * ((T.player_reach - d) * T.player_push * f.b));
  const glm::vec3 pv = horizontal(capsule->velocity());
  const float ps = glm::length(pv);
  if (d < T.check_d && _balancing.may_be_checked() && ps > T.check_v &&
      glm::dot(pv / ps, dir) > T.check_aim) {
    _balancing.start_check_pause();
    _apply_impulse(pelvis, dir * (ps * total_mass_ * T.pelvis_impulse));
    if (parts_[CHEST]) _apply_impulse(parts_[CHEST], dir * (ps * total_mass_ * T.chest_impulse));
    if (ps > T.stagger_v && state_ == State::STAND) _enter(State::STAGGER);
  }
}
