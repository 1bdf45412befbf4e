// Runs the built zemro-probe on custom maps: a sandbox session on the warehouse, the map store
// driven step by step, and the scripts it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/probe_process.h"

namespace {
using nlohmann::json;

// Gathers the value stored under one key from each record that has it, in the order the probe
// printed them, so an index into the result follows the order of the steps.
std::vector<json> lines_with(const std::vector<json>& recs, const char* key) {
  std::vector<json> out;
  // The contains check has to come first: reading a missing key of a const json with operator[] is
  // undefined.
  for (const json& j : recs)
    if (j.contains(key)) out.push_back(j[key]);
  return out;
}
}  // namespace

TEST(ZemroProbeMaps, ASandboxSessionOnTheWarehouse) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  std::vector<json> recs;
  // The adjacent raw strings join into one script. Its two level steps start at the same point and
  // end in different places.
  const int code = ProbeProcess::run(R"({"map": "builtin:warehouse", "specimens": 3, "steps": [)"
                                     R"( {"level": {"path": {"from": [0, 0, 20], "to": [14, 2.5, -14]}}},)"
                                     R"( {"level": {"path": {"from": [0, 0, 20], "to": [-8, 0, -8]}}}]})",
                                     recs);
  ASSERT_EQ(code, 0);
  const std::vector<json> levels = lines_with(recs, "level");
  // An ASSERT, since levels[0] and levels[1] are read below and indexing past the end of a vector
  // is undefined.
  ASSERT_EQ(levels.size(), 2u);
  const json& l = levels[0];
  EXPECT_EQ(l["half"], 23.0);
  EXPECT_EQ(l["player_spawn"], json::array({0.0, 0.1, 20.0}));
  // The JSON library compares whole and floating numbers by value, so 14 here equals a printed
  // 14.0.
  EXPECT_EQ(l["high_spots"], json::parse("[[14, 2.52, -14], [-14, 2.52, 14]]"));
  EXPECT_EQ(l["cover"], 11);
  ASSERT_EQ(l["weapon_points"].size(), 6u);
  // The index is not the gun number: entry 2 of the list carries gun 3.
  EXPECT_EQ(l["weapon_points"][2], json::parse(R"({"pos": [14, 2.5, -14], "gun": 3, "yaw": 0})"));
  std::vector<std::string> rigid;
  for (const json& r : l["rigid"]) rigid.push_back(r["name"]);
  // The order counts as well as the names: four props, three barrels, then six guns, as many as
  // the weapon points above.
  EXPECT_EQ(rigid, (std::vector<std::string>{"Prop", "Prop", "Prop", "Prop", "Barrel", "Barrel", "Barrel",
                                             "Gun0_AK-74", "Gun1_M4A1", "Gun2_Sniper", "Gun3_Pistol",
                                             "Gun4_Shotgun", "Gun5_Rifle"}));
  EXPECT_GT(l["nav"]["polygons"].get<int>(), 0);
  // Up the ramp onto the platform, and into the first room through its doorway.
  EXPECT_EQ(l["path"]["points"].back(), json::array({14.0, 2.502, -14.0}));
  // Both paths end 0.002 above the height asked for: 2.5 gives 2.502 and 0 gives 0.002.
  EXPECT_EQ(levels[1]["path"]["points"].back(), json::array({-8.0, 0.002, -8.0}));
  // A straight walk would need just its two ends, so a third point shows a detour.
  EXPECT_GT(levels[1]["path"]["points"].size(), 2u) << "around the room's walls";
  // As a sandbox start: three on the spawn points, one on each platform.
  EXPECT_EQ(recs.back()["bodies"].size(), 5u);
}

