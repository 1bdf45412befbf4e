/*
 * Gathers the slowly changing match state on the host, packs it as JSON and takes it apart again
 * on the client. `collect` fills the maps from the entities, `to_json` writes them as positional
 * arrays, and `from_json` hands each entry to a small checker that answers with nothing when the
 * entry is malformed. One bad entry therefore costs only itself, while a root that is no object
 * fails the whole read. The element order in `to_json` and in the checkers must change together.
 */
#include "game/lan/lan_slow_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "game/lan/lan_session.h"
#include "game/lan/lan_text.h"
#include "game/ragdoll/active_ragdoll.h"

namespace {
using Json = nlohmann::json;
using State = RagdollBody::State;

/// The readout's keys by what they hold.
constexpr std::array<const char*, 4> TEXT_KEYS{"personality", "state", "cause", "gun"};
constexpr std::array<const char*, 9> NUMBER_KEYS{"id",    "blood",      "oxygen",    "shock", "effort",
                                                 "bleed", "adrenaline", "suspicion", "fear"};
constexpr std::array<const char*, 2> TEXT_LIST_KEYS{"wounds", "last_hit"};
constexpr const char* NUMBER_LIST_KEY = "legs";
constexpr const char* FLAG_KEY = "paralyzed";

/// The id an object key names: a whole number 1..2^32-1 in decimal, nothing around it.
std::optional<uint32_t> id_key(const std::string& key) {
  // Parsed at 64 bits, so "4294967296" is read in full and then refused by the range check below.
  uint64_t id = 0;
  const char* end = key.data() + key.size();
  const auto [at, error] = std::from_chars(key.data(), end, id);
  // `from_chars` skips no spaces and takes no plus sign, and `at != end` refuses a tail such as
  // "12x". Leading zeros do pass: "007" is id 7.
  if (error != std::errc() || at != end || key.empty() || id == 0 || id > UINT32_MAX) return std::nullopt;
  return uint32_t(id);
}

// The type test comes first because `get<double>` throws on a value that is not a number.
bool finite_number(const Json& v) {
  return v.is_number() && std::isfinite(v.get<double>());
}

/// The bins of a list, clamped to 0..1; none when it is no list. A value that is not a finite
/// number empties it (the blade then reads as clean, as a "kblood" effect does).
std::optional<std::vector<float>> bins(const Json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<float> out;
  out.reserve(v.size());
  for (const Json& x : v) {
    // An empty list, not `nullopt`: `from_json` drops an entry for `nullopt`, but keeps the blade
    // for a list of the wrong length.
    if (!finite_number(x)) return std::vector<float>{};
    out.push_back(std::clamp(x.get<float>(), 0.0f, 1.0f));
  }
  return out;
}

// Walks the known part names, so unknown keys are ignored and a part not named stays at 1. One bad
// value refuses the whole map, and with it the ragdoll, since `ragdoll_of` needs both the readout
// and the parts.
std::optional<PartConditionMap> parts_of(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  PartConditionMap m;
  m.k.fill(1.0f);
  for (int p = 0; p < RagdollBody::PART_COUNT; ++p) {
    const auto it = v.find(RagdollBody::PART_NAMES[size_t(p)]);
    if (it == v.end()) continue;
    if (!finite_number(*it)) return std::nullopt;
    const float k = it->get<float>();
    // A part that came off is marked, not ruined: the body chart draws it as missing.
    if (k == PartConditionMap::GONE)
      m[p] = k;
    else if (k >= 0.0f && k <= 1.0f)
      m[p] = k;
    else
      return std::nullopt;
  }
  return m;
}

// Expects [state, conscious, readout, parts]. Each type is tested before its `get`, which would
// otherwise throw on a mismatch.
std::optional<LanSlowState::Ragdoll> ragdoll_of(const Json& v) {
  if (!v.is_array() || v.size() != 4) return std::nullopt;
  // The range is checked on the integer before the cast, so `State` can't hold a value past
  // `DEAD`. An unsigned number too large for int64 turns negative here and is refused too.
  if (!v[0].is_number_integer() || v[0].get<int64_t>() < 0 || v[0].get<int64_t>() > int64_t(State::DEAD))
    return std::nullopt;
  if (!v[1].is_boolean()) return std::nullopt;
  std::optional<Json> tele = LanSlowState::clean_telemetry(v[2]);
  std::optional<PartConditionMap> parts = parts_of(v[3]);
  if (!tele || !parts) return std::nullopt;
  return LanSlowState::Ragdoll{State(v[0].get<int64_t>()), v[1].get<bool>(), std::move(*tele), *parts};
}

std::optional<LanHost::ListEntry> player_of(const Json& v) {
  if (!v.is_array() || v.size() != 4 || !v[0].is_string() || !v[1].is_number_integer() ||
      !v[2].is_boolean() || !v[3].is_boolean())
    return std::nullopt;
  // Compared at 64 bits before narrowing to int, so a huge value can't wrap into a valid colour.
  // The result is a valid index of `COLORS`.
  const int64_t color = v[1].get<int64_t>();
  if (color < 0 || color >= int64_t(LanSession::COLORS.size())) return std::nullopt;
  std::string name = LanText::clean(v[0].get<std::string>(), LanSession::NAME_CHARS);
  // Checked after cleaning, so a name made up only of characters that `clean` removes is refused
  // as well.
  if (name.empty()) return std::nullopt;
  return LanHost::ListEntry{std::move(name), int(color), v[2].get<bool>(), v[3].get<bool>()};
}

Json bins_json(const Melee::Bins& b) {
  return Json(std::vector<float>(b.begin(), b.end()));
}
}  // namespace

