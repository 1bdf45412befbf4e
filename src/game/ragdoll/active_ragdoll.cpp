// Construction when the ragdoll enters the scene, and the per-tick driver.

#include "game/ragdoll/active_ragdoll.h"

#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {
const glm::vec3 UP(0.0f, 1.0f, 0.0f);
}  // namespace

ActiveRagdoll::ActiveRagdoll() {
  set_name("ActiveRagdoll");
  set_ticking(true);
}

void ActiveRagdoll::set_max_health(float hp) {
  if (!std::isfinite(hp) || hp < 0.0f) return;
  _max_health = hp;
  set_health(hp);
}

void ActiveRagdoll::hold_full_detail(bool on) {
  _lod_enabled = !on;
  if (on) _physics_lod = 0;
}

void ActiveRagdoll::on_enter_tree() {
  RagdollArming::on_enter_tree();
  if (!_constructed) _construct();
}

void ActiveRagdoll::_construct() {
  _constructed = true;
  Game& game = Game::get();
  game.randomize_rng(_rng);
  _start_life(_max_health);
  set_facing(rotation().y);
  specimen_id = game.new_specimen_id();
  if (_random_personality) set_personality(Personality(_rng.randi_range(0, 2)));
  // Start phases, so that bodies spawned together do not think and choose in step.
  _think_t = _rng.randf_range(0.0f, 0.25f);
  _neighbors_t = _rng.randf_range(0.0f, NEIGHBOR_REFRESH);
  _lod_tick = int(id().index % 2);  // neighbouring bodies alternate their skipped ticks
  _lod_check_t = _rng.randf_range(0.0f, LOD_CHECK);
  _build();
  for (Side side : SIDES) {
    const glm::vec3 at = parts[FOOT_OF[side]]->global_position();
    _feet[side] = FootStep{};
    _feet[side].target = _feet[side].from = _feet[side].to = at;
  }
  for (int i = 0; i < PART_COUNT; ++i) limb_cap[i] = 1.0f;
  _build_anatomy();
  game.xray_changed.connect(this, [this](bool on) { _on_xray(on); });
  _on_xray(game.xray);
  if (team >= 0) _make_eye();
  _read_parts();
}

// ------------------------------------------------------------------ the tick

void ActiveRagdoll::tick(double dt) {
  const float delta = float(dt);
  if (eye) _update_eye();
  _soak_in_blood(delta);
  _jiggle_tick(delta);
  if (state == State::DEAD && _dead_settled) {
    _settled_corpse_tick(delta);
    return;
  }
  _read_parts();
  _lod_step(delta);

  _lod_accum_delta += delta;
  ++_lod_tick;
  const bool skip_heavy = _physics_lod > 0 && _lod_tick % (_physics_lod + 1) != 0;

  state_time += delta;
  _noise_t += delta;
  stun = std::max(0.0f, stun - 0.5f * delta);
  _settle_t = std::max(0.0f, _settle_t - delta);
  _alert = std::max(0.0f, _alert - delta);
  _relax = 0;
  _relax_tone = 0.25f;
  for (float& s : limb_strength)
    if (s < 1.0f) s = std::min(1.0f, s + 0.6f * delta);

  _probe_ground(_ps[PELVIS].pos);
  _slope_normal =
      safe_normalized(glm::mix(_slope_normal, _ground_normal, clampf(delta * 12.0f, 0.0f, 1.0f)), UP);
  _bump_cooldown = std::max(0.0f, _bump_cooldown - delta);

  const Measures m = _measure();
  _physiology(delta);
  if (!conscious && (state == State::STAND || state == State::STAGGER || state == State::GETUP)) _fall();
  _state_machine(delta, m);
  _refresh_neighbors(delta);

  if (!((state == State::STAND || state == State::STAGGER) && conscious)) _shoving_t = 0.0f;
  if (_shoving_t > 0.0f) {
    _shoving_t = std::max(0.0f, _shoving_t - delta);
    _update_shove_hit();
  }

  if (!skip_heavy) {
    _heavy_steps(_lod_accum_delta);
    _lod_accum_delta = 0.0f;
  } else if (_hold_ran && gun) {
    _hold_gun(parts[CHEST], _hold_line);  // a held gun stays in the hands between heavy ticks
  }
  _bleed(delta);
  if (balance > 0.01f && _grounded) _balance(delta, m.height);
}

