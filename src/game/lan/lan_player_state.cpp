#include "game/lan/lan_player_state.h"

#include <algorithm>
#include <cmath>

#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/guns.h"

namespace {
using Json = nlohmann::json;

/// A finite number of the record clamped into lo..hi, or none when it is missing, not a number
/// or not finite.
std::optional<double> number(const Json& v, const char* key, double lo, double hi) {
  const auto it = v.find(key);
  if (it == v.end() || !it->is_number()) return std::nullopt;
  const double x = it->get<double>();
  if (!std::isfinite(x)) return std::nullopt;
  return std::clamp(x, lo, hi);
}

/// A whole number of the record clamped into lo..hi; none when it is missing or not whole.
std::optional<int64_t> whole(const Json& v, const char* key, int64_t lo, int64_t hi) {
  const auto it = v.find(key);
  if (it == v.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_integer()) return std::clamp(it->get<int64_t>(), lo, hi);
  const double x = it->get<double>();
  if (!std::isfinite(x) || x != std::floor(x)) return std::nullopt;
  return int64_t(std::clamp(x, double(lo), double(hi)));
}

/// An entity id: a whole number 0..2^32-1, nothing clamped.
std::optional<uint32_t> entity_id(const Json& v, const char* key) {
  const auto it = v.find(key);
  if (it == v.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() > UINT32_MAX) return std::nullopt;
    return uint32_t(it->get<uint64_t>());
  }
  const int64_t id = it->get<int64_t>();
  if (id < 0 || id > int64_t(UINT32_MAX)) return std::nullopt;
  return uint32_t(id);
}

std::optional<bool> flag(const Json& v, const char* key) {
  const auto it = v.find(key);
  if (it == v.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}
}  // namespace

LanPlayerState LanPlayerState::of(const Player& p, uint32_t body, uint32_t corpse, uint32_t gun,
                                  double wait) {
  LanPlayerState s;
  s.health = p.health();
  s.dead = p.dead();
  s.respawn_t = p.respawn_t();
  s.current = p.current();
  s.ammo = Guns::is_valid(p.current()) ? p.ammo()[size_t(p.current())] : 0;
  s.build = p.weapon_build(p.current());
  s.reloading = p.reloading();
  s.cycle = p.cycle();
  s.grenades = p.grenades();
  s.c4s = p.c4s();
  s.shake = p.shake();
  s.body = body;
  s.corpse = corpse;
  s.gun = gun;
  s.melee_on = p.melee_on();
  const ActiveRagdoll* shown = p.shown_body();
  s.pulse = shown ? shown->pulse() : 0.0f;
  s.wait = float(std::min(wait, MAX_WAIT));
  return s;
}

Json LanPlayerState::to_json() const {
  return {{"h", health},      {"d", dead},   {"rt", respawn_t},
          {"c", current},     {"a", ammo},   {"b", build ? Json(build->to_json()) : Json::object()},
          {"r", reloading},   {"cy", cycle}, {"g", grenades},
          {"c4", c4s},        {"sh", shake}, {"body", body},
          {"corpse", corpse}, {"gun", gun},  {"m", melee_on},
          {"pulse", pulse},   {"cw", wait}};
}

std::optional<LanPlayerState> LanPlayerState::from_json(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  // "c" indexes the six builds: outside them nothing of the record can be placed.
  const auto c = v.find("c");
  if (c == v.end() || !c->is_number_integer() || c->get<int64_t>() < 0 || c->get<int64_t>() > MAX_KIND)
    return std::nullopt;
  const auto h = number(v, "h", 0.0, MAX_HEALTH);
  const auto rt = number(v, "rt", 0.0, MAX_WAIT);
  const auto cw = number(v, "cw", 0.0, MAX_WAIT);
  const auto sh = number(v, "sh", 0.0, MAX_SHAKE);
  const auto pulse = number(v, "pulse", 0.0, 1.0);
  const auto r = number(v, "r", 0.0, MAX_RELOAD);
  const auto cy = number(v, "cy", 0.0, MAX_RELOAD);
  const auto a = whole(v, "a", 0, MAX_ROUNDS);
  const auto g = whole(v, "g", 0, MAX_THROWABLES);
  const auto c4 = whole(v, "c4", 0, MAX_THROWABLES);
  const auto d = flag(v, "d");
  const auto body = entity_id(v, "body");
  const auto corpse = entity_id(v, "corpse");
  const auto gun = entity_id(v, "gun");
  if (!h || !rt || !cw || !sh || !pulse || !r || !cy || !a || !g || !c4 || !d || !body || !corpse || !gun)
    return std::nullopt;
  LanPlayerState s;
  s.health = float(*h);
  s.dead = *d;
  s.respawn_t = float(*rt);
  s.current = int(c->get<int64_t>());
  s.ammo = int(*a);
  const auto b = v.find("b");
  if (b != v.end()) s.build = GunBuild::from_json(*b, MAX_BUILD_ENTRIES);
  s.reloading = float(*r);
  s.cycle = float(*cy);
  s.grenades = int(*g);
  s.c4s = int(*c4);
  s.shake = float(*sh);
  s.body = *body;
  s.corpse = *corpse;
  s.gun = *gun;
  s.melee_on = flag(v, "m").value_or(false);
  s.pulse = float(*pulse);
  s.wait = float(*cw);
  return s;
}
