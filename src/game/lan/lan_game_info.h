#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "game/lan/lan_match_mode.h"

/// The record of the current match: the host's own while hosting, the welcome's on a client.
/// The session root builds the arena from "mode" and "map" alone, so a client builds the same
/// arena as its host.
struct LanGameInfo {
  /// A peer's tick rate outside this range is no rate a match could run at (ticks a second).
  static constexpr int MIN_RATE = 30;
  static constexpr int MAX_RATE = 1000;
  static constexpr int DEFAULT_RATE = 120;
  /// Longest names kept from a welcome (characters): a player's and a game's.
  static constexpr size_t YOU_CHARS = 16;
  static constexpr size_t NAME_CHARS = 24;
  static constexpr int COLOR_COUNT = 8;

  std::string name;
  int max = 4;
  int bots = 6;
  int rate = DEFAULT_RATE;  ///< the host's physics ticks a second
  int peer = 1;             ///< the receiver's peer id (1 in the host's own record)
  std::string you;          ///< the receiver's unique name
  int color = 0;            ///< the receiver's colour id
  LanMatchMode mode = LanMatchMode::PVP;
  /// A map record ({"v", "name", "size", "pieces"}), or an empty object for the default hall.
  nlohmann::json map = nlohmann::json::object();

  /// The record as it is sent and as the session root reads it.
  nlohmann::json to_json() const;
  /// A welcome as received: names cleaned and cut, numbers brought into range ("rate" outside
  /// its range reads as 120, "color" modulo 8), a "map" that is not an object read as none.
  static LanGameInfo from_welcome(const nlohmann::json& record);
  /// The "name" of a record's map, "" when it has none.
  static std::string map_name(const nlohmann::json& record);
  /// The map record the host plays for a map id of the map store: empty for the default hall
  /// and for a map that cannot be read.
  static nlohmann::json map_for(const std::string& map_id);
};
