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
constexpr float LEG_REACH = 0.9f;  // m from the pelvis to the feet of a standing body

glm::quat rot_x(float a) {
  return glm::angleAxis(a, glm::vec3(1, 0, 0));
}
glm::quat rot_y(float a) {
  return glm::angleAxis(a, glm::vec3(0, 1, 0));
}
glm::quat rot_z(float a) {
  return glm::angleAxis(a, glm::vec3(0, 0, 1));
}

// Yaw of a horizontal direction (0 faces -Z, positive turns left).
float yaw_of(const glm::vec3& d) {
  return std::atan2(-d.x, -d.z);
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
  om.y *= YAW_DAMP;                  // turning is damped less, so the body can follow its facing
  constexpr float ACC_CAP = 300.0f;  // rad/s^2: a far-off goal is not snapped to
  glm::vec3 acc = (e * (w * w) - om * (2.0f * w)) * b;
  const float len = glm::length(acc);
  if (len > ACC_CAP) acc *= ACC_CAP / len;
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
  _edge_brake(f);                                                                            // 3
  _stance_and_turn(f);                                                                       // 4
  _attitude_goals(f);                                                                        // 5
  _hold_upright(f);                                                                          // 6
  _running = state_ == State::STAND && f.speed > RUN_GAIT_SPEED && _limp_w <= RUN_LIMP_MAX;  // 7
  _hold_height(f, height);                                                                   // 8
  _centre_over_feet(f);                                                                      // 9
  _push_off_neighbours(f);                                                                   // 10
  _push_off_player(f);                                                                       // 11
  _step_feet(dt, f.b);                                                                       // 12
}

void RagdollBody::_read_limp(float dt) {
  // A leg must be this much worse than the other to limp; the weight shifts at this rate (1/s).
  constexpr float CLEARLY_WORSE = 0.05f, ON_BAD_RATE = 14.0f;
  float best = 0.0f;
  std::optional<Side> limp;
  for (Side side : SIDES) {
    const float w = 1.0f - clampf(leg_hp()[side], 0.0f, 1.0f);
    if (w > best + CLEARLY_WORSE) {
      best = w;
      limp = side;
    }
  }
  _limp_side = limp;
  _limp_w = limp ? best : 0.0f;
  _limp_amt = limp ? smoothstep(0.0f, LIMP_FULL, best) : 0.0f;
  float on_bad = 0.0f;
  if (limp) {
    const Side good = opposite(*limp);
    on_bad = _steps.foot(good).stepping && !_steps.foot(*limp).stepping ? 1.0f : 0.0f;
  }
  _on_bad_leg = move_toward(_on_bad_leg, on_bad, ON_BAD_RATE * dt);
  _hold_leg_wound();
}

void RagdollBody::_edge_brake(const BalanceFrame& f) {
  // A body that wants to stand still (below STILL_V m/s) must not drift off a ledge LOOK_AHEAD m ahead.
  constexpr float DRIFT_V = 0.05f, LOOK_AHEAD = 0.45f, BRAKE = 6.0f;
  if (f.speed >= STILL_V) return;
  const float ahead = glm::dot(f.vh, f.fwd);
  if (ahead > DRIFT_V && _is_edge_drop(f.p, f.fwd, LOOK_AHEAD).edge)
    _apply_force(parts_[PELVIS], -f.fwd * ahead * total_mass_ * BRAKE * f.b);
}

void RagdollBody::_stance_and_turn(BalanceFrame& f) {
  // The hips lead the feet by a little, the chest by a little more, below TURN_V m/s; a lead of
  // the shoulder never twists the torso past TWIST_MAX rad.
  constexpr float TWIST_MAX = 0.95f, SQUARE_GAP2 = 0.001f;
  glm::vec3 stance = horizontal(_steps.foot(Side::R).target - _steps.foot(Side::L).target);
  if (glm::dot(stance, stance) <= SQUARE_GAP2) stance = f.right;
  const float stance_yaw = yaw_of(glm::cross(UP, stance));
  const float turn = wrap_angle(facing_ - stance_yaw);
  _hip_turn = turn;
  f.hip_yaw = facing_;
  f.chest_yaw = facing_;
  _twist = 0.0f;
  if (f.speed < TURN_V) {
    const float hip = clampf(turn, -HIP_LEAD, HIP_LEAD);
    const float lim = HIP_LEAD + _twist_max;
    const float chest = clampf(turn, -lim, lim);
    f.hip_yaw = stance_yaw + hip;
    f.chest_yaw = stance_yaw + chest;
    _twist = chest - hip;
  }
  const float lead = _lead_shoulder();
  if (lead != 0.0f) {
    const float t2 = clampf(_twist - lead, -TWIST_MAX, TWIST_MAX);
    f.chest_yaw += t2 - _twist;
    _twist = t2;
  }
  _hip_yaw = f.hip_yaw;
}

