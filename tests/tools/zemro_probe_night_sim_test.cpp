/*
 * Runs the probe on scripted night sessions and checks its exit code and the JSON records it
 * prints. The first test plays one script and compares three readings of the night: before a kill
 * and a free, half a second after them, and three seconds later again. Readings are picked out by
 * key in print order, so their indexes follow the script's steps. The second test feeds in scripts
 * that must end with code 2.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/probe_process.h"

namespace {
std::vector<nlohmann::json> lines_with(const std::vector<nlohmann::json>& out, const char* key) {
  std::vector<nlohmann::json> found;
  for (const nlohmann::json& l : out)
    if (l.contains(key)) found.push_back(l[key]);
  return found;
}
}  // namespace

// A night run: the rules raise their pumpkins, a kill scores, a freed one is replaced unscored,
// and the cemetery's level line carries its graves, lights and props.
TEST(ZemroProbeNight, PumpkinsByTagKillsFreesAndTheCemeteryLevel) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build zemro-probe first";
  const std::string script = R"({"night": true, "pumpkins": 3, "steps": [
      {"wait": 0.1}, {"night": "read"},
      {"shoot": {"who": "Pumpkin #02", "part": "head", "dir": [0, 0, 1], "local": true}},
      {"free": {"who": "Pumpkin #03"}},
      {"wait": 0.5}, {"night": "read"}, {"wait": 3.0}, {"night": "read"}, {"level": {}}]})";
  std::vector<nlohmann::json> out;
  ASSERT_EQ(ProbeProcess::run(script, out), 0);
  const auto night = lines_with(out, "night");
  ASSERT_EQ(night.size(), 3u);
  EXPECT_TRUE(night[0]["started"]);
  EXPECT_EQ(night[0]["pumpkins"].size(), 3u);
  // The tags start at #02 here, which is why the script shoots #02 and frees #03.
  EXPECT_EQ(night[0]["pumpkins"][0], "Pumpkin #02");
  EXPECT_EQ(night[1]["kills"], 1);
  EXPECT_EQ(night[1]["score"], "PUMPKINS SLAIN  1");
  // Two replacements are due, one for the killed and one for the freed, though just one kill was
  // counted.
  EXPECT_EQ(night[1]["pending"].size(), 2u);
  // After three more seconds both have been replaced: 1 + 2 = 3.
  EXPECT_EQ(night[2]["pumpkins"].size(), 3u);
  EXPECT_EQ(night[2]["kills"], 1);
  const auto level = lines_with(out, "level");
  ASSERT_EQ(level.size(), 1u);
  EXPECT_EQ(level[0]["rise_points"], level[0]["spawn_points"]);
  EXPECT_EQ(level[0]["props"]["fence_iron"], 78);
  // With no lights the loop below would pass without checking anything.
  ASSERT_FALSE(level[0]["lights"].empty());
  for (const nlohmann::json& l : level[0]["lights"]) {
    const double base = l["base"], energy = l["energy"];
    // The energy may stray 18 percent from its base, so a base of 2 allows 1.64 to 2.36, plus a
    // little for rounding.
    EXPECT_NEAR(energy, base, base * 0.18 + 1e-4);
  }
}

TEST(ZemroProbeNight, BadNightKeysAreRefused) {
  const char* scripts[] = {
      R"({"night": true, "pumpkins": 0, "steps": []})",
      R"({"night": true, "pumpkins": 21, "steps": []})",
      R"({"pumpkins": 4, "steps": []})",
      R"({"night": true, "steps": [{"night": "write"}]})",
  };
  for (const char* s : scripts) {
    std::vector<nlohmann::json> out;
    EXPECT_EQ(ProbeProcess::run(s, out), 2) << s;
  }
}
