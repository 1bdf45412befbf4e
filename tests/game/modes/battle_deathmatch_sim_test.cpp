// The deathmatch in a session: every death scores for the other side, the down rule, respawns
// and their spots, the corpse limit and the guns it frees, the player's slot coming back, the
// winning score and the goals the fighters are sent to. Fighters are placed unarmed unless a
// case needs guns, and their minds are off after the start, so deaths come only from the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle_session.h"
#include "game/modes/capture_bar.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/ui/label.h"

namespace {

using Cause = RagdollPhysiology::DeathCause;
constexpr int RESPAWN_TICKS = 600;  // 5 s of ticks

/// Reds west and blues east, 30 m apart, placed and started with every mind off.
std::vector<ActiveRagdoll*> deathmatch_of(BattleSession& s, const std::vector<glm::vec3>& reds,
                                          const std::vector<glm::vec3>& blues, int weapon = -1) {
  Battle& b = s.battle();
  for (const glm::vec3& at : reds) b._place(fighter_spec(0, at, "AGGRESSIVE", weapon));
  for (const glm::vec3& at : blues) b._place(fighter_spec(1, at, "AGGRESSIVE", weapon));
  s.scene.step_many(3);
  b._start_fight();
  std::vector<ActiveRagdoll*> z = b.zemros();
  for (ActiveRagdoll* r : z) r->ai_enabled = false;
  s.scene.step();  // the first tick: orders, guns remembered, labels
  return z;
}

const std::vector<glm::vec3> FOUR_REDS{{-15, 0, -6}, {-15, 0, -2}, {-15, 0, 2}, {-15, 0, 6}};
const std::vector<glm::vec3> FOUR_BLUES{{15, 0, -6}, {15, 0, -2}, {15, 0, 2}, {15, 0, 6}};

void cripple(ActiveRagdoll* r, float hp) {
  RagdollInspector::leg_hp(*r) = {hp, hp};
}

TEST(BattleDeathmatch, EveryDeathScoresForTheOtherSideAndTwentySecondsDownIsDeath) {
  BattleSession s(true);
  Battle& b = s.battle();
  const std::vector<ActiveRagdoll*> z =
      deathmatch_of(s, {{-15, 0, 0}, {-15, 0, 6}}, {{15, 0, 0}, {15, 0, 6}});
  EXPECT_EQ(b.labels()[0], "RED  0");
  // A red dying of anything at all, his own side's fire included, is a point for blue.
  z[0]->die_of(Cause::TRAUMA);
  s.scene.step();
  EXPECT_EQ(b.score(), (std::array<int, 2>{0, 1}));
  EXPECT_EQ(b.dead_t()[0], 0.0);
  EXPECT_EQ(b.corpses(), std::vector<ActiveRagdoll*>{z[0]});
  s.scene.step();
  EXPECT_EQ(b.labels()[1], "1  BLUE") << "the labels show the score of the tick before";

  // Two blues lose their legs; one gets them back at 19 s and its down time starts again.
  cripple(z[2], 0.0f);
  cripple(z[3], 0.0f);
  for (int tick = 1; tick <= 20 * 120; ++tick) {
    if (tick == 19 * 120) cripple(z[3], 1.0f);
    if (tick == 19 * 120 + 1) {
      EXPECT_EQ(b.down_t()[3], 0.0);
      cripple(z[3], 0.0f);
    }
    s.scene.step();
  }
  EXPECT_FALSE(z[2]->is_dead()) << "down for exactly 20 s";
  EXPECT_EQ(b.score()[0], 0);
  s.scene.step();
  ASSERT_TRUE(z[2]->is_dead());
  EXPECT_EQ(z[2]->telemetry()["cause"], "OUT OF ACTION");
  EXPECT_EQ(b.score()[0], 1) << "the down rule's death counts in its own tick";
  EXPECT_FALSE(z[3]->is_dead());
}

TEST(BattleDeathmatch, ThePlayersSlotComesBackFiveSecondsAfterTheCountWithThePlayerInIt) {
  BattleSession s(true);
  Battle& b = s.battle();
  const std::vector<ActiveRagdoll*> z = deathmatch_of(s, {{-15, 0, 0}, {-15, 0, 6}}, {{15, 0, 0}});
  b._take_control(z[0]);
  ASSERT_TRUE(b.playing);
  s.scene.step();
  EXPECT_EQ(b.status_line()->text(), "FIRST TO 50 KILLS");
  z[0]->die_of(Cause::OUT_OF_ACTION);
  s.scene.step();  // counted
  EXPECT_EQ(b.status_line()->text(), "YOU'RE BACK IN 5");
  std::vector<std::string> shown;
  for (int tick = 1; tick <= RESPAWN_TICKS; ++tick) {
    s.scene.step();
    if (tick % 120 == 60) shown.push_back(b.status_line()->text());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"YOU'RE BACK IN 5", "YOU'RE BACK IN 4", "YOU'RE BACK IN 3",
                                             "YOU'RE BACK IN 2", "YOU'RE BACK IN 1"}));
  EXPECT_EQ(b.zemros()[0], z[0]) << "5 s after the count: not yet";
  const size_t lines = s.log.size();
  s.scene.step();
  ActiveRagdoll* back = b.zemros()[0];
  ASSERT_NE(back, z[0]);
  EXPECT_EQ(s.count_since(lines, " is back"), 1);
  EXPECT_EQ(b.dead_t()[0], -1.0);
  // Nobody near: his own placed spot.
  const glm::vec3 c = back->center();
  EXPECT_NEAR(glm::length(glm::vec2(c.x + 15.0f, c.z)), 0.0f, 0.5f);
  EXPECT_TRUE(b.playing);
  EXPECT_EQ(dynamic_cast<Main*>(s.scene.current_view())->player->body(), back);
  EXPECT_EQ(b.you_slot(), 0);
  EXPECT_EQ(b.corpses(), std::vector<ActiveRagdoll*>{z[0]}) << "the old body stays where it lies";
}

