// The cover and navigation questions of a ragdoll's mind, asked of standing ragdolls in small
// baked arenas: the spots behind boxes, the ordered search, fleeing, spot claims, routes, and
// what is left when there is no navigation or the input is no point.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/ai/mind_queries.h"
#include "game/core/game.h"
#include "game/modes/level.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"
#include "platform/nav/nav_service.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"
#include "support/floor_slab.h"
#include "support/box_arena.h"

namespace {

using State = RagdollBody::State;
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();


// A headless session stepped at 120 Hz: the arena (or, without one, a bare floor and no
// navigation at all) and standing ragdolls of the group "npc".
struct CoverSession {
  Scene scene;

  explicit CoverSession(std::vector<ArenaBox> boxes = {}, bool navigation = true, float floor = 40.0f) {
    Game::get().reset();
    Game::get().test_seed = 1;
    if (navigation) {
      scene.root()->add_child(std::make_unique<BoxArena>(std::move(boxes), floor));
    } else {
      add_floor_slab(*scene.root(), {floor, floor});
    }
  }
  ActiveRagdoll* ragdoll(const glm::vec3& at, double settle = 0.25) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    step(settle);
    return b;
  }
  void step(double s) {
    for (int i = 0; i < int(std::lround(s * Scene::TICKS_PER_SECOND)); ++i) scene.step();
  }
  NavMap& walk_map() { return scene.world().service<NavService>().map(); }
};

float flat(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// The body's last waypoint: the end of its path, or its goal when the path is used up.
glm::vec3 route_end(const RagdollBody& b) {
  return b.steering().destination();
}

}  // namespace

