// The probe's mind steps: a team body spawned with its eye, a body watching nothing, the mind
// sample, heard shots and near misses by name and for all, the exact player shot that a friend
// sees kill, the mind's settable fields, and the scripts it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/probe_process.h"

namespace {

using ProbeOut = ProbeProcess::Result;

// The mind of each sample line of `who`, in order.
std::vector<nlohmann::json> minds(const ProbeOut& r, const std::string& who) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& line : r.out)
    if (line.value("who", "") == who && line.contains("mind")) out.push_back(line["mind"]);
  return out;
}

bool logged(const ProbeOut& r, const std::string& tail) {
  for (const nlohmann::json& line : r.out)
    if (line.contains("log")) {
      const std::string l = line["log"];
      if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0) return true;
    }
  return false;
}

}  // namespace

// A shot heard by one name, a near miss for all, and what the samples show of them.
TEST(ZemroProbeMind, HeardShotsNearMissesAndTheSample) {
  ASSERT_TRUE(std::filesystem::exists(ProbeProcess::path())) << "build the probe first";
  const ProbeOut r = ProbeProcess::run_script(R"({"arena": "flat", "specimens": 0, "steps": [
    {"spawn": {"as": "a", "pos": [0, 0, 0], "kit": {"personality": "CURIOUS"}, "target": null}},
    {"spawn": {"as": "b", "pos": [3, 0, 0], "team": 1, "kit": {"personality": "CURIOUS"}}},
    {"set": {"who": "a", "field": "suspicion", "value": 0.5}},
    {"wait": 0.5},
    {"sample": {"who": ["a", "b"], "every": 0}},
    {"heard_shot": {"who": "a", "at": [0, 1.4, -10]}},
    {"sample": {"who": "a", "every": 0}},
    {"near_miss": {"who": "all", "from": [0, 1.5, 8]}},
    {"sample": {"who": ["a", "b"], "every": 0}}]})");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<nlohmann::json> a = minds(r, "a"), b = minds(r, "b");
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(a[0]["mode"], "WANDER");
  EXPECT_NEAR(a[0]["suspicion"].get<double>(), 0.5 - 0.02 * 0.5, 1e-3) << "fading 0.02 a second while calm";
  EXPECT_TRUE(a[0]["threat"].is_null()) << "it watches nothing";
  EXPECT_EQ(a[0]["neighbors"].size(), 1u);
  // k = 1 - 10 / 45: alert 2 + 4 k.
  EXPECT_NEAR(a[1]["alert"].get<double>(), 2.0 + 4.0 * (1.0 - 10.0 / 45.0), 0.01);
  EXPECT_EQ(a[1]["memory"], 12.0);
  EXPECT_EQ(b[0]["alert"], 0.0) << "only the one named heard it";
  for (const nlohmann::json& m : {a[2], b[1]}) {
    EXPECT_EQ(m["alert"], 6.0);
    EXPECT_EQ(m["flinch"], 1.0);
    EXPECT_EQ(m["threat"], nlohmann::json::array({0.0, 1.5, 8.0}));
  }
}

// The player's exact shot through a head 6 m off: a friend beside it sees the hit and the body.
TEST(ZemroProbeMind, APlayerShotSeenByAFriend) {
  const ProbeOut r = ProbeProcess::run_script(R"({"arena": "flat", "specimens": 0, "steps": [
    {"place_player": {"pos": [0, 0, 0]}},
    {"spawn": {"as": "victim", "pos": [0, 0, -6], "yaw": 3.14159}},
    {"spawn": {"as": "friend", "pos": [2.5, 0, -7], "yaw": 3.14159, "kit": {"personality": "CURIOUS"}}},
    {"wait": 1.0},
    {"player_fire": {"at": [0, 1.66, -6]}},
    {"sample": {"who": "friend", "every": 0}},
    {"zones": {}}]})");
  ASSERT_EQ(r.code, 0) << r.err;
  bool shot = false;
  for (const nlohmann::json& line : r.out)
    if (line.contains("player") && line["player"].contains("shot")) {
      shot = true;
      EXPECT_EQ(line["player"]["shot"]["pellets"][0]["ragdoll"], "victim");
      EXPECT_TRUE(line["player"]["shot"]["pellets"][0]["killed"].get<bool>());
    }
  EXPECT_TRUE(shot);
  EXPECT_TRUE(logged(r, " saw Zemro #01 get shot"));
  EXPECT_TRUE(logged(r, " witnessed a dead specimen!"));
  const std::vector<nlohmann::json> m = minds(r, "friend");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_GE(m[0]["alert"].get<double>(), 9.0);
  EXPECT_GT(m[0]["fear"].get<double>(), 0.4);
}

// What the steps refuse before anything runs.
TEST(ZemroProbeMind, BadScripts) {
  const std::vector<std::string> bad{
      R"({"steps": [{"heard_shot": {"who": "nobody", "at": [0, 0, 0]}}]})",
      R"({"steps": [{"spawn": {"as": "a", "pos": [0, 0, 0]}}, {"heard_shot": {"who": "a", "at": [0, 0, 0], "loud": -1}}]})",
      R"({"steps": [{"spawn": {"as": "a", "pos": [0, 0, 0]}}, {"near_miss": {"who": "a"}}]})",
      R"({"steps": [{"player_fire": {"gun": 99, "at": [0, 0, 0]}}]})",
      R"({"steps": [{"spawn": {"as": "a", "pos": [0, 0, 0], "target": "b"}}]})",
      R"({"steps": [{"spawn": {"as": "a", "pos": [0, 0, 0]}}, {"set": {"who": "a", "field": "suspicion", "value": 2}}]})",
  };
  for (const std::string& s : bad) {
    SCOPED_TRACE(s);
    EXPECT_EQ(ProbeProcess::run_script(s).code, 2);
  }
}