TEST(BattleDeathmatch, ARespawnAvoidsEnemiesNearItsSpotAndBodiesOnOthers) {
  // Red spots: 0 with a blue 5.8 m off, 1 with its red standing on it, 2 left bare (its fighter
  // gone, as one that walked off would be). The bare one is farther from the blue than 0's own.
  BattleSession s(true);
  Battle& b = s.battle();
  const std::vector<ActiveRagdoll*> z =
      deathmatch_of(s, {{-15, 0, 0}, {-15, 0, 14}, {-15, 0, 8}}, {{-10, 0, -3}, {15, 0, 0}});
  z[0]->die_of(Cause::TRAUMA);
  z[2]->die_of(Cause::TRAUMA);
  s.scene.step();
  b._clear_corpse(z[2]);
  s.scene.step();
  ASSERT_EQ(b.zemros()[2], nullptr);
  auto at = [](const glm::vec3& p, float x, float z_) {
    return glm::length(glm::vec2(p.x - x, p.z - z_)) < 1e-4f;
  };
  EXPECT_TRUE(at(b._spawn_spot(0), -15, 8)) << "the safest spot not taken; 1's is 17.7 m off but occupied";
  // With the near blue dead the own spot is safe again.
  z[3]->die_of(Cause::TRAUMA);
  s.scene.step();
  EXPECT_TRUE(at(b._spawn_spot(0), -15, 0));
}

TEST(BattleDeathmatch, TheSeventhCorpseClearsTheOldestAndItsGunUnlessSomeoneHasIt) {
  for (const bool claimed : {false, true}) {
    SCOPED_TRACE(claimed ? "the gun is claimed" : "the gun lies unclaimed");
    BattleSession s(true);
    Battle& b = s.battle();
    const std::vector<ActiveRagdoll*> z = deathmatch_of(s, FOUR_REDS, FOUR_BLUES, Gun::RIFLE);
    Handle<WeaponPickup> gun = z[0]->gun.get();
    ASSERT_TRUE(gun.get());
    for (int i = 0; i < 6; ++i) {
      z[size_t(i)]->die_of(Cause::TRAUMA);
      s.scene.step();
    }
    ASSERT_EQ(b.corpses().size(), 6u);
    EXPECT_EQ(b.remembered_gun(z[0]), gun.get());
    if (claimed) gun->claimed_by = z[7];
    const size_t lines = s.log.size();
    z[6]->die_of(Cause::TRAUMA);
    s.scene.step();
    const std::vector<ActiveRagdoll*> kept = b.corpses();
    EXPECT_EQ(kept.size(), 6u);
    EXPECT_EQ(std::find(kept.begin(), kept.end(), z[0]), kept.end());
    // Its slot still waited: it comes back at once.
    EXPECT_NE(b.zemros()[0], z[0]);
    EXPECT_EQ(b.dead_t()[0], -1.0);
    EXPECT_EQ(s.count_since(lines, " is back"), 1);
    s.scene.step();
    EXPECT_EQ(gun.get() != nullptr, claimed);
    EXPECT_EQ(b.score(), (std::array<int, 2>{3, 4}));
  }
}