void RagdollBody::_attitude_goals(BalanceFrame& f) {
  // The hips pitch into a downhill slope and roll with the ground (per unit of the normal's lean).
  constexpr float SLOPE_PITCH = 0.4f, SLOPE_ROLL = 0.35f;
  // A limping body drops its hips toward the bad leg, more with the weight on it.
  constexpr float LIMP_ROLL = 0.06f, LIMP_ROLL_ON_LEG = 0.1f;
  // A rising body starts bent forward and straightens as the get-up ends.
  constexpr float GETUP_LEAN = 0.35f, GETUP_STRAIGHT_FROM = 0.2f, GETUP_STRAIGHT_BY = 0.9f;
  const glm::vec3 n = _slope_normal;
  const float slope_pitch = glm::dot(n, f.fwd);
  const float slope_roll = glm::dot(n, f.right);
  f.hip_base =
      rot_y(f.hip_yaw) * rot_x(SLOPE_PITCH * std::min(slope_pitch, 0.0f)) * rot_z(SLOPE_ROLL * slope_roll);
  // The hips lean into a slope and the legs hang along their down axis, so the feet stand
  // downhill of the pelvis by the legs' reach times the lean. The hold over the feet and the feet's
  // homes both take that in; otherwise the legs push the pelvis uphill off its hold, every step
  // re-centres the feet under it, and an idle body walks itself up the slope.
  _slope_stance = horizontal(f.hip_base * -UP) * LEG_REACH;
  f.roll = 0.0f;
  if (_limp_side)
    f.roll =
        (_limp_side == Side::R ? -1.0f : 1.0f) * (LIMP_ROLL + LIMP_ROLL_ON_LEG * _on_bad_leg) * _limp_amt;
  f.roll += _idle_shift * IDLE_HIP_DROP;
  float lean = smoothstep(WALK_SPEED, RUN_SPEED, f.speed) * RUN_LEAN;
  if (state_ == State::GETUP)
    lean = GETUP_LEAN * (1.0f - smoothstep(GETUP_STRAIGHT_FROM, GETUP_STRAIGHT_BY, _rise.time()));
  lean = lerpf(lean, DRAG_LEAN, _drag_w);
  if (_shoving_t > 0.0f) {
    // The body leans back into the wind-up and throws its weight forward into the push.
    constexpr float WIND_LEAN = 0.12f, PUSH_LEAN = 0.32f;
    const ShoveStage st = shove_stage(_shove_progress());
    if (st.stage == ShoveStage::WIND_UP)
      lean -= WIND_LEAN * st.w;
    else if (st.stage == ShoveStage::PUSH)
      lean = lerpf(-WIND_LEAN, PUSH_LEAN, st.w);
    else
      lean = lerpf(PUSH_LEAN, 0.0f, st.w);
  }
  f.lean = lean;
}

void RagdollBody::_hold_upright(const BalanceFrame& f) {
  // The pelvis takes half the lean; the chest the rest, the drag's bend and the limp's roll.
  constexpr float PELVIS_W = 9.0f, PELVIS_K = 0.09f, CHEST_W = 8.0f, CHEST_K = 0.05f, PELVIS_LEAN = 0.5f;
  _upright_torque(PELVIS, PELVIS_W, PELVIS_K, f.hip_base * rot_x(-PELVIS_LEAN * f.lean) * rot_z(f.roll), f.b);
  const glm::quat chest_goal = rot_y(f.chest_yaw - f.hip_yaw) * f.hip_base *
                               rot_x(-f.lean - DRAG_BEND * _drag_w - _bend_at_waist()) *
                               rot_z(LIMP_TORSO_K * f.roll);
  _upright_torque(CHEST, CHEST_W, CHEST_K, chest_goal, f.b);
}

