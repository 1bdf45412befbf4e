// Construction when the ragdoll enters the scene, and the per-tick driver.

#include "game/ragdoll/active_ragdoll.h"

#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {
// Runs one simulated body: it is built once on first entry, then each tick refreshes its
// measurements, timers and physiology, steps a state machine and applies forces. Balance, bleeding
// and state changes run on each tick of a body that is not a settled corpse, while the costly
// steps may be skipped and later receive the summed time. The state machine eases strength and
// balance first, then lets state_change judge a snapshot of the body. Death ends in a settled
// state, after which the tick takes a short path and returns early.
const glm::vec3 UP(0.0f, 1.0f, 0.0f);
}  // namespace

ActiveRagdoll::ActiveRagdoll() {
  set_name("ActiveRagdoll");
  set_ticking(true);
  _wander_path.reserve(NavMap::PATH_ROOM);
  _onlookers.reserve(CROWD_ROOM);
}

// NaN, infinite and negative values leave both the maximum and the current health untouched; zero
// is accepted. Setting it before scene entry also works, because _construct starts the life from
// _max_health.
void ActiveRagdoll::set_max_health(float hp) {
  if (!std::isfinite(hp) || hp < 0.0f) return;
  _max_health = hp;
  set_health(hp);
}

void ActiveRagdoll::hold_full_detail(bool on) {
  _lod_enabled = !on;
  // Clearing the level here restores full detail at once. Turning the hold off only allows
  // reduction again, and the level stays as it is until _lod_step next picks one.
  if (on) _physics_lod = 0;
}

void ActiveRagdoll::on_enter_tree() {
  RagdollArming::on_enter_tree();
  // The base class hears of each entry, but the body is built only on the first, so re-entering
  // the scene keeps its limbs, health and identity.
  if (!_constructed) _construct();
}

void ActiveRagdoll::_construct() {
  _constructed = true;
  Game& game = Game::get();
  // Seeding comes before the draws below, which take the personality and the starting phases from
  // this generator.
  game.randomize_rng(_rng);
  _start_life(_max_health);
  set_facing(rotation().y);
  set_specimen_id(game.new_specimen_id());
  if (_random_personality) set_personality(Personality(_rng.randi_range(0, 2)));
  // Start phases, so that bodies spawned together do not think and choose in step.
  _think_t = _rng.randf_range(0.0f, SCAN_PERIOD);
  _neighbors_t = _rng.randf_range(0.0f, NEIGHBOR_REFRESH);
  _lod_tick = int(id().index % 2);  // neighbouring bodies alternate their skipped ticks
  _lod_check_t = _rng.randf_range(0.0f, LOD_CHECK);
  _build();
  _place_feet();
  _restore_limbs();
  _build_anatomy();
  game.xray_changed.connect(this, [this](bool on) { _on_xray(on); });
  // The signal reports only later changes, so the present setting is applied by hand once.
  _on_xray(game.xray);
  if (team() >= 0) _make_eye();
  _read_parts();
  if (eye) _update_eye();
}

// ------------------------------------------------------------------ the tick

void ActiveRagdoll::tick(double dt) {
  const float delta = float(dt);
  // Eye, soaked blood and jiggle come before the early return below, so they also run for a
  // settled corpse.
  if (eye) _update_eye();
  _soak_in_blood(delta);
  _jiggle_tick(delta);
  if (state() == State::DEAD && _dead_settled) {
    _settled_corpse_tick(delta);
    return;
  }
  _read_parts();
  _lod_step(delta);

  _lod_accum_delta += delta;
  ++_lod_tick;
  // With level 2 the remainder is taken by 3, so the heavy steps run at counts 3, 6, 9 and are
  // skipped between. Level 0 never skips.
  const bool skip_heavy = _physics_lod > 0 && _lod_tick % (_physics_lod + 1) != 0;

  _run_clocks(delta);
  _probe_ground(ps(PELVIS).pos);
  _follow_ground(delta);

  const Measures m = _measure();
  _physiology(delta);
  // Physiology may just have taken consciousness away, so an upright or rising body is dropped
  // before the state machine reads its state.
  if (!conscious() && (state() == State::STAND || state() == State::STAGGER || state() == State::GETUP))
    _fall();
  _state_machine(delta, m);
  _refresh_neighbors(delta);

  if (_count_down_shove(delta)) _update_shove_hit();

  if (!skip_heavy) {
    // Three ticks of 1/60 s at level 2 arrive as one step of 0.05 s. The sum is cleared only after
    // use, so time skipped before a wake is still handed over.
    _heavy_steps(_lod_accum_delta);
    _lod_accum_delta = 0.0f;
  } else if (_hold_ran && gun) {
    _hold_gun(part(CHEST), _hold_line);  // a held gun stays in the hands between heavy ticks
  }
  _bleed(delta);
  if (balance() > 0.01f && grounded()) _balance(delta, m.height);
}

