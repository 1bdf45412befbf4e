// The transitions of the body state machine.

#include "game/ragdoll/active_ragdoll.h"

// Decides from one snapshot of the body which transition is due, and changes nothing itself.
// Within a state the order of the tests matters: STAND and STAGGER look for a fall first, GETUP
// for success first. The limits differ by state to avoid flicker: an upright of 0.45 fells a
// standing body but leaves a staggering one on its feet.
ActiveRagdoll::Change ActiveRagdoll::state_change(const StateCheck& c) {
  const float vh = glm::length(c.vh);
  const float v_des = glm::length(c.v_des);
  const float miss = glm::length(c.vh - c.v_des);
  const bool unsupported = !c.grounded && !c.airborne;
  switch (c.state) {
    case State::STAND:
      if (c.upright < 0.5f || c.height < 0.62f || unsupported || c.stun > 0.92f || !c.legs_ok)
        return Change::FALL;
      // Pushed faster than it wants to go: the settle time after a stop keeps this test off.
      if (c.upright < 0.8f || c.stun > 0.45f ||
          (c.settle_t <= 0.0f && c.drag_w < 0.5f && miss > 0.75f && vh > v_des + 0.4f))
        return Change::STAGGER;
      return Change::NONE;
    case State::STAGGER:
      if (c.upright < 0.42f || c.height < 0.58f || unsupported || c.stun > 0.92f || !c.legs_ok ||
          (c.state_time > 2.5f && c.upright < 0.85f) || miss > STAGGER_CATCH)
        return Change::FALL;
      // After 2.5 s a stagger has to end: an upright of 0.84 has already fallen above, while 0.86
      // stands here.
      if ((c.state_time > 0.5f && vh < 0.45f && c.upright > 0.88f && c.stun < 0.45f) || c.state_time > 2.5f)
        return Change::STAND;
      return Change::NONE;
    case State::FALLING:
      return c.state_time > 0.6f && c.pelvis_speed < 0.6f ? Change::DOWN : Change::NONE;
    case State::DOWN:
      return c.rise ? Change::GETUP : Change::NONE;
    case State::GETUP: {
      if (c.getup_phase == GetupPhase::RISE && c.balance >= 1.0f && c.upright > 0.85f && c.getup_t > 0.4f &&
          c.height > RISEN_H)
        return Change::STAND;
      const bool aid = is_aid(c.getup_phase);
      // Aided phases are spared the 7 s limit but not the stun limit.
      if (c.stun > 0.6f || (c.state_time > 7.0f && !aid)) return Change::FALL;
      if (aid && !c.aid_or_arm) return Change::GETUP_LUNGE;
      return Change::NONE;
    }
    case State::DEAD:
      return Change::NONE;
  }
  return Change::NONE;
}

bool ActiveRagdoll::_able_to_rise() const {
  // Adrenaline raises the shock a body can rise through: at 0.4 the limit is GETUP_SHOCK + 0.06.
  return conscious() && _legs_ok() && health() > _max_health * GETUP_HEALTH && stun() < GETUP_STUN &&
         shock() < GETUP_SHOCK + 0.15f * adrenaline();
}
