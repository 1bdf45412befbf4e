// First aid by force: the pull on a dragged casualty, the hands on a wound, and rising.

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/ai/ragdoll_aid.h"
#include "platform/math/math_util.h"

// A damped spring from the grip to the wanted point, with sideways pull and lift limited
// separately. The lift never drops below zero, so a grip already too high is left to gravity, not
// pushed down.
RagdollAid::DragForce RagdollAid::drag_force(const glm::vec3& wanted, const glm::vec3& grip,
                                             const glm::vec3& dv) {
  DragForce f;
  f.h = clamp_length(horizontal((wanted - grip) * PULL_K - dv * PULL_D), PULL_MAX);
  f.v = std::clamp((wanted.y - grip.y) * LIFT_K - dv.y * LIFT_D, 0.0f, LIFT_MAX);
  return f;
}

bool RagdollAid::_aid_arm_ok(Side side) const {
  return part(RagdollBody::hand_of(side)) && _usable(RagdollBody::hand_of(side)) &&
         limb_cap(RagdollBody::upperarm_of(side)) >= HAND_ARM_CAP;
}

void RagdollAid::_arm_pull(int hand, const RigidBody& on, const glm::vec3& goal) {
  RigidBody* h = part(hand);
  RigidBody* chest = part(CHEST);
  if (!h || !chest || !is_finite(goal)) return;
  // Damping works on the hand's speed relative to the held body, so the hand settles on a moving
  // casualty without lagging behind it.
  const glm::vec3 a =
      (goal - h->global_position()) * ARM_K - (h->linear_velocity() - on.linear_velocity()) * ARM_D;
  const glm::vec3 f = clamp_length(a * ARM_MASS, ARM_MAX);
  // Without this check one bad position or velocity would feed a force that is no number into both
  // bodies.
  if (!is_finite(f)) return;  // skipped for the tick
  _apply_force(h, f);
  // The chest takes the opposite force, so reaching out adds no net push to the helper's own body.
  _apply_force(chest, -f);
}

// ---- the drag -----------------------------------------------------------------------------

void RagdollAid::_drag_pull(float delta) {
  (void)delta;
  // Pulls the casualty by a point on the chest towards a spot ahead of the helper's pelvis, PULL_H
  // above the ground. The hands then reach for the shoulders, but the load is carried by the
  // direct force, so the drag goes on even when neither arm is fit.
  RagdollSenses* cas = _aid.get();
  RigidBody* cchest = cas ? cas->part(CHEST) : nullptr;
  if (!cchest) return;
  const Transform3D cxf = cchest->global_transform();
  const glm::vec3 grip = cxf.xform({0.0f, GRIP_UP, 0.0f});
  const glm::vec3 fwd{-std::sin(facing()), 0.0f, -std::cos(facing())};
  glm::vec3 wanted = ps(PELVIS).pos + fwd * PULL_AHEAD;
  wanted.y = ground_y() + PULL_H;
  // Relative speed again: at the helper's own pace the damping is zero, so walking on does not
  // brake the casualty.
  const glm::vec3 dv = cchest->linear_velocity() - ps(PELVIS).vel;
  const DragForce f = drag_force(wanted, grip, dv);
  const glm::vec3 total = f.h + glm::vec3(0.0f, f.v, 0.0f);
  if (is_finite(total)) {
    // The offset from the chest's origin makes the force act at the grip, which also turns the
    // chest, not just shifts it.
    cchest->apply_force(total, grip - cxf.origin);
    if (RigidBody* cpelvis = cas->part(PELVIS)) cpelvis->apply_central_force(f.h * PELVIS_SHARE);
  }
  const RigidBody* mchest = part(CHEST);
  if (!mchest) return;
  const Transform3D mxf = mchest->global_transform();
  for (Side side : SIDES) {
    if (!_aid_arm_ok(side)) continue;
    _relax_add(side);
    const glm::vec3 mine = mxf.xform(SHOULDER * glm::vec3(side_sign(side), 1.0f, 1.0f));
    const glm::vec3 right = cxf.xform(CASUALTY_SHOULDER);
    const glm::vec3 left = cxf.xform(CASUALTY_SHOULDER * glm::vec3(-1.0f, 1.0f, 1.0f));
    // Each hand takes whichever of the casualty's shoulders is nearer to its own, so the choice
    // fits a casualty lying either way round.
    const glm::vec3 goal = glm::distance(right, mine) <= glm::distance(left, mine) ? right : left;
    _arm_pull(RagdollBody::hand_of(side), *cchest, goal);
  }
}