void ActiveRagdoll::_settled_corpse_tick(float delta) {
  if (bleeds_out()) {
    if (!_wounds.empty()) {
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
  if (_physics_lod > 0 && _lod_wake()) {
    _physics_lod = 0;
    _lod_check_t = LOD_CHECK;
  } else if (_lod_check_t <= 0.0f) {
    _lod_check_t = LOD_CHECK;
    _physics_lod = _lod_pick();
    _lod_state = state;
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
  m.height = _ps[PELVIS].pos.y - _ground_y;
  const float chest_up = glm::dot(_ps[CHEST].basis.y(), UP);
  const float pelvis_up = glm::dot(_ps[PELVIS].basis.y(), UP);
  // A body bending on purpose (dragging, leaning out, bowing) is judged more by its hips.
  const float w = std::max({_drag_w, std::fabs(_lean_w), std::min(2.0f * _bend_at_waist(), 1.0f)});
  m.upright = lerpf(chest_up, pelvis_up, w);
  m.vh = horizontal(_ps[PELVIS].vel);
  return m;
}

// ------------------------------------------------------------------ the state machine

ActiveRagdoll::StateCheck ActiveRagdoll::_state_check(const Measures& m) const {
  StateCheck c;
  c.state = state;
  c.state_time = state_time;
  c.upright = m.upright;
  c.height = m.height;
  c.grounded = _grounded;
  c.airborne = _airborne();
  c.legs_ok = _legs_ok();
  c.stun = stun;
  c.settle_t = _settle_t;
  c.drag_w = _drag_w;
  c.vh = m.vh;
  c.v_des = horizontal(_v_des);
  c.pelvis_speed = glm::length(_ps[PELVIS].vel);
  c.getup_phase = _getup_phase;
  c.balance = balance;
  c.getup_t = _getup_t;
  c.aid_or_arm = mode == Mode::AID || mode == Mode::ARM;
  return c;
}

void ActiveRagdoll::_state_machine(float delta, const Measures& m) {
  switch (state) {
    case State::STAND: {
      balance = move_toward(balance, 1.0f, 2.0f * delta);
      strength = move_toward(strength, 1.0f, 1.0f * delta);
      if (_alert > 0.0f && !steering()._has_goal) _turn_to_threat(delta);
      const Change c = state_change(_state_check(m));
      if (c == Change::FALL)
        _fall();
      else if (c == Change::STAGGER)
        _enter(State::STAGGER);
      break;
    }
    case State::STAGGER: {
      balance = move_toward(balance, 0.9f, 3.0f * delta);
      strength = move_toward(strength, 1.0f, 0.5f * delta);
      const Change c = state_change(_state_check(m));
      if (c == Change::FALL)
        _fall();
      else if (c == Change::STAND)
        _enter(State::STAND);
      break;
    }
    case State::FALLING: {
      balance = move_toward(balance, 0.0f, 6.0f * delta);
      strength = move_toward(strength, 0.6f, 2.0f * delta);
      if (_tumble_t > 0.0f) {
        _tumble_t = std::max(0.0f, _tumble_t - delta);
        _base_pose = &POSE_ROLL;
        const glm::vec3 axis = safe_normalized(glm::cross(_fall_dir, UP), glm::vec3(1, 0, 0));
        parts[CHEST]->apply_torque(axis * total_mass * 3.5f);
        parts[PELVIS]->apply_torque(axis * total_mass * 2.0f);
      } else {
        _brace();
        if (_base_pose == &POSE_ROLL) _base_pose = &POSE_BRACE;
      }
      if (!_legs_ok() && _ps[CHEST].pos.y < _ps[PELVIS].pos.y + 0.05f) _settle_prone(m.height);
      if (state_change(_state_check(m)) == Change::DOWN) {
        _enter(State::DOWN);
        _lie = personality() == Personality::COWARD && _alert > 2.0f && !_fall_back ? LieSide::FRONT
                                                                                    : LieSide::NONE;
        _base_pose = _lying_pose();
      }
      break;
    }
    case State::DOWN:
      _down(delta, m);
      break;
    case State::GETUP: {
      strength = move_toward(strength, 1.0f, 1.5f * delta);
      _getup(delta, m.height);
      const Change c = state_change(_state_check(m));
      if (c == Change::STAND) {
        _enter(State::STAND);
      } else if (c == Change::FALL) {
        _fall();
      } else if (c == Change::GETUP_LUNGE) {
        state_time = 0.0f;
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
  balance = 0.0f;
  _sit_fire = conscious && _wants_sit_fire();
  if (!_sit_fire) _sit_t = 0.0f;
  if (!conscious) {
    strength = move_toward(strength, 0.05f, 2.0f * delta);
    _crawling = false;
    _base_pose = &POSE_NEUTRAL;
    release_clutch();
  } else if (_sit_fire) {
    strength = move_toward(strength, 0.9f * (1.0f - 0.4f * shock), 1.0f * delta);
    _crawling = false;
    _base_pose = &POSE_SIT_FIRE;
    _sit_up(delta);
  } else if (_down_by_hand(delta, m.height)) {
    // the player's body handles itself
  } else {
    const float tone = _crawling || _base_pose == &POSE_LIE_FRONT_COVER ? 0.85f : 0.45f;
    strength = move_toward(strength, tone * (1.0f - 0.6f * shock), 1.0f * delta);
    _crawl_check_t -= delta;
    if (_crawl_check_t <= 0.0f) {
      _crawl_check_t = 0.5f;
      const std::optional<glm::vec3> threat = _threat_pos();
      _crawl_want = !threat || _exposed(true) || (_crawling && _shot_heard_t < 2.0f);
      if (_crawl_want && threat && !is_set(_crawl_dest)) {
        const std::optional<CoverSpot> spot = _cover_spot(*threat, 10.0f);
        _crawl_dest = spot ? spot->spot : UNSET;
      }
      if (!_crawl_want) _crawl_dest = UNSET;
      _crawl_goal = is_set(_crawl_dest) ? _body_next(_ps[PELVIS].pos, _crawl_dest, 0.6f) : UNSET;
    }
    if (!_legs_ok() && state_time > 0.8f && _crawl_want && !_being_helped())
      _crawl(delta);
    else
      _crawling = false;
    _base_pose = _crawling ? &POSE_CRAWL : _lying_pose();
    const RagdollSenses* helper = aided_by.get();
    if (helper && helper->_aid.get() == this && helper->_aid_phase == "drag") {
      _crawling = false;
      _base_pose = &POSE_DRAGGED;
    }
    if (_lie == LieSide::FRONT || _crawling) _settle_prone(m.height);
    _down_clutch(delta);
  }

  // Pinned down by fire, a frightened body stays low.
  const bool pinned = fear > 0.55f + 0.3f * adrenaline() && _shot_heard_t < 4.0f &&
                      personality() != Personality::AGGRESSIVE && !gun;
  bool waited = false;
  if (conscious) {
    const float r = _rng.randf_range(GETUP_WAIT[0], GETUP_WAIT[1]);  // drawn anew every tick
    waited = state_time > r * (1.0f - 0.4f * adrenaline()) && !pinned;
  }
  StateCheck c = _state_check(m);
  c.rise = _wants_up(waited) && _able_to_rise();
  if (state_change(c) == Change::GETUP) {
    _enter(State::GETUP);
    _crawling = false;
    release_clutch();
    _next_getup(GetupPhase::ROLL);
  }
}

void ActiveRagdoll::_dead(float delta) {
  balance = 0.0f;
  strength = move_toward(strength, 0.0f, (_instant_death ? 2.5f : 0.3f) * delta);
  if (_instant_death && state_time < 1.4f && _rng.randf() < 0.08f) _twitch(0.3f);
  const float chest_h = _ps[CHEST].pos.y - _ground_y;
  if (!_instant_death && _base_pose && chest_h < 0.45f) _base_pose = _lying_pose();
  const float chest_speed = glm::length(_ps[CHEST].vel);
  if (!_pool_done && state_time > 2.0f && chest_speed < 0.2f) {
    _pool_done = true;
    _make_pool();
  }
  if (state_time > 12.0f && !_wounds.empty() && !bleeds_out()) _stop_bleeding();
  auto still = [&](int p) { return glm::length(_ps[p].vel) < 0.15f && glm::length(_ps[p].ang_vel) < 0.3f; };
  if (!_dead_settled && state_time > 2.0f && strength <= 0.001f &&
      (state_time > 5.0f || (still(CHEST) && still(PELVIS))))
    _dead_settle();
}

// ------------------------------------------------------------------ the mind

void ActiveRagdoll::_think(float step) {
  _hurt_t += step;
  _shot_heard_t += step;
}

void ActiveRagdoll::_update_shove_hit() {}

void ActiveRagdoll::shove_off(const glm::vec3& dir) {
  if (is_dead() || !parts[CHEST]) return;
  blunt_hit(parts[CHEST], dir * 75.0f + glm::vec3(0.0f, 10.0f, 0.0f), center());
}

void ActiveRagdoll::_dead_settle() {
  _dead_settled = true;
  if (!_pool_done) {
    _pool_done = true;
    _make_pool();
  }
  _base_pose = &POSE_NEUTRAL;
  if (!bleeds_out()) _stop_bleeding();
  for (RigidBody* p : parts)
    if (p) p->set_can_sleep(true);
  for (Joint6DOF* j : joints)
    if (j)
      for (int axis = 0; axis < 3; ++axis) j->set_motor_enabled(axis, false);
}
