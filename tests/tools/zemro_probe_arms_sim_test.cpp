// Runs the built zemro-probe on the hands and the foot of a player in "ARMS": a crate grabbed,
// let go, grabbed again and thrown, a gun swapped, a crate and a standing ragdoll kicked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/probe_process.h"

namespace {

using nlohmann::json;

// Plays one long script through the probe and sorts the printed records into hand events, kicks
// and one log line. The checks go by position, so the order of the steps in the script is the
// order of the expected events: grab, let go, grab, throw, swap, then the two kicks. Adding or
// moving a step that makes a hand event shifts the indexes below.
TEST(ZemroProbeArms, GrabLetGoThrowSwapAndKickLines) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  std::vector<json> recs;
  const int code = ProbeProcess::run(
      R"({"arena": "flat", "specimens": 0, "play_as": "arms", "steps": [)"
      R"( {"box": {"as": "table", "pos": [0, 0.5, -1.6], "size": [1, 1, 1]}},)"
      R"( {"box": {"as": "crate", "pos": [0, 1.2, -1.6], "size": [0.4, 0.4, 0.4], "mass": 10}},)"
      R"( {"gun": {"as": "sg", "gun": "Shotgun", "pos": [2, 0.1, -1]}},)"
      R"( {"place_player": {"pos": [0, 0, 0], "gun": "Pistol"}}, {"wait": 0.5},)"
      R"( {"look": {"at": [0, 1.2, -1.6]}}, {"wait": 0.05}, {"tap": {"action": "grab"}},)"
      R"( {"wait": 0.2}, {"tap": {"action": "grab"}}, {"wait": 0.5},)"
      R"( {"look": {"at": [0, 1.2, -1.6]}}, {"wait": 0.05}, {"tap": {"action": "grab"}},)"
      R"( {"wait": 0.2}, {"click": {}}, {"wait": 0.5}, {"look": {"at": [2, 0.0731, -1.0]}},)"
      R"( {"wait": 0.05}, {"tap": {"action": "grab"}}, {"wait": 0.3},)"
      R"( {"spawn": {"as": "z", "pos": [-3, 0, -6]}},)"
      R"( {"box": {"as": "small", "pos": [3, 0.2, -6.8], "size": [0.3, 0.3, 0.3], "mass": 10}},)"
      R"( {"place_player": {"pos": [3, 0, -6], "gun": "Pistol"}}, {"wait": 1.0},)"
      R"( {"tap": {"action": "kick"}}, {"wait": 0.3}, {"tap": {"action": "kick"}},)"
      R"( {"place_player": {"pos": [-3, 0, -5.2], "gun": "Pistol"}}, {"wait": 0.7},)"
      R"( {"tap": {"action": "kick"}}, {"wait": 0.1})"
      R"(]})",
      recs);
  ASSERT_EQ(code, 0);
  std::vector<json> hands, kicks;
  bool logged = false;
  for (const json& j : recs) {
    if (j.contains("log") && j["log"] == "Player picked up a shotgun") logged = true;
    if (!j.contains("player")) continue;
    const json& p = j["player"];
    // Kick and sound records also sit under "player". Kicks go to their own list and sounds are
    // dropped, so hands holds just the events counted below.
    if (p.contains("kick")) {
      kicks.push_back(p["kick"]);
    } else if (!p.contains("sound")) {
      hands.push_back(p);
    }
  }
  ASSERT_EQ(hands.size(), 5u);
  EXPECT_EQ(hands[0]["grab"]["name"], "crate");
  // The crate's near face is at z = -1.6 + 0.2 = -1.4, while its centre is at least 1.6 from the
  // player at the origin. A value near 1.45 therefore fits the distance to the surface.
  EXPECT_NEAR(hands[0]["grab"]["dist"].get<double>(), 1.45, 0.05);
  EXPECT_EQ(hands[1]["let_go"]["name"], "crate");
  EXPECT_EQ(hands[2]["grab"]["name"], "crate");
  EXPECT_EQ(hands[3]["prop_thrown"], json({{"name", "crate"}, {"impulse", 90.0}}));
  const json& swap = hands[4]["swap"];
  EXPECT_EQ(swap["from"], "Pistol");
  EXPECT_EQ(swap["to"], "Shotgun");
  EXPECT_EQ(swap["dropped"]["ammo"], 12);
  EXPECT_TRUE(logged);

  // The second kick of the crate came within the cooldown: two kicks in all.
  ASSERT_EQ(kicks.size(), 2u);
  // Comparing the whole object also proves that the first kick hit nothing but the small box.
  EXPECT_EQ(kicks[0], json({{"small", 50.0}}));
  const size_t n = kicks[1].size();
  ASSERT_GE(n, 2u);
  // The expected impulse depends on how many parts were hit. With 2 parts 140 / 2 = 70 is capped
  // to 28, 5 parts give exactly 28, and 7 parts share the 140 at 20 each.
  for (const auto& [name, impulse] : kicks[1].items()) {
    EXPECT_EQ(name.rfind("z/", 0), 0u) << name;
    EXPECT_NEAR(impulse.get<double>(), std::min(28.0, 140.0 / double(n)), 1e-3) << name;
  }
}

}  // namespace
