/*
 * Builds the advert's JSON with its keys in the order written here, the mode going out as its
 * table name.
 */
#include "game/lan/lan_game_ad.h"

#include "game/core/enum_names.h"
#include "game/lan/lan_session.h"

nlohmann::ordered_json LanGameAd::to_json() const {
  return {{"v", LanSession::VERSION},
          {"id", id},
          {"name", name},
          {"players", players},
          {"max", max},
          {"bots", bots},
          {"port", port},
          {"mode", std::string(enum_name(MATCH_MODE_NAMES, mode))},
          {"map", map}};
}
