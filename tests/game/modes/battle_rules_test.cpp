// The point battle's score-keeping: who counts on the point, the capture rate, the out timers
// and the end tests in their order.
#include <gtest/gtest.h>

#include <optional>

#include "game/modes/battle_rules.h"

namespace {

constexpr float TICK = 1.0f / 120.0f;

// Both pairs are red first. The two are set independently, so a case can have fighters fit without
// any of them on the point.
BattleRules::Counts counts(int red_on, int blue_on, int red_fit, int blue_fit) {
  BattleRules::Counts c;
  c.on_point = {red_on, blue_on};
  c.fit = {red_fit, blue_fit};
  return c;
}

/// Runs ticks until an end or `limit` s; the time of the end and the outcome.
std::pair<float, std::optional<BattleRules::Outcome>> run(BattleRules& rules, const BattleRules::Counts& c,
                                                          float limit, float t0 = 0.0f) {
  // t0 moves only the clock. Control and the out timers live in rules, so a second call on the
  // same object carries on from the first, which lets a test chain phases.
  float t = t0;
  while (t < limit) {
    t += TICK;
    if (auto o = rules.step(TICK, t, c)) return {t, o};
  }
  return {t, std::nullopt};
}

TEST(BattleRules, TheHeightWindowAndTheCircleAreOpenAtTheirEdges) {
  // Away from the origin, so a check that forgot to subtract the point would fail.
  const glm::vec3 point{1.5f, 0.0f, 0.5f};
  struct Case {
    glm::vec3 offset;
    bool on;
  };
  // The diagonal pairs tell a circle from a square: 2.8 on both axes is 3.96 m out and inside, 2.9
  // is 4.10 m and outside.
  const Case cases[] = {
      {{0, 0.95f, 0}, true},    {{0, 1.599f, 0}, true}, {{0, 1.6f, 0}, false}, {{0, -0.499f, 0}, true},
      {{0, -0.5f, 0}, false},   {{3.99f, 1, 0}, true},  {{4.0f, 1, 0}, false}, {{0, 1, -4.0f}, false},
      {{2.8f, 1, 2.8f}, true},  {{2.9f, 1, 2.9f}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BattleRules::on_point(point + c.offset, point), c.on) << c.offset.x << " " << c.offset.y << " "
                                                                     << c.offset.z;
}

TEST(BattleRules, MoreFightersTakeTheNeutralPointFasterUpToFour) {
  // One fighter needs 40 s, and each further one adds a quarter of his rate: two give 1.25 and 32
  // s, four give 1.75. Seven take as long as four.
  const struct {
    int n;
    float seconds;
  } cases[] = {{1, 40.0f}, {2, 32.0f}, {3, 40.0f / 1.5f}, {4, 40.0f / 1.75f}, {7, 40.0f / 1.75f}};
  for (const auto& c : cases) {
    BattleRules rules;
    rules.start();
    // One blue is kept fit; with none, the out timer would end the fight after 3 s, long before
    // the capture.
    const auto [t, outcome] = run(rules, counts(c.n, 0, c.n, 1), 60.0f);
    ASSERT_TRUE(outcome) << c.n;
    EXPECT_NEAR(t, c.seconds, 2 * TICK) << c.n;
    EXPECT_EQ(outcome->team, 0);
    EXPECT_EQ(outcome->reason, "took the point");
  }
  BattleRules blue;
  blue.start();
  const auto [t, outcome] = run(blue, counts(0, 2, 1, 2), 60.0f);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->team, 1);
  EXPECT_FLOAT_EQ(blue.control(), -1.0f);
}

TEST(BattleRules, AContestedPointHoldsAndTheOtherSideBringsItBackThroughNeutral) {
  BattleRules rules;
  rules.start();
  rules.set_control(0.5f);
  EXPECT_FALSE(run(rules, counts(2, 3, 2, 3), 10.0f).second);
  EXPECT_FLOAT_EQ(rules.control(), 0.5f) << "contested";
  EXPECT_FALSE(run(rules, counts(0, 0, 2, 3), 20.0f, 10.0f).second);
  EXPECT_FLOAT_EQ(rules.control(), 0.5f) << "an empty point does not decay";
  // From 0.5 to -1 is 1.5 of control, and at 1/40 a second that takes 60 s. The clock goes on from
  // 20 s, so the end comes near 80 s, well inside the time limit.
  const auto [t, outcome] = run(rules, counts(0, 1, 2, 3), 200.0f, 20.0f);
  ASSERT_TRUE(outcome);
  EXPECT_NEAR(t - 20.0f, 60.0f, 2 * TICK) << "1.5 of control at one fighter's rate";
  EXPECT_EQ(outcome->team, 1);
}

TEST(BattleRules, ASideOutForMoreThanThreeSecondsLosesAndBothOutIsADraw) {
  struct Case {
    BattleRules::Counts c;
    int team;
    const char* reason;
  };
  const Case cases[] = {
      {counts(0, 0, 0, 2), 1, "put the other side out of action"},
      {counts(0, 0, 3, 0), 0, "put the other side out of action"},
      {counts(0, 0, 0, 0), -1, "nobody left standing"},
  };
  for (const Case& c : cases) {
    BattleRules rules;
    rules.start();
    const auto [t, outcome] = run(rules, c.c, 10.0f);
    ASSERT_TRUE(outcome) << c.reason;
    EXPECT_NEAR(t, 3.0f, 2 * TICK);
    // The timer must pass 3 s, not just reach it, so the end falls on a later tick.
    EXPECT_GT(t, 3.0f);
    EXPECT_EQ(outcome->team, c.team);
    EXPECT_EQ(outcome->reason, c.reason);
  }
  // A fighter back on his feet resets his side's timer.
  BattleRules rules;
  rules.start();
  EXPECT_FALSE(run(rules, counts(0, 0, 0, 1), 2.9f).second);
  // A tenth of a second on his feet is enough. Without the reset, the two spells of 2.9 s would
  // add up to 5.8 s and the last run would end the fight.
  EXPECT_FALSE(run(rules, counts(0, 0, 1, 1), 3.0f, 2.9f).second);
  EXPECT_FLOAT_EQ(rules.out_t()[0], 0.0f);
  EXPECT_FALSE(run(rules, counts(0, 0, 0, 1), 5.9f, 3.0f).second);
}

TEST(BattleRules, TheTimeLimitGoesToTheLeanThenTheStandingThenADraw) {
  struct Case {
    float control;
    BattleRules::Counts c;
    int team;
    const char* reason;
  };
  // The values sit on both sides of the lean needed: 0.04 is too little and passes the decision to
  // the fighters left standing, 0.06 wins outright. Team -1 is a draw.
  const Case cases[] = {
      {0.04f, counts(0, 0, 3, 3), -1, "time ran out"},
      {0.06f, counts(0, 0, 3, 3), 0, "held more of the point when time ran out"},
      {-0.06f, counts(0, 0, 3, 3), 1, "held more of the point when time ran out"},
      {0.04f, counts(0, 0, 2, 3), 1, "had more left standing when time ran out"},
  };
  for (const Case& c : cases) {
    BattleRules rules;
    rules.start();
    rules.set_control(c.control);
    // Time is an argument, so the limit can be tested without running seven minutes. A single tick
    // also keeps the out timers from playing any part.
    EXPECT_FALSE(rules.step(TICK, 420.0f, c.c)) << "the limit itself is not past";
    const auto outcome = rules.step(TICK, 420.0f + TICK, c.c);
    ASSERT_TRUE(outcome) << c.reason;
    EXPECT_EQ(outcome->team, c.team) << c.reason;
    EXPECT_EQ(outcome->reason, c.reason);
  }
}

}  // namespace

#include "game/modes/battle_log.h"

namespace {

TEST(BattleLog, ALineLivesSixSecondsFadingInItsLastAndAnEighthPushesTheOldestOut) {
  BattleLog log;
  log.add("first");
  // The ages add up to 4.5, 5.5 and 6 s. Fading starts at 5 s, so half a second into it the
  // opacity is 0.5, and at exactly 6 s the line is gone.
  log.age(4.5f);
  EXPECT_FLOAT_EQ(BattleLog::opacity(log.lines()[0]), 1.0f);
  log.age(1.0f);
  EXPECT_NEAR(BattleLog::opacity(log.lines()[0]), 0.5f, 1e-5f);
  log.age(0.5f);
  EXPECT_TRUE(log.lines().empty());
  for (int i = 0; i < 8; ++i) log.add("line " + std::to_string(i));
  ASSERT_EQ(log.lines().size(), 7u);
  EXPECT_EQ(log.lines().front().text, "line 1");
}

}  // namespace