void ActiveRagdoll::_settled_corpse_tick(float delta) {
  if (bleeds_out()) {
    if (!wounds().empty()) {
      _drop_spent_wounds();
      _physiology(delta);
      _bleed(delta);
    } else {
      _smear_floor(delta);
    }
  }
}

void ActiveRagdoll::_lod_step(float delta) {
  _lod_check_t -= delta;
  // Waking is tested on each tick while reduced, whereas a reduction waits for the timer.
  // Restarting the timer on a wake gives at least LOD_CHECK seconds of full detail.
  if (_physics_lod > 0 && _lod_wake()) {
    _physics_lod = 0;
    _lod_check_t = LOD_CHECK;
  } else if (_lod_check_t <= 0.0f) {
    _lod_check_t = LOD_CHECK;
    _physics_lod = _lod_pick();
    _lod_state = state();
  }
}

void ActiveRagdoll::_heavy_steps(float step) {
  _think(step);
  _gun_tick(step);
  if (_round_free && !_hold_ran) _round_collide(*_round_free, true);
  _compose_targets(step);
  _muscles(step);
  _update_clutch(step);
  _update_wall_touch(step);
}

ActiveRagdoll::Measures ActiveRagdoll::_measure() const {
  Measures m;
  m.height = ps(PELVIS).pos.y - ground_y();
  const float chest_up = glm::dot(ps(CHEST).basis.y(), UP);
  const float pelvis_up = glm::dot(ps(PELVIS).basis.y(), UP);
  // A body bending on purpose (dragging, leaning out, bowing) is judged more by its hips.
  const float w =
      std::max({drag_weight(), std::fabs(lean_weight()), std::min(2.0f * _bend_at_waist(), 1.0f)});
  // For example, a chest at 0.2, a pelvis at 0.9 and a waist bend of 0.25 give w = 0.5 and an
  // upright value of 0.55.
  m.upright = lerpf(chest_up, pelvis_up, w);
  m.vh = horizontal(ps(PELVIS).vel);
  return m;
}

// ------------------------------------------------------------------ the state machine

ActiveRagdoll::StateCheck ActiveRagdoll::_state_check(const Measures& m) const {
  // The rise flag is not filled in here and stays false; _down sets it before asking for a get-up.
  StateCheck c;
  c.state = state();
  c.state_time = state_time();
  c.upright = m.upright;
  c.height = m.height;
  c.grounded = grounded();
  c.airborne = _airborne();
  c.legs_ok = _legs_ok();
  c.stun = stun();
  c.settle_t = settle_time();
  c.drag_w = drag_weight();
  c.vh = m.vh;
  c.v_des = horizontal(walk_velocity());
  c.pelvis_speed = glm::length(ps(PELVIS).vel);
  c.getup_phase = getup_phase();
  c.balance = balance();
  c.getup_t = getup_time();
  c.aid_or_arm = mode == Mode::AID || mode == Mode::ARM;
  return c;
}