void RagdollBody::_hold_height(const BalanceFrame& f, float height) {
  // A flinch or a crouch lowers the pelvis by up to this much (m); a crouch counts 85 %.
  constexpr float DUCK = 0.3f, CROUCH_SHARE = 0.85f, GETUP_RISE_BY = 0.9f;
  float target = STAND_HEIGHT - DUCK * std::max(_fw, CROUCH_SHARE * _crouch_w) -
                 LIMP_DIP * _limp_amt * _on_bad_leg - (_running ? RUN_HIP_DROP : 0.0f);
  if (state_ == State::GETUP)
    target = lerpf(_rise.from(), STAND_HEIGHT, smoothstep(0.0f, GETUP_RISE_BY, _rise.time()));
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
  // Gains (1/s^2 of the offset, 1/s of the velocity miss); a staggering body is held loosely.
  constexpr float CENTRE_K = 10.0f, STAGGER_CENTRE_K = 2.5f, VEL_K = 4.0f, FAST_VEL_K = 7.0f;
  constexpr float STAGGER_VEL_K = 1.5f, FAST_FROM = 1.0f;  // m/s above which the velocity gain grows
  constexpr float MASS_SHARE = 0.45f, CAP_G = 9.0f;        // of the body's mass; cap in m/s^2
  if (!parts_[R_FOOT] || !parts_[L_FOOT]) return;
  const bool staggering = state_ == State::STAGGER;
  const glm::vec3 mid = 0.5f * (_ps[R_FOOT].pos + _ps[L_FOOT].pos);
  // Leading by half a step.
  glm::vec3 off = horizontal(mid - _slope_stance - (_v_des + f.vh) * (0.5f * STEP_LEAD_T) - f.p);
  if (_running) off = f.right * glm::dot(off, f.right);  // a runner may run ahead of its feet
  off += f.right * (_idle_shift * IDLE_HIP_SHIFT);
  const float cg = staggering ? STAGGER_CENTRE_K : CENTRE_K;
  const float vg =
      staggering ? STAGGER_VEL_K
                 : VEL_K + FAST_VEL_K * std::max(std::max(f.speed, glm::length(f.vh)) - FAST_FROM, 0.0f);
  glm::vec3 force = (off * cg + (_v_des - f.vh) * vg) * (total_mass_ * MASS_SHARE * f.b);
  const float cap = total_mass_ * CAP_G;
  const float len = glm::length(force);
  if (len > cap) force *= cap / len;
  _apply_force(parts_[PELVIS], force);
}

void RagdollBody::_push_off_neighbours(const BalanceFrame& f) {
  // Bodies closer than REACH m push apart with PUSH N per metre inside it.
  constexpr float MIN_D = 0.05f, REACH = 1.15f, PUSH = 110.0f;
  for (const Handle<RagdollBody>& h : _neighbors) {
    const RagdollBody* o = h.get();
    if (!o || o == this || o->state_ == State::DEAD || _ignores(o) || !o->parts_[PELVIS]) continue;
    const glm::vec3 away = horizontal(f.p - o->_ps[PELVIS].pos);
    const float d = glm::length(away);
    if (d > MIN_D && d < REACH) _apply_force(parts_[PELVIS], away / d * ((REACH - d) * PUSH * f.b));
  }
}

void RagdollBody::_push_off_player(const BalanceFrame& f) {
  // The player's capsule pushes within REACH m (PUSH N per metre inside it); a sprint into the
  // body within CHECK_D m at more than CHECK_V m/s, aimed at it, checks it, and above
  // STAGGER_V m/s staggers a standing body.
  constexpr float MIN_D = 0.05f, REACH = 1.25f, PUSH = 140.0f;
  constexpr float CHECK_D = 0.85f, CHECK_V = 2.5f, CHECK_AIM = 0.35f, CHECK_COOLDOWN = 0.8f, STAGGER_V = 4.5f;
  constexpr float PELVIS_IMPULSE = 0.12f, CHEST_IMPULSE = 0.08f;  // per m/s of the player's speed and kg
  RigidBody* pelvis = parts_[PELVIS];
  SpatialNode* player = _steering.walk_target.get();
  if (!player && scene()) player = dynamic_cast<SpatialNode*>(scene()->first_in_group("player"));
  const auto* capsule = dynamic_cast<const CharacterBody*>(player);
  if (!capsule || capsule->collision_layer() == 0) return;
  const glm::vec3 away = horizontal(f.p - capsule->global_position());
  const float d = glm::length(away);
  if (d <= MIN_D || d >= REACH) return;
  const glm::vec3 dir = away / d;
  _apply_force(pelvis, dir * ((REACH - d) * PUSH * f.b));
  const glm::vec3 pv = horizontal(capsule->velocity());
  const float ps = glm::length(pv);
  if (d < CHECK_D && _bump_cooldown <= 0.0f && ps > CHECK_V && glm::dot(pv / ps, dir) > CHECK_AIM) {
    _bump_cooldown = CHECK_COOLDOWN;
    _apply_impulse(pelvis, dir * (ps * total_mass_ * PELVIS_IMPULSE));
    if (parts_[CHEST]) _apply_impulse(parts_[CHEST], dir * (ps * total_mass_ * CHEST_IMPULSE));
    if (ps > STAGGER_V && state_ == State::STAND) _enter(State::STAGGER);
  }
}
