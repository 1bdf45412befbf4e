// The gun step's firing half: reloading, the expected threat and the corner it hides behind,
// learning the aim, the fire decision, and the shot itself with its spread, kick, pacing and
// what the others hear.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "game/ai/mind_queries.h"
#include "game/ai/ragdoll_gun.h"
#include "game/core/game.h"
#include "game/core/layers.h"
#include "game/core/sfx.h"
#include "game/weapons/ballistics.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

constexpr uint32_t SHOT_CHECK_MASK = Layers::WORLD | Layers::RAGDOLL | Layers::PROPS;
constexpr uint32_t BULLET_MASK = Layers::WORLD | Layers::PLAYER | Layers::RAGDOLL | Layers::PROPS;
constexpr float DEG = 3.14159265f / 180.0f;

// A friend beside the shot. The clear-shot ray is as thin as a bullet, yet the rounds leave
// along the barrel, which the aim error and a burst's kick swing off the line to the target,
// and scatter about it by the spread: a friend a hand's width off the ray is hit as surely as
// one on it. So fire is also held while a part of a friend lies near either line (the one to
// the target and the one the barrel points along), nearer than its own radius plus FRIEND_GAP
// at the muzzle, the margin widening out along the line by FRIEND_SPREAD_K spreads.
constexpr float FRIEND_GAP = 0.3f;       // m beyond a part's radius; the aim's wobble between steps
constexpr float FRIEND_SPREAD_K = 2.5f;  // spreads (standard deviations): 96 % of rounds fall within
// m a body's parts reach from its chest at most: a friend whose chest is farther than this
// beyond the margin has no part near the line.
constexpr float FRIEND_BODY_REACH = 1.2f;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

float angle_between(const glm::vec3& a, const glm::vec3& b) {
  return std::acos(std::clamp(glm::dot(safe_normalized(a, b), safe_normalized(b, a)), -1.0f, 1.0f));
}

/// Bearing (positive to the left of -z) and elevation of a world direction.
glm::vec2 bearing_elevation(const glm::vec3& d) {
  return {std::atan2(-d.x, -d.z), std::atan2(d.y, std::hypot(d.x, d.z))};
}

float wrap_pi(float a) {
  constexpr float TAU = 6.2831853f;
  a = std::fmod(a + 3.14159265f, TAU);
  if (a < 0.0f) a += TAU;
  return a - 3.14159265f;
}

}  // namespace

// ------------------------------------------------------------------ the gun step's own steps

void RagdollGun::_reload_tick(float delta) {
  WeaponPickup* g = gun.get();
  if (!g || _gun_reload_t <= 0.0f) return;
  _gun_reload_t -= delta;
  if (_gun_reload_t > 0.0f) return;
  _gun_reload_t = 0.0f;
  const int n = std::min(g->weapon().mag, g->reserve);
  g->ammo = n;
  g->reserve -= n;
  Sfx::get().play_at("reload", g->global_position(), RELOAD_DB, RELOAD_END_PITCH);
}

void RagdollGun::_acquire(const std::optional<glm::vec3>& tgt, float delta) {
  // 9.
  if (team() >= 0) _check_no_shot(delta, tgt);
  // 10. A target that steps into a gun already pointed at where it was expected.
  const WeaponPickup* g = gun.get();
  if (!tgt || !g || !_is_inf(_tgt_prev)) return;
  _ready_aimed =
      _expecting && _aim_w > READY_AIM_W && angle_between(g->barrel(), *tgt - g->muzzle()) <= EXPECT_TOL;
}

void RagdollGun::point_fire(bool fire, const RagdollPhysiology* at_body) {
  _point_fires = fire;
  _point_body = Handle<RagdollPhysiology>(const_cast<RagdollPhysiology*>(at_body));
}

float RagdollGun::_aim_tol() const {
  const WeaponPickup* g = gun.get();
  float deg = AIM_TOL_OTHER;
  if (g)
    for (const GunTolerance& t : GUN_AIM_TOL)
      if (t.name == g->weapon().name) deg = t.deg;
  return deg * DEG;
}

float RagdollGun::_speed_share() const {
  const RigidBody* pelvis = part(PELVIS);
  if (!pelvis) return 0.0f;
  const glm::vec3 v = pelvis->linear_velocity();
  return std::clamp(std::hypot(v.x, v.z) / STRAFE_V, 0.0f, 1.0f);
}

