/*
 * Turns one discovery datagram into a list entry, and an entry into ordered JSON. A datagram is
 * refused as a whole for its form, version or id; past those checks, a bad field only falls back
 * or is clamped.
 */
#include "game/lan/lan_heard_game.h"

#include <algorithm>

#include "game/core/enum_names.h"
#include "game/lan/lan_session.h"
#include "game/lan/lan_text.h"
#include "platform/storage/json_file.h"

namespace {

using Json = JsonFile::Json;

/// A whole number of the record, clamped; `fallback` when absent or not a whole number.
int whole(const Json& record, const char* key, int fallback, int lo, int hi) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return fallback;
  // Only the upper bound is applied, which is enough while every caller passes 0 as `lo`.
  if (it->is_number_unsigned()) return int(std::min<uint64_t>(it->get<uint64_t>(), uint64_t(hi)));
  return int(std::clamp<int64_t>(it->get<int64_t>(), lo, hi));
}

std::string text(const Json& record, const char* key, const std::string& fallback, size_t max_chars) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return fallback;
  return LanText::clean(it->get<std::string>(), max_chars);
}

/// The advert id as text; nothing for an id that is neither a text nor a number, or too long.
std::optional<std::string> id_of(const Json& record, const std::string& sender) {
  const auto it = record.find("id");
  // Adverts without an id share one key per sender address.
  if (it == record.end()) return sender;
  std::string id;
  if (it->is_string()) {
    id = it->get<std::string>();
  } else if (it->is_number()) {
    // A number is keyed by its JSON text, so 42 and "42" give the same key.
    id = it->dump();
  } else {
    return std::nullopt;
  }
  // The length is counted in bytes. A longer id is refused rather than cut, as two ids with the
  // same beginning would then share a key.
  if (id.empty() || id.size() > LanHeardGame::ID_CHARS) return std::nullopt;
  return id;
}

}  // namespace

std::optional<LanHeardGame> LanHeardGame::read(const std::string& datagram, const std::string& sender,
                                               double now, std::string& key) {
  // The game's own parse: nesting and number range are bounded before anything reads a key.
  const std::optional<Json> doc = JsonFile::parse(datagram);
  if (!doc || !doc->is_object()) return std::nullopt;
  const auto v = doc->find("v");
  // The type is tested first because get<std::string>() throws on any other type.
  if (v == doc->end() || !v->is_string() || v->get<std::string>() != LanSession::VERSION) return std::nullopt;
  const std::optional<std::string> id = id_of(*doc, sender);
  if (!id) return std::nullopt;

  // Written only after the last refusal, so a refused datagram leaves the caller's key untouched.
  key = *id;
  LanHeardGame g;
  g.name = text(*doc, "name", "?", NAME_CHARS);
  g.ip = sender;
  // The bounds lie one step outside the valid ports on purpose: 70000 clamps to 65536, which the
  // next line replaces with GAME_PORT. Clamping to 65535 would pass it off as a real port.
  g.port = whole(*doc, "port", LanSession::GAME_PORT, 0, 65536);
  if (g.port < 1 || g.port > 65535) g.port = LanSession::GAME_PORT;
  g.players = whole(*doc, "players", DEFAULT_PLAYERS, 0, MAX_COUNT);
  g.max = whole(*doc, "max", DEFAULT_MAX, 0, MAX_COUNT);
  g.bots = whole(*doc, "bots", DEFAULT_BOTS, 0, MAX_COUNT);
  const auto mode = doc->find("mode");
  if (mode != doc->end() && mode->is_string())
    g.mode = enum_parse<LanMatchMode>(MATCH_MODE_NAMES, mode->get<std::string>()).value_or(LanMatchMode::PVP);
  g.map = text(*doc, "map", "", MAP_CHARS);
  g.t = now;
  return g;
}

nlohmann::ordered_json LanHeardGame::to_json() const {
  return {{"name", name},
          {"ip", ip},
          {"port", port},
          {"players", players},
          {"max", max},
          {"bots", bots},
          {"mode", std::string(enum_name(MATCH_MODE_NAMES, mode))},
          {"map", map},
          {"t", t}};
}
