// Runs the built zemro-probe on the player's driven body: "player_body" in the steps and
// samples, a body of the player's kind spawned, taken over, released, and the switch of
// embodiment, and the body's aim from the ground in the player's sample.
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

// Knocked onto its back, the body's sample shows the gun raised lying with "fire" held (the body
// swivelled to the view, the aim full), then sitting up with "aim" held (the chest at the
// sitting height, the lying raise gone).
TEST(ZemroProbePlayerBody, TheGroundAimFieldsFollowTheLyingAndTheSittingBody) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  std::vector<json> recs;
  const int code = ProbeProcess::run(
      R"({"arena": "flat", "specimens": 0, "play_as": "body", "steps": [)"
      R"( {"place_player": {"pos": [0, 0, 0]}}, {"wait": 1.0},)"
      R"( {"push": {"who": "player_body", "part": "chest", "impulse": [0, 0, 350]}}, {"wait": 2.5},)"
      R"( {"look": {"dx": 0, "dy": -300}}, {"wait": 3.0}, {"look": {"dx": 0, "dy": 250}},)"
      R"( {"sample": {"who": "player", "every": 0}},)"
      R"( {"hold": {"action": "fire"}}, {"wait": 2.5},)"
      R"( {"sample": {"who": "player", "every": 0}},)"
      R"( {"release": {"action": "fire"}}, {"hold": {"action": "aim"}}, {"wait": 1.0},)"
      R"( {"sample": {"who": "player", "every": 0}}]})",
      recs);
  ASSERT_EQ(code, 0);
  const std::vector<json> player = samples_of(recs, "player");
  ASSERT_EQ(player.size(), 3u);
  const json& still = player[0]["body"];
  ASSERT_EQ(still["state"], "DOWN");
  EXPECT_EQ(still["lie"], "back");
  EXPECT_EQ(still["raised"], false);
  EXPECT_NEAR(still["lie_off"].get<double>(), 3.1416, 1e-3);
  EXPECT_LT(still["chest_h"].get<double>(), 0.3);
  const json& lying = player[1]["body"];
  EXPECT_EQ(lying["raised"], true);
  EXPECT_NEAR(lying["raised_t"].get<double>(), 2.5, 1e-3);
  EXPECT_GT(lying["raise_t"].get<double>(), 2.0);
  EXPECT_LT(lying["lie_off"].get<double>(), 0.7);
  EXPECT_EQ(lying["aims_lying"], true);
  EXPECT_GT(lying["up_t"].get<double>(), 1.0);
  EXPECT_EQ(lying["lying_aimed"], true);
  EXPECT_EQ(lying["prepped"], false) << "only the front prepares the arm";
  EXPECT_EQ(lying["lie_stuck_t"], 0.0);
  EXPECT_EQ(lying["sit_fire"], false);
  const json& sitting = player[2]["body"];
  EXPECT_EQ(sitting["sit_fire"], true);
  EXPECT_NEAR(sitting["chest_h"].get<double>(), 0.5, 0.1);
  EXPECT_EQ(sitting["raised"], false);
  EXPECT_EQ(sitting["up_t"], 0.0);
  EXPECT_NEAR(sitting["lie_off"].get<double>(), 3.1416, 1e-3);
  EXPECT_NEAR(sitting["sit_yaw"].get<double>(), sitting["facing"].get<double>(), 1e-3);
}

// A crate taken in the left hand and carried with the view raised, at the player's 30 frames a
// second: the load held out before the legs is never a step, so the body walks on under it on its
// feet instead of climbing it (the hand lifting the crate as the feet went up it took the whole
// body off the floor and down within 2 s).
TEST(ZemroProbePlayerBody, ACrateCarriedBeforeTheLegsIsNeverClimbed) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  std::vector<json> recs;
  const int code = ProbeProcess::run(
      R"({"seed": 1, "specimens": 0, "play_as": "body", "fps": 30, "steps": [)"
      R"( {"place_player": {"pos": [0, 0, 0], "yaw": 0}},)"
      R"( {"box": {"as": "crate", "pos": [0, 0.3, -0.85], "size": [0.6, 0.6, 0.6], "mass": 12}},)"
      R"( {"wait": 1.0}, {"look": {"at": [0, 0.35, -0.85]}}, {"hold": {"action": "grab"}}, {"wait": 1.5},)"
      R"( {"look": {"at": [0, 1.3, -3]}}, {"wait": 1.0},)"
      R"( {"sample": {"who": ["player_body", "crate"], "every": 0.25}},)"
      R"( {"hold": {"action": "move_forward", "for": 4}}, {"wait": 4.5}]})",
      recs);
  ASSERT_EQ(code, 0);
  const std::vector<json> body = samples_of(recs, "player_body");
  const std::vector<json> crate = samples_of(recs, "crate");
  ASSERT_GE(body.size(), 16u);
  for (size_t i = 0; i < body.size(); ++i) {
    SCOPED_TRACE("sample " + std::to_string(i));
    EXPECT_EQ(body[i]["state"], "STAND");
    EXPECT_LT(body[i]["pelvis"][1].get<double>(), 1.1);
    EXPECT_LT(body[i]["lowest"].get<double>(), 0.15);
    EXPECT_GT(crate[i]["pos"][1].get<double>(), 0.9);  // still carried up before the chest
  }
  EXPECT_LT(body.back()["pelvis"][2].get<double>(), -3.0);  // it walked on with the crate
}

}  // namespace
