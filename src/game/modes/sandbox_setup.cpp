#include "game/modes/sandbox_setup.h"

#include <algorithm>

#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"

SandboxSetup::SandboxSetup() : SetupPanel("SandboxSetup", "SANDBOX", "S E T   U P   T H E   H A L L") {}

void SandboxSetup::load_saved() {
  if (_loaded) return;
  _loaded = true;
  ConfigFile cfg;
  cfg.load(UserData::file(FILE));  // a damaged file still gives what it could read
  count = int(std::clamp<long long>(cfg.get_int(SECTION, "count", DEFAULT_COUNT), 0, MAX_COUNT));
  map_id = cfg.get_string(SECTION, "map", "");
}

std::string SandboxSetup::save() {
  const std::string path = UserData::file(FILE);
  ConfigFile cfg;
  cfg.load(path);  // the loadout and kit it may hold stay as they are
  cfg.set(SECTION, "count", count);
  cfg.set(SECTION, "map", map_id);
  if (!cfg.has(SECTION, "loadout")) cfg.set(SECTION, "loadout", "random");
  return cfg.save(path);
}

void SandboxSetup::init() {
  count = DEFAULT_COUNT;
  map_id.clear();
  _loaded = false;
}

SandboxSetupRecord SandboxSetup::settings() const {
  return {.count = count};
}