void ActiveRagdoll::_state_machine(float delta, const Measures& m) {
  switch (state()) {
    case State::STAND: {
      _ease_balance(1.0f, 2.0f * delta);
      _ease_strength(1.0f, 1.0f * delta);
      if (alert() > 0.0f && !steering()._has_goal) _turn_to_threat(delta);
      // The snapshot is taken after the easing above, so the decision sees this tick's balance.
      const Change c = state_change(_state_check(m));
      if (c == Change::FALL)
        _fall();
      else if (c == Change::STAGGER)
        _enter(State::STAGGER);
      break;
    }
    case State::STAGGER: {
      _ease_balance(0.9f, 3.0f * delta);
      _ease_strength(1.0f, 0.5f * delta);
      const Change c = state_change(_state_check(m));
      if (c == Change::FALL)
        _fall();
      else if (c == Change::STAND)
        _enter(State::STAND);
      break;
    }
    case State::FALLING: {
      _ease_balance(0.0f, 6.0f * delta);
      _ease_strength(0.6f, 2.0f * delta);
      _tumble_or_brace(delta);
      // Without usable legs, a chest less than 5 cm above the pelvis counts as already lying.
      if (!_legs_ok() && ps(CHEST).pos.y < ps(PELVIS).pos.y + 0.05f) _settle_prone(m.height);
      if (state_change(_state_check(m)) == Change::DOWN) {
        _enter(State::DOWN);
        _come_to_rest(personality() == Personality::COWARD && alert() > 2.0f && !fell_back());
      }
      break;
    }
    case State::DOWN:
      _down(delta, m);
      break;
    case State::GETUP: {
      _ease_strength(1.0f, 1.5f * delta);
      _getup(delta, m.height);
      const Change c = state_change(_state_check(m));
      if (c == Change::STAND) {
        _enter(State::STAND);
      } else if (c == Change::FALL) {
        _fall();
      } else if (c == Change::GETUP_LUNGE) {
        // The state remains GETUP, so the clock is restarted by hand and the time spent kneeling
        // does not count toward the lunge.
        _restart_state_clock();
        _next_getup(GetupPhase::LUNGE);
      }
      break;
    }
    case State::DEAD:
      _dead(delta);
      break;
  }
}

void ActiveRagdoll::_down(float delta, const Measures& m) {
  _drop_balance();
  _sit_to_fire(conscious() && _wants_sit_fire());
  if (!sitting_to_fire()) _sit_t = 0.0f;
  // The order of these branches sets priority: unconsciousness overrides sitting to fire, which
  // overrides control by hand, and the crawling mind comes last.
  if (!conscious()) {
    _ease_strength(0.05f, 2.0f * delta);
    _stop_crawling();
    _hold_pose(&POSE_NEUTRAL);
    release_clutch();
  } else if (sitting_to_fire()) {
    _ease_strength(0.9f * (1.0f - 0.4f * shock()), 1.0f * delta);
    _stop_crawling();
    _hold_pose(&POSE_SIT_FIRE);
    _sit_up(delta);
  } else if (_down_by_hand(delta, m.height)) {
    // the player's body handles itself
  } else {
    const float tone = crawling() || base_pose() == &POSE_LIE_FRONT_COVER ? 0.85f : 0.45f;
    // Shock weakens the hold: a crawler's 0.85 at shock 0.5 becomes 0.85 x 0.7 = 0.595.
    _ease_strength(tone * (1.0f - 0.6f * shock()), 1.0f * delta);
    _crawl_check_t -= delta;
    if (_crawl_check_t <= 0.0f) {
      _crawl_check_t = 0.5f;
      const std::optional<glm::vec3> threat = _threat_pos();
      _crawl_want = !threat || _exposed(true) || (crawling() && _shot_heard_t < 2.0f);
      // A chosen destination is kept until crawling is no longer wanted, so the body does not
      // switch between cover spots at each check.
      if (_crawl_want && threat && !is_set(_crawl_dest)) {
        const std::optional<CoverSpot> spot = _cover_spot(*threat, 10.0f);
        _crawl_dest = spot ? spot->spot : UNSET;
      }
      if (!_crawl_want) _crawl_dest = UNSET;
      _aim_crawl(is_set(_crawl_dest) ? _body_next(ps(PELVIS).pos, _crawl_dest, 0.6f) : UNSET);
    }
    if (!_legs_ok() && state_time() > 0.8f && _crawl_want && !_being_helped())
      _crawl(delta);
    else
      _stop_crawling();
    _hold_pose(crawling() ? &POSE_CRAWL : _lying_pose());
    const RagdollSenses* helper = aided_by.get();
    // Both sides must agree: the helper has to be aiding this very body and be in its drag phase.
    // This follows the pose choice above so that the dragged pose wins.
    if (helper && helper->_aid.get() == this && helper->_aid_phase == AidPhase::DRAG) {
      _stop_crawling();
      _hold_pose(&POSE_DRAGGED);
    }
    if (lies_face_down() || crawling()) _settle_prone(m.height);
    _down_clutch(delta);
  }

  // Pinned down by fire, a frightened body stays low.
  const bool pinned = fear() > 0.55f + 0.3f * adrenaline() && _shot_heard_t < 4.0f &&
                      personality() != Personality::AGGRESSIVE && !gun;
  bool waited = false;
  if (conscious()) {
    const float r = _rng.randf_range(GETUP_WAIT[0], GETUP_WAIT[1]);  // drawn anew every tick
    // With no adrenaline, a body down for 1.8 s passes with chance 0.3 / 1.5 = 20% on each tick,
    // and after 3 s it surely passes. Adrenaline of 1 shortens the range to 0.9 to 1.8 s.
    waited = state_time() > r * (1.0f - 0.4f * adrenaline()) && !pinned;
  }
  StateCheck c = _state_check(m);
  c.rise = _wants_up(waited) && _able_to_rise();
  if (state_change(c) == Change::GETUP) {
    _enter(State::GETUP);
    _stop_crawling();
    release_clutch();
    _next_getup(GetupPhase::ROLL);
  }
}