// ---- the hands on the casualty ------------------------------------------------------------

void RagdollAid::_aid_hands(const glm::vec3& at, float delta) {
  (void)delta;
  RagdollSenses* cas = _aid.get();
  if (!cas) return;
  const std::shared_ptr<WoundRecord> w = _aid_wound.lock();
  const RigidBody* wbody = w ? w->body.get() : nullptr;
  const glm::vec3 fwd{-std::sin(facing()), 0.0f, -std::cos(facing())};
  const glm::vec3 right{std::cos(facing()), 0.0f, -std::sin(facing())};
  // The parameter at steers the hands, while this fresh point decides whether a hand truly touches
  // the wound.
  const glm::vec3 press = w ? _press_point(*w) : UNSET;
  for (Side side : SIDES) {
    if (!_aid_arm_ok(side)) continue;
    const RigidBody* on = nullptr;
    glm::vec3 goal;
    // With a wound both hands go to it, set apart to either side. Without one, the right hand
    // shakes the chest and the other goes to the head.
    if (wbody) {
      on = wbody;
      goal = at + glm::vec3(0.0f, HAND_UP, 0.0f) + right * (HAND_APART * side_sign(side));
    } else if (side == Side::R) {
      on = cas->part(CHEST);
      // The shaking dies away as _aid_t passes from the first SHAKE_FADE value to the second:
      // halfway between them the stroke has half its reach, after the second the hand lies still.
      const float fade = 1.0f - smoothstep(SHAKE_FADE[0], SHAKE_FADE[1], _aid_t);
      goal = cas->ps(CHEST).pos + glm::vec3(0.0f, SHAKE_UP, 0.0f) +
             fwd * (std::sin(_aid_t * SHAKE_RATE) * SHAKE_REACH * fade);
    } else {
      on = cas->part(HEAD);
      goal = cas->ps(HEAD).pos + glm::vec3(0.0f, HEAD_UP, 0.0f) - fwd * HEAD_BACK;
    }
    if (!on) continue;
    _relax_add(side);
    _arm_pull(RagdollBody::hand_of(side), *on, goal);
    const RigidBody* h = part(RagdollBody::hand_of(side));
    // The same reach as in pressing, so a hand gets bloody at the distance at which it counts as
    // pressing.
    if (wbody && h && is_finite(press) && glm::distance(h->global_position(), press) <= PRESS_REACH)
      _bloody_hand_from_wound(side);
  }
}

// ---- rising -------------------------------------------------------------------------------

float RagdollAid::_rise_yaw(const RagdollSenses* cas) const {
  if (!cas) return facing();
  // Starting below zero lets the first turn win over no turn; on equal clearance the first,
  // +RISE_TURN, stays.
  float best = facing(), best_d = -1.0f;
  for (float turn : {RISE_TURN, -RISE_TURN}) {
    const float yaw = facing() + turn;
    const glm::vec3 p = ps(PELVIS).pos + glm::vec3(-std::sin(yaw), 0.0f, -std::cos(yaw)) * RISE_AHEAD;
    float nearest = std::numeric_limits<float>::infinity();
    for (int part_i : {int(HEAD), int(CHEST), int(PELVIS), int(R_SHIN), int(L_SHIN)})
      if (cas->part(part_i)) nearest = std::min(nearest, _flat_dist(p, cas->ps(part_i).pos));
    // Each turn is judged by the body part closest to the spot it leads to, and the roomier one
    // wins: nearest parts at 0.4 m and 0.6 m select the second.
    if (nearest > best_d) {
      best_d = nearest;
      best = yaw;
    }
  }
  return wrap_angle(best);
}

void RagdollAid::_aid_rise() {
  RagdollSenses* cas = _aid.get();
  // The casualty is released as soon as rising begins, though _aid itself stays set while the
  // helper gets up.
  if (cas) cas->_unhelped_by(this);
  _aid_wound.reset();
  // Only a body in one of the kneeling aid phases has to stand up first. In that case the aid is
  // not yet over: the legs still pass through the casualty until _end_aid runs. Otherwise it ends
  // at once.
  if (state() == State::GETUP && is_aid(getup_phase())) {
    _aid_phase = AidPhase::UP;
    _rise_from_kneel(_rise_yaw(cas));
    return;
  }
  _end_aid();
}