// The spots behind a box, worked out by hand for boxes whose far face the threat looks at
// straight on: lines along the face 0.8 m apart at most, 0.35 m in from the edges, hiding
// 0.55 m behind the face, firing 1.05 m behind it, corners 0.28 m in with a 0.24 m lean-out.
TEST(RagdollCoverSim, CandidatesLieBehindEachBoxAsSeenFromTheThreat) {
  struct Spot {
    float x, z;
    std::optional<glm::vec2> out;
  };
  struct Case {
    const char* what;
    ArenaBox box;
    glm::vec3 threat;
    bool fire;
    std::vector<Spot> spots;
  };
  const float q = kHalfPi;
  const Case cases[] = {
      {"3 x 1 m box, hiding",
       {{3, 1.2f, 1}, {0, 0.6f, 0}},
       {0, 1.5f, 10},
       false,
       {{0, -1.05f, {}}, {1.15f, -1.05f, {}}, {-1.15f, -1.05f, {}}}},
      {"3 x 1 m box, firing",
       {{3, 1.2f, 1}, {0, 0.6f, 0}},
       {0, 1.5f, 10},
       true,
       {{0, -1.55f, {}},
        {1.15f, -1.55f, {}},
        {-1.15f, -1.55f, {}},
        {1.22f, -1.05f, glm::vec2(1.46f, -1.05f)},
        {-1.22f, -1.05f, glm::vec2(-1.46f, -1.05f)}}},
      {"4.1 m wide box",
       {{4.1f, 1.2f, 1}, {0, 0.6f, 0}},
       {0, 1.5f, 10},
       false,
       {{0, -1.05f, {}}, {0.85f, -1.05f, {}}, {-0.85f, -1.05f, {}}, {1.7f, -1.05f, {}}, {-1.7f, -1.05f, {}}}},
      {"box turned a quarter, hiding",
       {.size = {4, 1.2f, 1}, .centre = {5, 0.6f, 0}, .yaw = q},
       {15, 1.5f, 0},
       false,
       {{3.95f, 0, {}}, {3.95f, 0.825f, {}}, {3.95f, -0.825f, {}}, {3.95f, 1.65f, {}}, {3.95f, -1.65f, {}}}},
      {"box turned a quarter, firing",
       {.size = {4, 1.2f, 1}, .centre = {5, 0.6f, 0}, .yaw = q},
       {15, 1.5f, 0},
       true,
       {{3.45f, 0, {}},
        {3.45f, 0.825f, {}},
        {3.45f, -0.825f, {}},
        {3.45f, 1.65f, {}},
        {3.45f, -1.65f, {}},
        {3.95f, 1.72f, glm::vec2(3.95f, 1.96f)},
        {3.95f, -1.72f, glm::vec2(3.95f, -1.96f)}}},
      {"threat at the box's centre", {{3, 1.2f, 1}, {0, 0.6f, 0}}, {0.05f, 1.5f, 0.05f}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoverSession s({c.box});
    ActiveRagdoll* me = s.ragdoll({-3, 0, -6});
    std::vector<RagdollCover::CoverCandidate> cands;
    me->_cover_cands(c.threat, c.fire, me->ps(RagdollBody::PELVIS).pos, cands);
    ASSERT_EQ(cands.size(), c.spots.size());
    for (size_t i = 1; i < cands.size(); ++i) EXPECT_LE(cands[i - 1].d, cands[i].d) << "nearest first";
    for (const Spot& want : c.spots) {
      const RagdollCover::CoverCandidate* got = nullptr;
      for (const auto& cand : cands)
        if (std::abs(cand.spot.x - want.x) < 2e-3f && std::abs(cand.spot.z - want.z) < 2e-3f) got = &cand;
      ASSERT_NE(got, nullptr) << "no candidate at x " << want.x << ", z " << want.z;
      EXPECT_NEAR(got->spot.y, me->ground_y(), 1e-6f);
      EXPECT_TRUE(got->cover.get() != nullptr);
      EXPECT_EQ(RagdollBody::is_set(got->out), want.out.has_value());
      if (want.out) {
        EXPECT_NEAR(got->out.x, want.out->x, 2e-3f);
        EXPECT_NEAR(got->out.z, want.out->y, 2e-3f);
      }
    }
  }
}

// The search takes the nearest spot that is free, hidden and (for firing) has its line, scored
// by path length plus danger, and gives up when nothing scores below its limit. The ragdoll
// stands beside the box, nearer the threat than any spot, so no spot costs extra for running
// toward the threat.
TEST(RagdollCoverSim, CoverSpotIsTheNearestUsableSpotWithinTheLimit) {
  const glm::vec3 threat(0, 1.5f, 10);
  {
    CoverSession s({{{3, 1.2f, 1}, {0, 0.6f, 0}}});
    ActiveRagdoll* me = s.ragdoll({-4, 0, 0});
    const glm::vec3 here(me->ps(RagdollBody::PELVIS).pos.x, me->ground_y(),
                         me->ps(RagdollBody::PELVIS).pos.z);

    const auto hide = me->_cover_spot(threat, 32.0f);
    ASSERT_TRUE(hide);
    EXPECT_NEAR(hide->spot.x, -1.15f, 1e-3f);
    EXPECT_NEAR(hide->spot.z, -1.05f, 1e-3f);
    EXPECT_FALSE(RagdollBody::is_set(hide->out));
    EXPECT_NEAR(hide->d, me->_nav_dist(here, hide->spot), 1e-4f);
    EXPECT_FALSE(me->_cover_spot(threat, hide->d - 0.1f)) << "the limit is below the best path";

    const auto fire = me->_cover_spot(threat, 32.0f, true);
    ASSERT_TRUE(fire);
    EXPECT_NEAR(fire->spot.x, -1.15f, 1e-3f);
    EXPECT_NEAR(fire->spot.z, -1.55f, 1e-3f) << "the line over the 1.2 m box is clear";
    EXPECT_FALSE(RagdollBody::is_set(fire->out)) << "the low box hides no standing body at its corners";

    // Danger on the nearest spot costs 12 per unit: the next line wins.
    Game::get().record_danger(hide->spot, 1.0f, 1.0f, 20.0f);
    const auto away = me->_cover_spot(threat, 32.0f);
    ASSERT_TRUE(away);
    EXPECT_NEAR(away->spot.x, 0.0f, 1e-3f);
    EXPECT_NEAR(away->d, me->_nav_dist(here, away->spot), 1e-4f);
  }
  {
    // A wall taller than the shoulder blocks every line over it; its corners remain (for a
    // threat far enough off that the line from beside the corner clears the wall's near face).
    CoverSession s({{{3, 2.4f, 1}, {0, 1.2f, 0}}});
    ActiveRagdoll* me = s.ragdoll({-4, 0, 0});
    const glm::vec3 far_threat(0, 1.5f, 30);
    const auto fire = me->_cover_spot(far_threat, 32.0f, true);
    ASSERT_TRUE(fire);
    ASSERT_TRUE(RagdollBody::is_set(fire->out));
    EXPECT_NEAR(fire->spot.x, -1.22f, 1e-3f);
    EXPECT_NEAR(fire->spot.z, -1.05f, 1e-3f);
    EXPECT_NEAR(fire->out.x, -1.46f, 1e-3f);
  }
}

// With nothing to hide behind, the best of the 27 samples on an open floor is the farthest one
// straight away from the threat: a gain of 9 m less a quarter of the 9 m walk.
TEST(RagdollCoverSim, FleeSpotRunsStraightAwayAndNeverScoresZeroOrBelow) {
  CoverSession s;
  ActiveRagdoll* me = s.ragdoll({0, 0, 0});
  const glm::vec3 threat(1, 1.5f, 4);
  const glm::vec3 pelvis = me->ps(RagdollBody::PELVIS).pos;
  const glm::vec3 away = glm::normalize(horizontal(pelvis - threat));

  const RagdollCover::FleeChoice flee = me->_flee_choice(threat);
  ASSERT_TRUE(RagdollBody::is_set(flee.spot));
  EXPECT_NEAR(flee.spot.x, pelvis.x + away.x * 9.0f, 0.05f);
  EXPECT_NEAR(flee.spot.z, pelvis.z + away.z * 9.0f, 0.05f);
  EXPECT_NEAR(flee.score, 6.75f, 0.05f);
  EXPECT_EQ(me->_flee_spot(threat), flee.spot);

  // Danger over the whole floor sinks every sample below 0.
  Game::get().record_danger({0, 0, 0}, 30.0f, 2.5f, 20.0f);
  EXPECT_FALSE(RagdollBody::is_set(me->_flee_spot(threat)));
}

// A spot is taken by another ragdoll's body (alive or dead) within 0.75 m, and, only while this
// ragdoll is on its feet, by where another one walks or crawls to; the casualty this ragdoll
// aids never takes one.
TEST(RagdollCoverSim, SpotClaims) {
  CoverSession s;
  ActiveRagdoll* me = s.ragdoll({-6, 0, 0});
  ActiveRagdoll* walker = s.ragdoll({6, 0, 6});
  ActiveRagdoll* dead = s.ragdoll({0, 0, -6});
  dead->_die();
  s.step(2.0);
  ASSERT_TRUE(dead->is_dead());
  const glm::vec3 chest = dead->ps(RagdollBody::CHEST).pos;
  // 0.7 m from the chest, on the side away from the head.
  const glm::vec3 along = safe_normalized(horizontal(chest - dead->ps(RagdollBody::HEAD).pos), {1, 0, 0});
  const glm::vec3 by_corpse(chest.x + along.x * 0.7f, 0, chest.z + along.z * 0.7f);
  const glm::vec3 open(0, 0, 6);
  const glm::vec3 dest = open + glm::vec3(0.5f, 0, 0);

  struct Case {
    const char* what;
    glm::vec3 spot;
    State my_state;
    bool walker_heads_there, walker_down, aiding_the_dead;
    bool taken;
  };
  const Case cases[] = {
      {"open floor", open, State::STAND, false, false, false, false},
      {"beside a corpse", by_corpse, State::STAND, false, false, false, true},
      {"beside a corpse, lying", by_corpse, State::DOWN, false, false, false, true},
      {"beside the casualty aided", by_corpse, State::STAND, false, false, true, false},
      {"where another walks", open, State::STAND, true, false, false, true},
      {"where another walks, lying", open, State::DOWN, true, false, false, false},
      {"where another crawls", open, State::STAND, false, true, false, true},
      {"no point", glm::vec3(NaN), State::STAND, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RagdollInspector::state(*me) = c.my_state;
    me->_aid = c.aiding_the_dead ? dead : nullptr;
    RagdollInspector::state(*walker) = c.walker_down ? State::DOWN : State::STAND;
    walker->clear_goal();
    if (c.walker_heads_there) walker->set_goal(dest);
    walker->_crawl_dest = c.walker_down ? dest : RagdollBody::UNSET;
    EXPECT_EQ(me->_spot_taken(c.spot), c.taken);
  }
}

// The casualty stays put while its helper kneels by it or has come within 4 m.
TEST(RagdollCoverSim, BeingHelped) {
  CoverSession s;
  ActiveRagdoll* casualty = s.ragdoll({0, 0, 0});
  ActiveRagdoll* helper = s.ragdoll({3, 0, 0});
  ActiveRagdoll* far_helper = s.ragdoll({6, 0, 0});
  struct Case {
    const char* what;
    ActiveRagdoll* by;
    RagdollSenses::AidPhase phase;
    bool aids_it, helped;
  };
  const Case cases[] = {
      {"walking up, 3 m", helper, RagdollSenses::AidPhase::GO, true, true},
      {"walking up, 6 m", far_helper, RagdollSenses::AidPhase::GO, true, false},
      {"kneeling, 6 m", far_helper, RagdollSenses::AidPhase::KNEEL, true, true},
      {"aiding someone else", helper, RagdollSenses::AidPhase::KNEEL, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    casualty->aided_by = c.by;
    c.by->_aid = c.aids_it ? casualty : nullptr;
    c.by->_aid_phase = c.phase;
    EXPECT_EQ(casualty->_being_helped(), c.helped);
  }
  casualty->aided_by = nullptr;
  EXPECT_FALSE(casualty->_being_helped());
}

// A route walks the last bit off the mesh when it is short (0.6 to 1.2 m) and stops at the mesh
// when it is longer; a path that ends short of its target has no length.
TEST(RagdollCoverSim, RoutesAndPathsNearTheEdgeOfTheMesh) {
  CoverSession s({}, true, 20.0f);
  ActiveRagdoll* me = s.ragdoll({0, 0, 0});
  const glm::vec3 edge = s.walk_map().closest_point({30, 0, 0});
  ASSERT_GT(edge.x, 9.0f);
  const glm::vec3 here(me->ps(RagdollBody::PELVIS).pos.x, me->ground_y(), me->ps(RagdollBody::PELVIS).pos.z);

  const glm::vec3 near_off(edge.x + 1.0f, 0, 0);
  me->_route_to(near_off);
  ASSERT_TRUE(me->steering()._has_goal);
  EXPECT_EQ(route_end(*me), near_off);

  const glm::vec3 far_off(edge.x + 1.5f, 0, 0);
  me->_route_to(far_off);
  ASSERT_TRUE(me->steering()._has_goal);
  EXPECT_NEAR(flat(route_end(*me), edge), 0.0f, 0.05f);

  EXPECT_EQ(me->_nav_dist(here, near_off), INF);
  EXPECT_NEAR(me->_nav_dist(here, {5, 0, 3}), flat(here, {5, 0, 3}), 0.05f);
  const glm::vec3 walk = me->_walk_spot({5, 3, 3});
  EXPECT_NEAR(walk.x, 5.0f, 0.05f);
  EXPECT_NEAR(walk.y, me->ground_y(), RagdollCover::NAV_SAME_LEVEL);
}

// A body on the floor follows the wide map round a wall: the next point is the first bend, at
// the ground height; with a clear way it is the target itself.
TEST(RagdollCoverSim, BodyNextBendsRoundAWallOnTheWideMap) {
  CoverSession s({{{1, 2, 8}, {3, 1, 0}}});
  ActiveRagdoll* me = s.ragdoll({0, 0, 0});
  ASSERT_TRUE(RagdollCover::_nav_ready(Level::wide_map.get()));
  const glm::vec3 pelvis = me->ps(RagdollBody::PELVIS).pos;
  const glm::vec3 behind(6, 0, 0);
  const glm::vec3 bend = me->_body_next(pelvis, behind, 0.6f);
  EXPECT_NE(bend, behind);
  EXPECT_GT(std::abs(bend.z), 4.0f) << "round the wall's end";
  EXPECT_GT(flat(bend, {2.5f, 0, std::copysign(4.0f, bend.z)}), 0.95f) << "1 m clear of its corner";
  EXPECT_EQ(bend.y, me->ground_y());
  EXPECT_GT(flat(bend, pelvis), 0.6f);
  const glm::vec3 open(-5, 0, 0);
  EXPECT_EQ(me->_body_next(pelvis, open, 0.6f), open);
}

// Before any map is baked every question still has an answer: straight distances, a single
// waypoint at the target, the target itself as the next point, and no spots.
TEST(RagdollCoverSim, WithoutNavigationEverythingGoesStraight) {
  CoverSession s({}, false);
  ActiveRagdoll* me = s.ragdoll({0, 0, 0});
  const glm::vec3 target(3, 0, 4);
  EXPECT_FLOAT_EQ(me->_nav_dist({0, 0, 0}, target), 5.0f);
  std::vector<glm::vec3> path;
  me->_nav_path({0, 0, 0}, target, path);
  EXPECT_TRUE(path.empty());
  me->_route_to(target);
  EXPECT_TRUE(me->steering()._has_goal);
  EXPECT_EQ(me->steering()._goal, target);
  EXPECT_TRUE(me->steering()._path.empty());
  EXPECT_EQ(me->_body_next(me->ps(RagdollBody::PELVIS).pos, target), target);
  EXPECT_FALSE(RagdollBody::is_set(me->_flee_spot({0, 1.5f, 5})));
  EXPECT_FALSE(RagdollBody::is_set(me->_walk_spot(target)));
  EXPECT_FALSE(me->_cover_spot({0, 1.5f, 5}, 32.0f)) << "no cover boxes";
}

// A threat, target or spot that is not a point gives nothing: no candidates, no spot, an empty
// path and no goal, and "not hidden".
TEST(RagdollCoverSim, NoPointGivesNothing) {
  CoverSession s({{{3, 1.2f, 1}, {0, 0.6f, 0}}});
  ActiveRagdoll* me = s.ragdoll({0, 0, -6});
  MindQueries& q = *me->_queries();
  const glm::vec3 good(0, 1.5f, 10);
  for (const glm::vec3 bad : {RagdollBody::UNSET, glm::vec3(NaN), glm::vec3(0, INF, 0)}) {
    std::vector<RagdollCover::CoverCandidate> cands;
    me->_cover_cands(bad, true, me->ps(RagdollBody::PELVIS).pos, cands);
    EXPECT_TRUE(cands.empty());
    EXPECT_FALSE(me->_cover_spot(bad, 32.0f, true));
    EXPECT_FALSE(RagdollBody::is_set(me->_flee_spot(bad)));
    EXPECT_FALSE(RagdollBody::is_set(me->_walk_spot(bad)));
    EXPECT_FALSE(RagdollBody::is_set(me->_body_next(me->ps(RagdollBody::PELVIS).pos, bad)));
    EXPECT_EQ(me->_nav_dist({0, 0, -6}, bad), INF);
    std::vector<glm::vec3> path;
    me->_nav_path(bad, {0, 0, 5}, path);
    EXPECT_TRUE(path.empty());
    me->_route_to(bad);
    EXPECT_FALSE(me->steering()._has_goal);
    EXPECT_TRUE(me->steering()._path.empty());
    EXPECT_FALSE(me->_hidden_at(good, bad, q));
    EXPECT_FALSE(me->_hidden_at(bad, {0, 0, -1.05f}, q));
    EXPECT_FALSE(me->_fire_line_at(bad, {0, 0, -1.55f}, q));
  }
  EXPECT_TRUE(me->_hidden_at(good, {0, 0, -1.05f}, q)) << "while real points are answered";
}
