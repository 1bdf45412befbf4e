// Runs the built zemro-probe on the pose rig and the arms' calibration mode: a rig of its own
// keeping the gun it left, the developer keys through the scene, the live fields, and the
// console and clipboard lines that keep standard output JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/probe_process.h"

namespace {

using nlohmann::json;

// Returns what is stored under the key, without the record around it, in print order.
std::vector<json> of(const std::vector<json>& recs, const char* key) {
  std::vector<json> out;
  for (const json& j : recs)
    if (j.contains(key)) out.push_back(j[key]);
  return out;
}

// Each of the five steps prints one pose_rig record, so r[i] belongs to step i: change the pistol,
// go to the rifle, come back, move the elbow, load.
TEST(ZemroProbePoseRig, ARigKeepsTheGunItLeftAndItsElbowOnTheShoulderKeepsThePole) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  std::vector<json> out;
  ASSERT_EQ(ProbeProcess::run(R"({"arena": "flat", "specimens": 0, "steps": [)"
                              R"( {"pose_rig": {"gun": "Pistol", "set": {"right_index": 0.9}}},)"
                              R"( {"pose_rig": {"gun": "Rifle"}},)"
                              R"( {"pose_rig": {"gun": "Pistol"}},)"
                              R"( {"pose_rig": {"move": {"RightElbow": {"pos": [0.2, -0.22, 0.06]}}}},)"
                              R"( {"pose_rig": {"load": true}})"
                              R"(]})",
                              out),
            0);
  const std::vector<json> r = of(out, "pose_rig");
  ASSERT_EQ(r.size(), 5u);
  // The entry is text, so it is searched for the list. The right_index of 0.9 shows up as the
  // first number of right_curl.
  EXPECT_NE(r[0]["entry"].get<std::string>().find("\"right_curl\": [0.9, 0.49, 0.49, 0.48]"),
            std::string::npos);
  // The changed entry must differ from the start, or the comparisons with r[0] below would prove
  // nothing about keeping a change.
  EXPECT_NE(r[0]["entry"], r[0]["start"]);
  EXPECT_EQ(r[2]["entry"], r[0]["entry"]) << "the pistol as it was left";
  EXPECT_EQ(r[3]["entry"], r[0]["entry"]) << "an elbow on its shoulder keeps the pole";
  // Loading drops the 0.9 and brings the entry back to its start.
  EXPECT_EQ(r[4]["entry"], r[4]["start"]);
  const json& elbow = r[4]["handles"]["RightElbow"]["pos"];
  // The elbow is back at the loaded pose too, away from the [0.2, -0.22, 0.06] it was moved to.
  // The tolerance fits the four decimals given.
  EXPECT_NEAR(elbow[0].get<double>(), 0.2922, 1e-4);
  EXPECT_NEAR(elbow[1].get<double>(), -0.4509, 1e-4);
  EXPECT_NEAR(elbow[2].get<double>(), 0.0867, 1e-4);
}

// The order of the keys matters: the first F9 comes before F7 has turned calibration on and gets
// only a notice, and the last F7 turns it off again.
TEST(ZemroProbePoseRig, KeysCalibrateTheArmsAndPrintJsonLines) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  std::vector<json> out;
  ASSERT_EQ(ProbeProcess::run(R"({"arena": "flat", "specimens": 0, "play_as": "arms", "steps": [)"
                              R"( {"place_player": {"pos": [0, 0, 0], "gun": "AK-74"}}, {"wait": 0.2},)"
                              R"( {"key": {"name": "F9"}}, {"key": {"name": "F7"}}, {"wait": 0.05},)"
                              R"( {"calibrate": {"set": {"right_index": 0.8, "eye_rot": [0, "x", 0]}}},)"
                              R"( {"key": {"name": "F10"}}, {"wait": 0.02},)"
                              R"( {"sample": {"who": "player", "every": 1}}, {"wait": 0.01},)"
                              R"( {"key": {"name": "F9"}}, {"key": {"name": "F7"}}, {"wait": 0.02},)"
                              R"( {"sample": {"who": "player", "every": 1}}, {"wait": 0.01})"
                              R"(]})",
                              out),
            0);
  const std::vector<json> lines = of(out, "console");
  // More lines may follow, but the first five are read by index.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "ViewArms: not calibrating a gun (F7)");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the line open.
  EXPECT_EQ(lines[1].get<std::string>().rfind("ViewArms: calibration on - /", 0), 0u);
  EXPECT_EQ(lines[2], "ViewArms: calibrating AK-74");
  EXPECT_NE(lines[3].get<std::string>().find("\"right_curl\": [0.8, 0.58, 0.58, 0.53]"), std::string::npos);
  EXPECT_EQ(lines[4], "ViewArms: calibration off");
  const std::vector<json> clip = of(out, "clipboard");
  // F9 is pressed twice, but one entry reaches the clipboard, the same text as on the console.
  ASSERT_EQ(clip.size(), 1u);
  EXPECT_EQ(clip[0], lines[3]);
  const std::vector<json> cal = of(out, "calibrate");
  ASSERT_EQ(cal.size(), 1u);
  // The one error is for eye_rot, which holds a text among its numbers. The right_index beside it
  // was still applied, as the 0.8 in lines[3] shows.
  EXPECT_EQ(cal[0]["errors"].size(), 1u);
  std::vector<json> samples;
  for (const json& j : out)
    if (j.value("who", "") == "player") samples.push_back(j["arms"]["calibrate"]);
  // Each sample step asks for one line a second and is followed by a wait of 0.01 s, so it yields
  // a single line.
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_TRUE(samples[0]["on"].get<bool>());
  ASSERT_TRUE(samples[0]["orbit"].is_object());
  EXPECT_NEAR(samples[0]["orbit"]["dist"].get<double>(), 0.6, 1e-4);
  EXPECT_FALSE(samples[1]["on"].get<bool>());
  // With calibration off the orbit is still listed, as null.
  EXPECT_TRUE(samples[1]["orbit"].is_null());
}

}  // namespace
