// Runs the built zemro-probe on the player's fight: a Pistol shot at a chest, a Shotgun shot
// past a bystander, the player's lines and samples, `set_player` and `zones`, a capsule killed
// by the arena's fire and back 3 s later.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/probe_process.h"

namespace {

using nlohmann::json;

// The waits after the hostile shot place the samples on both sides of the respawn: 2.9 s finds the
// player dead, and 2.9 + 0.2 = 3.1 s finds it back. The zones are read before that second shot, so
// they hold the traces of the player's own.
TEST(ZemroProbePlayer, ShotsLinesSamplesZonesDeathAndRespawn) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  std::vector<json> recs;
  const int code = ProbeProcess::run(
      R"({"arena": "flat", "specimens": 0, "play_as": "arms", "steps": [)"
      R"( {"spawn": {"as": "a", "pos": [0, 0, -10]}}, {"spawn": {"as": "b", "pos": [0.9, 0, -7]}},)"
      R"( {"place_player": {"pos": [0, 0, 0], "gun": "Pistol"}}, {"wait": 0.5},)"
      R"( {"look": {"at": {"who": "a", "part": "chest"}}}, {"wait": 0.05}, {"click": {}}, {"wait": 0.05},)"
      R"( {"zones": {}},)"
      R"( {"set_player": {"field": "ammo", "value": {"Rifle": 3}}},)"
      R"( {"set_player": {"field": "grenades", "value": 2}},)"
      R"( {"set_player": {"field": "spawn_point", "value": [4, 0, 4]}},)"
      R"( {"sample": {"who": "player", "every": 0}},)"
      R"( {"set_player": {"field": "health", "value": 20}},)"
      R"( {"fire": {"gun": "Pistol", "from": [0, 1.3, -3], "at": [0, 1.0, 2], "shooter": "npc"}},)"
      R"( {"wait": 2.9}, {"sample": {"who": "player", "every": 0}},)"
      R"( {"wait": 0.2}, {"sample": {"who": "player", "every": 0}}]})",
      recs);
  ASSERT_EQ(code, 0);
  std::vector<json> shots, samples, zones, sounds, logs;
  // The checks are independent, so one record may land in several lists. The empty default lets
  // records without "who" pass through.
  for (const json& j : recs) {
    if (j.contains("player") && j["player"].contains("shot")) shots.push_back(j["player"]["shot"]);
    if (j.contains("player") && j["player"].contains("sound")) sounds.push_back(j["player"]["sound"]);
    if (j.value("who", "") == "player") samples.push_back(j);
    if (j.contains("zones")) zones.push_back(j["zones"]);
    if (j.contains("log")) logs.push_back(j["log"]);
  }
  // The shot fired as "npc" must not show up among the player's.
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]["gun"], "Pistol");
  EXPECT_EQ(shots[0]["pellets"][0]["ragdoll"], "a");
  // The bullet flies along x = 0 from z = 0 to the target at z = -10, and b stands 0.9 m to the
  // side at z = -7: passed closely, not hit.
  EXPECT_EQ(shots[0]["pellets"][0]["near"], json::array({"b"}));
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds[0], json::array({"pistol", -4.0, 1.0}));
  ASSERT_EQ(zones.size(), 1u);
  // One shot leaves two zones, the muzzle's first and the impact's second.
  ASSERT_EQ(zones[0].size(), 2u);
  EXPECT_EQ(zones[0][0]["type"], "gunfire_origin");
  EXPECT_EQ(zones[0][1]["type"], "bullet_impact");

  ASSERT_EQ(samples.size(), 3u);
  // The first slot is the Pistol, 12 - 1 = 11 after the click. The second is the Rifle, set to 3
  // by name; that step leaves the Pistol's count alone.
  EXPECT_EQ(samples[0]["ammo"], json::array({11, 3, 6, 5, 30, 30}));
  EXPECT_EQ(samples[0]["grenades"], 2);
  EXPECT_EQ(samples[0]["last_target"], "a");
  EXPECT_EQ(samples[1]["dead"], true) << "20 HP and a 9mm round";
  EXPECT_EQ(samples[2]["dead"], false);
  EXPECT_EQ(samples[2]["health"], 100.0);
  // The respawn uses the spawn_point set earlier, x = 4, and not the place where the player died.
  EXPECT_NEAR(samples[2]["pos"][0].get<double>(), 4.0, 0.05);
  int killed = 0, back = 0;
  // Each comparison adds 0 or 1, so the totals catch a death or a respawn logged twice as well as
  // one never logged.
  for (const json& l : logs) {
    killed += l == "Player was killed";
    back += l == "Player respawned";
  }
  EXPECT_EQ(killed, 1);
  EXPECT_EQ(back, 1);

  // Placing the player takes the gun up as a choice does: a reload under way and an empty
  // magazine stay with the gun put down.
  std::vector<json> placed;
  // Here "ammo" takes a plain number, which goes to the gun in hand. The first sample comes 0.1 s
  // into the reload, before any round is back.
  ASSERT_EQ(
      ProbeProcess::run(
          R"({"arena": "flat", "specimens": 0, "play_as": "arms", "steps": [)"
          R"( {"place_player": {"pos": [0, 0, 0], "gun": "Pistol"}}, {"wait": 0.2},)"
          R"( {"set_player": {"field": "ammo", "value": 0}}, {"tap": {"action": "reload"}}, {"wait": 0.1},)"
          R"( {"sample": {"who": "player", "every": 0}},)"
          R"( {"place_player": {"pos": [1, 0, 0], "gun": "Pistol"}}, {"wait": 0.05},)"
          R"( {"sample": {"who": "player", "every": 0}}]})",
          placed),
      0);
  std::vector<json> player_samples;
  for (const json& j : placed)
    if (j.value("who", "") == "player") player_samples.push_back(j);
  ASSERT_EQ(player_samples.size(), 2u);
  EXPECT_GT(player_samples[0]["reloading"].get<double>(), 0.0) << "the reload is under way";
  EXPECT_EQ(player_samples[0]["ammo"][0], 0);
  EXPECT_EQ(player_samples[1]["reloading"].get<double>(), 0.0);
  // The same gun is named both times, yet 0.05 s after the second placement it has a full magazine
  // and no reload running.
  EXPECT_EQ(player_samples[1]["ammo"][0], 12);

  // A field the step does not know, or a value that does not fit it, stops the script.
  for (const char* bad :
       {R"({"field": "armour", "value": 1})", R"({"field": "c4s", "value": -2})",
        R"({"field": "ammo", "value": {"Bazooka": 1}})", R"({"field": "health", "value": 150})"}) {
    // Four refusals: an unknown field, a negative count, an unknown gun and a health of 150. Each
    // is pasted in as the body of a set_player step.
    std::vector<json> none;
    EXPECT_EQ(ProbeProcess::run(
                  std::string(R"({"arena": "flat", "specimens": 0, "steps": [{"set_player": )") + bad + "}]}",
                  none),
              2)
        << bad;
  }
}

}  // namespace