bool RagdollGun::_aims_in_front(const glm::vec3& aim) const {
  const WeaponPickup* g = gun.get();
  const RigidBody* chest = part(CHEST);
  if (!g || !chest) return false;
  const glm::mat3 cr = chest->global_transform().basis.orthonormalized().m;
  const glm::vec3 c = glm::transpose(cr) * (aim - g->muzzle());
  return std::fabs(std::atan2(-c.x, -c.z)) < AIM_YAW_MAX + (_aim_w > 0.5f ? AIM_KEEP : 0.0f);
}

void RagdollGun::_learn_aim(const glm::vec3& aim, float delta) {
  const WeaponPickup* g = gun.get();
  const glm::vec2 a = bearing_elevation(aim - g->muzzle());
  const glm::vec2 b = bearing_elevation(g->barrel());
  const glm::vec2 err(wrap_pi(a.x - b.x), a.y - b.y);
  _aim_fix =
      glm::clamp(_aim_fix + err * (delta * AIM_LEARN), glm::vec2(-AIM_FIX_MAX), glm::vec2(AIM_FIX_MAX));
}

void RagdollGun::_fire_steps(const std::optional<glm::vec3>& tgt, const std::optional<glm::vec3>& aim,
                             float delta) {
  WeaponPickup* g = gun.get();
  if (!g) return;
  ++costs().steps;
  _checks_this_step = 0;
  const WeaponRecord& w = g->weapon();
  // 23.
  if (g->ammo <= 0 && _gun_reload_t <= 0.0f && g->reserve > 0) {
    _gun_reload_t = w.reload * RELOAD_K;
    Sfx::get().play_at("reload", g->global_position(), RELOAD_DB, RELOAD_START_PITCH);
  }
  const bool held = _hold_fire || (aim_override() && !_point_fires);
  _hold_fire = false;
  // 24.
  if (!tgt) {
    _muzzle_blocked = false;
    _burst = 0;
    return;
  }
  // 25. The unled error was worked out with the hold; the threat is remembered.
  _keep_threat_memory(THREAT_KEEP);
  _remember_threat(_player_eye());
  // 26.
  if (_gun_clear > CLEAR_AIM) {
    _muzzle_blocked = true;
    return;
  }
  // 27.
  if (aim && _aim_w > LEARN_AIM_W && (_aims_in_front(*aim) || _aims_lying()) && _burst <= 0)
    _learn_aim(*aim, delta);
  // 28.
  if (g->ammo <= 0 || _gun_reload_t > 0.0f) {
    _burst = 0;
    return;
  }
  // 29., 30.
  const float tol = _aim_tol();
  if (held) {
    _burst = 0;
    return;
  }
  PhysicsWorld* space = part(PELVIS) ? part(PELVIS)->physics_world() : nullptr;
  // 31.
  if (_burst > 0) {
    if (_aim_err > tol * BURST_TOL) {
      _burst = 0;
      _fire_cd = std::max(_fire_cd, _burst_pause(*tgt));
    } else if (_fire_cd <= 0.0f && _shot_clear(*tgt) && space) {
      _gun_fire(*space, _mine(), *tgt);
    }
    return;
  }
  // 32., 33.
  const float steady =
      tol * (sitting_to_fire() ? SIT_TOL : 1.0f) * (1.0f + (MOVE_TOL - 1.0f) * _speed_share());
  const bool ready = _aim_w >= FIRE_AIM_W && _sight_t >= _ready_t() && _fire_cd <= 0.0f &&
                     _aim_err <= steady && glm::length(g->angular_velocity()) <= FIRE_SPIN;
  if (ready && _shot_clear(*tgt) && space) _gun_fire(*space, _mine(), *tgt);
}

float RagdollGun::_ready_t() const {
  return _ready_aimed ? READY_EXPECT : READY_T[size_t(personality())];
}

// ------------------------------------------------------------------ the shot

const std::vector<const PhysicsBody*>& RagdollGun::_mine() const {
  std::vector<const PhysicsBody*>& out = _mine_list;
  out.clear();
  out.reserve(PART_COUNT + 1);
  for (const RigidBody* p : parts())
    if (p) out.push_back(p);
  if (const WeaponPickup* g = gun.get()) out.push_back(g);
  return out;
}

bool RagdollGun::_shot_through(const RayHit& hit) const {
  const PhysicsBody* b = hit.body;
  const auto* met = b->has_meta("ragdoll") ? b->meta_object<RagdollPhysiology>("ragdoll") : nullptr;
  if (!met) return false;
  if (team() >= 0) return !_friend(*met);
  // Outside teams every ragdoll is a friend: only the target's own body may stand on the line.
  return _is_target_body(met);
}

