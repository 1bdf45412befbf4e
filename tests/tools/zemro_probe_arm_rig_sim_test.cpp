// Runs the built zemro-probe on the first-person arm rig: a rig of its own laid from a pose and
// from the hold table, and the rig's hands in the player's "arms" sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/probe_process.h"

namespace {

using nlohmann::json;

// Drives the probe as a separate process with JSON scripts and checks the arm data it prints. The
// tests call a run helper that fills a list of records and returns the exit code. The list is then
// narrowed to the rig payloads or to the player's sample, and coordinates are compared within a
// tolerance. Payloads keep their output order, which lets the first test match result 0 to the
// pistol step, 1 to the rifle and 2 to the katana.
std::vector<json> rigs(const std::vector<json>& recs) {
  std::vector<json> out;
  for (const json& j : recs)
    if (j.contains("arm_rig")) out.push_back(j["arm_rig"]);
  return out;
}

// The size check returns from this helper alone, so the calling test carries on after a mismatch.
// It must come first because the loop indexes got by the length of want.
void expect_vec(const json& got, const std::vector<double>& want, double tol, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i].get<double>(), want[i], tol) << what << " " << i;
}

TEST(ZemroProbeArmRig, ARigOfItsOwnLaysThePoseTheMagazineAndTheKatana) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  std::vector<json> out;
  ASSERT_EQ(
      ProbeProcess::run(R"({"arena": "flat", "specimens": 0, "steps": [)"
                        R"( {"arm_rig": {"model": "Pistol", "pose": "table"}},)"
                        R"( {"arm_rig": {"model": 1, "pose": "table", "mag_k": 1}},)"
                        R"( {"arm_rig": {"model": "katana", "frames": 3, "delta": 0.0167, "seed": true}})"
                        R"(]})",
                        out),
      0);
  const std::vector<json> r = rigs(out);
  ASSERT_EQ(r.size(), 3u);
  const json& pistol = r[0];
  expect_vec(pistol["r"]["at"], {0.001, -0.072, -0.0244}, 1e-4, "pistol right hand");
  expect_vec(pistol["r"]["joints"][0], {0.288, 0.306, 0.252}, 1e-4, "pistol right index");
  expect_vec(pistol["l"]["folds"], {0.399, 0.399}, 1e-4, "pistol left palm");
  EXPECT_NEAR(pistol["r"]["tip"].get<double>(), -0.684, 1e-4);
  // Only the katana step asks for a seed, so the pistol's record holds null here.
  EXPECT_TRUE(pistol["seed"].is_null());
  // The rifle's left hand on its magazine, fingers at 0.55 of their full bend.
  const json& rifle = r[1];
  EXPECT_TRUE(rifle["l"]["shown"].get<bool>());
  EXPECT_NEAR(rifle["l"]["joints"][0][0].get<double>(), 0.55 * 1.6, 1e-4);
  const json& katana = r[2];
  for (const char* side : {"r", "l"}) {
    EXPECT_TRUE(katana[side]["shown"].get<bool>()) << side;
    expect_vec(katana[side]["folds"], {0.2, 0.3}, 1e-4, side);
  }
  const std::string seed = katana["seed"];
  // A search that may match only at index 0 is a prefix test: the seed text has to begin with the
  // katana's entry.
  EXPECT_EQ(seed.rfind("\t\"Katana\": {\n", 0), 0u);
  EXPECT_NE(seed.find("\"right_pos\": vec3(0.0, 0.0, 0.07)"), std::string::npos);
}

TEST(ZemroProbeArmRig, ABadRigStepIsABadScript) {
  // The first test shows "table" accepted for the Pistol and "katana" accepted with frames, so the
  // first script here is refused for the pairing of the two.
  for (const char* step : {R"({"arm_rig": {"model": "katana", "pose": "table"}})",
                           R"({"arm_rig": {"model": "Pistol", "pose": "tight"}})",
                           R"({"arm_rig": {"model": "Pistol", "frames": 0}})"}) {
    const ProbeProcess::Result res = ProbeProcess::run_script(
        std::string(R"({"arena": "flat", "specimens": 0, "steps": [)") + step + "]}");
    EXPECT_EQ(res.code, 2) << step;
    EXPECT_NE(res.err.find("arm_rig"), std::string::npos) << res.err;
  }
}

TEST(ZemroProbeArmRig, ThePlayersArmsSampleCarriesEachArm) {
  std::vector<json> out;
  ASSERT_EQ(ProbeProcess::run(R"({"arena": "flat", "specimens": 0, "play_as": "arms", "steps": [)"
                              R"( {"place_player": {"pos": [0, 0, 0], "gun": "Rifle"}}, {"wait": 1.0},)"
                              R"( {"sample": {"who": "player", "every": 0}}]})",
                              out),
            0);
  const json* arms = nullptr;
  // A later player record replaces an earlier one, so the last one counts. The pointer refers into
  // out, which must not change while arms is in use.
  for (const json& j : out)
    if (j.value("who", "") == "player") arms = &j["arms"];
  ASSERT_NE(arms, nullptr);
  // At rest in the view the left wrist lies beyond reach: its shoulder is pulled 0.684 m from it.
  const json& left = (*arms)["hands"]["l"];
  // The expected numbers have three decimals, so rounding alone can account for 0.0005; the
  // tolerance sits just above that.
  expect_vec(left["shoulder"], {-0.189, -0.221, 0.039}, 6e-4, "left shoulder");
  for (const char* key : {"elbow", "wrist", "joints", "folds", "thumb", "tip", "spreads"})
    EXPECT_TRUE(left.contains(key)) << key;
}

}  // namespace
