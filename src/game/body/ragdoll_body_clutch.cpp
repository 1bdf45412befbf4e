// Small signs of life: a hand pressed on a wound, bloody hand prints, the heading of a crawl and
// the idle weight shift and look-around of a body at ease.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {

constexpr const WoundClutch::Tuning& CLUTCH = WoundClutch::TUNING;

int part_of_body(const RagdollBody& self, const RigidBody* body) {
  for (int i = 0; i < RagdollBody::PART_COUNT; ++i)
    if (self.part(i) == body) return i;
  return -1;
}

int hand_of(Side side) {
  return side == Side::L ? RagdollBody::L_HAND : RagdollBody::R_HAND;
}

}  // namespace

void RagdollBody::_hold_leg_wound() {
  if (_balancing.limp_amount() < 0.4f || state_ != State::STAND || glm::length(_v_des) < 0.1f) return;
  if (_clutch.active() || _hands_w > 0.1f || !_balancing.limp_side()) return;
  const int thigh = _balancing.limp_side() == Side::L ? L_THIGH : R_THIGH;
  const WoundRecord* w = _wound_to_clutch(thigh);
  if (!w) return;
  RigidBody* body = w->body.get();
  _start_clutch(body, body->global_transform().xform(w->local));
}

void RagdollBody::_start_clutch(RigidBody* body, const glm::vec3& point) {
  const int part = part_of_body(*this, body);
  if (part < 0 || !parts_[PELVIS]) return;
  Side side;
  if (TISSUE_OF[part] == Tissue::THIGH)
    side = part == L_THIGH ? Side::L : Side::R;
  else
    side = parts_[PELVIS]->global_transform().xform_inv(point).x >= 0.0f ? Side::R : Side::L;
  auto free = [&](Side s) { return limb_cap(hand_of(s)) >= 0.5f && !_hand_busy(hand_of(s)); };
  if (!free(side)) {
    side = opposite(side);
    if (!free(side)) return;
  }
  _clutch.start(hand_of(side), body, body->global_transform().xform_inv(point),
                _rng.randf_range(CLUTCH.hold_min_s, CLUTCH.hold_max_s));
}

void RagdollBody::_update_clutch(float dt) {
  if (!_clutch.active()) return;
  _clutch.count_down(dt);
  RigidBody* wounded = _clutch.body().get();
  const int part = wounded ? part_of_body(*this, wounded) : -1;
  const int hand = _clutch.hand();
  const bool ends = _clutch.time() <= 0.0f || (state_ == State::DEAD && _instant_death) ||
                    strength() < 0.12f || state_ == State::FALLING || (!conscious() && state_ != State::DEAD) ||
                    !parts_[hand] || !_usable(hand) || part < 0 || !_attached(part);
  if (ends) {
    _clutch.clear();
    return;
  }
  const glm::vec3 goal = _clutch_goal();
  const PartState& h = _ps[hand];
  glm::vec3 f = ((goal - h.pos) * CLUTCH.pull_k - (h.vel - wounded->linear_velocity()) * CLUTCH.pull_d) *
                CLUTCH.pull_mass;
  const float len = glm::length(f);
  if (len > CLUTCH.pull_max) f *= CLUTCH.pull_max / len;
  _apply_force(parts_[hand], f);
  _apply_force(wounded, -f);
  _bloody_hand[hand == L_HAND ? Side::L : Side::R] = BLOODY_HAND_T;
}

glm::vec3 RagdollBody::_clutch_goal() const {
  const RigidBody* wounded = _clutch.body().get();
  if (!wounded) return glm::vec3(0.0f);
  const Transform3D xf = wounded->global_transform();
  const glm::vec3 at = xf.xform(_clutch.local());
  return at + safe_normalized(at - xf.origin, glm::vec3(0.0f)) * CLUTCH.palm_out;
}

