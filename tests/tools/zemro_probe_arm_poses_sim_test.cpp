// Runs the built zemro-probe on the hand poses: the table's entries, a preset saved in one run
// and holding the gun in the next run over the same user data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/probe_process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Collects what each record holds under `key`, in output order; records without it are skipped, so
// an index counts the matching steps and not the lines.
std::vector<json> lines_with(const std::vector<json>& recs, const std::string& key) {
  std::vector<json> out;
  for (const json& j : recs)
    if (j.contains(key)) out.push_back(j[key]);
  return out;
}

// The empty default lets records that have no "who" pass by without an error.
std::vector<json> arms_samples(const std::vector<json>& recs) {
  std::vector<json> out;
  for (const json& j : recs)
    if (j.value("who", "") == "player") out.push_back(j["arms"]);
  return out;
}

void expect_vec(const json& got, const std::vector<double>& want, const std::string& what) {
  // A failed size check leaves this helper at once, so the loop cannot index past the end; the
  // calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i].get<double>(), want[i], 1e-4) << what << " " << i;
}

// The player with a gun at rest at the hip, then fully aimed, sampled once each.
std::string hold_and_aim(const std::string& gun) {
  // The piece ends in a comma, so another step has to follow it in the script. Aim is released
  // last, so that a second piece for another gun starts from the hip again.
  return R"( {"place_player": {"pos": [0, 0, 0], "gun": ")" + gun +
         R"("}}, {"wait": 1.0}, {"sample": {"who": "player", "every": 0}},)"
         R"( {"hold": {"action": "aim"}}, {"wait": 1.0}, {"sample": {"who": "player", "every": 0}},)"
         R"( {"release": {"action": "aim"}},)";
}

