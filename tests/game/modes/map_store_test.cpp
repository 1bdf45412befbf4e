// Reading user maps: only files of the maps folder, and only documents the game's parse takes.
#include "game/modes/map_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/storage/user_data.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

namespace {
std::string arrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}
}  // namespace

// A map file nested a million deep (read when a sandbox starts on it) is refused as a map
// that does not load, and the default hall plays.
TEST(MapStore, AMapNestedAMillionDeepLoadsAsNoMap) {
  TempDir tmp;
  Watchdog guard("a deep map file", std::chrono::seconds(120));
  const std::string deep = UserData::file(MapStore::DIR, "deep.json");
  std::ofstream(deep) << "{\"blocks\": " << arrays(1000000) << "}";
  EXPECT_FALSE(MapStore::load_map(deep).has_value());
  const std::string fine = UserData::file(MapStore::DIR, "fine.json");
  std::ofstream(fine) << "{\"blocks\": " << arrays(10) << "}";
  EXPECT_TRUE(MapStore::load_map(fine).has_value());
}
