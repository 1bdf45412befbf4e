// The muscles: every joint is a velocity servo that chases its target rotation. All force comes
// from the joint motors; the strength of a limb only caps their torque.

#include <algorithm>
#include <cassert>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"

void RagdollBody::_muscle_table() {
  const BuildData& b = *_settings->build;
  _mj_count = 0;
  _mj_body_count = 0;
  auto body_index = [&](int part) {
    RigidBody* body = parts_[part];
    for (int k = 0; k < _mj_body_count; ++k)
      if (_mj_body[k] == body) return k;
    _mj_body[_mj_body_count] = body;
    _mj_body_part[_mj_body_count] = part;
    return _mj_body_count++;
  };
  for (int i = 0; i < PART_COUNT; ++i) {
    if (!joints_[i]) continue;
    // A severed part loses its joint before it is marked cut, so no servo drives a loose piece.
    assert(parts_[i] && parts_[b.parent[i]] && !cut(i) && "a joint in place holds an attached part");
    MuscleJoint& m = _mj[_mj_count++];
    m.part = i;
    m.joint = joints_[i];
    m.child = body_index(i);
    m.parent = body_index(b.parent[i]);
    const Tissue kind = TISSUE_OF[i];
    m.kind = 0;
    if (kind == Tissue::THIGH || kind == Tissue::SHIN || kind == Tissue::FOOT) m.kind |= MK_LEG;
    if (kind == Tissue::HAND || kind == Tissue::FOREARM) m.kind |= MK_HAND;
    if (kind == Tissue::UPPERARM) m.kind |= MK_UPPERARM;
    m.side = side_from(std::string_view(PART_NAMES[i], 1));
    m.omega = omega_[i];
    m.last = _last_limit[i];
  }
}

void RagdollBody::_muscles(float dt) {
  (void)dt;
  if (_mj_count != joint_count()) _muscle_table();
  const float tone = lerpf(0.2f, 1.0f, vital());
  const MuscleSettings& ms = _settings->muscles;

  const int clutch_hand = _clutch.active() ? _clutch.hand() : -1;
  const int clutch_forearm = clutch_hand >= 0 ? clutch_hand - 2 : -1;  // hands follow their forearms by two
  const int gun_upperarm = !_soft_shoulder ? -1 : *_soft_shoulder == Side::L ? L_UPPERARM : R_UPPERARM;
  const int gun_forearm = gun_upperarm >= 0 ? gun_upperarm + 2 : -1;
  const bool soft_arms = _drag_w > 0.5f || (state_ == State::GETUP && _rise.phase() == GetupPhase::AID_KNEEL);
  const int crawl_upperarm = _stroke.crawling() && _stroke.phase() < 0.4f && _stroke.sweep() > 0.0f
                                 ? (_stroke.side() == Side::L ? L_UPPERARM : R_UPPERARM)
                                 : -1;
  const bool legs_off = paralyzed() || (state_ == State::DEAD && !_instant_death);
  const bool some_cut = _tissue.any_cut();

  for (int k = 0; k < _mj_body_count; ++k) _mj_q[k] = _ps[_mj_body_part[k]].rot;

  for (int j = 0; j < _mj_count; ++j) {
    MuscleJoint& m = _mj[j];
    const int p = m.part;
    float s = strength() * std::min(limb_strength_[p], limb_cap(p)) * tone;
    if (some_cut && !_attached(p)) s = 0.0f;
    const bool hand_or_forearm = (m.kind & MK_HAND) != 0;
    const bool arm = hand_or_forearm || (m.kind & MK_UPPERARM) != 0;
    if (p == gun_upperarm || p == gun_forearm)
      s = 0.0f;
    else if (_soft_arm && arm && m.side == _soft_arm)
      s *= SOFT_ARM;
    else if (p == clutch_hand || p == clutch_forearm)
      s *= 0.2f;
    else if (hand_or_forearm && _relax_has(*m.side))
      s *= _relax_tone;
    else if ((m.kind & MK_UPPERARM) && soft_arms)
      s *= 0.35f;
    else if (p == crawl_upperarm)
      s *= lerpf(1.0f, 0.2f, _stroke.sweep());
    if (legs_off && (m.kind & MK_LEG)) s = 0.0f;

    // The error, in world axes, from where the part is to where its parent wants it.
    const glm::quat& parent = _mj_q[m.parent];
    const glm::quat& child = _mj_q[m.child];
    const glm::vec3 e = _quat_to_vec((parent * targets_[p]) * glm::inverse(child));
    glm::vec3 w = m.omega * (glm::inverse(parent) * e);
    const float speed = glm::length(w);
    if (speed > ms.max_servo_speed) w *= ms.max_servo_speed / speed;
    if (!is_finite(w)) continue;  // a broken target keeps the joint's last command
    // The motor drives the parent relative to the child: the child's wanted velocity, negated.
    m.joint->set_motor_target_velocity(-w);

    const float f = max_torque_[p] * s + ms.torque_floor_share * max_torque_[p] + ms.torque_floor;
    if (std::fabs(f - m.last) > ms.limit_slack * f) {
      m.joint->set_motor_max_torque(glm::vec3(f));
      m.last = f;
      _last_limit[p] = f;
    }
  }
}
