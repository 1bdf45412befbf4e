// The think step and the modes it runs itself: wandering and surrendering.

#include <algorithm>
#include <cmath>

#include "game/ai/mind_queries.h"
#include "game/body/walk_target.h"
#include "game/core/game.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/math_util.h"

namespace {
// The result indexes per-personality tables such as SURRENDER_RELEASE, so their entries must keep
// the order of the enum.
size_t personality_row(RagdollBody::Personality p) {
  return size_t(p);
}
}  // namespace

// Clocks and feelings advance first, even for a dead or unconscious body. Then come duties, aim
// and alarm, which may change the mode, then the mode's own step, then the hands, which read the
// mode that step left behind.
void ActiveRagdoll::_think(float step) {
  const float delta = step;
  _think_clocks(delta);
  _fade_feelings(delta);
  // Face, side and lean requests last one step: a mode that still wants them must ask again, and
  // one that has ended leaves nothing behind.
  set_face_to(Steering::NONE);
  set_side_to(Steering::NONE);
  set_lean(0.0f);
  if (is_dead() || !conscious()) {
    _out_of_action();
    return;
  }
  if (!ai_enabled) return;
  if (team() >= 0) _team_duties(delta);
  _update_aim(delta);
  // Fear holds a floor under alert, so a frightened body can't calm fully until its fear fades.
  _alarm_at_least(FEAR_ALERT * fear());
  if (hunting) {
    _hunt_intel(delta);
  } else if (objective()) {
    // Counts time without a gun target and restarts whenever there is one; this branch covers
    // bodies that have an objective but aren't hunting.
    _hunt_unseen_t = _gun_target() ? 0.0f : _hunt_unseen_t + delta;
  }
  _learned_fear_panic();
  if (personality() == Personality::AGGRESSIVE && _standing_up() && _shove_t <= 0.0f && _target_pos() &&
      team() < 0)
    _shove_player();
  _mode_step(delta);
  _hands_step(delta);
  if (_scan_tick()) _scan_step();
}

// The first three clocks count up from an event and are zeroed by the reactions to it; the clamped
// ones count down and rest at 0, meaning ready.
void ActiveRagdoll::_think_clocks(float delta) {
  _hurt_t += delta;
  _shot_heard_t += delta;
  _shot_at_t += delta;
  _think_t -= delta;  // runs on below 0 while out of action: the first step awake scans
  _shove_t = std::max(0.0f, _shove_t - delta);
  _fade_memory(delta);
  _aid_cooldown = std::max(0.0f, _aid_cooldown - delta);
  _panic_wait_t = std::max(0.0f, _panic_wait_t - delta);
}

// Suspicion falls only once alert and aim are both near 0. Fear normally waits for 6 s without a
// heard shot. In a long battle that might never come, so a team member neither hurt nor shot at
// for BATTLE_CALM also calms, at a rate scaled by BATTLE_CALM_K.
void ActiveRagdoll::_fade_feelings(float delta) {
  if (alert() <= 0.01f && aimed_t() <= 0.01f) _calm_suspicion(_suspicion_decay_rate() * delta);
  if (_shot_heard_t > 6.0f && aimed_t() <= 0.01f)
    _feel_fear(fear() - _fear_decay() * delta);
  else if (team() >= 0 && _shot_at_t > BATTLE_CALM && _hurt_t > BATTLE_CALM)
    _feel_fear(fear() - _fear_decay() * BATTLE_CALM_K * delta);
}

void ActiveRagdoll::_out_of_action() {
  _end_aid();
  mode = Mode::WANDER;
  set_crouch(0.0f);
  // Set outright, not eased, because _think returns before _hands_step for such a body.
  set_hands(0.0f);
  // A body that follows a walk target keeps its goal.
  if (!steering().walk_enabled) clear_goal();
}

void ActiveRagdoll::_team_duties(float delta) {
  _enemy_t -= delta;
  if (_enemy_t <= 0.0f) {
    _enemy_t = ENEMY_LOOK;
    _pick_enemy();
  }
  if (!_order_new) return;
  const bool fit_mode =
      mode == Mode::WANDER || mode == Mode::COVER || mode == Mode::FIGHT || mode == Mode::CAPTURE;
  // _order_new is still set here, so an order given to a fallen or busy body is retried, not lost.
  if (state() != State::STAND || !_obj_fit() || !fit_mode) return;  // waits for the next step
  _order_new = false;
  // A body already holding its order, or fighting where it should, uses up the order without
  // starting the capture again.
  const bool holds = _holding_order() && (mode == Mode::COVER || mode == Mode::FIGHT);
  if (holds || (mode == Mode::FIGHT && _fight_here())) return;
  set_peeking(false);
  _start_capture();
}

