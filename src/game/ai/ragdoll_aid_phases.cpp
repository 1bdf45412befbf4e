// First aid, one think step at a time: walking to the casualty, dragging it to cover, kneeling
// by it, standing up to approach again, and rising to leave.

#include <cmath>
#include <limits>

#include "game/ai/ragdoll_aid.h"
#include "platform/math/math_util.h"

// Runs one tick of a helper's first aid as a state machine whose phase lives in _aid_phase between
// ticks. The approach leads to a drag or to the kneel; a drag leads back to the approach, and the
// kneel ends in a rise, or in a rise and a new approach when the hands cannot reach. The phases
// share the clock _aid_t, which is zeroed on entering DRAG and KNEEL and on returning to GO, so
// each limit counts from its own phase. Before the rise, a lost casualty or a reason to break off
// calls _aid_rise from any phase.
void RagdollAid::_update_aid(float delta) {
  _aid_t += delta;
  RagdollSenses* cas = _aid.get();
  if (cas && cas->is_queued_for_deletion()) cas = nullptr;
  // Once rising, the rise runs its course: rising again would start the turn over every tick.
  if (_aid_phase == AidPhase::UP) {
    // The casualty may be null here, which _aid_up allows for; the other phases take a reference
    // and so come after the null test.
    _aid_up(cas);
    return;
  }
  if (!cas) {
    _aid_rise();
    return;
  }
  if (_breaks_off()) {
    _aid_log("%s leaves Zemro #%02d", *cas);
    _aid_rise();
    return;
  }
  switch (_aid_phase) {
    case AidPhase::GO:
      _aid_go(*cas, delta);
      break;
    case AidPhase::DRAG:
      _aid_drag(*cas, delta);
      break;
    case AidPhase::KNEEL:
      _aid_kneel(*cas, delta);
      break;
    case AidPhase::REGOAL:
      _aid_regoal(*cas);
      break;
    case AidPhase::UP:
    case AidPhase::NONE:
      _end_aid();
      break;
  }
}

// A recent hit, or being aimed at for too long, ends the aid whatever the fear. A shot heard
// lately does so only together with fear above the limit for the personality.
bool RagdollAid::_breaks_off() const {
  if (_hurt_t < BREAK_HIT || aimed_t() > BREAK_AIMED) return true;
  const float most = personality() == Personality::AGGRESSIVE ? BREAK_FEAR_AGGRESSIVE : BREAK_FEAR;
  return _shot_heard_t < BREAK_SHOT && fear() > most;
}

// ---- "go" ---------------------------------------------------------------------------------

void RagdollAid::_aid_go(RagdollSenses& cas, float delta) {
  if (state() != State::STAND) {
    // A stagger or a rise is waited out with the phase unchanged; a fall gives the aid up.
    if (state() == State::FALLING || state() == State::DOWN) _end_aid();
    return;
  }
  if ((cas.state() != State::DOWN && !cas.is_dead()) || _aid_t > GO_LIMIT) {
    _end_aid();
    return;
  }
  const glm::vec3 at = _aid_point();
  const glm::vec3 spot = _aid_spot(at);
  const glm::vec3 pelvis = ps(PELVIS).pos;
  const float dh = _flat_dist(pelvis, spot);
  const bool by_shoulders = _flat_dist(cas.ps(CHEST).pos, pelvis) < BY_SHOULDERS;
  const bool slow = glm::length(horizontal(ps(PELVIS).vel)) < SLOW_SPEED;
  const bool wound_near = _flat_dist(at, pelvis) < WOUND_NEAR;
  const std::optional<glm::vec3> threat = _threat_pos();
  const bool drag = !cas.is_dead() && !_drag_tried && threat && cas._exposed_to(*threat);
  const bool stuck = stuck_time() > STUCK_T || (!steering()._has_goal && _aid_t > GOAL_GRACE);
  // Three ways to stop: slow at the spot or the wound; beside the shoulders of a casualty to be
  // dragged, at any speed; or slow and stuck a little further out. The last spares a helper
  // blocked just short of the spot from walking on until GO_LIMIT.
  const bool stop =
      ((dh < AT_SPOT || wound_near) && slow) || (drag && by_shoulders) || (dh < CLOSE_SPOT && slow && stuck);
  if (!stop) {
    _walk_to_aid(cas, spot, dh, delta);
    return;
  }
  clear_goal();
  if (drag && by_shoulders) {
    // Set before the attempt, so a search that finds no cover is not repeated every tick. The goal
    // is already cleared, which makes the next _walk_to_aid plan a route at once.
    _drag_tried = true;
    _start_drag(cas, *threat);  // without a spot the next tick walks on to the aid spot
    return;
  }
  _aid_kneel_down();
}

