// The probe's battle: a script opens it, the step places, moves the point, starts and reads;
// bad values are refused before anything runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/gun.h"
#include "game/weapons/guns.h"
#include "support/probe_process.h"

namespace {

const nlohmann::json* last_of(const std::vector<nlohmann::json>& out, const char* key) {
  for (auto it = out.rbegin(); it != out.rend(); ++it)
    if (it->contains(key)) return &*it;
  return nullptr;
}

TEST(ProbeBattle, TwoRedsOnThePointAgainstABlueOffItTakeItAndTheReadShowsTheRecords) {
  std::vector<nlohmann::json> out;
  const int code = ProbeProcess::run(R"({"battle": true, "steps": [
      {"battle": {"point": [0, 5, 0]}},
      {"battle": {"place": {"at": [2.5, 0, 0.5]}}},
      {"battle": {"place": {"at": [0.5, 0, 0.5]}}},
      {"battle": {"team": 1}},
      {"battle": {"place": {"at": [1.5, 0, 9.5]}}},
      {"battle": "start"},
      {"wait": 33},
      {"battle": "read"}]})",
                                     out);
  ASSERT_EQ(code, 0);
  bool refused = false, won = false;
  for (const nlohmann::json& l : out) {
    refused = refused || (l.contains("battle") && !l["battle"]["log"].empty() &&
                          l["battle"]["log"].back() ==
                              "The Zemros can't get there - the point goes on floor they walk on");
    // The reds fire on the blue as they go: they may put it out of action before the point is
    // theirs.
    won = won || (l.contains("log") && (l["log"] == "RED team wins: took the point" ||
                                        l["log"] == "RED team wins: put the other side out of action"));
  }
  EXPECT_TRUE(refused) << "a point in mid-air";
  EXPECT_TRUE(won);
  const nlohmann::json* read = last_of(out, "battle");
  ASSERT_NE(read, nullptr);
  const nlohmann::json& b = (*read)["battle"];
  EXPECT_EQ(b["phase"], "OVER");
  EXPECT_NEAR(b["fight_t"].get<double>(), 33.0, 0.02);
  // The blue fights back from cover: a red may be out of action by the end, and the reds have
  // reloaded from their nine spare magazines (whole ones: the magazine in the gun may be part
  // spent).
  EXPECT_EQ(b["labels"][0].get<std::string>().rfind("RED  ", 0), 0u);
  ASSERT_EQ(b["records"].size(), 3u);
  EXPECT_EQ(b["records"][0]["gun"], "Rifle");
  const int mag = Guns::WEAPONS[Gun::RIFLE].mag;
  const int rounds = b["records"][0]["rounds"].get<int>(), spare = b["records"][0]["spare"].get<int>();
  EXPECT_LE(rounds, mag);
  EXPECT_EQ(spare % mag, 0);
  EXPECT_LE(spare, 9 * mag);
  EXPECT_GT(spare, 0);
  EXPECT_FALSE(b["setup"]["shown"].get<bool>());
}

// A fighter taken over on the point: the plate at the win, ENTER the results, REMATCH the same
// records fighting at once. Without orders the other two fight from firing positions off the
// point, so the taken-over fighter standing on it alone may need the whole 40 s to take it.
TEST(ProbeBattle, ATakenOverFighterWinsAndTheRematchFightsTheSameRecords) {
  std::vector<nlohmann::json> out;
  const int code = ProbeProcess::run(R"({"battle": true, "steps": [
      {"battle": {"kit": ["SHOTGUN"]}},
      {"battle": {"place": {"at": [2.5, 0, 0.5], "as": "you"}}},
      {"battle": {"place": {"at": [0.5, 0, 0.5]}}},
      {"battle": {"key": "Tab"}},
      {"battle": {"place": {"at": [1.5, 0, 12.5]}}},
      {"battle": "start"},
      {"battle": {"take": "you"}},
      {"wait": 45},
      {"battle": "read"},
      {"battle": {"key": "Enter"}},
      {"battle": {"results": "REMATCH"}}]})",
                                     out);
  ASSERT_EQ(code, 0);
  std::vector<const nlohmann::json*> reads;
  for (const nlohmann::json& l : out)
    if (l.contains("battle") && l["battle"].is_object()) reads.push_back(&l["battle"]);
  ASSERT_GE(reads.size(), 4u);
  const nlohmann::json& won = *reads[reads.size() - 3];
  EXPECT_TRUE(won["playing"].get<bool>());
  EXPECT_EQ(won["hud"]["plate"]["title"], "RED TEAM WINS");
  // The blue fights back, so the reds may put him out of action before they hold the point.
  const std::string reason = won["hud"]["plate"]["reason"].get<std::string>();
  EXPECT_TRUE(reason == "TOOK THE POINT" || reason == "PUT THE OTHER SIDE OUT OF ACTION") << reason;
  const nlohmann::json& results = *reads[reads.size() - 2];
  EXPECT_FALSE(results["playing"].get<bool>());
  EXPECT_EQ(results["hud"]["results"], "RED TEAM WINS");
  const nlohmann::json& again = *reads.back();
  EXPECT_EQ(again["phase"], "FIGHT");
  ASSERT_EQ(again["records"].size(), 3u);
  EXPECT_EQ(again["records"][0]["gun"], "Shotgun");
}

TEST(ProbeBattle, BadValuesAreRefusedBeforeAnythingRuns) {
  const char* scripts[] = {
      R"({"battle": true, "steps": [{"battle": {"team": 2}}]})",
      R"({"battle": true, "steps": [{"battle": {"point": [0, 1e999, 0]}}]})",
      R"({"battle": true, "steps": [{"battle": {"place": {"at": [0, "up", 0]}}}]})",
      R"({"battle": true, "steps": [{"battle": "surrender"}]})",
      R"({"deathmatch": true, "steps": []})",
      R"({"battle": true, "steps": [{"battle": {"key": "Banana"}}]})",
      R"({"battle": true, "steps": [{"battle": {"follow": "nobody"}}]})",
      R"({"battle": true, "steps": [{"battle": {"kit": ["LASER"]}}]})",
      R"({"battle": true, "steps": [{"battle": {"adv": {"ai": 1}}}]})",
      R"({"battle": true, "steps": [{"battle": {"results": "QUIT"}}]})",
  };
  for (const char* s : scripts) {
    const ProbeProcess::Result r = ProbeProcess::run_script(s);
    EXPECT_EQ(r.code, 2) << s;
    EXPECT_TRUE(r.out.empty()) << s;
  }
}

}  // namespace