LanSlowState LanSlowState::collect(std::span<const LanEntity> entities,
                                   std::span<const LanSpawnRecord::Seat> seats,
                                   std::vector<LanHost::ListEntry> players) {
  LanSlowState s;
  s.players = std::move(players);
  for (const LanEntity& e : entities) {
    // Skipped entities get no entry at all, and neither does a ragdoll whose cast fails or a
    // katana that nobody is found to wield.
    if (!e.alive() || !e.sent()) continue;
    if (e.type() == LanEntityType::RAGDOLL) {
      const auto* r = dynamic_cast<const ActiveRagdoll*>(e.node());
      if (r) s.k[e.id()] = {r->state(), r->conscious(), r->telemetry(), r->part_conditions()};
    } else if (e.type() == LanEntityType::KATANA) {
      if (const Melee* m = LanSpawnRecord::wielder_of(e.node(), seats))
        s.kb[e.id()] = {m->blood, m->blood_wet};
    }
  }
  return s;
}

// JSON object keys are texts, so ids are written in decimal, the form `id_key` reads back: 17
// becomes "17". The sections start as explicit objects and arrays because a default `Json` is
// null, and `from_json` would pass over a null section. `dropped` is the reader's own count and
// isn't sent.
Json LanSlowState::to_json() const {
  Json ks = Json::object();
  for (const auto& [id, r] : k)
    ks[std::to_string(id)] = Json::array({int(r.state), r.conscious, r.telemetry, Json(r.parts.to_json())});
  Json kbs = Json::object();
  for (const auto& [id, b] : kb)
    kbs[std::to_string(id)] = Json::array({bins_json(b.blood), bins_json(b.wet)});
  Json list = Json::array();
  for (const LanHost::ListEntry& p : players) list.push_back(Json::array({p.name, p.color, p.dead, p.host}));
  return {{"k", std::move(ks)}, {"players", std::move(list)}, {"kb", std::move(kbs)}};
}