void ActiveRagdoll::_dead(float delta) {
  _drop_balance();
  // Full strength drains in 0.4 s after an instant death and in about 3.3 s otherwise.
  _ease_strength(0.0f, (instant_death() ? 2.5f : 0.3f) * delta);
  if (instant_death() && state_time() < 1.4f && _rng.randf() < 0.08f) _twitch(0.3f);
  const float chest_h = ps(CHEST).pos.y - ground_y();
  if (!instant_death() && base_pose() && chest_h < 0.45f) _hold_pose(_lying_pose());
  const float chest_speed = glm::length(ps(CHEST).vel);
  if (!_pool_done && state_time() > 2.0f && chest_speed < 0.2f) {
    _pool_done = true;
    _make_pool();
  }
  if (state_time() > 12.0f && !wounds().empty() && !bleeds_out()) _stop_bleeding();
  auto still = [&](int p) { return glm::length(ps(p).vel) < 0.15f && glm::length(ps(p).ang_vel) < 0.3f; };
  // Strength must be gone in either case; then stillness suffices after 2 s, and after 5 s the
  // corpse settles even if it still moves.
  if (!_dead_settled && state_time() > 2.0f && strength() <= 0.001f &&
      (state_time() > 5.0f || (still(CHEST) && still(PELVIS))))
    _dead_settle();
}

// ------------------------------------------------------------------ the corpse

void ActiveRagdoll::shove_off(const glm::vec3& dir) {
  if (is_dead() || !part(CHEST)) return;
  // The impulse scales with the length of dir, so a unit vector gives 75 sideways plus a fixed 10
  // upward.
  blunt_hit(part(CHEST), dir * 75.0f + glm::vec3(0.0f, 10.0f, 0.0f), center());
}

void ActiveRagdoll::_dead_settle() {
  _dead_settled = true;
  // A corpse settled by the time limit may never have been slow enough for _dead to make its pool,
  // so it is made here; the flag keeps it to one.
  if (!_pool_done) {
    _pool_done = true;
    _make_pool();
  }
  _hold_pose(&POSE_NEUTRAL);
  if (!bleeds_out()) _stop_bleeding();
  for (RigidBody* p : parts())
    if (p) p->set_can_sleep(true);
  for (Joint6DOF* j : joints())
    if (j)
      for (int axis = 0; axis < 3; ++axis) j->set_motor_enabled(axis, false);
}