// The spot is worked out anew each tick and shifts with the casualty, so a move beyond REPLAN_MOVE
// forces a new route before the timer runs out. Any replan restarts the timer.
void RagdollAid::_walk_to_aid(RagdollSenses& cas, const glm::vec3& spot, float dh, float delta) {
  _aid_plan_t -= delta;
  const bool moved = !is_set(_aid_planned) || glm::distance(spot, _aid_planned) > REPLAN_MOVE;
  if (_aid_plan_t <= 0.0f || !steering()._has_goal || moved) {
    _aid_plan_t = REPLAN;
    _aid_planned = spot;
    _route_to(spot);
  }
  float speed = fear() > HURRY_FEAR || cas.bleed_rate() > HURRY_BLEED ? HURRY_SPEED : WALK_SPEED;
  // Taking the minimum means the approach can slow the helper but not speed it up.
  if (dh < APPROACH) speed = std::min(speed, NEAR_SPEED);
  set_pace(speed, AID_STOP);
}

// Nothing is changed until the spot is accepted, so on false the phase is still GO and its clock
// runs on.
bool RagdollAid::_start_drag(RagdollSenses& cas, const glm::vec3& threat) {
  const std::optional<CoverSpot> c = _cover_spot(threat, DRAG_COVER);
  if (!c || !is_finite(c->spot) || _flat_dist(c->spot, ps(PELVIS).pos) <= DRAG_MIN) return false;
  _drag_spot = c->spot;
  _drag_hidden_t = 0.0f;
  // With the chest right over the spot this is zero, and _drag_to becomes the spot itself.
  const glm::vec3 away = safe_normalized(horizontal(c->spot - cas.ps(CHEST).pos), glm::vec3(0.0f));
  _drag_to = c->spot + away * DRAG_PAST;
  _aid_phase = AidPhase::DRAG;
  _aid_t = 0.0f;
  _aid_log("%s drags Zemro #%02d to cover", cas);
  return true;
}

// ---- "drag" -------------------------------------------------------------------------------

void RagdollAid::_aid_drag(RagdollSenses& cas, float delta) {
  const bool upright = state() == State::STAND || state() == State::STAGGER;
  if (!upright || cas.is_dead()) {
    // If the casualty dies on the way, a helper still on its feet kneels by it where it lies, and
    // the kneel phase handles the death.
    if (upright && cas.is_dead()) {
      clear_goal();
      set_crouch(0.0f);
      _aid_kneel_down();
    } else {
      _end_aid();
    }
    return;
  }
  const glm::vec3 chest = cas.ps(CHEST).pos;
  _turn_toward(chest, delta);
  set_crouch(move_toward(crouch_weight(), DRAG_CROUCH, DRAG_CROUCH_RATE * delta));
  // The helper walks DRAG_PAST beyond the next point of the casualty's route, seen from its
  // chest: once a route round a box has turned, the chest is led onto the spot from the side it
  // now comes from (walking to the first aim past the spot would stop the chest short of it).
  const glm::vec3 next = _body_next(chest, _drag_spot);
  const glm::vec3 aim = is_finite(next) ? next : _drag_spot;
  const glm::vec3 way = horizontal(aim - chest);
  // With the chest at x = 0 and the next point at x = 2, the helper aims for x = 2 + DRAG_PAST.
  // Within TURN_MIN the last _drag_to stays, as the direction would be unstable and a zero vector
  // cannot be normalized.
  if (glm::length(way) > TURN_MIN) _drag_to = aim + glm::normalize(way) * DRAG_PAST;
  clear_goal();
  if (is_finite(_drag_to)) set_goal(_drag_to, DRAG_SPEED, DRAG_STOP);
  _drag_pull(delta);
  const std::optional<glm::vec3> threat = _threat_pos();
  // Counts unbroken time out of sight: one exposed tick sets it back to zero, and having no threat
  // counts as hidden.
  _drag_hidden_t = !threat || !cas._exposed_to(*threat, true) ? _drag_hidden_t + delta : 0.0f;
  const bool ends = _flat_dist(chest, _drag_spot) < DRAG_ARRIVE || _aid_t > DRAG_LIMIT ||
                    _drag_hidden_t > DRAG_HIDDEN || _flat_dist(chest, ps(PELVIS).pos) > DRAG_GRIP;
  if (ends) _end_drag(cas);
}

// Serves arrival, timeout and a lost grip alike. _drag_tried stays set, so the new approach ends
// in a kneel and not a second drag; the kneeling side is chosen again because the body has moved.
void RagdollAid::_end_drag(RagdollSenses& cas) {
  clear_goal();
  set_crouch(0.0f);
  _aid_phase = AidPhase::GO;
  _aid_t = 0.0f;
  _aid_side = _kneel_side(cas);
}