void ActiveRagdoll::_learned_fear_panic() {
  if (personality() != Personality::COWARD || suspicion() <= PANIC_SUSPICION || !_standing_up() ||
      !_legs_ok())
    return;
  // Cover, aid, fight, hunt and capture aren't interrupted by this panic.
  if (mode != Mode::WANDER && mode != Mode::SURRENDER && mode != Mode::ARM) return;
  if (_panic_wait_t > 0.0f) return;
  const std::optional<glm::vec3> target = _target_pos();
  if (!target || _flat_dist(*target, ps(CHEST).pos) >= PANIC_NEAR) return;
  const WalkTarget* wt = _watched();
  const SpatialNode* cam = wt ? wt->target_cam() : nullptr;
  MindQueries* q = _queries();
  if (!cam || !q || !q->ray_clear(ps(CHEST).pos, cam->global_position())) return;
  _log_event([&] { return _tagged() + " panicked from learned fear of player!"; });
  _seek_cover();
  // Without this wait a cornered coward would search for cover again on every step.
  if (!steering()._has_goal) _panic_wait_t = PANIC_WAIT;  // cornered: nowhere to run
}

void ActiveRagdoll::_mode_step(float delta) {
  switch (mode) {
    case Mode::WANDER:
      _wander(delta);
      break;
    case Mode::SURRENDER:
      _surrender(delta);
      break;
    case Mode::COVER:
      _cover_rules(delta);
      _surrender_from_cover();
      break;
    case Mode::AID:
      _update_aid(delta);
      break;
    case Mode::ARM:
      set_crouch(move_toward(crouch_weight(), 0.0f, ARM_UNCROUCH_RATE * delta));
      _update_arm(delta);
      break;
    case Mode::FIGHT:
      _update_fight(delta);
      break;
    case Mode::HUNT:
      _update_hunt(delta);
      break;
    case Mode::CAPTURE:
      _update_capture(delta);
      break;
  }
}

// The weight moves by at most HANDS_RATE * delta per step, both up and down. A surrendering body
// that loses its footing lowers its hands too.
void ActiveRagdoll::_hands_step(float delta) {
  const float to = mode == Mode::SURRENDER && _standing_up() ? 1.0f : 0.0f;
  set_hands(move_toward(hands_weight(), to, HANDS_RATE * delta));
  if (hands_weight() > HANDS_MIN) _hands_up();
}

void ActiveRagdoll::_scan_step() {
  _think_t = SCAN_PERIOD;
  if (MindQueries* q = _queries()) q->count_scan();
  _scan_environment();
  const bool walks = steering().walk_enabled;
  // A lambda, not a stored flag: _consider_aid may change the mode, so the test before arming must
  // read it afresh.
  auto resting = [&] {
    return state() == State::STAND &&
           (mode == Mode::WANDER || (mode == Mode::COVER && !steering()._has_goal)) && !walks;
  };
  if (resting()) _consider_aid();
  if (resting()) {
    _consider_arming();
  } else if (team() >= 0 && state() == State::STAND && (mode == Mode::COVER || mode == Mode::CAPTURE) &&
             !walks) {
    _consider_arming(ARM_NEAR);
  }
  // Routes are planned here, once per SCAN_PERIOD, instead of on every step.
  if (walks && state() == State::STAND)
    if (const std::optional<glm::vec3> target = _target_pos()) _route_to(*target);
}

// ------------------------------------------------------------------ WANDER

float ActiveRagdoll::_surrender_threshold() const {
  // Compared with aimed_t. A coward's threshold ignores fear; the others have a share of their
  // fear subtracted from it.
  switch (personality()) {
    case Personality::COWARD:
      return SURRENDER_COWARD;
    case Personality::AGGRESSIVE:
      return SURRENDER_AGGRESSIVE - SURRENDER_AGGRESSIVE_K * fear();
    case Personality::CURIOUS:
      break;
  }
  return SURRENDER_CURIOUS - SURRENDER_CURIOUS_K * fear();
}

// The first matching branch wins, so the order is the priority: hunt, objective, gun fight, walk
// target, surrender, cover, wound, idle stroll. A mode started here first runs on the next step.
void ActiveRagdoll::_wander(float delta) {
  set_crouch(move_toward(crouch_weight(), 0.0f, UNCROUCH_RATE * delta));
  const bool stand = state() == State::STAND;
  const bool walks = steering().walk_enabled;
  if (hunting && stand && !walks && _hunt_fit()) {
    _start_hunt();
  } else if (objective() && stand && _obj_fit()) {
    _start_capture();
  } else if (gun && stand && !walks && _gun_target()) {
    mode = Mode::FIGHT;
    clear_goal();
    _fight_lost_t = 0.0f;
  } else if (walks) {
    // the route to the walk target is planned on the scan
  } else if (aimed_t() > _surrender_threshold() && stand && _hurt_t > SURRENDER_HURT && team() < 0) {
    _wander_aimed();
  } else if (_wander_alarmed()) {
    // During a shove the branch is still taken, so an alarmed body neither runs for cover yet nor
    // strolls off.
    if (shoving_time() <= 0.0f) _seek_cover();
  } else if (stand && !steering()._has_goal && _wounded()) {
    _hold_wound();
    _idle_t -= delta;
    if (_idle_t <= 0.0f) {
      // _idle_t doubles as the wait between looks for cover while wounded.
      _idle_t = WOUND_LOOK;
      if (_legs_ok() && _exposed()) _seek_cover();
    }
  } else if (stand && !steering()._has_goal) {
    _idle_t -= delta;
    if (_idle_t <= 0.0f) {
      _pick_wander();
      // Fear stretches the random pause: at fear 0.5 it is multiplied by 1 + 0.5 *
      // WANDER_IDLE_FEAR.
      _idle_t = _rng.randf_range(WANDER_IDLE[0], WANDER_IDLE[1]) * (1.0f + WANDER_IDLE_FEAR * fear());
    }
  }
}

