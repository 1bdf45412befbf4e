// How the mind answers what happens to the ragdoll and around it: bullets, blasts, heard shots,
// near misses, friends seen hit or killed, the scan of the surroundings for live grenades, dead
// and downed friends and a spreading panic, and the body's questions to the mind.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/grenade.h"
#include "platform/math/math_util.h"
#include "platform/scene/scene.h"

namespace {

// What each event does to the mind: fright (`_scare`), suspicion (`_suspect`, before the learning
// rate), alert and threat memory (s).
constexpr float SHOT_ALERT = 6.0f, SHOT_SUSPICION = 0.45f, SHOT_FRIGHT = 0.35f, SHOT_MEMORY = 15.0f;
constexpr float BLAST_ALERT = 8.0f, BLAST_SUSPICION = 0.35f, BLAST_SUSPICION_K = 0.3f, BLAST_FRIGHT = 0.5f;
constexpr float MISS_ALERT = 6.0f, MISS_MEMORY = 12.0f, MISS_SUSPICION = 0.25f, MISS_FRIGHT = 0.1f;
// A near miss makes the body duck (cover flinch), turn from it (hit flinch) and reel (stun): less
// when it holds a gun and has somewhere to point it.
constexpr float MISS_FLINCH_ARMED = 0.2f, MISS_FLINCH = 1.0f;
constexpr float MISS_HIT_FLINCH_ARMED = 0.25f, MISS_HIT_FLINCH = 0.6f;
constexpr float MISS_STUN_ARMED = 0.02f, MISS_STUN = 0.06f;
// A heard shot of loudness factor k: fright SHOT_HEARD_FRIGHT x k x loudness (x SHOT_HEARD_ALLY
// from a friend), suspicion SHOT_HEARD_SUSPICION x k, alert at least SHOT_HEARD_ALERT +
// SHOT_HEARD_ALERT_K x k. (Named apart from the senses' own HEARD_ constants, which are in scope.)
constexpr float SHOT_HEARD_FRIGHT = 0.05f, SHOT_HEARD_ALLY = 0.3f, SHOT_HEARD_SUSPICION = 0.05f;
constexpr float SHOT_HEARD_ALERT = 2.0f, SHOT_HEARD_ALERT_K = 4.0f, SHOT_HEARD_MEMORY = 12.0f;
// The jump at a shot: above JUMP_K (JUMP_K_ALLY for a friend's), a flinch of JUMP_FLINCH x k (x
// JUMP_ARMED for an armed body).
constexpr float JUMP_K = 0.5f, JUMP_K_ALLY = 0.9f, JUMP_FLINCH = 0.5f, JUMP_ARMED = 0.4f;
// A friend seen shot: fright SEEN_FRIGHT + SEEN_FRIGHT_K x (1 - d / SEE_FRIEND_HIT).
constexpr float SEEN_FRIGHT = 0.05f, SEEN_FRIGHT_K = 0.15f, SEEN_ALERT = 6.0f, SEEN_MEMORY = 15.0f;
constexpr float SEEN_GLANCE = 1.2f;  // s
// A dead body: its glance (s), suspicion, fright, and the fatality zone an onlooker records.
constexpr float BODY_GLANCE = 2.0f, BODY_SUSPICION = 0.3f, BODY_FRIGHT = 0.2f;
constexpr float BODY_ZONE_R = 5.5f, BODY_ZONE_INTENSITY = 0.8f, BODY_ZONE_LIFE = 25.0f;
// A live grenade: alert, memory (s), suspicion, and how near a coward dives instead of running.
constexpr float GRENADE_ALERT = 12.0f, GRENADE_MEMORY = 10.0f, GRENADE_SUSPICION = 0.25f;
constexpr float GRENADE_DIVE = 3.2f, GRENADE_DIVE_STUN = 0.3f;
// The scan's reach: grenades, dead friends, panicking comrades (m); "in front" as a dot.
constexpr float SCAN_GRENADE = 6.0f, SCAN_DEAD = 10.0f, SCAN_PANIC = 6.5f, SCAN_FRONT = 0.2f;
// A comrade in cover alert above PANIC_FROM spreads PANIC_SHARE of it, and PANIC_MEMORY of its
// memory, with PANIC_SUSPICION.
constexpr float PANIC_FROM = 6.0f, PANIC_SHARE = 0.75f, PANIC_MEMORY = 0.8f, PANIC_SUSPICION = 0.15f;

// One row of the reaction to a dead body, by personality (COWARD, AGGRESSIVE, CURIOUS).
struct BodyReaction {
  float stun;
  float alert;
  bool set_alert;  // set, else raised to at least
  const char* line;
  float db, pitch;  // of "flesh" at the chest
};
constexpr BodyReaction BODY_REACTIONS[3] = {
    {0.5f, 12.0f, true, " panicked in terror at dead specimen!", 0.0f, 1.4f},
    {0.15f, 5.0f, false, " enraged by fallen specimen!", -1.0f, 0.9f},
    {0.35f, 9.0f, false, " witnessed a dead specimen!", -2.0f, 1.3f},
};

// The other ragdolls of the group "npc" into `out` (cleared first), held by handle: what they
// do may change the group.
void others_in_npc(const ActiveRagdoll& me, std::vector<Handle<ActiveRagdoll>>& out) {
  out.clear();
  if (Scene* s = me.scene())
    for (Node* n : s->nodes_in_group("npc"))
      if (auto* r = dynamic_cast<ActiveRagdoll*>(n); r && r != &me) out.emplace_back(r);
}

}  // namespace