// A section that is absent or of the wrong type just leaves its part of the result empty and isn't
// counted in `dropped`.
std::optional<LanSlowState> LanSlowState::from_json(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  LanSlowState s;
  if (const auto ks = v.find("k"); ks != v.end() && ks->is_object()) {
    for (const auto& [key, value] : ks->items()) {
      const std::optional<uint32_t> id = id_key(key);
      // A bad key skips the parsing of its value; either failure counts as one drop.
      std::optional<Ragdoll> r = id ? ragdoll_of(value) : std::nullopt;
      if (r)
        s.k[*id] = std::move(*r);
      else
        ++s.dropped;
    }
  }
  if (const auto kbs = v.find("kb"); kbs != v.end() && kbs->is_object()) {
    for (const auto& [key, value] : kbs->items()) {
      const std::optional<uint32_t> id = id_key(key);
      // Guards the indexing below: `value[0]` throws on a value that is no array, and an index
      // past the end of a const array is undefined.
      const bool pair = value.is_array() && value.size() == 2;
      const auto blood = pair ? bins(value[0]) : std::nullopt;
      const auto wet = pair ? bins(value[1]) : std::nullopt;
      if (!id || !blood || !wet) {
        ++s.dropped;
        continue;
      }
      // Made before the lengths are tested, so a blade with an unusable list still gets an entry,
      // all zero, and isn't counted as dropped.
      Blade& b = s.kb[*id];
      // Either list of another length, or with a value that is no number, leaves the blade clean.
      if (blood->size() == Melee::BLOOD_BINS && wet->size() == Melee::BLOOD_BINS) {
        std::copy(blood->begin(), blood->end(), b.blood.begin());
        std::copy(wet->begin(), wet->end(), b.wet.begin());
      }
    }
  }
  if (const auto list = v.find("players"); list != v.end() && list->is_array()) {
    for (const Json& entry : *list) {
      // The size is tested first, so entries past the limit are counted without being parsed: ten
      // good ones give eight players and two drops. A malformed entry takes up no place.
      std::optional<LanHost::ListEntry> p = s.players.size() < MAX_PLAYERS ? player_of(entry) : std::nullopt;
      if (p)
        s.players.push_back(std::move(*p));
      else
        ++s.dropped;
    }
  }
  return s;
}

// Copies known keys into a new object instead of deleting from the given one, so an unknown key
// can't slip through. A key of the wrong type is left out without refusing the readout.
std::optional<Json> LanSlowState::clean_telemetry(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  Json out = Json::object();
  for (const char* key : TEXT_KEYS)
    if (const auto it = v.find(key); it != v.end() && it->is_string())
      out[key] = LanText::clean(it->get<std::string>(), TEXT_CHARS);
  for (const char* key : NUMBER_KEYS)
    if (const auto it = v.find(key); it != v.end() && finite_number(*it)) out[key] = *it;
  for (const char* key : TEXT_LIST_KEYS) {
    const auto it = v.find(key);
    if (it == v.end() || !it->is_array()) continue;
    Json list = Json::array();
    for (const Json& line : *it) {
      // The limit counts kept texts, not entries looked at: three numbers followed by twenty texts
      // give the first sixteen texts. A list with no text in it is still stored, empty.
      if (list.size() >= LIST_ENTRIES) break;
      if (line.is_string()) list.push_back(LanText::clean(line.get<std::string>(), TEXT_CHARS));
    }
    out[key] = std::move(list);
  }
  if (const auto it = v.find(NUMBER_LIST_KEY); it != v.end() && it->is_array()) {
    Json list = Json::array();
    for (const Json& x : *it) {
      if (list.size() >= LIST_ENTRIES) break;
      // Bad numbers are left out one by one, so the later ones move up and positions in the list
      // can shift.
      if (finite_number(x)) list.push_back(x);
    }
    out[NUMBER_LIST_KEY] = std::move(list);
  }
  if (const auto it = v.find(FLAG_KEY); it != v.end() && it->is_boolean()) out[FLAG_KEY] = *it;
  return out;
}
