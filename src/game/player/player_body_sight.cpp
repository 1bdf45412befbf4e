// The driven body's gun: its upkeep (no fire of its own, the rounds the player's magazine
// counts), the aim point from the eye, the sight hold that brings the gun's sight to the eye
// while aiming, and the torso lead that brings the support shoulder forward.
#include <algorithm>
#include <cmath>

#include "game/player/player_body.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);

glm::vec3 toward_zero(const glm::vec3& v, float step) {
  const float len = glm::length(v);
  if (!(len > step)) return glm::vec3(0.0f);
  return v * ((len - step) / len);
}

glm::quat rotation_of(const Transform3D& t) {
  return glm::normalize(glm::quat_cast(t.basis.orthonormalized().m));
}

}  // namespace

std::map<int, float> PlayerBody::_lead_cache;

// ---- the gun's upkeep -----------------------------------------------------------------------

void PlayerBody::_gun_tick(float step) {
  if (!driven) {
    RagdollGun::_gun_tick(step);
    return;
  }
  withhold_fire();  // 1. the player fires through the controller
  if (WeaponPickup* g = gun.get(); g && !g->is_queued_for_deletion()) _gun_upkeep(*g);  // 2.
  RagdollGun::_gun_tick(step);                                                          // 3.
  _fore_tick(step);                                                                     // 4.
  _hands_tick(step);
}

void PlayerBody::_gun_upkeep(WeaponPickup& g) {
  if (state() != State::DEAD && conscious()) {
    // The player's magazine is what counts: the gun layer never reloads nor drops it empty.
    g.ammo = DRIVEN_ROUNDS;
    g.reserve = DRIVEN_ROUNDS;
    return;
  }
  // Whoever picks the gun up later finds what the player had.
  g.ammo = std::max(0, gun_rounds);
  g.reserve = 2 * g.weapon().mag;
}

glm::vec3 PlayerBody::_lead(const glm::vec3& tgt, float delta) {
  if (!driven) return RagdollGun::_lead(tgt, delta);
  // The eye's point is aimed at as it is: the player leads a moving target himself.
  _tgt_prev = tgt;
  return tgt;
}

// ---- the sight hold -------------------------------------------------------------------------

void PlayerBody::_decay_sight(float dt) {
  _ads_turn = toward_zero(_ads_turn, ADS_TURN_DECAY * dt);
  _ads_shift = toward_zero(_ads_shift, ADS_SHIFT_DECAY * dt);
}

std::pair<glm::quat, glm::vec3> PlayerBody::_sight_hold(const RigidBody* hand,
                                                        const std::pair<glm::quat, glm::vec3>& hold) {
  if (!driven) return RagdollGun::_sight_hold(hand, hold);
  const float dt = float(Scene::TICK);
  WeaponPickup* g = gun.get();
  const bool on_feet = state() == State::STAND || state() == State::STAGGER;
  // 1.
  if (!g || !hand || !(ads > 0.0f) || lowered || !on_feet || !_controls_finite()) {
    _decay_sight(dt);
    return hold;
  }
  // 2. S: where the gun must be for its sight point to sit at the eye.
  const Transform3D gx = g->global_transform();
  const glm::quat now = rotation_of(gx);
  glm::quat view = rotation_of(_eye_frame());
  const glm::vec3 s_origin = eye_point() - view * sight_eye(g->weapon());
  const glm::vec3 on_gun = gx.affine_inverse().xform(hand->global_position());
  const float k = smoothstep(0.0f, 1.0f, std::min(ads, 1.0f));
  // 3.
  _hold_pull = lerpf(1.0f, ADS_TUNE.pull, k);
  _hold_turn = lerpf(1.0f, ADS_TUNE.turn, k);
  // 4. The integrals take out the hold's steady error.
  if (ads > ADS_LEARN_FROM) {
    _ads_turn = clamp_length(_ads_turn + _quat_to_vec(view * glm::inverse(now)) * (ADS_TUNE.learn * dt),
                             ADS_TUNE.turn_max);
    _ads_shift =
        clamp_length(_ads_shift + (s_origin - gx.origin) * (ADS_TUNE.learn * dt), ADS_TUNE.shift_max);
  }
  // 5. The correction leads the aim by the integrated error.
  const float turned = glm::length(_ads_turn);
  if (turned > 1e-4f) view = glm::normalize(glm::angleAxis(k * turned, _ads_turn / turned) * view);
  // 6., 7.
  _support_sight(hand, *g, view, k);
  // 8.
  const Transform3D s(Basis(glm::mat3_cast(view)), s_origin);
  const glm::quat aim = glm::slerp(hold.first, view, k);
  const glm::vec3 goal = glm::mix(hold.second, s.xform(on_gun) + _ads_shift * k, k);
  return {glm::normalize(aim), goal};
}

void PlayerBody::_support_sight(const RigidBody* held_hand, WeaponPickup& g, const glm::quat& view, float k) {
  RigidBody* hand = part(hand_of(_gun_side));
  RigidBody* chest = part(CHEST);
  if (!hand || hand != held_hand || !chest) return;
  // 6. The support carries most of the weight of hand and gun, and its moment about the hand.
  const glm::vec3 w = -UP * (GRAVITY * k * ADS_TUNE.lift);
  const glm::vec3 lift = -w * (hand->mass() + g.mass());
  _apply_force(hand, lift);
  _apply_force(chest, -lift);
  const glm::vec3 com = g.global_transform().xform(g.center_of_mass());
  glm::vec3 t = -glm::cross(com - hand->global_position(), w * g.mass());
  // 7. The roll about the barrel, which the hand's pull cannot reach.
  const glm::vec3 b = safe_normalized(g.barrel(), glm::vec3(0.0f, 0.0f, -1.0f));
  const glm::quat now = rotation_of(g.global_transform());
  const float roll = glm::dot(b, _quat_to_vec(view * glm::inverse(now)));
  t += b * ((roll * HOLD_RK - glm::dot(b, g.angular_velocity()) * HOLD_RD) * ADS_TUNE.wrist_i * k);
  _apply_torque(&g, t);
  _apply_torque(chest, -t);
}

// ---- the torso lead -------------------------------------------------------------------------

float PlayerBody::lead_of(int kind) {
  const auto it = _lead_cache.find(kind);
  if (it != _lead_cache.end()) return it->second;
  const WeaponRecord& w = Guns::weapon(kind);
  glm::vec3 hold = GUN_HOLD[1].at;  // a gun of no known name is held as a long gun
  for (const auto& h : GUN_HOLD)
    if (h.name == w.name) hold = h.at;
  // The support point seen from the gun shoulder in the standard hold.
  const glm::vec3 d = hold + w.support - w.grip - SHOULDER;
  float lead = LEAD_MAX;
  for (int i = 0; float(i) * LEAD_STEP < LEAD_MAX - 1e-6f; ++i) {
    const float a = float(i) * LEAD_STEP;
    // The support shoulder, swung forward by a, reaches the support point.
    if (glm::length(d + glm::vec3(LEAD_SPAN * std::cos(a), 0.0f, LEAD_SPAN * std::sin(a))) <= LEAD_REACH) {
      lead = a;
      break;
    }
  }
  return _lead_cache.emplace(kind, lead).first->second;
}

float PlayerBody::_lead_shoulder() const {
  if (!driven) return ActiveRagdoll::_lead_shoulder();
  const WeaponPickup* g = gun.get();
  if (!g) return 0.0f;
  return lead_of(g->gun_index()) * _lead_w;
}