// ------------------------------------------------------------------ the physiology's hooks

void ActiveRagdoll::_on_shot(const glm::vec3& point, const glm::vec3& dir) {
  // 1.
  _alarm(SHOT_ALERT);
  _hurt_t = 0.0f;
  // 2.
  _suspect(SHOT_SUSPICION);
  _scare(SHOT_FRIGHT);
  // 3.
  _remember_threat(_shot_source(point, dir));
  _keep_threat_memory(SHOT_MEMORY);
  // 4.
  if (mode == Mode::SURRENDER) mode = Mode::WANDER;
}

void ActiveRagdoll::_on_hit_seen(const glm::vec3& point, const glm::vec3& dir) {
  _alarm_onlookers(point, dir);
}

void ActiveRagdoll::_on_blast(float k) {
  _alarm(BLAST_ALERT);
  _hurt_t = 0.0f;
  _suspect(BLAST_SUSPICION + BLAST_SUSPICION_K * (std::isfinite(k) ? k : 0.0f));
  _scare(BLAST_FRIGHT);
  _end_aid();
  mode = Mode::WANDER;
}

void ActiveRagdoll::_on_died() {
  _end_aid();
  const glm::vec3 me = center();
  // Taken out while in use: what the others do may alarm this body again.
  std::vector<Handle<ActiveRagdoll>> others = std::move(_onlookers);
  others_in_npc(*this, others);
  for (const Handle<ActiveRagdoll>& h : others) {
    ActiveRagdoll* o = h.get();
    if (o && o->_friend(*this) && glm::distance(o->center(), me) < SEE_FRIEND_DIE) o->saw_friend_die(*this);
  }
  _onlookers = std::move(others);
}

// ------------------------------------------------------------------ the body's questions

bool ActiveRagdoll::_dragging() const {
  return mode == Mode::AID && _aid_phase == AidPhase::DRAG;
}

bool ActiveRagdoll::_may_walk() const {
  return mode != Mode::SURRENDER;
}

bool ActiveRagdoll::_steers_round_danger() const {
  return mode == Mode::WANDER;
}

bool ActiveRagdoll::_on_the_run() const {
  return (mode == Mode::COVER && steering()._has_goal) || mode == Mode::ARM;
}

// ------------------------------------------------------------------ shots heard and passing

void ActiveRagdoll::heard_shot(const glm::vec3& at, float loud, const glm::vec3& threat, bool ally) {
  if (!is_finite(at) || !std::isfinite(loud) || loud <= 0.0f) return;
  if (is_dead() || !conscious() || !ai_enabled) return;
  // 1.
  const float k = std::clamp(1.0f - glm::distance(center(), at) / (HEAR_SHOT * loud), 0.0f, 1.0f);
  if (k <= 0.0f) return;
  // 2.
  const bool on_team = team() >= 0;
  const bool armed = gun.get() != nullptr;
  const bool far = on_team && k < BATTLE_FAR_SHOT;
  const bool friend_fire_armed = ally && armed;
  // 3.
  if (!friend_fire_armed && !far) {
    _shot_heard_t = 0.0f;
    float fright = SHOT_HEARD_FRIGHT * k * loud;
    if (ally) fright *= SHOT_HEARD_ALLY;
    if (on_team && armed) fright *= BATTLE_SCARE;
    _scare(fright);
    _suspect(SHOT_HEARD_SUSPICION * k);
  }
  // 4.
  _alarm_at_least(SHOT_HEARD_ALERT + SHOT_HEARD_ALERT_K * k);
  _remember_threat(is_finite(threat) ? threat : at);
  _keep_threat_memory(SHOT_HEARD_MEMORY);
  // 5.
  const bool jumps = k > (ally ? JUMP_K_ALLY : JUMP_K);
  if (jumps && !friend_fire_armed && _standing_up() && !_on_the_run())
    _flinch_at_least(JUMP_FLINCH * k * (armed ? JUMP_ARMED : 1.0f));
}

