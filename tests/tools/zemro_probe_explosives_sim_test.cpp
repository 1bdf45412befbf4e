// The probe's explosive steps: a thrown grenade and a planted C4 with their samples and blast
// reports, and the scripts it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/probe_process.h"
#include "support/temp_dir.h"

namespace {

using ProbeOut = ProbeProcess::Result;

ProbeOut probe(const std::string& script) {
  return ProbeProcess::run_script(script);
}

}  // namespace

// A grenade rolled 3 m in front of a ragdoll that watched the thrower, and a C4 planted on the
// floor beside it: the samples, then both blasts as the report prints them. The ragdoll's mind goes
// off once it has seen the throw, so that it stands where it is rather than diving from the
// grenade it would spot.
TEST(ZemroProbeExplosives, ThrowPlantSampleAndBlastReports) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build the probe first";
  const ProbeOut r = probe(R"({"seed": 3, "arena": "flat", "specimens": 0, "steps": [
    {"spawn": {"as": "a", "pos": [0, 0, -3]}},
    {"wait": 0.3},
    {"throw": {"as": "g", "kind": "grenade", "pos": [0, 0.05, 0], "vel": [0, 0, 0], "thrower_eye": [0, 1.62, -9]}},
    {"set": {"who": "a", "field": "ai_enabled", "value": false}},
    {"plant": {"as": "c", "from": [6, 1.62, 0], "dir": [0, -1, -0.2]}},
    {"sample": {"who": ["g", "c"], "every": 0}},
    {"wait": 5.5},
    {"sample": {"who": ["g", "c"], "every": 0}}]})");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<nlohmann::json> samples, blasts;
  for (const nlohmann::json& line : r.out) {
    if (line.contains("charge")) samples.push_back(line);
    if (line.contains("blast")) blasts.push_back(line["blast"]);
  }
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(samples[0]["charge"], "grenade");
  EXPECT_FALSE(samples[0]["stuck"].get<bool>());
  EXPECT_NEAR(samples[0]["time_left"].get<double>(), 3.0, 1e-3);
  EXPECT_TRUE(samples[1]["stuck"].get<bool>());
  EXPECT_NEAR(samples[1]["surface"].get<double>(), 0.0392, 0.001);
  EXPECT_NEAR(samples[1]["basis"][1][1].get<double>(), 1.0, 1e-3) << "+Y up on the floor";
  EXPECT_GT(samples[1]["basis"][2][2].get<double>(), 0.99) << "+Z back toward the planter";
  EXPECT_TRUE(samples[2]["gone"].get<bool>());
  EXPECT_TRUE(samples[3]["gone"].get<bool>());

  ASSERT_EQ(blasts.size(), 2u);
  const nlohmann::json& g = blasts[0];
  EXPECT_EQ(g["as"], "g");
  EXPECT_EQ(g["kind"], "Grenade");
  ASSERT_TRUE(g["caught"].contains("a"));
  EXPECT_NEAR(g["caught"]["a"].get<double>(), 0.33, 0.04);
  EXPECT_TRUE(g["pushed"].contains("a/chest"));
  EXPECT_EQ(g["fragments"].size(), 40u);
  for (const nlohmann::json& f : g["fragments"]) EXPECT_GE(f["dir"][1].get<double>(), 0.0);
  ASSERT_EQ(g["scorch"].size(), 1u);
  EXPECT_NEAR(g["scorch"][0][1].get<double>(), 2.6, 1e-4);
  // The ragdoll faced the thrower: it learns where the thrower stood.
  EXPECT_EQ(g["heard"]["a"], nlohmann::json::array({0.0, 1.62, -9.0}));
  const nlohmann::json& c = blasts[1];
  EXPECT_EQ(c["kind"], "C4");
  EXPECT_TRUE(c["heard"]["a"].is_null()) << "nobody saw this throw";
}

TEST(ZemroProbeExplosives, RefusedSteps) {
  struct Case {
    const char* what;
    const char* step;
    const char* message;
  };
  const Case cases[] = {
      {"unknown kind", R"({"throw": {"as": "x", "kind": "frag", "pos": [0, 1, 0], "vel": [0, 0, 0]}})",
       "throw: field \"kind\" must be \"grenade\" or \"c4\""},
      {"name taken", R"({"throw": {"as": "a", "kind": "c4", "pos": [0, 1, 0], "vel": [0, 0, 0]}})",
       "throw: an earlier step named \"a\" already"},
      {"no direction", R"({"plant": {"as": "x", "from": [0, 1, 0], "dir": [0, 0, 0]}})",
       "plant: field \"dir\" must not be the zero vector"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProbeOut r = probe(
        std::string(
            R"({"arena": "flat", "specimens": 0, "steps": [{"spawn": {"as": "a", "pos": [0, 0, 0]}}, )") +
        c.step + "]}");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}