// The first run reads the table, samples the gun, then saves two presets; the second run is a new
// process that shares nothing with it but the user data folder, so what it finds there was read
// from disk.
TEST(ZemroProbeArmPoses, APresetSavedInOneRunHoldsTheGunInTheNext) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  // False leaves this process's own XDG_DATA_HOME alone; the folder is handed to both runs by
  // path.
  TempDir shared(false);
  std::vector<json> first;
  ASSERT_EQ(
      ProbeProcess::run(R"({"arena": "flat", "specimens": 0, "play_as": "arms", "steps": [)"
                        R"( {"arm_pose": {"gun": "AK-74"}}, {"arm_pose": {"gun": 4, "source": "active"}},)" +
                            hold_and_aim("AK-74") +
                            R"( {"arm_presets": {"save_preset": {"gun": "AK-74", "name": "low one",)"
                            R"( "pose": "table", "with": {"hip": [0.2, -0.2, -0.3], "eye": null}}}},)"
                            R"( {"arm_presets": {"save_preset": {"gun": "M4A1", "name": "far",)"
                            R"( "pose": "table", "with": {"aim.gun": [0, -0.092, -0.35]}}}},)"
                            R"( {"arm_pose": {"gun": "AK-74", "source": "active"}})"
                            R"(]})",
                        first, shared.path()),
      0);
  const std::vector<json> poses = lines_with(first, "arm_pose");
  // One record for each "arm_pose" step: the table's entry, the active pose of gun 4, and the
  // AK-74's active pose once its preset is saved.
  ASSERT_EQ(poses.size(), 3u);
  const std::string table = poses[0]["entry"];
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(table.rfind("\t\"AK-74\": {\n\t\t\"hip\": vec3(0.16, -0.13, -0.2079), ", 0), 0u);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 22);
  // No preset has been saved at this point, so there is no active entry to give.
  EXPECT_TRUE(poses[1]["entry"].is_null());
  const std::string saved = poses[2]["entry"];
  EXPECT_NE(saved.find("\"hip\": vec3(0.2, -0.2, -0.3)"), std::string::npos);
  // A null in "with" takes the key out of the copied pose.
  EXPECT_EQ(saved.find("\"eye\""), std::string::npos);

  const std::vector<json> stores = lines_with(first, "arm_presets");
  ASSERT_EQ(stores.size(), 2u);
  EXPECT_EQ(stores[1]["result"], "");
  EXPECT_EQ(stores[1]["presets"]["AK-74"], json::array({"LOW ONE"}));
  // Saving is enough to make a preset active, as no "use" step has run, and names come back in
  // capitals.
  EXPECT_EQ(stores[1]["active"], json({{"AK-74", "LOW ONE"}, {"M4A1", "FAR"}}));

  // The table's AK-74: seen from its eye at the hip, on the sight line aimed.
  const std::vector<json> a = arms_samples(first);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0]["pose"], json({{"source", "table"}, {"name", "AK-74"}}));
  // The holder's x is the table's hip less the rig's shift: 0.16 - 0.0875 = 0.0725.
  expect_vec(a[0]["holder"]["pos"], {0.0725, -0.142, -0.2079}, "hip");
  expect_vec(a[0]["rig"]["pos"], {-0.0875, 0, 0}, "rig at the hip");
  expect_vec(a[0]["hands"]["l"]["at"], {0.0164, -0.0494, -0.252}, "left hand");
  EXPECT_EQ(a[0]["hands"]["r"]["shown"], true);
  expect_vec(a[1]["holder"]["pos"], {0.0, -0.0658, -0.25}, "aimed");

  // The next run reads the presets before its player is made.
  std::vector<json> second;
  ASSERT_EQ(ProbeProcess::run(R"({"arena": "flat", "specimens": 0, "play_as": "arms", "steps": [)" +
                                  hold_and_aim("AK-74") + hold_and_aim("M4A1") +
                                  R"( {"arm_pose": {"gun": "AK-74", "source": "active"}},)"
                                  R"( {"arm_presets": {"use": {"gun": "M4A1", "name": ""}}})"
                                  R"(]})",
                              second, shared.path()),
            0);
  const std::vector<json> b = arms_samples(second);
  // Two samples per gun: 0 and 1 are the AK-74 at the hip and aimed, 2 and 3 the M4A1.
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0]["pose"], json({{"source", "preset"}, {"name", "LOW ONE"}}));
  expect_vec(b[0]["holder"]["pos"], {0.2, -0.212, -0.3}, "the preset's hip");
  // The preset dropped its eye, so the rig does not shift and the holder keeps the preset's x of
  // 0.2.
  expect_vec(b[0]["rig"]["pos"], {0, 0, 0}, "no eye");
  EXPECT_EQ(b[2]["pose"], json({{"source", "preset"}, {"name", "FAR"}}));
  // The depth comes from the "aim.gun" value saved as FAR, which shows only once the gun is aimed.
  EXPECT_NEAR(b[3]["holder"]["pos"][2].get<double>(), -0.35, 1e-4);
  EXPECT_EQ(lines_with(second, "arm_pose").at(0)["entry"], saved);
  // Using an empty name clears the M4A1's choice and leaves the AK-74's in place.
  EXPECT_EQ(lines_with(second, "arm_presets").at(0)["active"], json({{"AK-74", "LOW ONE"}}));
}

// Both scripts must end with exit code 2: one sets "aim.left_pole" to null, the other asks for a
// source called "mine".
TEST(ZemroProbeArmPoses, APoseThatIsNotWholeIsABadScript) {
  std::vector<json> out;
  EXPECT_EQ(ProbeProcess::run(R"({"steps": [{"arm_presets": {"save_preset": {"gun": "Rifle", "name": "x",)"
                              R"( "pose": "table", "with": {"aim.left_pole": null}}}}]})",
                              out),
            2);
  // The first script is refused before it prints a single record.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ProbeProcess::run(R"({"steps": [{"arm_pose": {"gun": "Rifle", "source": "mine"}}]})", out), 2);
}

}  // namespace