TEST(BattleDeathmatch, ThePlayersBodyIsKeptWhileTheViewShowsItThenTrimmedLikeAnyOther) {
  BattleSession s(true);
  Battle& b = s.battle();
  const std::vector<ActiveRagdoll*> z = deathmatch_of(s, FOUR_REDS, FOUR_BLUES);
  Player* p = dynamic_cast<Main*>(s.scene.current_view())->player;
  b._take_control(z[0]);
  for (int i = 0; i < 7; ++i) {
    z[size_t(i)]->die_of(Cause::TRAUMA);
    s.scene.step();
  }
  std::vector<ActiveRagdoll*> kept = b.corpses();
  ASSERT_TRUE(b.playing);
  EXPECT_EQ(kept.front(), z[0]) << "passed over while the view still shows it";
  EXPECT_EQ(std::find(kept.begin(), kept.end(), z[1]), kept.end()) << "the next oldest went instead";
  while (b.playing) s.scene.step();
  ASSERT_LT(b.dead_t()[0], Battle::RESPAWN_T);
  z[7]->die_of(Cause::TRAUMA);
  s.scene.step();
  kept = b.corpses();
  EXPECT_EQ(std::find(kept.begin(), kept.end(), z[0]), kept.end());
  EXPECT_TRUE(b.playing) << "his slot came back at once, with the player in it";
  EXPECT_EQ(p->body(), b.zemros()[0]);
}

TEST(BattleDeathmatch, BothSidesReachingTheScoreInOneTickGiveRedTheWin) {
  BattleSession s(true);
  Battle& b = s.battle();
  const std::vector<ActiveRagdoll*> z = deathmatch_of(s, {{-15, 0, 0}}, {{15, 0, 0}});
  ASSERT_TRUE(b.set_score(49, 49));
  EXPECT_FALSE(b.set_score(51, 0));
  EXPECT_FALSE(b.set_score(0, -1));
  z[0]->die_of(Cause::TRAUMA);
  z[1]->die_of(Cause::TRAUMA);
  s.scene.step();
  EXPECT_EQ(b.phase(), Battle::Phase::OVER);
  EXPECT_TRUE(s.logged("RED team wins: first to 50 kills"));
  s.scene.step();
  EXPECT_EQ(b.capture_bar()->scores, (std::array<float, 2>{1.0f, 1.0f}));
  EXPECT_EQ(b.labels()[0], "RED  50");
  EXPECT_EQ(b.labels()[1], "50  BLUE");
  // Over: the dead stay dead.
  s.scene.step_many(RESPAWN_TICKS + 1);
  EXPECT_EQ(b.zemros()[0], z[0]);
}

TEST(BattleDeathmatch, AFightersObjectiveFollowsItsGoalOnlyPastThreeMetres) {
  BattleSession s(true);
  Battle& b = s.battle();
  const std::vector<ActiveRagdoll*> z = deathmatch_of(s, {{-15, 0, 0}}, {{15, 0, 0}});
  s.scene.step();
  ActiveRagdoll* red = z[0];
  ASSERT_TRUE(red->objective());
  EXPECT_EQ(red->objective_name(), "the enemy");
  EXPECT_EQ(red->order(), ActiveRagdoll::Order::CAPTURE);
  const glm::vec3 goal = b._dm_goal(red);
  EXPECT_NEAR(glm::length(glm::vec2(goal.x - z[1]->center().x, goal.z - z[1]->center().z)), 0.0f, 0.5f);
  const glm::vec3 spot{12, 0, 1};
  for (const float off : {2.0f, 3.5f}) {
    SCOPED_TRACE(off);
    red->set_objective(goal + glm::vec3(off, 0, 0), Battle::DM_OBJECTIVE);
    RagdollInspector::obj_spot(*red) = spot;
    b._direct_dm(0);
    const bool moved = off > Battle::DM_RETARGET;
    EXPECT_NEAR(glm::distance(*red->objective(), goal), moved ? 0.0f : off, 1e-4f);
    EXPECT_EQ(red->obj_spot() == spot, !moved);
  }
  // A fighter the player lets go of is sent after the enemy, not to the hidden point.
  red->set_objective(b.point(), "the point");
  b._take_control(red);
  ASSERT_TRUE(b.playing);
  b._release_control();
  ASSERT_TRUE(red->objective());
  EXPECT_NEAR(glm::distance(*red->objective(), b._dm_goal(red)), 0.0f, 1e-4f);
  EXPECT_EQ(red->objective_name(), "the enemy");
}

}  // namespace