void RagdollAid::_turn_toward(const glm::vec3& at, float delta) {
  const glm::vec3 off = horizontal(at - ps(PELVIS).pos);
  if (!is_finite(off) || glm::length(off) <= TURN_MIN) return;
  // Facing 0 looks along -Z: an offset of (0, 0, -1) gives 0 and (1, 0, 0) gives minus a quarter
  // turn. The clamp keeps a long tick from turning past the target.
  set_facing(lerp_angle(facing(), std::atan2(-off.x, -off.z), clampf(TURN_RATE * delta, 0.0f, 1.0f)));
}

// ---- "kneel" ------------------------------------------------------------------------------

void RagdollAid::_aid_kneel_down() {
  _aid_phase = AidPhase::KNEEL;
  _aid_t = 0.0f;
  _kneel_down(&POSE_AID_KNEEL, false);
}

void RagdollAid::_aid_kneel(RagdollSenses& cas, float delta) {
  // The body counts as GETUP for as long as it kneels, so any other state means the kneel was
  // broken.
  if (state() != State::GETUP) {
    _end_aid();
    return;
  }
  const glm::vec3 at = _aid_point();
  _turn_toward(at, delta);
  if (std::fmod(_aid_t, GLANCE_CYCLE) < GLANCE_ON) _glance(at, GLANCE_T);
  if (getup_phase() != GetupPhase::AID_KNEEL) return;
  _aid_hands(at, delta);
  if (aid_wound() && cas.state() == State::DOWN) {
    float nearest = std::numeric_limits<float>::infinity();
    for (int hand : {int(R_HAND), int(L_HAND)})
      if (const RigidBody* h = part(hand))
        nearest = std::min(nearest, glm::distance(h->global_position(), at));
    // Only an unbroken spell out of reach counts. With both hands missing, nearest stays infinite
    // and counts as out of reach.
    _reach_fail_t = nearest > REACH_OK ? _reach_fail_t + delta : 0.0f;
    if (_reach_fail_t > REACH_FAIL && _aid_retries < MAX_RETRIES) {
      ++_aid_retries;
      _reach_fail_t = 0.0f;
      _aid_rise();
      // _aid_rise has to run first, and REGOAL replaces UP only if the rise really began. It makes
      // the helper approach again after standing up, where UP would finish the aid.
      if (_aid_phase == AidPhase::UP) _aid_phase = AidPhase::REGOAL;
      return;
    }
  }
  if (cas.is_dead()) {
    if (!_aid_dead_seen) {
      _aid_dead_seen = true;
      // The clock restarts when the death is first noticed, so DEAD_CHECK is measured from then
      // and not from kneeling down.
      _aid_t = 0.0f;
    } else if (_aid_t > DEAD_CHECK) {
      _mark_checked(&cas);
      _scare(DEAD_FRIGHT);
      _aid_log("%s checked on Zemro #%02d - he is dead", cas);
      _aid_rise();
    }
    return;
  }
  if (cas.state() != State::DOWN || _aid_t > KNEEL_LIMIT ||
      (cas.bleed_rate() < DONE_BLEED && _aid_t > DONE_AFTER)) {
    _mark_checked(&cas);
    _aid_rise();
  }
}

// ---- "regoal" and "up" --------------------------------------------------------------------

void RagdollAid::_aid_regoal(RagdollSenses& cas) {
  if (state() == State::STAND) {
    _aid_phase = AidPhase::GO;
    _aid_t = 0.0f;
    // A casualty that got up alive meanwhile is skipped here, and the next _aid_go ends the aid.
    if (cas.state() == State::DOWN) cas._helped_by(this);
  } else if (state() != State::GETUP) {
    _end_aid();
  }
}

void RagdollAid::_aid_up(RagdollSenses* cas) {
  if (state() == State::GETUP) return;
  const bool dead = cas && cas->is_dead();
  // Read before _end_aid, together with the death flag, since both are needed after the aid is
  // closed.
  const glm::vec3 from = cas ? cas->center() : UNSET;
  _end_aid();
  if (fear() > _cover_fear() && _legs_ok() && state() == State::STAND) {
    _seek_cover();
  } else if (dead && is_finite(from)) {
    const glm::vec3 pelvis = ps(PELVIS).pos;
    // Steps straight away from the body; if the pelvis is right above its centre, the direction is
    // zero and the search starts from where the helper stands.
    const glm::vec3 away = safe_normalized(horizontal(pelvis - from), glm::vec3(0.0f));
    const glm::vec3 spot = _walk_spot(pelvis + away * STEP_BACK);
    if (is_set(spot)) set_goal(spot, STEP_BACK_SPEED, STEP_BACK_STOP);
  }
}