void ActiveRagdoll::_wander_aimed() {
  if (personality() == Personality::COWARD && suspicion() > FLEE_SUSPICION && _legs_ok()) {
    _log_event([&] { return _tagged() + " panicked from learned fear and fled!"; });
    _seek_cover();
  } else if (personality() == Personality::AGGRESSIVE && suspicion() > DEFY_SUSPICION) {
    // Defiance leaves the mode at WANDER, so continued aim can bring the body back here on the
    // next step.
    _alarm_at_least(DEFY_ALERT);
  } else {
    mode = Mode::SURRENDER;
    clear_goal();
    // The release clock must start from zero, or time left from an earlier surrender would count
    // towards this one.
    _not_aimed_t = 0.0f;
    _log_event([&] { return _tagged() + " surrendered"; });
  }
}

// Needs both an alarm and a reason to hide. A coward with enough suspicion and a known threat
// passes both tests even with no alert, since suspicion is also one of the reasons.
bool ActiveRagdoll::_wander_alarmed() {
  if (!_legs_ok()) return false;
  const bool coward = personality() == Personality::COWARD;
  const bool alarmed = alert() > (coward ? HIDE_ALERT_COWARD : HIDE_ALERT) ||
                       (coward && suspicion() > HIDE_SUSPICION && _threat_pos());
  if (!alarmed) return false;
  return _hurt_t < HIDE_HURT || flinch() > HIDE_FLINCH || _shot_at_t < HIDE_SHOT_AT ||
         suspicion() > HIDE_SUSPICION || fear() > _cover_fear();
}

// ------------------------------------------------------------------ SURRENDER

void ActiveRagdoll::_surrender(float delta) {
  clear_goal();
  set_crouch(move_toward(crouch_weight(), 0.0f, UNCROUCH_RATE * delta));
  _turn_to_threat(delta);
  // Any aim restarts the count, so release takes one unbroken spell without aim, made longer by
  // SURRENDER_RELEASE_K * fear.
  _not_aimed_t = aimed_t() > 0.0f ? 0.0f : _not_aimed_t + delta;
  const float release = SURRENDER_RELEASE[personality_row(personality())] + SURRENDER_RELEASE_K * fear();
  if (_not_aimed_t > release || !_standing_up()) {
    mode = Mode::WANDER;
    // Gives the body a pause before _wander picks its next stroll.
    _idle_t = SURRENDER_IDLE;
  }
}

void ActiveRagdoll::_surrender_from_cover() {
  const float threshold = COVER_SURRENDER[personality_row(personality())];
  // Only an unarmed body without a team, settled in cover and not hurt recently, gives up from
  // here.
  if (aimed_t() <= threshold || _hurt_t <= COVER_SURRENDER_HURT || steering()._has_goal || gun || team() >= 0)
    return;
  if (personality() == Personality::AGGRESSIVE && suspicion() > DEFY_SUSPICION) {
    _alarm_at_least(DEFY_ALERT);
    return;
  }
  mode = Mode::SURRENDER;
  _log_event([&] { return _tagged() + " surrendered"; });
}

// ------------------------------------------------------------------ small helpers

std::optional<glm::vec3> ActiveRagdoll::_target_pos() const {
  const SpatialNode* t = steering().walk_target.get();
  if (!t) return std::nullopt;
  const glm::vec3 p = t->global_position();
  // A non-finite position counts as no target, which keeps it out of the distance tests and route
  // planning.
  if (!is_finite(p)) return std::nullopt;
  return p;
}

void ActiveRagdoll::_pace(float speed, float stop) {
  // Sets the same goal again with a new speed and stop distance; does nothing without a goal.
  if (steering()._has_goal) set_goal(steering()._goal, speed, stop);
}

glm::vec3 ActiveRagdoll::_flat_forward() const {
  const glm::vec3 f = horizontal(-ps(CHEST).basis.z());
  if (glm::length(f) > 1e-4f) return glm::normalize(f);
  // With the chest pointing almost straight up or down, the flattened vector is too short to
  // normalize, so the facing angle is used: 0 gives (0, 0, -1).
  return {-std::sin(facing()), 0.0f, -std::cos(facing())};
}
