// The standing controller: a limp read from the legs, the hips and chest held upright toward the
// facing, the pelvis carried at standing height, kept over the feet and pushed off neighbours;
// steering and steps are their own files.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/character_body.h"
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
  return balance * clampf(1.0f - 0.85f * stun, 0.0f, 1.0f) * std::sqrt(std::max(vital, 0.0f));
}

void RagdollBody::_upright_torque(int part, float w, float k, const glm::quat& goal, float b) {
  RigidBody* body = parts[part];
  if (!body) return;
  const PartState& s = _ps[part];
  const glm::vec3 e = _quat_to_vec(goal * glm::inverse(s.rot));
  glm::vec3 om = s.ang_vel;
  om.y *= YAW_DAMP;  // turning is damped less, so the body can follow its facing
  glm::vec3 acc = (e * (w * w) - om * (2.0f * w)) * b;
  const float len = glm::length(acc);
  if (len > 300.0f) acc *= 300.0f / len;
  body->apply_torque(acc * total_mass * k);
}

void RagdollBody::_balance(float dt, float height) {
  const float b = _authority();
  RigidBody* pelvis = parts[PELVIS];
  if (!pelvis) return;
  const glm::vec3 p = _ps[PELVIS].pos;
  const glm::vec3 vh = horizontal(_ps[PELVIS].vel);

  // 1. Limp: the clearly worse leg.
  float best = 0.0f;
  char limp = 0;
  for (char side : {'r', 'l'}) {
    const float w = 1.0f - clampf(leg_hp[side], 0.0f, 1.0f);
    if (w > best + 0.05f) {
      best = w;
      limp = side;
    }
  }
  _limp_side = limp;
  _limp_w = limp ? best : 0.0f;
  _limp_amt = limp ? smoothstep(0.0f, LIMP_FULL, best) : 0.0f;
  float on_bad = 0.0f;
  if (limp) {
    const char good = limp == 'r' ? 'l' : 'r';
    on_bad = _feet[good].stepping && !_feet[limp].stepping ? 1.0f : 0.0f;
  }
  _on_bad_leg = move_toward(_on_bad_leg, on_bad, 14.0f * dt);
  _hold_leg_wound();

  // 2. Steering, then the driving player's say.
  _steer(dt);
  _drive(dt);
  const float speed = glm::length(_v_des);
  const glm::vec3 fwd(-std::sin(facing), 0.0f, -std::cos(facing));
  const glm::vec3 right(std::cos(facing), 0.0f, -std::sin(facing));

  // 3. Edge brake: a body that wants to stand still must not drift off a ledge.
  if (speed < 0.1f) {
    const float ahead = glm::dot(vh, fwd);
    if (ahead > 0.05f && _is_edge_drop(p, fwd, 0.45f).edge)
      pelvis->apply_central_force(-fwd * ahead * total_mass * 6.0f * b);
  }

  // 4. Stance and turning: the hips lead the feet by a little, the chest by a little more.
  glm::vec3 stance = horizontal(_feet.r.target - _feet.l.target);
  if (glm::dot(stance, stance) <= 0.001f) stance = right;
  const float stance_yaw = yaw_of(glm::cross(UP, stance));
  const float turn = wrap_angle(facing - stance_yaw);
  _hip_turn = turn;
  float hip_yaw = facing, chest_yaw = facing;
  _twist = 0.0f;
  if (speed < 0.25f) {
    const float hip = clampf(turn, -HIP_LEAD, HIP_LEAD);
    const float lim = HIP_LEAD + _twist_max;
    const float chest = clampf(turn, -lim, lim);
    hip_yaw = stance_yaw + hip;
    chest_yaw = stance_yaw + chest;
    _twist = chest - hip;
  }
  const float lead = _lead_shoulder();
  if (lead != 0.0f) {
    const float t2 = clampf(_twist - lead, -0.95f, 0.95f);
    chest_yaw += t2 - _twist;
    _twist = t2;
  }
  _hip_yaw = hip_yaw;

  // 5. Attitude goals.
  const glm::vec3 n = _slope_normal;
  const float slope_pitch = glm::dot(n, fwd);
  const float slope_roll = glm::dot(n, right);
  const glm::quat hip_base =
      rot_y(hip_yaw) * rot_x(0.4f * std::min(slope_pitch, 0.0f)) * rot_z(0.35f * slope_roll);
  // The hips lean into a slope and the legs hang along their down axis, so the feet stand
  // downhill of the pelvis by the legs' reach times the lean. The hold over the feet and the feet's
  // homes both take that in; otherwise the legs push the pelvis uphill off its hold, every step
  // re-centres the feet under it, and an idle body walks itself up the slope.
  _slope_stance = horizontal(hip_base * -UP) * LEG_REACH;
  float roll = 0.0f;
  if (limp) roll = (limp == 'r' ? -1.0f : 1.0f) * (0.06f + 0.1f * _on_bad_leg) * _limp_amt;
  roll += _idle_shift * IDLE_HIP_DROP;
  float lean = smoothstep(WALK_SPEED, RUN_SPEED, speed) * RUN_LEAN;
  if (state == State::GETUP) lean = 0.35f * (1.0f - smoothstep(0.2f, 0.9f, _getup_t));
  lean = lerpf(lean, DRAG_LEAN, _drag_w);
  if (_shoving_t > 0.0f) {
    const float sp = 1.0f - _shoving_t / SHOVE_DUR;
    if (sp < 0.35f)
      lean -= 0.12f * smoothstep(0.0f, 1.0f, sp / 0.35f);
    else if (sp < 0.6f)
      lean = lerpf(-0.12f, 0.32f, smoothstep(0.0f, 1.0f, (sp - 0.35f) / 0.25f));
    else
      lean = lerpf(0.32f, 0.0f, smoothstep(0.0f, 1.0f, (sp - 0.6f) / 0.4f));
  }

  // 6. Upright torques.
  _upright_torque(PELVIS, 9.0f, 0.09f, hip_base * rot_x(-0.5f * lean) * rot_z(roll), b);
  const glm::quat chest_goal = rot_y(chest_yaw - hip_yaw) * hip_base *
                               rot_x(-lean - DRAG_BEND * _drag_w - _bend_at_waist()) *
                               rot_z(LIMP_TORSO_K * roll);
  _upright_torque(CHEST, 8.0f, 0.05f, chest_goal, b);

  // 7. Gait.
  _running = state == State::STAND && speed > RUN_GAIT_SPEED && _limp_w <= 0.2f;

  // 8. Height: the whole weight is carried at the pelvis, and it never pulls down.
  float target = 0.95f - 0.3f * std::max(_fw, 0.85f * _crouch_w) - LIMP_DIP * _limp_amt * _on_bad_leg -
                 (_running ? RUN_HIP_DROP : 0.0f);
  if (state == State::GETUP) target = lerpf(_getup_from, 0.95f, smoothstep(0.0f, 0.9f, _getup_t));
  // The damping lets the pelvis rise as fast as the ground under it rises: damping that rise
  // against still air would let a body running up a ramp sink under the fall height. (Going down,
  // the damping against still air is what keeps it from dropping onto the flat at the foot.)
  const float ground_vy = std::max(-(n.x * vh.x + n.z * vh.z) / std::max(n.y, 0.5f), 0.0f);
  const float a =
      clampf(9.8f + 70.0f * (target - height) - 16.0f * (_ps[PELVIS].vel.y - ground_vy), 0.0f, 28.0f);
  pelvis->apply_central_force(UP * (a * total_mass * b));

  // 9. Centre over the feet, leading by half a step.
  const bool staggering = state == State::STAGGER;
  if (parts[R_FOOT] && parts[L_FOOT]) {
    const glm::vec3 mid = 0.5f * (_ps[R_FOOT].pos + _ps[L_FOOT].pos);
    glm::vec3 off = horizontal(mid - _slope_stance - (_v_des + vh) * (0.5f * STEP_LEAD_T) - p);
    if (_running) off = right * glm::dot(off, right);  // a runner may run ahead of its feet
    off += right * (_idle_shift * IDLE_HIP_SHIFT);
    const float cg = staggering ? 2.5f : 10.0f;
    const float vg =
        staggering ? 1.5f : 4.0f + 7.0f * std::max(std::max(speed, glm::length(vh)) - 1.0f, 0.0f);
    glm::vec3 f = (off * cg + (_v_des - vh) * vg) * (total_mass * 0.45f * b);
    const float cap = total_mass * 9.0f;
    const float len = glm::length(f);
    if (len > cap) f *= cap / len;
    pelvis->apply_central_force(f);
  }

  // 10. Neighbours push each other apart.
  for (const Handle<RagdollBody>& h : _neighbors) {
    const RagdollBody* o = h.get();
    if (!o || o == this || o->state == State::DEAD || _ignores(o) || !o->parts[PELVIS]) continue;
    const glm::vec3 away = horizontal(p - o->_ps[PELVIS].pos);
    const float d = glm::length(away);
    if (d > 0.05f && d < 1.15f) pelvis->apply_central_force(away / d * ((1.15f - d) * 110.0f * b));
  }

  // 11. The player's capsule pushes, and a sprint into the body checks it.
  SpatialNode* player = walk_target.get();
  if (!player && scene()) player = dynamic_cast<SpatialNode*>(scene()->first_in_group("player"));
  const auto* capsule = dynamic_cast<const CharacterBody*>(player);
  if (capsule && capsule->collision_layer() != 0) {
    const glm::vec3 away = horizontal(p - capsule->global_position());
    const float d = glm::length(away);
    if (d > 0.05f && d < 1.25f) {
      const glm::vec3 dir = away / d;
      pelvis->apply_central_force(dir * ((1.25f - d) * 140.0f * b));
      const glm::vec3 pv = horizontal(capsule->velocity());
      const float ps = glm::length(pv);
      if (d < 0.85f && _bump_cooldown <= 0.0f && ps > 2.5f && glm::dot(pv / ps, dir) > 0.35f) {
        _bump_cooldown = 0.8f;
        pelvis->apply_central_impulse(dir * (ps * total_mass * 0.12f));
        if (parts[CHEST]) parts[CHEST]->apply_central_impulse(dir * (ps * total_mass * 0.08f));
        if (ps > 4.5f && state == State::STAND) _enter(State::STAGGER);
      }
    }
  }

  // 12. Steps and foot forces.
  _step_feet(dt, b);
}