// The pull on the hand alone cannot bring it to the wound: a shoulder holding its standing pose
// keeps the elbow at the side, and the hand can come no nearer to the elbow than the forearm is
// long, which is farther than a belly or chest wound lies from it. So the arm gets a two-bone
// reach: the elbow is placed out to the side and back, where upper arm and forearm meet on the
// way from the shoulder to the wound, and the full-strength shoulder holds it there while the
// slack forearm and hand follow the pull.
glm::vec3 RagdollBody::_clutch_reach(int part, const glm::vec3& e) const {
  const int hand = _clutch.hand();
  const int upper = hand - 4,
            fore = hand - 2;  // hands follow their forearms, forearms their upper arms, by two
  if ((part != upper && part != fore) || !_clutch.body().get() || !parts_[CHEST]) return e;
  const BuildData& b = *_settings->build;
  const float side =
      hand == L_HAND ? -1.0f : 1.0f;  // worked on as the right arm, mirrored back by the composer
  auto mirror = [&](glm::vec3 v) { return glm::vec3(v.x * side, v.y, v.z); };
  const glm::vec3 shoulder = mirror(b.rows[upper].joint - b.rows[CHEST].centre);
  const float upper_len = glm::distance(b.rows[fore].joint, b.rows[upper].joint);
  const float fore_len = glm::distance(b.rows[hand].centre, b.rows[fore].joint);
  const PartState& chest = _ps[CHEST];
  const glm::vec3 goal = mirror(chest.basis.xform_inv(_clutch_goal() - chest.pos));

  const glm::vec3 to = goal - shoulder;
  const float reach = upper_len + fore_len;
  const float dist = clampf(glm::length(to), std::fabs(upper_len - fore_len) + 0.01f, reach - 0.001f);
  const glm::vec3 n = safe_normalized(to, glm::vec3(0, -1, 0));
  const float along = (upper_len * upper_len - fore_len * fore_len + dist * dist) / (2.0f * dist);
  const float out = std::sqrt(std::max(upper_len * upper_len - along * along, 0.0f));
  const glm::vec3& pole = CLUTCH.elbow_pole;
  const glm::vec3 bend = safe_normalized(pole - n * glm::dot(pole, n), glm::vec3(1, 0, 0));
  const glm::vec3 elbow = shoulder + n * along + bend * out;

  // Upper arm: rest hangs along -y; Rx(x) Rz(z) turns it to the elbow's direction.
  const BodyRow& ur = b.rows[R_UPPERARM];
  const glm::vec3 u = (elbow - shoulder) / upper_len;
  const float uz = clampf(std::asin(clampf(u.x, -1.0f, 1.0f)), ur.lo.z, ur.hi.z);
  const float ux = clampf(std::atan2(-u.z, -u.y), ur.lo.x, ur.hi.x);
  if (part == upper) return {ux, 0.0f, uz};

  // Forearm: its direction seen from the upper arm as placed, as a bend x swung by y.
  const BodyRow& fr = b.rows[R_FOREARM];
  const glm::quat upper_q = glm::angleAxis(ux, glm::vec3(1, 0, 0)) * glm::angleAxis(uz, glm::vec3(0, 0, 1));
  const glm::vec3 f = glm::inverse(upper_q) * safe_normalized(goal - elbow, glm::vec3(0, -1, 0));
  const float fx = clampf(std::acos(clampf(-f.y, -1.0f, 1.0f)), fr.lo.x, fr.hi.x);
  const float fy = std::fabs(std::sin(fx)) < 0.05f ? 0.0f : clampf(std::atan2(-f.x, -f.z), fr.lo.y, fr.hi.y);
  return {fx, fy, 0.0f};
}

void RagdollBody::_try_print(Side side, const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up,
                             Object* carrier) {
  float& blood = _bloody_hand[side];
  if (blood <= 0.0f || _print_t[side] > 0.0f) return;
  if (is_set(_print_at[side]) && glm::distance(point, _print_at[side]) < 0.07f) return;
  const float alpha = clampf(blood / BLOODY_HAND_T * 1.3f, 0.85f, 1.0f);
  _print_hand(point, normal, up, side == Side::L, alpha, carrier);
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
  const bool idle = state_ == State::STAND && _alert <= 0.5f && glm::length(_v_des) < 0.1f &&
                    _hands_w < 0.1f && _fw < 0.1f && _crouch_w < 0.1f && _balancing.limp_amount() < 0.3f &&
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

void RagdollBody::_dry_hands(float dt) {
  for (Side side : SIDES) {
    _bloody_hand[side] = std::max(0.0f, _bloody_hand[side] - dt);
    _print_t[side] = std::max(0.0f, _print_t[side] - dt);
  }
}
