// Small signs of life: a hand pressed on a wound, bloody hand prints, the heading of a crawl and
// the idle weight shift and look-around of a body at ease.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "game/health/blood.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {

int part_of_body(const RagdollBody& self, const RigidBody* body) {
  for (int i = 0; i < RagdollBody::PART_COUNT; ++i)
    if (self.parts[i] == body) return i;
  return -1;
}

int hand_of(char side) {
  return side == 'l' ? RagdollBody::L_HAND : RagdollBody::R_HAND;
}

}  // namespace

void RagdollBody::_hold_leg_wound() {
  if (_limp_amt < 0.4f || state != State::STAND || glm::length(_v_des) < 0.1f) return;
  if (_clutch.active() || _hands_w > 0.1f || !_limp_side) return;
  const int thigh = _limp_side == 'l' ? L_THIGH : R_THIGH;
  for (const WoundRecord& w : _wounds) {
    if (w.part != thigh) continue;
    RigidBody* body = w.body.get();
    if (!body) continue;
    _start_clutch(body, body->global_transform().xform(w.local));
    return;
  }
}

void RagdollBody::_start_clutch(RigidBody* body, const glm::vec3& point) {
  const int part = part_of_body(*this, body);
  if (part < 0 || !parts[PELVIS]) return;
  char side;
  if (TISSUE_OF[part] == Tissue::THIGH)
    side = part == L_THIGH ? 'l' : 'r';
  else
    side = parts[PELVIS]->global_transform().xform_inv(point).x >= 0.0f ? 'r' : 'l';
  auto free = [&](char s) { return limb_cap[hand_of(s)] >= 0.5f && !_hand_busy(hand_of(s)); };
  if (!free(side)) {
    side = side == 'r' ? 'l' : 'r';
    if (!free(side)) return;
  }
  _clutch.hand = hand_of(side);
  _clutch.body = body;
  _clutch.local = body->global_transform().xform_inv(point);
  _clutch.time = _rng.randf_range(2.5f, 5.0f);
}

void RagdollBody::_update_clutch(float dt) {
  if (!_clutch.active()) return;
  _clutch.time -= dt;
  RigidBody* wounded = _clutch.body.get();
  const int part = wounded ? part_of_body(*this, wounded) : -1;
  const int hand = _clutch.hand;
  const bool ends = _clutch.time <= 0.0f || (state == State::DEAD && _instant_death) || strength < 0.12f ||
                    state == State::FALLING || (!conscious && state != State::DEAD) || !parts[hand] ||
                    !_usable(hand) || part < 0 || !_attached(part);
  if (ends) {
    _clutch.clear();
    return;
  }
  const Transform3D xf = wounded->global_transform();
  const glm::vec3 at = xf.xform(_clutch.local);
  const glm::vec3 goal = at + safe_normalized(at - xf.origin, glm::vec3(0.0f)) * 0.06f;  // on the skin
  const PartState& h = _ps[hand];
  glm::vec3 f = ((goal - h.pos) * 120.0f - (h.vel - wounded->linear_velocity()) * 18.0f) * 2.5f;
  const float len = glm::length(f);
  if (len > 160.0f) f *= 160.0f / len;
  parts[hand]->apply_central_force(f);
  wounded->apply_central_force(-f);
  _bloody_hand[hand == L_HAND ? 'l' : 'r'] = BLOODY_HAND_T;
}

void RagdollBody::_try_print(char side, const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up,
                             Object* carrier) {
  float& blood = _bloody_hand[side];
  if (blood <= 0.0f || _print_t[side] > 0.0f) return;
  if (is_set(_print_at[side]) && glm::distance(point, _print_at[side]) < 0.07f) return;
  const float alpha = clampf(blood / BLOODY_HAND_T * 1.3f, 0.85f, 1.0f);
  Blood::get().hand_print(point, normal, up, side == 'l', alpha, carrier);
  _print_t[side] = 0.3f;
  _print_at[side] = point;
  blood = std::max(blood - 4.0f, 0.0f);
}

glm::vec3 RagdollBody::_crawl_dir(const glm::vec3& spine) {
  const glm::vec3 p = _ps[PELVIS].pos;
  glm::vec3 d = spine;
  if (is_set(_crawl_goal) && glm::length(horizontal(_crawl_goal - p)) > 0.4f) {
    d = _crawl_goal - p;
  } else if (const std::optional<glm::vec3> threat = _threat_pos()) {
    d = p - *threat;
  }
  return safe_normalized(horizontal(d), glm::vec3(0, 0, -1));
}

void RagdollBody::_update_idle(float dt) {
  const bool idle = state == State::STAND && _alert <= 0.5f && glm::length(_v_des) < 0.1f &&
                    _hands_w < 0.1f && _fw < 0.1f && _crouch_w < 0.1f && _limp_amt < 0.3f &&
                    !_clutch.active();
  _idle_w = move_toward(_idle_w, idle ? 1.0f : 0.0f, (idle ? 0.8f : 3.0f) * dt);

  _idle_shift_t -= dt;
  if (_idle_shift_t <= 0.0f) {
    _idle_shift_t = _rng.randf_range(5.0f, 9.0f);
    _idle_side = -_idle_side;
  }
  _idle_shift = move_toward(_idle_shift, _idle_side * _idle_w, 0.9f * dt);

  _idle_look_t -= dt;
  if (_idle_look_t <= 0.0f) {
    _idle_look_t = _rng.randf_range(2.5f, 6.0f);
    if (_rng.randf() < 0.3f) {
      _idle_look_goal = glm::vec2(0.0f);
    } else {
      const float yaw = _rng.randf_range(-IDLE_LOOK_YAW, IDLE_LOOK_YAW);
      const float pitch = _rng.randf_range(-0.12f, 0.1f);
      _idle_look_goal = {yaw, pitch};
    }
  }
  const glm::vec2 look = _alert <= 0.0f ? _idle_look_goal * _idle_w : glm::vec2(0.0f);
  _idle_look.x = move_toward(_idle_look.x, look.x, 1.6f * dt);
  _idle_look.y = move_toward(_idle_look.y, look.y, 0.8f * dt);
}
