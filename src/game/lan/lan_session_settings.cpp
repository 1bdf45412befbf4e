// The saved LAN settings of `LanSession`: lan.cfg, read once per run.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/enum_names.h"
#include "game/lan/lan_session.h"
#include "game/lan/lan_text.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"
#include "platform/system/system.h"
#include "platform/text/text_case.h"

namespace {
/// A number of the file made whole (cut toward zero) and clamped.
int whole_clamped(const ConfigFile& cfg, const char* key, int fallback, int lo, int hi) {
  const double v = cfg.get_number(LanSession::SECTION, key, fallback);
  // Clamped while still a double, so a huge number in the file lands on a bound instead of
  // overflowing the cast: 3.9 gives 3, and 1e12 gives `hi`.
  return int(std::clamp(std::trunc(v), double(lo), double(hi)));
}
}  // namespace

// A result longer than the buffer is cut at 127 characters and still terminated.
std::string LanSession::default_game_name(const std::string& player) {
  char text[128];
  std::snprintf(text, sizeof text, GAME_NAME_FORMAT, TextCase::upper(player).c_str());
  return text;
}

void LanSession::load_saved() {
  if (_loaded) return;
  // Set before reading, so later calls return early and don't overwrite settings changed in memory
  // since. `init_settings` clears it, and the next call then reads the file again.
  _loaded = true;
  ConfigFile cfg;
  cfg.load(UserData::file(FILE));  // a damaged file still gives what it could read
  const std::string user = LanText::clean(System::env("USERNAME"), NAME_CHARS);
  // The name has to be settled before the game name, whose fallback is built from it.
  player_name =
      LanText::clean(cfg.get_string(SECTION, "name", user.empty() ? DEFAULT_NAME : user), NAME_CHARS);
  game_name = LanText::clean(cfg.get_string(SECTION, "game", default_game_name(player_name)), GAME_CHARS);
  max_players = whole_clamped(cfg, "max_players", DEFAULT_MAX_PLAYERS, MIN_PLAYERS, MAX_PLAYERS);
  bots = whole_clamped(cfg, "bots", DEFAULT_BOTS, 0, MAX_BOTS);
  // A mode text that `enum_parse` doesn't recognise falls back to PVP.
  mode = enum_parse<LanMatchMode>(MATCH_MODE_NAMES, cfg.get_string(SECTION, "mode", ""))
             .value_or(LanMatchMode::PVP);
  map_id = cfg.get_string(SECTION, "map", "");
}

// Starts from an empty config without loading the file first, so it holds just these six keys. The
// mode goes in by name, from the same table `load_saved` parses with.
std::string LanSession::save() {
  ConfigFile cfg;
  cfg.set(SECTION, "name", player_name);
  cfg.set(SECTION, "game", game_name);
  cfg.set(SECTION, "max_players", max_players);
  cfg.set(SECTION, "bots", bots);
  cfg.set(SECTION, "mode", std::string(enum_name(MATCH_MODE_NAMES, mode)));
  cfg.set(SECTION, "map", map_id);
  return cfg.save(UserData::file(FILE));
}

void LanSession::init_settings() {
  player_name = DEFAULT_NAME;
  game_name = default_game_name(DEFAULT_NAME);
  max_players = DEFAULT_MAX_PLAYERS;
  bots = DEFAULT_BOTS;
  mode = LanMatchMode::PVP;
  map_id.clear();
  _loaded = false;
}