bool RagdollGun::_shot_clear(const glm::vec3& tgt) {
  const WeaponPickup* g = gun.get();
  MindQueries* q = _mind_queries();
  if (!g || !q) return false;
  ++costs().shot_checks;
  costs().most_checks_in_step = std::max(costs().most_checks_in_step, ++_checks_this_step);
  const std::vector<const PhysicsBody*>& mine = _mine();
  RayQuery rq;
  rq.from = g->muzzle();
  rq.to = tgt;
  rq.mask = SHOT_CHECK_MASK;
  rq.exclude = mine;
  RayHit hit;
  const bool met = q->intersect_ray(rq, hit) && hit.body;
  _muzzle_blocked = met && hit.body->body_kind() == PhysicsBody::STATIC;
  if (met && !_shot_through(hit)) return false;
  return team() < 0 || !_friend_near_shot(rq.from, tgt);
}

bool RagdollGun::_friend_near_shot(const glm::vec3& from, const glm::vec3& tgt) const {
  const WeaponPickup* g = gun.get();
  const Scene* s = scene();
  const float reach = glm::distance(from, tgt);
  if (!g || !s || !(reach > 1e-4f)) return false;
  const glm::vec3 aim = (tgt - from) / reach;
  const glm::vec3 barrel = safe_normalized(g->barrel(), aim);
  const float cone = FRIEND_SPREAD_K * _spread();
  // Whether `p` lies within `pad` plus the cone of the stretch of the line along `dir` from the
  // muzzle out to the target's distance. Measured to the stretch, not the endless line: a
  // friend's arm round the muzzle itself counts (the ray starts inside it and cannot see it),
  // one behind the muzzle does not.
  auto near_line = [&](const glm::vec3& p, const glm::vec3& dir, float pad) {
    const glm::vec3 off = p - from;
    const float along = std::clamp(glm::dot(off, dir), 0.0f, reach);
    return glm::length(off - dir * along) < pad + along * cone;
  };
  auto near_shot = [&](const glm::vec3& p, float pad) {
    return near_line(p, aim, pad) || near_line(p, barrel, pad);
  };
  for (const char* group : {"npc", TEAM_PLAYERS})
    for (const Node* n : s->nodes_in_group(group)) {
      const auto* r = dynamic_cast<const RagdollBody*>(n);
      if (!r || r == this || !_friend(*r) || !near_shot(r->center(), FRIEND_BODY_REACH + FRIEND_GAP))
        continue;
      for (int i = 0; i < PART_COUNT; ++i)
        if (r->parts()[size_t(i)] && near_shot(r->ps(i).pos, r->part_radius(i) + FRIEND_GAP)) return true;
    }
  return false;
}

float RagdollGun::_spread() const {
  const WeaponPickup* g = gun.get();
  if (!g) return 0.0f;
  return (g->weapon().spread * SPREAD_K + BASE_SPREAD * (1.0f + fear() + shock())) *
         (sitting_to_fire() ? SIT_SPREAD : 1.0f) * (1.0f + MOVE_SPREAD * _speed_share());
}

float RagdollGun::_burst_pause(const glm::vec3& tgt) {
  const RigidBody* chest = part(CHEST);
  const float p = _rng.randf_range(BURST_PAUSE[0], BURST_PAUSE[1]);
  return chest && glm::distance(tgt, chest->global_position()) <= FIGHT_CLOSE ? p * PAUSE_CLOSE : p;
}

void RagdollGun::_fire_pellet(PhysicsWorld& space, const WeaponRecord& w,
                              const std::vector<const PhysicsBody*>& mine, const glm::vec3& from,
                              const glm::vec3& dir) {
  Pellet pellet;
  pellet.dir = dir;
  pellet.pos = from + dir * Ballistics::TRACE_RANGE;
  // A direction gone bad sends no ray: the cartridge is spent all the same.
  if (!is_finite(dir) || !w.cal) {
    _shot.pellets.push_back(pellet);
    return;
  }
  // The trace grows the list with every body it passes: each pellet starts from the shooter's
  // own. Taken out while in use, so a shot fired from within the trace would make its own.
  std::vector<const PhysicsBody*> exclude = std::move(_pellet_exclude);
  exclude.assign(mine.begin(), mine.end());
  const TraceResult res = Ballistics::trace(space, from, dir, *w.cal, exclude, BULLET_MASK);
  _pellet_exclude = std::move(exclude);
  pellet.pos = res.pos;
  pellet.ragdoll = res.ragdoll;
  pellet.player = res.player;
  pellet.killed = res.killed;
  Ballistics::tracer(parent(), from, res.pos);
  _shot_by(from, res.pos);
  if (team() >= 0) _enemy_near_miss(from, res.pos, res.ragdoll.get());
  _shot.pellets.push_back(pellet);
}

