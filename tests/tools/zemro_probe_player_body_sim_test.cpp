// Runs the built zemro-probe on the player's driven body: "player_body" in the steps and
// samples, a body of the player's kind spawned, taken over, released, and the switch of
// embodiment.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/probe_process.h"

namespace {

using nlohmann::json;

std::vector<json> samples_of(const std::vector<json>& recs, const std::string& who) {
  std::vector<json> out;
  for (const json& r : recs)
    if (r.value("who", "") == who && !r.contains("end")) out.push_back(r);
  return out;
}

TEST(ZemroProbePlayerBody, TheDrivenBodyInStepsAndSamplesTakeOverAndRelease) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  std::vector<json> recs;
  const int code = ProbeProcess::run(
      R"({"arena": "flat", "specimens": 0, "steps": [)"
      R"( {"spawn": {"as": "f", "pos": [3, 0, -3], "player_body": true, "kit": {"weapon": 1}}},)"
      R"( {"place_player": {"pos": [0, 0, 0]}}, {"wait": 0.5},)"
      R"( {"sample": {"who": ["player", "player_body", "f"], "every": 0}},)"
      R"( {"push": {"who": "player_body", "part": "chest", "impulse": [0, 0, -1]}},)"
      R"( {"place_player": {"pos": [5, 0, 5]}}, {"wait": 0.1},)"
      R"( {"sample": {"who": "player", "every": 0}},)"
      R"( {"possess": {"who": "f"}}, {"wait": 0.2},)"
      R"( {"sample": {"who": ["player", "f"], "every": 0}},)"
      R"( {"release_body": {}}, {"wait": 0.1},)"
      R"( {"sample": {"who": ["player", "f"], "every": 0}},)"
      R"( {"arms_view": {"on": true}}, {"wait": 0.1},)"
      R"( {"sample": {"who": "player", "every": 0}}]})",
      recs);
  ASSERT_EQ(code, 0);
  const std::vector<json> player = samples_of(recs, "player");
  const std::vector<json> own = samples_of(recs, "player_body");
  const std::vector<json> f = samples_of(recs, "f");
  ASSERT_EQ(player.size(), 5u);
  ASSERT_EQ(own.size(), 1u);
  ASSERT_EQ(f.size(), 3u);
  // The player's sample carries its body; the body's own sample says its head is hidden.
  const json& body = player[0]["body"];
  EXPECT_EQ(body["state"], "STAND");
  EXPECT_EQ(body["gun"], "Pistol");
  EXPECT_EQ(body["rounds"], 999);
  EXPECT_EQ(body["katana"], "none");
  EXPECT_NEAR(body["pelvis"][1].get<double>(), 0.95, 0.1);
  EXPECT_NEAR(body["eye"][1].get<double>(), player[0]["eye"][1].get<double>(), 0.05);
  EXPECT_EQ(own[0]["head_hidden"], true);
  EXPECT_EQ(f[0]["head_hidden"], false);
  EXPECT_EQ(player[0]["layer"], 0);
  // Placed elsewhere, the body goes along.
  EXPECT_NEAR(player[1]["body"]["pelvis"][0].get<double>(), 5.0, 0.3);
  EXPECT_NEAR(player[1]["body"]["pelvis"][2].get<double>(), 5.0, 0.3);
  // Taken over: the fighter is driven, its rifle in hand; released, it is a ragdoll again.
  EXPECT_EQ(player[2]["body"]["gun"], "Rifle");
  EXPECT_EQ(player[2]["current"], 1);
  EXPECT_EQ(f[1]["head_hidden"], true);
  EXPECT_TRUE(player[3]["body"].is_null());
  EXPECT_EQ(f[2]["head_hidden"], false);
  EXPECT_EQ(player[3]["ammo"][1], 30);
  // To "ARMS": the capsule takes hits again.
  EXPECT_EQ(player[4]["layer"], 2);

  // A possess of a body no step spawned is a bad script.
  std::vector<json> bad;
  EXPECT_EQ(ProbeProcess::run(R"({"steps": [{"possess": {"who": "nobody"}}]})", bad), 2);
}

}  // namespace
