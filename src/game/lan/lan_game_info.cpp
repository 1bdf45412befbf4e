/*
 * Writes a match record as JSON, reads a received one back, and makes the map part from the map
 * store. Reading rejects nothing: a missing or mistyped field takes a default, so from_welcome
 * always returns a usable record. The file-local readers only settle type and presence;
 * from_welcome applies the ranges.
 */
#include "game/lan/lan_game_info.h"

#include <algorithm>

#include "game/core/enum_names.h"
#include "game/lan/lan_session.h"
#include "game/lan/lan_text.h"
#include "game/modes/map_store.h"

namespace {

using Json = nlohmann::json;

/// A whole number of the record, or nothing when absent or not a whole number. Unsigned values
/// past the signed range read as the largest signed one.
std::optional<int64_t> whole(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  // Without the cap, 18446744073709551615 would convert to -1 and later clamp to the lower bound
  // instead of the upper one.
  if (it->is_number_unsigned()) return int64_t(std::min<uint64_t>(it->get<uint64_t>(), uint64_t(INT64_MAX)));
  return it->get<int64_t>();
}

std::string text(const Json& record, const char* key, size_t max_chars) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return "";
  return LanText::clean(it->get<std::string>(), max_chars);
}

}  // namespace

Json LanGameInfo::to_json() const {
  return {{"name", name},   {"max", max},
          {"bots", bots},   {"rate", rate},
          {"peer", peer},   {"you", you},
          {"color", color}, {"mode", std::string(enum_name(MATCH_MODE_NAMES, mode))},
          {"map", map}};
}

LanGameInfo LanGameInfo::from_welcome(const Json& record) {
  LanGameInfo g;
  if (!record.is_object()) return g;
  g.name = text(record, "name", NAME_CHARS);
  g.you = text(record, "you", YOU_CHARS);
  // Clamping happens in 64 bits, before the narrowing: 4294967300 ends at MAX_PLAYERS, where a
  // cast to int first would make it 4.
  g.max = int(std::clamp<int64_t>(whole(record, "max").value_or(LanSession::DEFAULT_MAX_PLAYERS), 2,
                                  LanSession::MAX_PLAYERS));
  g.bots = int(
      std::clamp<int64_t>(whole(record, "bots").value_or(LanSession::DEFAULT_BOTS), 0, LanSession::MAX_BOTS));
  const int64_t rate = whole(record, "rate").value_or(DEFAULT_RATE);
  // A rate out of range is replaced, not clamped: 2000 gives 120, not 1000.
  g.rate = rate >= MIN_RATE && rate <= MAX_RATE ? int(rate) : DEFAULT_RATE;
  g.peer = int(std::clamp<int64_t>(whole(record, "peer").value_or(0), 0, INT32_MAX));
  // The remainder keeps the sign of the left operand, hence the second step: -3 % 8 is -3, plus 8
  // is 5, and 5 % 8 stays 5.
  g.color = int(((whole(record, "color").value_or(0) % COLOR_COUNT) + COLOR_COUNT) % COLOR_COUNT);
  if (const auto mode = record.find("mode"); mode != record.end() && mode->is_string())
    g.mode = enum_parse<LanMatchMode>(MATCH_MODE_NAMES, mode->get<std::string>()).value_or(LanMatchMode::PVP);
  // Only an object is a map; the session root reads the rest of it as it reads any map.
  if (const auto map = record.find("map"); map != record.end() && map->is_object()) g.map = *map;
  return g;
}

std::string LanGameInfo::map_name(const Json& record) {
  if (!record.is_object()) return "";
  const auto map = record.find("map");
  if (map == record.end() || !map->is_object()) return "";
  const auto name = map->find("name");
  return name != map->end() && name->is_string() ? name->get<std::string>() : "";
}

Json LanGameInfo::map_for(const std::string& map_id) {
  const std::optional<MapRecord> m = MapStore::load_map(map_id);
  // The empty object equals the map field's default, and map_name reads it as "".
  if (!m) return Json::object();
  return {{"v", 1}, {"name", m->name}, {"size", m->size}, {"pieces", Json::array()}};
}