void RagdollGun::_gun_fire(PhysicsWorld& space, const std::vector<const PhysicsBody*>& mine,
                           const glm::vec3& tgt) {
  WeaponPickup* g = gun.get();
  if (!g) return;
  const WeaponRecord& w = g->weapon();
  // 1.
  --g->ammo;
  ++_shots_fired;
  _no_shot_t = 0.0f;
  // 2.
  const glm::vec3 from = g->muzzle();
  const glm::vec3 b = g->barrel();
  const Basis gb = g->global_transform().basis.orthonormalized();
  const glm::vec3 gx = gb.x(), gy = gb.y();
  // 3.
  const float spread = _spread();
  // 4.
  // Field by field, so the pellet list keeps its room from the last shot.
  _shot.muzzle = from;
  _shot.barrel = b;
  _shot.target = tgt;
  _shot.burst = w.action == WeaponRecord::Action::AUTO ? _burst + 1 : 0;
  _shot.pellets.clear();
  for (int k = 0; k < w.pellets; ++k) {
    const float r = _rng.randfn(0.0f, 1.0f);
    const float u = _rng.randfn(0.0f, 1.0f);
    const glm::vec3 d = b + gx * (r * spread) + gy * (u * spread);
    const float len = glm::length(d);
    _fire_pellet(space, w, mine, from, len > 1e-6f ? d / len : d);
  }
  // 5.
  g->flash();
  Sfx::get().play_at(w.sound, from, 0.0f);
  // 6.
  const float take = w.shouldered() && _aim_w > SHOULDER_AIM_W && !sitting_to_fire() ? SHOULDER_TAKE : 0.0f;
  g->apply_impulse((-b * w.kick + gy * (w.kick * KICK_UP)) * (1.0f - take), from - g->global_position());
  if (RigidBody* chest = part(CHEST); chest && take > 0.0f)
    _apply_impulse(chest, -b * (w.kick * take * SHOULDER_CHEST));
  // 7.
  _pace_shot(w, tgt);
  // 8.
  if (_shots_fired == 1)
    _log_event([&] { return _tagged() + " opens fire with the " + lower(w.name) + "!"; });
  // 9.
  _tell_shot(w, from, tgt);
}

void RagdollGun::_pace_shot(const WeaponRecord& w, const glm::vec3& tgt) {
  switch (w.action) {
    case WeaponRecord::Action::AUTO: {
      if (_burst <= 0) {
        const RigidBody* chest = part(CHEST);
        const bool close = chest && glm::distance(tgt, chest->global_position()) <= FIGHT_CLOSE;
        const float n = float(_rng.randi_range(BURST_LEN[0], BURST_LEN[1])) * (close ? BURST_CLOSE : 1.0f) +
                        fear() * BURST_FEAR;
        _burst_len = int(std::round(n));
      }
      ++_burst;
      _fire_cd = w.rate * AUTO_PACE;
      if (_burst >= _burst_len) {
        _burst = 0;
        _fire_cd = _burst_pause(tgt);
      }
      break;
    }
    case WeaponRecord::Action::SEMI:
      _fire_cd = _rng.randf_range(SEMI_PACE[0], SEMI_PACE[1]);
      break;
    case WeaponRecord::Action::PUMP:
    case WeaponRecord::Action::BOLT:
      _fire_cd = w.rate * CYCLE_PACE;
      break;
  }
}

void RagdollGun::_tell_shot(const WeaponRecord& w, const glm::vec3& from, const glm::vec3& tgt) {
  Scene* s = scene();
  if (!s) return;
  // Held by handle: hearing may free a body or change the group. The list is taken out while in
  // use, so a shot heard within another keeps its own.
  std::vector<Handle<RagdollCover>> npcs = std::move(_hearers);
  npcs.clear();
  for (Node* n : s->nodes_in_group("npc"))
    if (auto* r = dynamic_cast<RagdollCover*>(n); r && r != this) npcs.emplace_back(r);
  for (const Handle<RagdollCover>& h : npcs) {
    RagdollCover* r = h.get();
    if (!r) continue;
    if (r->_friend(*this))
      r->heard_shot(from, w.loudness(), tgt, true);
    else
      r->heard_shot(from, w.loudness());
  }
  _hearers = std::move(npcs);
}

// ------------------------------------------------------------------ small answers

float RagdollGun::_rush_gain() const {
  return RUSH_GAIN[size_t(personality())];
}

bool RagdollGun::_watching() const {
  if (!gun.get()) return false;
  return mode == Mode::FIGHT || mode == Mode::HUNT || mode == Mode::COVER || mode == Mode::CAPTURE ||
         alert() > WATCH_ALERT;
}
