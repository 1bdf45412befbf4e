/*
 * Decides whether a threatened ragdoll takes a firing position, fights where it stands or hides,
 * then steps it through hiding. _seek_cover makes that choice and sets the mode and route;
 * _cover_rules acts on it each think step, reading a steering goal as still running and no goal as
 * hiding. The timers are shared between the two, and the blown-cover check can re-enter
 * _seek_cover in the middle of a step.
 */
#include "game/ai/ragdoll_tactics.h"

#include "game/ai/mind_queries.h"
#include "game/body/walk_target.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"

// ------------------------------------------------------------------ taking cover

void RagdollTactics::_seek_cover(std::optional<glm::vec3> threat_override) {
  std::optional<glm::vec3> threat = threat_override ? threat_override : _threat_pos();
  // A non-finite override is dropped without falling back to the remembered threat, and it still
  // rules out fighting on the spot below.
  if (threat && !is_finite(*threat)) threat.reset();
  if (gun && _take_position(threat)) return;
  if (!threat_override && _fight_here()) {
    _stand_and_fight();
    return;
  }
  // Read before the mode is overwritten, since it tells a settled hider from one just starting to
  // hide.
  const bool was_hiding = mode == Mode::COVER && !steering()._has_goal;
  mode = Mode::COVER;
  _leave_fire_position();
  _cover_t = _rng.randf_range(COVER_STAY_T[0], COVER_STAY_T[1]);
  if (!threat) return;  // in COVER where it stands
  const std::optional<CoverSpot> spot = _cover_spot(*threat, COVER_RUN);
  glm::vec3 best = spot ? spot->spot : UNSET;
  // The stay time was already redrawn above, so a repeated call prolongs hiding without moving the
  // ragdoll.
  if (was_hiding && is_set(best) && _flat_dist(best, ps(PELVIS).pos) <= COVER_SAME_SPOT) return;
  if (!is_set(best)) best = _flee_spot(*threat);
  if (!is_set(best)) {
    clear_goal();  // nowhere better: hides in place
    return;
  }
  _route_to(best);
  if (steering()._has_goal) set_goal(steering()._goal, COVER_RUN_SPEED, COVER_RUN_STOP);
  _stop_flinch();
  _log_event([&] { return _tagged() + " is taking cover"; });
}

// ------------------------------------------------------------------ the cover rules

void RagdollTactics::_cover_rules(float delta) {
  if (steering()._has_goal)
    _cover_running(delta);
  else
    _cover_hiding(delta);
}

void RagdollTactics::_cover_running(float delta) {
  set_crouch(move_toward(crouch_weight(), 0.0f, RUN_UNCROUCH * delta));
  set_peeking(false);
  if (gun) _armed_running();
}

void RagdollTactics::_cover_hiding(float delta) {
  _turn_to_threat(delta);
  _cover_t = std::max(0.0f, _cover_t - delta);
  _peek_t = std::max(0.0f, _peek_t - delta);
  const bool corner = _at_corner();
  // A corner hider that is changing hands neither starts a peek nor leans.
  const bool may_peek = !(corner && changing_hands());
  if (!peeking() && _peek_t <= 0.0f && (crouch_weight() > PEEK_FROM || corner) && may_peek) {
    set_peeking(true);
    _peek_fire_t = 0.0f;
    _peek_duration = _rng.randf_range(PEEK_LEN[0], PEEK_LEN[1]);
    // The gap counts from the start of the peek, because _peek_t keeps falling while the peek
    // runs.
    _peek_t = _rng.randf_range(PEEK_GAP[0], PEEK_GAP[1]);
  }
  if (peeking()) _peek(delta);
  _cover_pose(delta);

  // Cover blown: the threat sees the chest of a hider who is down and not looking out.
  if (_scan_tick() && alert() > BLOWN_ALERT && !peeking() && crouch_weight() > BLOWN_CROUCH) {
    const std::optional<glm::vec3> tp = _threat_pos();
    if (tp && _exposed_to(*tp)) _seek_cover();
  }
  // Mode and goal are tested again because _seek_cover above may have started a fight or a new
  // run.
  if (gun && mode == Mode::COVER && !steering()._has_goal) _check_position(delta);
  _leave_cover();
  if (_calm()) {
    mode = Mode::WANDER;
    _idle_t = CALM_IDLE;
  }
}

void RagdollTactics::_peek(float delta) {
  const bool corner = _at_corner();
  const bool slow = corner && (lean_weight() <= LEAN_SLOW || (!_hips_out() && !_gun_target()));
  // At the quarter rate, 1 s of peek lasts 4 s, leaving time to lean out before it expires.
  _peek_duration -= slow ? delta * CORNER_PEEK_RATE : delta;
  set_crouch(move_toward(crouch_weight(), gun ? 0.0f : PEEK_RISE, PEEK_RISE_RATE * delta));
  const std::optional<glm::vec3> tp = _threat_pos();
  if (tp && gun) {
    if (_gun_target() && _peek_fire_t < PEEK_FIRE_MAX) {
      const bool steady = aim_w() > PEEK_STEADY_W && aim_err() < PEEK_STEADY_ERR;
      // Steady aim spends the 3 s budget in 3 s, unsteady aim in about 10 s. Until it is spent,
      // the line below stops the peek from timing out.
      _peek_fire_t += steady ? delta : PEEK_UNSTEADY * delta;
      _peek_duration = std::max(_peek_duration, PEEK_KEEP);
    }
  } else if (tp) {
    MindQueries* q = _queries();
    if (q && q->ray_clear(head_position(), *tp)) {
      // Seen: back down at once, and longer in hiding.
      _alarm_at_least(DUCK_ALERT);
      _cover_t = _rng.randf_range(DUCK_STAY_T[0], DUCK_STAY_T[1]);
      _set_flinch(DUCK_FLINCH);
      set_peeking(false);
      return;
    }
  }
  bool ends = _peek_duration <= 0.0f;
  if (gun) {
    const WeaponPickup* g = gun.get();
    ends = ends || reloading() || (g && g->ammo <= 0) || flinch() > PEEK_END_FLINCH || _hurt_t < PEEK_END_HIT;
  }
  if (!ends) return;
  set_peeking(false);
  // Overrides the gap drawn at the start: with 2 s of reload left, the next peek waits at least
  // 2.3 s.
  if (gun) _peek_t = std::max(_rng.randf_range(PEEK_AGAIN[0], PEEK_AGAIN[1]), reload_time() + PEEK_RELOAD);
}

bool RagdollTactics::_calm() const {
  // Tolerated alert grows with fear: at fear 0.2 it may reach 0.51.
  return _cover_t <= 0.0f && alert() <= fear() * 2.5f + 0.01f && fear() < _cover_fear() + CALM_FEAR &&
         _shot_heard_t > CALM_QUIET && !(gun && threat_memory() > 0.0f);
}

// ------------------------------------------------------------------ fitness

bool RagdollTactics::_hunt_fit() const {
  if (!gun || !_legs_ok() || _wounded() || fear() > FIRE_FEAR) return false;
  const WalkTarget* wt = _watched();
  return steering().walk_target.get() && !(wt && wt->target_dead());
}

float RagdollTactics::_fire_fear() const {
  // The personality value indexes the table directly, so it must stay within 0 to 2 and match the
  // table's order.
  return team() < 0 ? FIRE_FEAR : TEAM_FIRE_FEAR[size_t(personality())];
}
