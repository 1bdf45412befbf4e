// Changing shoulders: the gun goes to the other hand when its arm fails, or when a corner
// firing position asks for the hand on its open side; the free hand reaches for it, then the
// gun settles into that hand and is welded again.

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "game/ai/ragdoll_gun.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/text/text_case.h"

// Keeps the corner's firing spot and a point on its open side for _swap_side. A new spot no longer
// equals _swap_no, so an earlier refusal stops counting.
void RagdollGun::_hold_fire_position(const glm::vec3& spot, const glm::vec3& out) {
  _fire_pos = true;
  _fire_spot = spot;
  _fire_out = out;
}

std::optional<Side> RagdollGun::_swap_side() const {
  if (mode != Mode::COVER || !_fire_pos || !is_set(_fire_out) || steering()._has_goal) return std::nullopt;
  // The refusal is tied to the exact coordinates of the spot, so the ragdoll may try again
  // elsewhere.
  if (is_set(_swap_no) && _swap_no == _fire_spot) return std::nullopt;
  const glm::vec3 out = _fire_out - _fire_spot;
  // At facing 0 right is +X: an out point 1 m toward -X of the spot gives a dot of -1 and Side::L.
  // A dot of exactly 0 gives R.
  const glm::vec3 right{std::cos(facing()), 0.0f, -std::sin(facing())};
  return glm::dot(out, right) < 0.0f ? Side::L : Side::R;
}

bool RagdollGun::_shoulder_change(RigidBody* chest, float delta) {
  _swap_clock(delta);
  WeaponPickup* g = gun.get();
  const Side o = opposite(_gun_side);
  // A failed arm skips the tests of corner, mode, standing and reloading, but the other arm must
  // still be able to hold.
  const bool forced = !_arm_holds(_gun_side);
  const std::optional<Side> asked = _swap_side();
  // A change the corner asks for starts only once the grip is within the free hand's reach.
  const bool may_start = _swap_t > 0.0f || _grip_ahead(chest);
  const bool runs = g && chest && _arm_holds(o) &&
                    (forced || (asked == o && state() == State::STAND && !reloading() && may_start));
  if (!runs) {
    // At _swap_t 0 nothing is touched: exceptions left by a finished shift belong to _swap_clock.
    if (_swap_t > 0.0f) {  // a change just stopped
      _hands_collide(true);
      _reach_through(std::nullopt);
    }
    _swap_t = 0.0f;
    return false;
  }
  _swap_t += delta;
  _hands_collide(false);
  _reach_through(o);
  RigidBody* hand = part(RagdollBody::hand_of(o));
  if (!hand) return true;
  // The pose the free hand must have for the gun to sit in its grip.
  const Transform3D want = g->global_transform() * _grip_xf(g->gun_index(), o == Side::L).inverse();
  _reach_for(hand, want.origin, o);
  const glm::quat now = hand->global_transform().basis.orthonormalized().quat();
  // World-space rotation vector from the hand's present pose to the wanted one. It drives a damped
  // spring, capped at HOLD_T, whose torque the chest takes in reverse so the pair gains no net
  // spin.
  const glm::vec3 r = _quat_to_vec(want.basis.orthonormalized().quat() * glm::inverse(now));
  const glm::vec3 torque =
      clamp_length((r * HOLD_RK - hand->angular_velocity() * HOLD_RD) * HOLD_I_ARM, HOLD_T);
  _apply_torque(hand, torque);
  _apply_torque(chest, -torque);
  // Only distance is tested, not rotation. A forced change takes the gun even from out of touch
  // once time is up, and _settle closes the gap.
  if (glm::distance(hand->global_position(), want.origin) <= SWAP_TOUCH ||
      (forced && _swap_t > SWAP_GIVE_UP)) {
    _shift_gun(o);
  } else if (_swap_t > SWAP_GIVE_UP) {
    _swap_no = _fire_spot;  // this spot asks for no change again
    _swap_t = 0.0f;
    _hands_collide(true);
    _reach_through(std::nullopt);
  }
  return true;
}

