// The squad director in a point battle: who is sent round the flank and only once, when a team
// pushes onto the point, the bounding halves, the shared sight, and who gets no orders. The
// fighters' own minds are switched off after the start, so they stand where they were placed
// and the orders they hold are the director's alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle_session.h"
#include "game/ai/zemro_eye.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/render/camera_3d.h"

namespace {

using Order = ActiveRagdoll::Order;

// The tests fill these fields by position, so their order matters: {0, at, "AGGRESSIVE", -1, 0} is
// a red with no gun and melee 0, which makes him a katana fighter. Leaving the tail out gives an
// aggressive rifleman.
struct Placed {
  int team;
  glm::vec3 at;
  std::string personality = "AGGRESSIVE";
  int weapon = Gun::RIFLE;
  int melee = -1;
};

/// The fighters placed, the fight started with every mind off, and nothing stepped after it.
std::vector<ActiveRagdoll*> fight_of(BattleSession& s, const std::vector<Placed>& fighters) {
  Battle& b = s.battle();
  // Slots follow the order of placing, and the tests index the returned vector by it, so a case
  // that lists its reds first finds them from z[0] on.
  for (const Placed& f : fighters) b._place(fighter_spec(f.team, f.at, f.personality, f.weapon, f.melee));
  s.scene.step_many(3);
  b._start_fight();
  std::vector<ActiveRagdoll*> z = b.zemros();
  // With the minds off, the scene is not stepped again by this helper; a test drives the director
  // by calling _rules_tick itself, and distances stay as placed.
  for (ActiveRagdoll* r : z) r->ai_enabled = false;
  return z;
}

/// Three blues standing south-east of the point, off it.
const std::vector<Placed> BLUES{{1, {5, 0, -5}}, {1, {7, 0, -6}}, {1, {3, 0, -7}}};

// Takes the reds by value and appends the blues, so the reds keep slots 0 to n-1 and an expected
// flanker can be written as an index into the case's own list.
std::vector<Placed> with_blues(std::vector<Placed> reds) {
  reds.insert(reds.end(), BLUES.begin(), BLUES.end());
  return reds;
}

// Reds west of the point, farther than 10 m, listed nearest first.
TEST(BattleDirector, TheFlankerIsAnArmedNonCowardWhoIsNotTheSpearhead) {
  const Placed a{0, {-13, 0, 0.5f}}, b{0, {-15, 0, 0.5f}}, c{0, {-17, 0, 0.5f}};
  // Works on a copy, so a, b and c keep their defaults and can be dressed differently in the next
  // case.
  auto as = [](Placed p, const char* personality, int weapon = Gun::RIFLE) {
    p.personality = personality;
    p.weapon = weapon;
    return p;
  };
  struct Case {
    const char* what;
    std::vector<Placed> reds;
    int flanker;  // slot, or -1
  };
  // The nearest red, a, is the spearhead here. An armed CURIOUS is looked for first, and when that
  // one turns out to be the spearhead nobody goes, even with an AGGRESSIVE to spare. The last case
  // gives its CURIOUS weapon -1, so the search passes him over and settles on slot 1.
  const Case cases[] = {
      {"two members never flank", {as(a, "AGGRESSIVE"), as(b, "CURIOUS")}, -1},
      {"the only fit pick is the spearhead", {as(a, "CURIOUS"), as(b, "COWARD"), as(c, "COWARD")}, -1},
      {"the first CURIOUS is the spearhead: no fall back",
       {as(a, "CURIOUS"), as(b, "AGGRESSIVE"), as(c, "COWARD")},
       -1},
      {"a CURIOUS before an earlier AGGRESSIVE",
       {as(a, "AGGRESSIVE"), as(b, "AGGRESSIVE"), as(c, "CURIOUS")},
       2},
      {"the first armed non-coward", {as(a, "COWARD"), as(b, "AGGRESSIVE"), as(c, "CURIOUS", -1)}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BattleSession s;
    Battle& battle = s.battle();
    const std::vector<ActiveRagdoll*> z = fight_of(s, with_blues(k.reds));
    // One call worth a whole director interval makes it give orders once, while the fighters still
    // stand at their placed distances.
    battle._rules_tick(Battle::DIRECT_T);
    if (k.flanker < 0) {
      // No flanker must also mean no spot: a spot left set would stay for the rest of the battle,
      // as the next test shows.
      EXPECT_EQ(battle.flanker(0), nullptr);
      EXPECT_FALSE(battle.flank_at(0));
      continue;
    }
    ActiveRagdoll* f = z[size_t(k.flanker)];
    ASSERT_EQ(battle.flanker(0), f);
    // The optional is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(battle.flank_at(0));
    EXPECT_TRUE(s.logged(f->tag() + " goes round the flank"));
    EXPECT_EQ(f->order(), Order::ADVANCE);
    // Approaching along +X, the right-hand spot lies 9 m toward +Z, and the enemy is south.
    EXPECT_NEAR(battle.flank_at(0)->z, battle.point().z + Battle::FLANK_OFF, 2.5f);
    // The 2.5 m tolerance on both axes proves the side and the rough distance of the spot, not its
    // exact place.
    EXPECT_NEAR(battle.flank_at(0)->x, battle.point().x, 2.5f);
  }
}

TEST(BattleDirector, AFlankOverOrFallenIsNeverFollowedByASecond) {
  // Each way of ending the flank gets a session of its own, since a team's one flank cannot be had
  // again in the same battle.
  for (const bool fallen : {false, true}) {
    SCOPED_TRACE(fallen ? "the flanker fell" : "the flanker's bound is done");
    BattleSession s;
    Battle& b = s.battle();
    // Slot 2 is a second armed CURIOUS who is not the spearhead. He would be a fit pick once slot
    // 1 is finished, so only the once-per-battle rule keeps him from going.
    const std::vector<ActiveRagdoll*> z = fight_of(
        s, with_blues({{0, {-13, 0, 0.5f}}, {0, {-15, 0, 0.5f}, "CURIOUS"}, {0, {-17, 0, 0.5f}, "CURIOUS"}}));
    b._rules_tick(Battle::DIRECT_T);
    ActiveRagdoll* first = b.flanker(0);
    ASSERT_EQ(first, z[1]);
    if (fallen)
      first->die_of(RagdollPhysiology::DeathCause::OUT_OF_ACTION);
    else
      RagdollInspector::order_done(*first) = true;
    // Copied before the later ticks, so the exact comparison below shows that the spot is neither
    // cleared nor worked out afresh.
    const glm::vec3 spot = *b.flank_at(0);
    for (int second = 0; second < 5; ++second) b._rules_tick(Battle::DIRECT_T);
    EXPECT_EQ(b.flanker(0), nullptr);
    ASSERT_TRUE(b.flank_at(0)) << "the spot stays set for the whole battle";
    EXPECT_EQ(*b.flank_at(0), spot);
    // The count runs from the first log line and over both teams, so it holds only because the
    // blues, who could flank as well, are pushing instead.
    EXPECT_EQ(s.count_since(0, "goes round the flank"), 1) << "the blues all push onto the point";
    if (!fallen) {
      // By distance slots 0, 1 and 2 fall into halves 0, 1 and 0. Six director ticks have passed,
      // fewer than the nine for which half 0 moves, so slot 1 in half 1 must be holding, and a
      // hold carries no goal.
      EXPECT_EQ(first->order(), Order::HOLD) << "back with the rest: his half holds";
      EXPECT_FALSE(first->order_goal());
    }
  }
}

// Two reds within 10 m of the point and one far behind, against four blues off the point.
TEST(BattleDirector, AnOutnumberedTeamPushesOnlyWithAReason) {
  // setup is a plain function pointer, so the lambdas may capture nothing and get the battle and
  // the fighters as arguments. first_tick is the length of the single rules tick; 61 s carries the
  // fight past the 60 s mark in one call.
  struct Case {
    const char* what;
    void (*setup)(Battle&, const std::vector<ActiveRagdoll*>&);
    float first_tick;
    bool near_capture, far_capture;
  };
  const Case cases[] = {
      {"outnumbered, under 60 s: bounding", [](Battle&, const std::vector<ActiveRagdoll*>&) {},
       Battle::DIRECT_T, false, false},
      {"after 60 s the near ones take the point", [](Battle&, const std::vector<ActiveRagdoll*>&) {}, 61.0f,
       true, false},
      {"the enemy leads the capture",
       [](Battle& b, const std::vector<ActiveRagdoll*>&) { b.set_control(-0.2f); }, Battle::DIRECT_T, true,
       false},
      {"no fit enemy: everyone at once",
       [](Battle&, const std::vector<ActiveRagdoll*>& z) {
         // Slots 0 to 2 are the reds, so the loop starts at 3 and puts all four blues out.
         for (size_t i = 3; i < z.size(); ++i) z[i]->die_of(RagdollPhysiology::DeathCause::OUT_OF_ACTION);
       },
       Battle::DIRECT_T, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BattleSession s;
    Battle& b = s.battle();
    const std::vector<ActiveRagdoll*> z = fight_of(s, {{0, {-3, 0, 6}},
                                                       {0, {-5, 0, 5}},
                                                       {0, {-16, 0, -16}},
                                                       {1, {5, 0, -12}},
                                                       {1, {7, 0, -12}},
                                                       {1, {9, 0, -12}},
                                                       {1, {11, 0, -12}}});
    // Has to come after fight_of, because a setup may need the fighters by slot.
    k.setup(b, z);
    b._rules_tick(k.first_tick);
    // Comparing two bools checks both directions: where near_capture is false, a CAPTURE order
    // fails the case too.
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(z[size_t(i)]->order() == Order::CAPTURE, k.near_capture) << "red " << i;
    EXPECT_EQ(z[2]->order() == Order::CAPTURE, k.far_capture);
    // Shows that the far red was given something to do, so "not CAPTURE" above cannot pass merely
    // because the director skipped him.
    EXPECT_NE(z[2]->order(), Order::NONE);
  }
}

TEST(BattleDirector, ThePlayersFighterAndKatanaFightersGetNoOrdersButCountAsFoes) {
  BattleSession s;
  Battle& b = s.battle();
  // Three blues within 10 m of the point face four fit reds, two of them the player's and a
  // katana fighter: outnumbered, they do not push.
  const std::vector<ActiveRagdoll*> z = fight_of(s, {{0, {-10, 0, 8}},
                                                     {0, {-12, 0, 8}, "AGGRESSIVE", -1, 0},
                                                     {0, {-14, 0, 8}},
                                                     {0, {-16, 0, 8}},
                                                     {1, {5, 0, -3}},
                                                     {1, {6, 0, -5}},
                                                     {1, {4, 0, -6}}});
  b._take_control(z[0]);
  ASSERT_TRUE(b.playing);
  // Checks the fixture itself: if melee 0 did not put him in this group, the missing order below
  // would prove nothing about katana fighters.
  ASSERT_TRUE(z[1]->is_in_group("blade"));
  b._rules_tick(Battle::DIRECT_T);
  EXPECT_EQ(z[0]->order(), Order::NONE);
  EXPECT_EQ(z[1]->order(), Order::NONE);
  // An ordinary red of the same team does get an order, so the director ran for this side and left
  // the other two out on purpose.
  EXPECT_NE(z[2]->order(), Order::NONE);
  // If the player's fighter and the katana fighter were not counted, the blues would be three
  // against two and no longer outnumbered. Their orders therefore reveal the count.
  for (size_t i = 4; i < 7; ++i) {
    EXPECT_NE(z[i]->order(), Order::CAPTURE) << "blue " << i;
    EXPECT_NE(z[i]->order(), Order::NONE) << "blue " << i;
  }
}

TEST(BattleDirector, HalvesBoundInTurnsAndSteadyOrdersLogNothing) {
  BattleSession s;
  Battle& b = s.battle();
  // Cowards never flank; placed out of order of distance, so the deal is by distance alone.
  const std::vector<ActiveRagdoll*> z = fight_of(s, {{0, {-14.5f, 0, 0.5f}, "COWARD"},
                                                     {0, {-12.5f, 0, 0.5f}, "COWARD"},
                                                     {0, {-15.5f, 0, 0.5f}, "COWARD"},
                                                     {0, {-13.5f, 0, 0.5f}, "COWARD"},
                                                     {1, {16, 0, -14}},
                                                     {1, {17, 0, -14}},
                                                     {1, {18, 0, -14}},
                                                     {1, {19, 0, -14}}});
  // Nearest first: slot 1, 3, 0, 2 take halves 0, 1, 0, 1.
  EXPECT_EQ((std::vector<int>{b.half_of(z[0]), b.half_of(z[1]), b.half_of(z[2]), b.half_of(z[3])}),
            (std::vector<int>{0, 0, 1, 1}));
  auto orders = [&] {
    return std::vector<Order>{z[0]->order(), z[1]->order(), z[2]->order(), z[3]->order()};
  };
  // Counts by the four reds' tags, because the blues are directed in the same ticks and may log
  // moves of their own.
  auto moves_up = [&](size_t from) {
    int n = 0;
    for (int i = 0; i < 4; ++i) n += s.count_since(from, z[size_t(i)]->tag() + " moves up");
    return n;
  };
  // Indexed by slot, not by distance: slots 0 and 1 are half 0, slots 2 and 3 are half 1.
  const std::vector<Order> first{Order::ADVANCE, Order::ADVANCE, Order::HOLD, Order::HOLD};
  const std::vector<Order> second{Order::HOLD, Order::HOLD, Order::ADVANCE, Order::ADVANCE};
  b._rules_tick(Battle::DIRECT_T);
  EXPECT_EQ(orders(), first);
  EXPECT_EQ(moves_up(0), 2);
  // Marks the log after the first orders, so the counts below cover only lines added since.
  const size_t steady = s.log.size();
  // Eight more ticks make nine with the one above. The change needs more than 9 s, so it comes on
  // the tenth tick.
  for (int second_ = 2; second_ <= 9; ++second_) b._rules_tick(Battle::DIRECT_T);
  EXPECT_EQ(orders(), first) << "half 0 moves for nine seconds";
  EXPECT_EQ(moves_up(steady), 0) << "repeated orders log nothing";
  EXPECT_EQ(b.moving()[0], 0);
  b._rules_tick(Battle::DIRECT_T);
  EXPECT_EQ(orders(), second) << "the clock passed 9 s: the other half moves";
  // Exactly the two new movers, slots 2 and 3, log a line; the half that stops adds none to this
  // count.
  EXPECT_EQ(moves_up(steady), 2);
  // Movers all done with their bound hand over at once.
  RagdollInspector::order_done(*z[2]) = true;
  // Both movers have to be done. The minds are off, so the test sets the flags that the fighters
  // would otherwise earn by moving.
  RagdollInspector::order_done(*z[3]) = true;
  b._rules_tick(Battle::DIRECT_T);
  EXPECT_EQ(orders(), first);
  // The new movers must start their bound undone; if both carried a set flag, the halves would
  // swap again on the next tick.
  EXPECT_FALSE(z[0]->order_done());
}

TEST(BattleDirector, SightIsSharedWithMembersWhoSeeNothing) {
  BattleSession s;
  Battle& b = s.battle();
  const std::vector<ActiveRagdoll*> z =
      fight_of(s, {{0, {-10, 0, 0}}, {0, {-10, 0, 4}}, {0, {-10, 0, 8}}, {1, {8, 0, -8}}, {1, {8, 0, 10}}});
  ActiveRagdoll *seer = z[0], *blind = z[1], *remembers = z[2];
  const std::vector<ActiveRagdoll*> members{seer, blind, remembers}, foes{z[3], z[4]};
  const glm::vec3 own{-5, 1, -5}, old{-6, 1, 6};
  // Sharing overwrites threats and memory times, so all three members are put back before each
  // case. The times are set after the threats, so that 1 s and 5 s are the values that stand.
  auto prime = [&](bool sees) {
    seer->set_walk_target(sees ? Handle<SpatialNode>(z[4]->eye.get()) : Handle<SpatialNode>());
    seer->_see_target(sees);
    seer->_remember_threat(own);
    seer->_set_threat_memory(1.0f);
    blind->set_walk_target({});
    blind->_see_target(false);
    blind->forget_threat();
    remembers->_remember_threat(old);
    remembers->_set_threat_memory(5.0f);
  };

  prime(true);
  b._share_sight(members, foes);
  // The seer's target is the second foe in the list, so an eye position taken simply from the
  // first foe would fail.
  const glm::vec3 eye = dynamic_cast<ZemroEye*>(z[4]->eye.get())->cam->global_position();
  EXPECT_EQ(seer->last_threat_pos(), own) << "one who sees keeps his own threat";
  EXPECT_FLOAT_EQ(seer->threat_memory(), 1.0f);
  EXPECT_EQ(blind->last_threat_pos(), eye);
  EXPECT_FLOAT_EQ(blind->threat_memory(), Battle::SHARED_MEMORY);
  // Position and time are settled apart: the fresh sighting replaces the old place, while the 5 s
  // left are not cut down to the shared time.
  EXPECT_EQ(remembers->last_threat_pos(), eye);
  EXPECT_FLOAT_EQ(remembers->threat_memory(), 5.0f) << "a longer memory stays";

  prime(false);
  b._share_sight(members, foes);
  // With nobody seeing, the fallback is the middle of the foes: placed at z -8 and 10, they give
  // about z 1, raised by CENTRE_LIFT. Only a member whose memory has run out receives it.
  const glm::vec3 centre = (z[3]->center() + z[4]->center()) * 0.5f + glm::vec3(0, Battle::CENTRE_LIFT, 0);
  EXPECT_NEAR(glm::distance(blind->last_threat_pos(), centre), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(blind->threat_memory(), Battle::SHARED_MEMORY);
  EXPECT_EQ(remembers->last_threat_pos(), old) << "nobody seen: a memory still running is kept";
  EXPECT_FLOAT_EQ(remembers->threat_memory(), 5.0f);
  EXPECT_EQ(seer->last_threat_pos(), own) << "a member with a memory running";
}

}  // namespace