void ActiveRagdoll::near_miss(const glm::vec3& from) {
  if (is_dead() || !is_finite(from)) return;
  const bool armed = gun.get() != nullptr;
  // 1.
  _alarm(MISS_ALERT);
  _remember_threat(from);
  _set_threat_memory(MISS_MEMORY);
  _shot_at_t = 0.0f;
  // 2.
  _suspect(MISS_SUSPICION);
  _scare(MISS_FRIGHT * (team() >= 0 && armed ? BATTLE_SCARE : 1.0f));
  // 3.
  if (!_upright_state()) return;
  if (!_on_the_run()) _flinch_at_least(armed ? MISS_FLINCH_ARMED : MISS_FLINCH);
  const glm::vec3 toward = safe_normalized(from - center(), glm::vec3(0, 0, -1));
  _flinch_from(-ps(CHEST).basis.xform_inv(toward));
  _flinch_by(armed ? MISS_HIT_FLINCH_ARMED : MISS_HIT_FLINCH);
  _daze(armed ? MISS_STUN_ARMED : MISS_STUN);
}

// ------------------------------------------------------------------ friends hit and killed

void ActiveRagdoll::_alarm_onlookers(const glm::vec3& point, const glm::vec3& dir) {
  // 1.
  const glm::vec3 src = _shot_source(point, dir);
  // 2. Taken out while in use: what the others do may alarm this body again.
  std::vector<Handle<ActiveRagdoll>> others = std::move(_onlookers);
  others_in_npc(*this, others);
  for (const Handle<ActiveRagdoll>& h : others) {
    ActiveRagdoll* o = h.get();
    if (!o || !o->_friend(*this)) continue;
    const float d = glm::distance(o->center(), point);
    if (d < HIT_NEAR_MISS) o->near_miss(src);
    if (d < SEE_FRIEND_HIT && h.get()) o->saw_friend_hit(*this, src);
  }
  _onlookers = std::move(others);
}

void ActiveRagdoll::saw_friend_hit(ActiveRagdoll& friend_body, const glm::vec3& src) {
  if (is_dead() || !conscious() || !ai_enabled || !_can_see(friend_body)) return;
  const float d = glm::distance(center(), friend_body.center());
  if (glance_time() <= 0.0f) _scare(SEEN_FRIGHT + SEEN_FRIGHT_K * (1.0f - d / SEE_FRIEND_HIT));
  _alarm_at_least(SEEN_ALERT);
  _remember_threat(src);
  _keep_threat_memory(SEEN_MEMORY);
  _glance(friend_body.center(), SEEN_GLANCE);
  if (seen_hurt(&friend_body)) return;
  _note_hurt(&friend_body);
  char line[96];
  std::snprintf(line, sizeof line, " saw Zemro #%02d get shot", friend_body.specimen_id());
  _log_event([&] { return _tagged() + line; });
}

void ActiveRagdoll::saw_friend_die(ActiveRagdoll& friend_body) {
  if (is_dead() || !conscious() || !ai_enabled || witnessed(&friend_body)) return;
  if (!_can_see(friend_body, DIE_SEE_CONE, DIE_SEE_CLOSE)) return;
  _react_to_body(friend_body);
}

void ActiveRagdoll::_react_to_body(ActiveRagdoll& other) {
  // 1.
  _witness(&other);
  _note_hurt(&other);
  _glance(other.center(), BODY_GLANCE);
  _suspect(BODY_SUSPICION);
  _scare(BODY_FRIGHT);
  // 2.
  Game::get().record_danger(other.center(), BODY_ZONE_R, BODY_ZONE_INTENSITY, BODY_ZONE_LIFE,
                            DangerZone::Type::FATALITY);
  // 3.
  if (!_standing_up()) return;
  _set_flinch(1.0f);
  const BodyReaction& r = BODY_REACTIONS[size_t(personality())];
  _daze(r.stun);
  if (r.set_alert)
    _alarm(r.alert);
  else
    _alarm_at_least(r.alert);
  _log_event([&] { return _tagged() + r.line; });
  Sfx::get().play_at("flesh", center(), r.db, r.pitch);
  if (!_legs_ok()) return;
  if (personality() == Personality::COWARD || (personality() == Personality::CURIOUS && mode != Mode::COVER))
    _seek_cover();
}

