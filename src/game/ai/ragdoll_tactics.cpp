#include "game/ai/ragdoll_tactics.h"

#include "game/ai/mind_queries.h"
#include "game/body/walk_target.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"

// ------------------------------------------------------------------ taking cover

void RagdollTactics::_seek_cover(std::optional<glm::vec3> threat_override) {
  std::optional<glm::vec3> threat = threat_override ? threat_override : _threat_pos();
  if (threat && !is_finite(*threat)) threat.reset();
  if (gun && _take_position(threat)) return;
  if (!threat_override && _fight_here()) {
    _stand_and_fight();
    return;
  }
  const bool was_hiding = mode == Mode::COVER && !steering()._has_goal;
  mode = Mode::COVER;
  _cover_t = _rng.randf_range(COVER_STAY_T[0], COVER_STAY_T[1]);
  if (!threat) return;  // in COVER where it stands
  const std::optional<CoverSpot> spot = _cover_spot(*threat, COVER_RUN);
  glm::vec3 best = spot ? spot->spot : UNSET;
  if (was_hiding && is_set(best) && _flat_dist(best, ps(PELVIS).pos) <= COVER_SAME_SPOT) return;
  if (!is_set(best)) best = _flee_spot(*threat);
  if (!is_set(best)) {
    clear_goal();  // nowhere better: hides in place
    return;
  }
  _route_to(best);
  if (steering()._has_goal) set_goal(steering()._goal, COVER_RUN_SPEED, COVER_RUN_STOP);
  _stop_flinch();
  Game::get().log_event(tag() + " is taking cover");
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
}

void RagdollTactics::_cover_hiding(float delta) {
  _turn_to_threat(delta);
  _cover_t = std::max(0.0f, _cover_t - delta);
  _peek_t = std::max(0.0f, _peek_t - delta);
  if (!peeking() && _peek_t <= 0.0f && crouch_weight() > PEEK_FROM) {
    set_peeking(true);
    _peek_fire_t = 0.0f;
    _peek_duration = _rng.randf_range(PEEK_LEN[0], PEEK_LEN[1]);
    _peek_t = _rng.randf_range(PEEK_GAP[0], PEEK_GAP[1]);
  }
  if (peeking())
    _peek(delta);
  else
    set_crouch(move_toward(crouch_weight(), 1.0f, HIDE_SINK_RATE * delta));

  // Cover blown: the threat sees the chest of a hider who is down and not looking out.
  if (_scan_tick() && alert() > BLOWN_ALERT && !peeking() && crouch_weight() > BLOWN_CROUCH) {
    const std::optional<glm::vec3> tp = _threat_pos();
    if (tp && _exposed_to(*tp)) _seek_cover();
  }
  if (_calm()) {
    mode = Mode::WANDER;
    _idle_t = CALM_IDLE;
  }
}

void RagdollTactics::_peek(float delta) {
  _peek_duration -= delta;
  set_crouch(move_toward(crouch_weight(), gun ? 0.0f : PEEK_RISE, PEEK_RISE_RATE * delta));
  const std::optional<glm::vec3> tp = _threat_pos();
  if (tp && !gun) {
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
  if (_peek_duration <= 0.0f) set_peeking(false);
}

bool RagdollTactics::_calm() const {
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
  return team() < 0 ? FIRE_FEAR : TEAM_FIRE_FEAR[size_t(personality())];
}
