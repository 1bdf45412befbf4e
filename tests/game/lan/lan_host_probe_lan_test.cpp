// The probe's view of a hosted match, run as the probe runs: a wire peer's input frames, the
// remotes and bots by name in samples and steps, the voluntary respawn and the match's lines.
#include <gtest/gtest.h>

#include <cmath>

#include "support/probe_process.h"

namespace {
using Json = nlohmann::json;

// Keeps the order of the output, so index 0 is the earliest match.
std::vector<Json> lines_with(const std::vector<Json>& out, const char* key) {
  std::vector<Json> found;
  for (const Json& l : out)
    if (l.is_object() && l.contains(key)) found.push_back(l);
  return found;
}
// The object check must come first, since `value` throws on any JSON that is not an object.
std::vector<Json> samples_of(const std::vector<Json>& out, const std::string& who) {
  std::vector<Json> found;
  for (const Json& l : out)
    if (l.is_object() && l.value("who", "") == who) found.push_back(l);
  return found;
}
}  // namespace

TEST(LanHostProbe, ARemoteIsDrivenSampledSetAndAskedToRespawnByName) {
  // The first input frame sets the baseline of the tap counters, so the "weapon_2" tap needs a
  // second frame. The waits add up to 1.7 s, which the respawn check below relies on.
  const std::string script = R"({"seed": 3,
    "lan": {"role": "host", "port": 0, "discovery_port": 0, "name": "ann", "bots": 1},
    "steps": [
      {"peer": {"as": "b", "name": "bob", "ready": true}},
      {"wait": 0.5},
      {"peer_input": {"as": "b", "mv": [0, -1], "yaw": 0.5}},
      {"wait": 0.2},
      {"peer_input": {"as": "b", "mv": [0, -1], "yaw": 0.5, "taps": ["weapon_2"]}},
      {"wait": 1.0},
      {"sample": {"who": ["peer:bob", "bot:1"], "every": 0}},
      {"set_player": {"who": "peer:bob", "field": "grenades", "value": 3}},
      {"sample": {"who": "peer:bob", "every": 0}},
      {"lan_respawn": {"who": "bob"}},
      {"lan_status": {}}
    ]})";
  const ProbeProcess::Result r = ProbeProcess::run_script(script);
  ASSERT_EQ(r.code, 0) << r.err;
  const auto bots = lines_with(r.out, "lan_bot");
  ASSERT_FALSE(bots.empty());
  EXPECT_EQ(bots[0]["lan_bot"]["event"], "spawn");
  EXPECT_EQ(bots[0]["lan_bot"]["name"], "bot:1");
  EXPECT_EQ(bots[0]["lan_bot"]["bots"], 1);
  // A set folds repeated spot lines together, and the exact comparison also fails if any other
  // name is given a spot.
  std::set<std::string> spotted;
  for (const Json& l : lines_with(r.out, "lan_spot")) spotted.insert(l["lan_spot"]["who"].get<std::string>());
  EXPECT_EQ(spotted, (std::set<std::string>{"player", "peer:bob"}));

  const auto bob = samples_of(r.out, "peer:bob");
  // One sample comes before `set_player` and one after it, so grenades read 1 and then 3.
  ASSERT_EQ(bob.size(), 2u);
  EXPECT_EQ(bob[0]["lan"]["peer"], 2);
  EXPECT_EQ(bob[0]["lan"]["colour"], 1);
  EXPECT_EQ(bob[0]["lan"]["grenades"], 1);
  EXPECT_NEAR(bob[0]["yaw"].get<double>(), 0.5, 1e-3);
  EXPECT_EQ(bob[0]["melee_on"], true) << "the second frame's tap drew the katana";
  EXPECT_EQ(bob[1]["lan"]["grenades"], 3);
  const auto bot = samples_of(r.out, "bot:1");
  ASSERT_EQ(bot.size(), 1u);
  // Either player is a valid target, as the choice depends on where the spawns fall and who is in
  // sight.
  const std::string target = bot[0]["target"];
  EXPECT_TRUE(target == "player" || target == "peer:bob") << target;

  const auto respawn = lines_with(r.out, "lan_respawn");
  ASSERT_EQ(respawn.size(), 1u);
  // Bob is alive but still inside the 30 s cooldown that began when he was seated, so the request
  // is refused. After 1.7 s of waits about 28.3 s remain; a longer script must change this number
  // too.
  EXPECT_EQ(respawn[0]["lan_respawn"]["done"], false);
  EXPECT_NEAR(respawn[0]["lan_respawn"]["wait"].get<double>(), 30.0 - 1.7, 0.1);
  const auto status = lines_with(r.out, "lan_status");
  ASSERT_EQ(status.size(), 1u);
  // Names keep the case the script gave them. The bot is not in the players text and is counted on
  // its own.
  EXPECT_EQ(status[0]["lan_status"]["match"]["players"], "PLAYERS 2\nann  (HOST)\nbob");
  EXPECT_EQ(status[0]["lan_status"]["match"]["bots"], 1);
}
