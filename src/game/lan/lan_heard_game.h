#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "game/lan/lan_match_mode.h"

/// A game heard on the discovery port, as the LAN page lists it.
struct LanHeardGame {
  /// Longest game and map names kept (characters).
  static constexpr size_t NAME_CHARS = 24;
  static constexpr size_t MAP_CHARS = 24;
  /// Longest advert id taken as a key; a longer one is no advert of ours.
  static constexpr size_t ID_CHARS = 64;
  /// The counts a datagram may claim: two digits are all a list shows.
  static constexpr int MAX_COUNT = 99;
  static constexpr int DEFAULT_PLAYERS = 1;
  static constexpr int DEFAULT_MAX = 2;
  static constexpr int DEFAULT_BOTS = 0;

  std::string name = "?";
  std::string ip;  ///< where it was heard from
  int port = 0;
  int players = DEFAULT_PLAYERS;
  int max = DEFAULT_MAX;
  int bots = DEFAULT_BOTS;
  LanMatchMode mode = LanMatchMode::PVP;
  std::string map;
  double t = 0.0;  ///< s of the millisecond clock when last heard

  /// One datagram read into an entry, and its key into `key` (the advert id, or the sender's
  /// address when it has none); nothing when it is not a JSON object of our protocol version or
  /// its id is unfit. Every number is clamped and every text cleaned here.
  static std::optional<LanHeardGame> read(const std::string& text, const std::string& sender, double now,
                                          std::string& key);

  nlohmann::ordered_json to_json() const;
};