TEST(ZemroProbeMaps, TheStoreStepByStep) {
  std::vector<json> recs;
  const int code = ProbeProcess::run(
      R"({"map": {"name": "INLINE", "size": 0, "pieces": [{"t": "zemro", "p": [2, 0, 2]}]}, "specimens": 0,)"
      R"( "steps": [ {"level": {}},)"
      R"( {"maps": {"save": {"name": "MY MAP", "pieces": [{"t": "crate", "p": [1, 0, 1]}, {"t": "tree"}]}}},)"
      R"( {"maps": {"save": {"name": "MY-MAP", "size": 2}}},)"
      R"( {"maps": "list"}, {"maps": {"file_name": "MY MAP"}},)"
      R"( {"maps": {"clean": {"size": 1e300, "name": 7}}},)"
      R"( {"maps": {"name_of": ""}}, {"maps": {"load": "builtin:nothing"}}]})",
      recs);
  ASSERT_EQ(code, 0);
  const std::vector<json> levels = lines_with(recs, "level");
  ASSERT_EQ(levels.size(), 1u);
  // The map's one zemro piece at [2, 0, 2] gives the spawn point, raised by 0.02.
  EXPECT_EQ(levels[0]["spawn_points"], json::parse("[[2, 0.02, 2]]"));
  EXPECT_FALSE(levels[0].contains("path"));
  std::vector<json> results;
  for (const json& m : lines_with(recs, "maps")) results.push_back(m["result"]);
  // One result for each maps step, in script order: two saves, list, file_name, clean, name_of,
  // load.
  ASSERT_EQ(results.size(), 7u);
  const std::string id = results[0];
  const std::string file = "/zemro-sandbox/maps/my_map.json";  // in the probe's own user data folder
  // The min keeps the subtraction from wrapping below zero. An id of 10 characters against the 31
  // of the file gives 10 - 10 = 0, so the whole id is compared and the check fails plainly, where
  // substr would otherwise throw.
  EXPECT_EQ(id.substr(id.size() - std::min(id.size(), file.size())), file);
  EXPECT_EQ(results[1], id) << "MY-MAP replaces MY MAP";
  ASSERT_EQ(results[2].size(), 3u);
  // The id is pasted into JSON text, so it must hold no quote or backslash. The entry bears the
  // name of the later save.
  EXPECT_EQ(results[2][2], json::parse(R"({"id": ")" + id + R"(", "name": "MY-MAP", "builtin": false})"));
  EXPECT_EQ(results[3], "my_map.json");
  // Cleaning repairs instead of refusing: the size 1e300 becomes 2, the number 7 becomes the text
  // "7", and the absent pieces become an empty list.
  EXPECT_EQ(results[4], json::parse(R"({"v": 1, "name": "7", "size": 2, "pieces": []})"));
  EXPECT_EQ(results[5], "THE HALL");
  // Loading an unknown id within a step gives an empty object and the run still ends with 0,
  // unlike an unknown id as the script's own map, which ends with 1 in the next test.
  EXPECT_EQ(results[6], json::object());
}

TEST(ZemroProbeMaps, ScriptsItRefuses) {
  struct Case {
    const char* what;
    const char* script;
    int code;
  };
  // Code 2 marks a script that is wrong in itself. The last row is well formed but names a map
  // that cannot be loaded, hence 1.
  const Case cases[] = {
      {"a map that is a number", R"({"map": 5, "steps": []})", 2},
      {"a map and an arena", R"({"map": "builtin:arena", "arena": "flat", "steps": []})", 2},
      {"a load of a number", R"({"steps": [{"maps": {"load": 5}}]})", 2},
      {"an unknown store call", R"({"steps": [{"maps": {"rename": "x"}}]})", 2},
      {"a path without its end", R"({"steps": [{"level": {"path": {"from": [0, 0, 0]}}}]})", 2},
      {"a map id that does not load", R"({"map": "/etc/passwd", "steps": []})", 1},
  };
  for (const Case& c : cases) {
    std::vector<json> recs;
    EXPECT_EQ(ProbeProcess::run(c.script, recs), c.code) << c.what;
    // A refused script prints no records at all, so nothing ran halfway before the refusal.
    EXPECT_TRUE(recs.empty()) << c.what;
  }
}