// ------------------------------------------------------------------ the surroundings scan

void ActiveRagdoll::_scan_environment() {
  MindQueries* q = _mind_queries();
  if (!_standing_up() || !q) return;
  const glm::vec3 chest = center();
  const glm::vec3 fwd = safe_normalized(horizontal(-ps(CHEST).basis.z()), glm::vec3(0, 0, -1));
  if (_scan_grenades(chest, *q)) return;
  if (_scan_dead_friends(chest, fwd, *q)) return;
  _scan_downed_friends(chest, fwd, *q);
  _scan_panic(chest, *q);
}

bool ActiveRagdoll::_scan_grenades(const glm::vec3& chest, MindQueries& q) {
  if (!scene()) return false;
  for (Node* n : scene()->nodes_in_group("grenade")) {
    auto* g = dynamic_cast<Grenade*>(n);
    if (!g || g->_done || grenade_spotted(g) || g->is_queued_for_deletion()) continue;
    const glm::vec3 to_g = g->global_position() - chest;
    const float dist = glm::length(to_g);
    if (dist >= SCAN_GRENADE || !q.ray_clear(chest, g->global_position())) continue;
    _spot_grenade(g);
    _on_grenade_spotted(*g, to_g, dist);
    return true;
  }
  return false;
}

bool ActiveRagdoll::_scan_dead_friends(const glm::vec3& chest, const glm::vec3& fwd, MindQueries& q) {
  for (const Handle<RagdollBody>& h : neighbors()) {
    auto* o = dynamic_cast<ActiveRagdoll*>(h.get());
    if (!o || !o->is_dead() || !_friend(*o) || witnessed(o)) continue;
    const glm::vec3 to = o->center() - chest;
    if (glm::length(to) >= SCAN_DEAD || glm::dot(fwd, safe_normalized(to, fwd)) <= SCAN_FRONT) continue;
    if (!q.ray_clear(chest, o->center())) continue;
    _react_to_body(*o);
    return true;
  }
  return false;
}

void ActiveRagdoll::_scan_downed_friends(const glm::vec3& chest, const glm::vec3& fwd, MindQueries& q) {
  for (const Handle<RagdollBody>& h : neighbors()) {
    auto* o = dynamic_cast<ActiveRagdoll*>(h.get());
    if (!o || o->state() != State::DOWN || !_friend(*o) || seen_hurt(o)) continue;
    const glm::vec3 to = o->center() - chest;
    if (glm::dot(fwd, safe_normalized(to, fwd)) <= SCAN_FRONT || !q.ray_clear(chest, o->center())) continue;
    _note_hurt(o);
  }
}

bool ActiveRagdoll::_scan_panic(const glm::vec3& chest, MindQueries& q) {
  for (const Handle<RagdollBody>& h : neighbors()) {
    auto* o = dynamic_cast<ActiveRagdoll*>(h.get());
    if (!o || o->is_dead() || !_friend(*o) || o->alert() <= PANIC_FROM || o->mode != Mode::COVER) continue;
    if (glm::distance(o->center(), chest) >= SCAN_PANIC || !q.ray_clear(chest, o->center())) continue;
    const float spread = PANIC_SHARE * o->alert();
    if (spread <= alert()) continue;
    _alarm(spread);
    _suspect(PANIC_SUSPICION);
    _remember_threat(o->last_threat_pos());
    _keep_threat_memory(PANIC_MEMORY * o->threat_memory());
    if (personality() == Personality::COWARD && _legs_ok() && mode != Mode::COVER) {
      _log_event([&] { return _tagged() + " caught the panic wave!"; });
      _seek_cover();
    }
    return true;
  }
  return false;
}

void ActiveRagdoll::_on_grenade_spotted(SpatialNode& g, const glm::vec3& to_g, float dist) {
  (void)to_g;
  const glm::vec3 at = g.global_position();
  // 1.
  _set_flinch(1.0f);
  _alarm_at_least(GRENADE_ALERT);
  _remember_threat(at);
  _set_threat_memory(GRENADE_MEMORY);
  _suspect(GRENADE_SUSPICION);
  // 2.
  if (personality() == Personality::COWARD && dist < GRENADE_DIVE) {
    _log_event([&] { return _tagged() + " dove to ground to avoid grenade blast!"; });
    _dive_from(at);
    _daze(GRENADE_DIVE_STUN);
    return;
  }
  // 3.
  _log_event([&] { return _tagged() + " spotted a live grenade!"; });
  if (_legs_ok()) _seek_cover(at);
}
