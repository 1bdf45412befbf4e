#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "game/lan/lan_match_mode.h"

/// The discovery datagram of a hosted game: one JSON object as UTF-8 text, alone in one UDP
/// datagram, with the protocol version under "v".
struct LanGameAd {
  std::string id;  ///< the advert id, drawn when hosting starts
  std::string name;
  int players = 1;  ///< the host and every welcomed peer
  int max = 4;
  int bots = 6;
  int port = 0;  ///< the game port
  LanMatchMode mode = LanMatchMode::PVP;
  std::string map;  ///< the map's name, "" for none

  nlohmann::ordered_json to_json() const;
  /// The datagram's text.
  std::string to_text() const { return to_json().dump(); }
};