void RagdollGun::_shift_gun(Side side) {
  WeaponPickup* g = gun.get();
  RigidBody* hand = part(RagdollBody::hand_of(side));
  if (!g || !hand) return;
  _ungrasp();
  _gun_side = side;
  // The gun's pose in the new hand's frame, so settling begins where the gun already is and it
  // does not jump.
  _settle_from = hand->global_transform().inverse() * g->global_transform();
  const glm::quat from = _settle_from.basis.orthonormalized().quat();
  const glm::quat grip = _grip_xf(g->gun_index(), side == Side::L).basis.orthonormalized().quat();
  _settle_k = 0.0f;
  _settle_dur = SETTLE_T + SETTLE_RAD * glm::angle(glm::normalize(grip * glm::inverse(from)));
  _swap_t = 0.0f;
  // _settle also runs this clock, so the arms stay free of each other for about SWAP_COLLIDE_AGAIN
  // s after the gun has settled.
  _arms_free_t = SWAP_COLLIDE_AGAIN + _settle_dur;
  _log_event([&] {
    return _tagged() + " shifts the " + TextCase::lower(g->weapon().name) + " to his " +
           (side == Side::L ? "left" : "right") + " shoulder";
  });
}

// Carries the gun by hand-relative pose from _settle_from to the grip, then welds it. A _settle_k
// of -1 means no settling is under way.
void RagdollGun::_settle(float delta) {
  _swap_clock(delta);
  WeaponPickup* g = gun.get();
  RigidBody* hand = part(RagdollBody::hand_of(_gun_side));
  // Losing the gun or hand ends the settling without a weld; a zero duration would divide by zero
  // below.
  if (!g || !hand || _settle_dur <= 0.0f) {
    _settle_k = -1.0f;
    return;
  }
  _settle_k = std::min(1.0f, _settle_k + delta / _settle_dur);
  // Eases both ends: a quarter of the time gives about 0.16 of the way, half gives 0.5.
  const float s = glm::smoothstep(0.0f, 1.0f, _settle_k);
  const Transform3D grip = _grip_xf(g->gun_index(), _gun_side == Side::L);
  g->set_global_transform(hand->global_transform() * _settle_from.interpolate_with(grip, s));
  // The gun is placed directly, so it takes the hand's velocities to move along with it between
  // steps.
  g->set_linear_velocity(hand->linear_velocity());
  g->set_angular_velocity(hand->angular_velocity());
  if (_settle_k < 1.0f) return;
  _settle_k = -1.0f;
  _grasp(g);
}

void RagdollGun::_hands_collide(bool on) {
  for (Side a : {Side::R})
    for (int pa : {RagdollBody::hand_of(a), RagdollBody::forearm_of(a)})
      for (int pb : {RagdollBody::hand_of(opposite(a)), RagdollBody::forearm_of(opposite(a))}) {
        RigidBody* x = part(pa);
        RigidBody* y = part(pb);
        if (!x || !y) continue;
        if (on)
          x->remove_collision_exception_with(y);
        else
          x->add_collision_exception_with(y);
      }
}

void RagdollGun::_end_swap() {
  // Covers the reach, the settling and the wait after it, since the arms may be excepted in each.
  if (_swap_t > 0.0f || _settle_k >= 0.0f || _arms_free_t >= 0.0f) _hands_collide(true);
  _reach_through(std::nullopt);
  _swap_t = 0.0f;
  _settle_k = -1.0f;
  _arms_free_t = -1.0f;
}

void RagdollGun::_swap_clock(float delta) {
  if (_arms_free_t < 0.0f) return;
  _arms_free_t -= delta;
  if (_arms_free_t > 0.0f) return;
  _arms_free_t = -1.0f;
  // A change still under way keeps the exceptions; its own end lifts them.
  if (changing_hands()) return;
  _hands_collide(true);
  _reach_through(std::nullopt);
}

bool RagdollGun::_grip_ahead(const RigidBody* chest) const {
  const RigidBody* hand = part(RagdollBody::hand_of(_gun_side));
  if (!chest || !hand) return false;
  // The transpose of an orthonormal basis is its inverse, giving the gun hand's offset in chest
  // axes. Forward is -Z, so a hand 0.4 m ahead has z = -0.4.
  const glm::mat3 cr = chest->global_transform().basis.orthonormalized().m;
  return (glm::transpose(cr) * (hand->global_position() - chest->global_position())).z < BEHIND_Z;
}

void RagdollGun::_reach_through(std::optional<Side> side) {
  // Called every step of a change, so an unchanged side does nothing. On a switch the old arm's
  // torso collision returns before the new arm loses its own.
  if (_through == side) return;
  // An arm the hold is leading round the torso keeps its exception: the hold ends it itself.
  if (_through && _round_free != _through) _torso_collide(*_through, true);
  _through = side;
  if (side) _torso_collide(*side, false);
}
