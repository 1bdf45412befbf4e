// Standing, walking, running, turning, shoving, getting up, crawling and clutching, simulated at
// the 120 Hz tick on a flat floor over twenty seeds. Each seed also varies the spawn yaw, so the
// bodies walk and fall along different directions. Every scenario prints its median and worst
// figures so runs can be compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/character_body.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/random/rng.h"
#include "platform/scene/scene.h"

namespace {

using S = RagdollBody::State;
// The default run count of `each_seed`, and the number the pass counts are compared with. A
// scenario that sets its own `seeds` has to compare with that number instead, as the sole test
// does with 10.
constexpr int SEEDS = 20;
constexpr float DT = 1.0f / 120.0f;

// One scenario's scene with its floor. `Game::get()` is shared by the whole process, so the
// constructor resets it to keep one run from leaking into the next, and sets the seed after the
// reset so that the reset cannot undo it.
struct World {
  Scene scene;
  explicit World(int seed) {
    Game::get().reset();
    Game::get().test_seed = seed;
    // The slab is 1 m thick and centred at -0.5, so its top lies at y = 0, the height the floor
    // prints are checked against.
    box({0, -0.5f, 0}, {80, 1, 80});
  }
  void box(const glm::vec3& centre, const glm::vec3& size) {
    auto body = std::make_unique<StaticBody>("Box");
    body->set_position(centre);
    body->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    scene.root()->add_child(std::move(body));
  }
  // Position and yaw are set before the body joins the scene, so it enters already in its place.
  // The scene owns it; the returned pointer is borrowed and ends with the `World`.
  ActiveRagdoll* spawn(const glm::vec3& at, float yaw) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    body->set_rotation({0, yaw, 0});
    return scene.root()->add_child(std::move(body));
  }
};

// The spawn yaw of a seed, spread over the whole circle.
float seed_yaw(int seed) {
  // A generator of its own, salted with 99 where `settle` uses 7, so yaw and push come from
  // separate streams. Calling it again with the same seed gives the same yaw.
  Rng rng;
  rng.set_seed(Rng::hash_seed(uint64_t(seed), 99));
  return rng.randf_range(-kPi, kPi);
}

// Lets a new body settle for a seed's time (0.5 to 1.5 s) and gives its chest a small push of the
// seed's (up to 6 N s, far below a blow that staggers), so no two seeds start alike.
void settle(World& w, RagdollBody* b, int seed) {
  // The draws are taken in a fixed order: settling ticks, push direction, push strength. Adding or
  // swapping a draw changes the start of every seed and with it all the figures.
  Rng rng;
  rng.set_seed(Rng::hash_seed(uint64_t(seed), 7));
  w.scene.step_many(int(rng.randf_range(60.0f, 180.0f)));
  const float a = rng.randf_range(-kPi, kPi);
  b->part(RagdollBody::CHEST)
      ->apply_central_impulse(glm::vec3(std::cos(a), 0.0f, std::sin(a)) * rng.randf_range(0.0f, 6.0f));
  // A quarter of a second for the body to take up the push before the scenario begins to measure.
  w.scene.step_many(30);
}

// One seed of a scenario: its world and its standing body, spawned at the seed's yaw (or a fixed
// one) and settled.
struct SeedRun {
  // Both the world and the body belong to the loop in `each_seed` and are gone once the scenario
  // returns, so a scenario must not keep them.
  World& w;
  ActiveRagdoll* b;
  int seed;
  float yaw;
};
// Callers fill this with designated initializers, which have to name the members in the order they
// are declared here.
struct SeedSetup {
  glm::vec3 at{0.0f};
  std::optional<float> yaw{};              ///< none: the seed's own yaw
  std::function<void(World&)> build = {};  ///< adds the scenario's obstacles before the spawn
  int seeds = SEEDS;
};
// Runs a scenario once per seed, each on a fresh world.
void each_seed(const std::function<void(SeedRun&)>& scenario, const SeedSetup& setup = {}) {
  for (int seed = 1; seed <= setup.seeds; ++seed) {
    // The order matters: obstacles first, so the body spawns and settles among them, then the
    // scenario. An ASSERT inside the scenario leaves just that call; the next seeds still run, but
    // the seed that was left adds no further figures and so is missing from the pass count.
    World w(seed);
    if (setup.build) setup.build(w);
    const float yaw = setup.yaw ? *setup.yaw : seed_yaw(seed);
    ActiveRagdoll* b = w.spawn(setup.at, yaw);
    settle(w, b, seed);
    SeedRun run{w, b, seed, yaw};
    scenario(run);
  }
}

// At yaw 0 the body faces -Z. A yaw of 90 degrees gives (-1, 0, 0), so a positive yaw turns it to
// its left.
glm::vec3 ahead(float yaw) {
  return {-std::sin(yaw), 0.0f, -std::cos(yaw)};
}
glm::vec3 pelvis(const RagdollBody* b) {
  return b->part(RagdollBody::PELVIS)->global_position();
}
float flat_dist(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(horizontal(a - b));
}

// Steps the world for a number of ticks; whether the body stood throughout.
bool stays_standing(World& w, const RagdollBody* b, int ticks) {
  // The loop does not stop at a fall: the ticks run out either way, so positions read afterwards
  // belong to the same moment in every seed.
  bool stood = true;
  for (int t = 0; t < ticks; ++t) {
    w.scene.step();
    stood = stood && b->state() == S::STAND;
  }
  return stood;
}

// Counts foot steps as they start and how often the same foot stepped twice in a row.
struct StepLog {
  // Needs one `tick` after every scene step, since it finds a step by comparing a foot's
  // `stepping` flag with the tick before. A foot that is already in the air at the first tick
  // counts as a step.
  int steps = 0, repeats = 0, turn_steps = 0, turn_repeats = 0;
  std::optional<Side> last, last_turn;
  bool walking = true;  // repeats count only on the way (a body that stops may square its feet)
  bool was_r = false, was_l = false;
  void tick(const RagdollBody* b) {
    // Read before the feet are looked at, so a step that starts in the very tick the goal is
    // dropped is not held against the alternation.
    walking = b->steering()._has_goal;
    see(Side::R, b->feet().r, was_r);
    see(Side::L, b->feet().l, was_l);
  }
  void see(Side side, const FootStep& f, bool& was) {
    if (f.stepping && !was) {
      ++steps;
      // `last` is empty before the first step and an empty optional equals no side, so the first
      // step is never a repeat. Turn steps keep a memory of their own, so a walking step between
      // two turn steps does not hide a repeated turn foot.
      if (side == last && walking) ++repeats;
      last = side;
      if (f.turn) {
        ++turn_steps;
        if (side == last_turn) ++turn_repeats;
        last_turn = side;
      }
    }
    was = f.stepping;
  }
};

// Pass count with the median and worst of one figure over the seeds.
struct Figures {
  // `high_bad` tells which end is the worst: the largest value for times and errors, the smallest
  // for distances that should be long. The name is kept as a bare pointer, so it must outlive the
  // object; the tests pass literals.
  explicit Figures(const char* name, bool high_bad = true) : what(name), high_is_bad(high_bad) {}
  const char* what;
  std::vector<float> values;
  int passed = 0;
  bool high_is_bad;
  // The value is kept whether or not the seed passed, so a failed run shows up in the median and
  // worst. Tests enter 99 for something that never happened, which sorts to the bad end of a time.
  void add(float v, bool ok) {
    values.push_back(v);
    passed += ok ? 1 : 0;
  }
  void print() const {
    // Sorts a copy, so that the line of single values below stays in seed order and a bad figure
    // can be traced to its seed. With 20 values the median is the eleventh smallest, not a mean of
    // the middle two.
    std::vector<float> v = values;
    std::sort(v.begin(), v.end());
    const float median = v.empty() ? 0.0f : v[v.size() / 2];
    const float worst = v.empty() ? 0.0f : (high_is_bad ? v.back() : v.front());
    std::printf("[figures] %-40s %2d/%zu  median %.3f  worst %.3f\n", what, passed, values.size(), median,
                worst);
    std::printf("[per seed]");
    for (float x : values) std::printf(" %.2f", x);
    std::printf("\n");
  }
};

}  // namespace

// The planted legs push the pelvis about 2.4 cm above the hold's goal `STAND_HEIGHT`, and they
// blunt a change of that goal (one 5 cm lower still stands at 0.955 to 0.968 m): the measured
// height is pinned within 1 cm, which such a change leaves.
TEST(BalanceSim, StandsAMinuteUprightAndInPlace) {
  constexpr float STOOD_H = 0.97f, STOOD_TOL = 0.01f;
  Figures drift{"stand 60 s: drift (m)"}, height{"stand 60 s: pelvis height error (m)"};
  each_seed([&](SeedRun& run) {
    ActiveRagdoll* b = run.b;
    const glm::vec3 start = pelvis(b);
    bool upright = true;
    // The lowest starts far above and the highest below what can be reached, so the first tick
    // sets both.
    float worst_h = 0.0f, worst_d = 0.0f, lowest = 99.0f, highest = 0.0f;
    for (int t = 0; t < 60 * 120; ++t) {
      run.w.scene.step();
      upright = upright && b->state() == S::STAND;
      const float h = pelvis(b).y - b->ground_y();
      worst_h = std::max(worst_h, std::fabs(h - RagdollBody::STAND_HEIGHT));
      lowest = std::min(lowest, h);
      highest = std::max(highest, h);
      worst_d = std::max(worst_d, flat_dist(pelvis(b), start));
    }
    // The whole minute must stay within 0.96 to 0.98 m, by its extremes rather than its mean.
    // `worst_h`, measured against `STAND_HEIGHT`, is just the printed figure and decides nothing.
    const bool pinned = lowest >= STOOD_H - STOOD_TOL && highest <= STOOD_H + STOOD_TOL;
    height.add(worst_h, upright && pinned);
    drift.add(worst_d, upright && worst_d < 0.3f);
    EXPECT_TRUE(pinned) << "seed " << run.seed << ": pelvis " << lowest << " to " << highest << " m";
  });
  drift.print();
  height.print();
  EXPECT_EQ(drift.passed, SEEDS);
  EXPECT_EQ(height.passed, SEEDS);
}

TEST(BalanceSim, WalksToAGoalAndStopsShortOfIt) {
  Figures time{"walk 5 m: time to arrive (s)"}, stop{"walk 5 m: arrival error from 0.5 m short (m)"};
  Figures rest{"walk 5 m: distance short at rest (m)", false};
  each_seed([&](SeedRun& run) {
    World& w = run.w;
    ActiveRagdoll* b = run.b;
    const int seed = run.seed;
    const float yaw = run.yaw;
    // The goal is laid out from where the pelvis stands after settling, not from the spawn point,
    // so the settling push does not alter the 5 m.
    const glm::vec3 goal = pelvis(b) + ahead(yaw) * 5.0f;
    b->set_goal(goal, 0.9f, 0.5f);
    StepLog log;
    bool fell = false;
    int arrived = -1;
    float arrival_short = 99.0f;
    // Runs the full 14 s even after arrival, because the distance at rest is read at the end, when
    // the last steps are done.
    for (int t = 0; t < 14 * 120; ++t) {
      w.scene.step();
      log.tick(b);
      fell = fell || b->state() != S::STAND;
      // The body drops its goal by itself on arrival; the first tick without one is the arrival,
      // and the distance is taken at that moment.
      if (arrived < 0 && !b->steering()._has_goal) {
        arrived = t;
        arrival_short = flat_dist(pelvis(b), goal);
      }
    }
    // No arrival becomes 99 s, which breaks the time limit and stands out in the printout.
    // `arrival_short` starts at 99 for the same reason and then gives an error of 98.5 m.
    const float secs = arrived < 0 ? 99.0f : arrived / 120.0f;
    const float err = std::fabs(arrival_short - 0.5f);
    const float short_at_rest = flat_dist(pelvis(b), goal);
    // About 4.5 m at 0.9 m/s takes 5 s at full pace, so 12 s leaves room for setting off and
    // slowing. The least step count rules out a body that glides to the goal without walking.
    time.add(secs, !fell && secs <= 12.0f && log.repeats == 0 && log.steps >= 8);
    stop.add(err, !fell && err <= 0.15f);
    // It carries on a little after the goal is dropped and settles over its last steps.
    rest.add(short_at_rest, short_at_rest > 0.2f && short_at_rest < 0.65f);
    EXPECT_EQ(log.repeats, 0) << "seed " << seed << ": the same foot stepped twice on the way";
  });
  time.print();
  stop.print();
  rest.print();
  EXPECT_EQ(time.passed, SEEDS);
  EXPECT_EQ(stop.passed, SEEDS);
  EXPECT_EQ(rest.passed, SEEDS);
}

TEST(BalanceSim, RunsFifteenMetresAndArrivesStanding) {
  Figures time{"run 15 m: time to arrive (s)"};
  each_seed([&](SeedRun& run) {
    World& w = run.w;
    ActiveRagdoll* b = run.b;
    const int seed = run.seed;
    const float yaw = run.yaw;
    const glm::vec3 goal = pelvis(b) + ahead(yaw) * 15.0f;
    b->set_goal(goal, RagdollBody::RUN_SPEED);
    bool fell = false, ran = false;
    int arrived = -1;
    StepLog log;
    for (int t = 0; t < 14 * 120 && arrived < 0; ++t) {
      w.scene.step();
      log.tick(b);
      fell = fell || b->state() != S::STAND;
      ran = ran || RagdollInspector::running(*b);
      if (!b->steering()._has_goal) arrived = t;
    }
    // Two more seconds after the goal is dropped, so a body that reaches the place and then
    // topples from its own speed fails.
    w.scene.step_many(240);
    fell = fell || b->state() != S::STAND;
    const float secs = arrived < 0 ? 99.0f : arrived / 120.0f;
    // `ran` must have been seen at least once on the way: arriving in time at a walk is not
    // enough. The distance is the one at rest, after the two extra seconds.
    time.add(secs, !fell && ran && arrived >= 0 && flat_dist(pelvis(b), goal) < 1.0f);
    EXPECT_LE(log.repeats, 1) << "seed " << seed << ": strides alternate (one repeat may come while slowing)";
  });
  time.print();
  EXPECT_GE(time.passed, SEEDS - 1);
}

TEST(BalanceSim, TurnsOnTheSpotWithAlternatingTurnSteps) {
  Figures time{"turn 90 deg: time to square up (s)"};
  each_seed([&](SeedRun& run) {
    World& w = run.w;
    ActiveRagdoll* b = run.b;
    const int seed = run.seed;
    const float yaw = run.yaw;
    const glm::vec3 start = pelvis(b);
    // Odd seeds turn by +90 degrees, even ones by -90. The sum can leave the range of an angle, so
    // it is wrapped: 2.5 + 1.57 = 4.07 becomes -2.21.
    b->set_facing(wrap_angle(yaw + (seed % 2 ? 1.0f : -1.0f) * kPi / 2.0f));
    StepLog log;
    bool fell = false;
    int squared = -1;
    for (int t = 0; t < 6 * 120; ++t) {
      w.scene.step();
      log.tick(b);
      fell = fell || b->state() != S::STAND;
      const bool still = !b->feet().r.stepping && !b->feet().l.stepping;
      // At the very start both feet are also at rest, before the turn has got anywhere, so a turn
      // step must have been taken before the body can count as squared up. The hips may keep a
      // lead over the feet of up to `TURN_STEP`, with 0.02 rad of slack.
      if (squared < 0 && still && log.turn_steps > 0 &&
          std::fabs(RagdollInspector::hip_turn(*b)) < RagdollBody::TURN_STEP + 0.02f)
        squared = t;
    }
    const float secs = squared < 0 ? 99.0f : squared / 120.0f;
    // The log covers all 6 s, so a repeated turn foot after squaring up fails the seed too.
    const bool ok = !fell && squared >= 0 && log.turn_steps >= 3 && log.turn_repeats == 0 &&
                    flat_dist(pelvis(b), start) < 0.4f;
    time.add(secs, ok);
  });
  time.print();
  EXPECT_GE(time.passed, SEEDS - 1);
}

TEST(BalanceSim, SlidesAlongAWallItWalksInto) {
  Figures along{"wall: distance slid along it (m)", false};
  // A wall 1.5 m ahead across the way, the goal behind it and a little to the left.
  auto wall = [](World& w) { w.box({0, 1.0f, -1.5f}, {8, 2, 0.2f}); };
  each_seed(
      [&](SeedRun& run) {
        ActiveRagdoll* b = run.b;
        // The wall reaches from x = -4 to 4, so the goal at x = -1.5 lies behind it and cannot be
        // reached straight on. What is tested is the sideways part of the way.
        b->set_goal({-1.5f, 0, -4.0f});
        const bool fell = !stays_standing(run.w, b, 8 * 120);
        const glm::vec3 p = pelvis(b);
        // Left is -x at yaw 0, hence the sign. The pelvis must have gone over 0.6 m left and still
        // be on the near side of the wall's middle, so passing through it fails.
        along.add(-p.x, !fell && p.x < -0.6f && p.z > -1.5f);
      },
      {.yaw = 0.0f, .build = wall});
  along.print();
  EXPECT_GE(along.passed, SEEDS - 1);
}

TEST(BalanceSim, StopsAtADropInsteadOfWalkingOff) {
  Figures gap{"drop: distance kept from the edge (m)", false};
  // A platform 1 m high whose edge lies 2.5 m ahead; the goal is beyond it on the floor.
  auto platform = [](World& w) { w.box({0, 0.5f, 2.0f}, {6, 1, 9}); };
  each_seed(
      [&](SeedRun& run) {
        ActiveRagdoll* b = run.b;
        // The platform spans z from -2.5 to 6.5 with its top at y = 1, and the goal lies on the
        // floor 2.5 m past the edge, so the straight way leads over it.
        b->set_goal({0, 0, -5.0f});
        const bool fell = !stays_standing(run.w, b, 8 * 120);
        const float edge_gap = pelvis(b).z - (-2.5f);
        // On the platform the pelvis is near 1.97 m, on the floor near 0.97 m; 1.5 m tells the two
        // apart.
        gap.add(edge_gap, !fell && edge_gap > 0.0f && pelvis(b).y > 1.5f);
      },
      {.at = {0, 1.0f, 0}, .yaw = 0.0f, .build = platform});
  gap.print();
  EXPECT_GE(gap.passed, SEEDS - 1);
}

TEST(BalanceSim, AShoveFellsTheBodyAndItGetsUp) {
  Figures getup{"shove: get-up time (s)"};
  each_seed([&](SeedRun& run) {
    World& w = run.w;
    ActiveRagdoll* b = run.b;
    const int seed = run.seed;
    const float yaw = run.yaw;
    // Each seed turns the shove by another 0.7 rad relative to the body, so over twenty seeds it
    // comes from the front, the back and both sides.
    const float dir_yaw = yaw + 0.7f * float(seed);
    b->shove_off(glm::vec3(std::cos(dir_yaw), 0.0f, std::sin(dir_yaw)));
    // Starts with the state right after the shove, before a tick has run. The expected order
    // begins with FALLING, so the shove itself must fell the body.
    std::vector<S> seen{b->state()};
    std::vector<RagdollBody::GetupPhase> phases;
    int getup_at = -1, stood_at = -1;
    for (int t = 0; t < 16 * 120 && stood_at < 0; ++t) {
      w.scene.step();
      if (b->state() != seen.back()) seen.push_back(b->state());
      if (b->state() == S::GETUP && getup_at < 0) getup_at = t;
      if (b->state() == S::GETUP && (phases.empty() || phases.back() != b->getup_phase()))
        phases.push_back(b->getup_phase());
      // Standing counts only after a get-up has begun. The time is taken from the start of the
      // get-up, so how long the body lay does not enter it.
      if (b->state() == S::STAND && getup_at >= 0) stood_at = t;
    }
    const float secs = stood_at < 0 ? 99.0f : (stood_at - getup_at) / 120.0f;
    const std::vector<S> order{S::FALLING, S::DOWN, S::GETUP, S::STAND};
    using P = RagdollBody::GetupPhase;
    // KNEEL and LUNGE must occur and RISE must come last. The earlier phases are left open, since
    // they depend on how the body came to lie.
    const bool phases_ok = !phases.empty() && phases.back() == P::RISE &&
                           std::find(phases.begin(), phases.end(), P::KNEEL) != phases.end() &&
                           std::find(phases.begin(), phases.end(), P::LUNGE) != phases.end();
    // The list has to match exactly: a get-up that fails and falls again adds states, so the seed
    // fails even if the body stands in the end.
    getup.add(secs, seen == order && phases_ok && secs <= 7.0f);
  });
  getup.print();
  EXPECT_GE(getup.passed, SEEDS - 2);
}

TEST(BalanceSim, ABodyWithoutLegsCrawlsAlong) {
  Figures worst8{"crawl: least advance in 8 s (m)", false};
  each_seed([&](SeedRun& run) {
    World& w = run.w;
    ActiveRagdoll* b = run.b;
    // The right leg comes first in this pair. With both at zero the body cannot stand, and it
    // crawls from the state DOWN.
    RagdollInspector::leg_hp(*b) = {0.0f, 0.0f};
    w.scene.step_many(4 * 120);  // fall, lie and roll face down
    std::vector<glm::vec3> track;
    for (int t = 0; t < 24 * 120; ++t) {
      w.scene.step();
      if (t % 120 == 0) track.push_back(pelvis(b));
    }
    float least = 99.0f;
    // One position a second gives 24 entries, and each is compared with the one 8 s earlier, 16
    // spans in all. Taking the least one finds a crawler that gets stuck for a while, which the
    // total distance would hide.
    for (size_t i = 8; i < track.size(); ++i) least = std::min(least, flat_dist(track[i], track[i - 8]));
    worst8.add(least, b->state() == S::DOWN && b->crawling() && least >= 0.4f);
  });
  worst8.print();
  EXPECT_EQ(worst8.passed, SEEDS);
}

// The hand is pulled to a point 0.06 m out from the wound (the palm on the skin), so once it has
// arrived its centre sits about that far from the wound point. The figure allowed is 0.12 m: the
// palm (a hand is 0.15 m long) then still covers the wound, while a hand held off by the arm (the
// fault this guards against left it 0.17 to 0.24 m away) fails.
TEST(BalanceSim, APressedWoundIsClutchedByTheNearerFreeHand) {
  constexpr float ON_THE_WOUND = 0.12f;
  Figures held{"clutch: time held (s)", false}, reach{"clutch: hand to wound once arrived (m)"};
  struct Wound {
    int part;
    glm::vec3 local;  // right-side point; odd seeds take the left twin
  };
  const Wound wounds[] = {{RagdollBody::ABDOMEN, {0.1f, 0.0f, -0.085f}},
                          {RagdollBody::CHEST, {0.1f, 0.0f, -0.1f}},
                          {RagdollBody::ABDOMEN, {0.05f, -0.03f, -0.085f}},
                          {RagdollBody::CHEST, {0.13f, 0.05f, -0.1f}}};
  each_seed([&](SeedRun& run) {
    World& w = run.w;
    ActiveRagdoll* b = run.b;
    const int seed = run.seed;
    const bool left = seed % 2 == 1;
    // Halving the seed first gives an even seed and the odd one after it the same wound on
    // opposite sides: seeds 4 and 5 both take entry 2, at x = 0.05 and -0.05.
    const Wound& wound = wounds[(seed / 2) % 4];
    RigidBody* part = b->part(wound.part);
    const glm::vec3 local(left ? -wound.local.x : wound.local.x, wound.local.y, wound.local.z);
    // The call takes a world point. Below, the wound is worked out anew from the part's present
    // transform each tick, because the body sways and the wound moves with it.
    b->_start_clutch(part, part->global_transform().xform(local));
    const int hand = left ? RagdollBody::L_HAND : RagdollBody::R_HAND;
    ASSERT_EQ(b->clutch().hand(), hand) << "seed " << seed;
    int ticks = 0;
    std::vector<float> dist;
    // The clutch ends by itself; the limit of 8 s keeps one that never lets go from hanging the
    // test, and the hold time then fails.
    while (b->clutch().active() && ticks < 8 * 120) {
      w.scene.step();
      ++ticks;
      dist.push_back(glm::distance(b->part(hand)->global_position(), part->global_transform().xform(local)));
    }
    const float secs = ticks / 120.0f;
    // Arrived: the worst distance over the hold after its first second.
    float arrived = 0.0f;
    // The first 120 samples are the hand on its way. A hold shorter than that leaves `arrived` at
    // 0, which passes here, but it fails the least hold of 2.5 s.
    for (size_t i = 120; i < dist.size(); ++i) arrived = std::max(arrived, dist[i]);
    // One extra tick is allowed, because the tick in which the clutch ends has been counted as
    // well.
    held.add(secs, secs >= 2.5f && secs <= 5.0f + DT && b->state() == S::STAND);
    reach.add(arrived, arrived <= ON_THE_WOUND);
    EXPECT_LE(arrived, ON_THE_WOUND) << "seed " << seed << (left ? " left " : " right ")
                                     << (wound.part == RagdollBody::CHEST ? "chest" : "belly");
    EXPECT_EQ(b->bloody_hand()[left ? Side::L : Side::R] > 30.0f, true) << "seed " << seed;
  });
  held.print();
  reach.print();
  EXPECT_EQ(held.passed, SEEDS);
  EXPECT_EQ(reach.passed, SEEDS);
}

TEST(BalanceSim, AWoundNearABusyHandGoesToTheOtherHand) {
  // Reports the left hand as taken, so the choice of hand can be tested without giving the body
  // something to hold.
  struct Busy : ActiveRagdoll {
    bool _hand_busy(int hand) const override { return hand == L_HAND; }
  };
  World w(1);
  auto body = std::make_unique<Busy>();
  Busy* b = w.scene.root()->add_child(std::move(body));
  w.scene.step_many(60);
  RigidBody* abdomen = b->part(RagdollBody::ABDOMEN);
  // The wound is on the left, nearer the left hand, so the right one is chosen only because the
  // left is busy.
  b->_start_clutch(abdomen, abdomen->global_transform().xform(glm::vec3(-0.1f, 0, -0.085f)));
  EXPECT_EQ(b->clutch().hand(), RagdollBody::R_HAND);
  // Now the weakened right hand is ruled out as well, and with no hand left the clutch must not
  // start. The old clutch is released first so that the hand is chosen afresh.
  RagdollInspector::limb_cap(*b, RagdollBody::R_HAND) = 0.4f;
  b->release_clutch();
  b->_start_clutch(abdomen, abdomen->global_transform().xform(glm::vec3(-0.1f, 0, -0.085f)));
  EXPECT_FALSE(b->clutch().active());
}

TEST(BalanceSim, ALightBlowStaggersAndTheBodyCatchesItself) {
  Figures caught{"light blow 40 N s: time to stand again (s)"};
  each_seed([&](SeedRun& run) {
    World& w = run.w;
    ActiveRagdoll* b = run.b;
    const int seed = run.seed;
    const float yaw = run.yaw;
    const float dir_yaw = yaw + 0.9f * float(seed);
    RigidBody* chest = b->part(RagdollBody::CHEST);
    b->blunt_hit(chest, glm::vec3(std::cos(dir_yaw), 0.0f, std::sin(dir_yaw)) * 40.0f,
                 chest->global_position());
    // Read before the next step: the blow must stagger the body at once, and a stagger that came
    // later from lost balance would not count.
    const bool staggered = b->state() == S::STAGGER;
    StepLog log;
    bool fell = false;
    int back = -1;
    for (int t = 0; t < 6 * 120 && back < 0; ++t) {
      w.scene.step();
      log.tick(b);
      fell = fell || b->state() == S::FALLING || b->state() == S::DOWN;
      if (b->state() == S::STAND) back = t;
    }
    const float secs = back < 0 ? 99.0f : back / 120.0f;
    caught.add(secs, staggered && !fell && back >= 0 && log.steps >= 1);
  });
  caught.print();
  EXPECT_GE(caught.passed, SEEDS - 2);
}

// Each veers to the same hand (which one depends on who is a little to whose side when they
// meet) and they pass without touching.
TEST(BalanceSim, TwoBodiesWalkingAtEachOtherStepAsideAndPass) {
  Figures gap{"passing: closest pelvis distance (m)", false};
  // Runs its own loop, since `each_seed` spawns a single body. Each `settle` steps the whole
  // world, so both bodies live through both settling times; the offset of 100 gives them different
  // pushes.
  for (int seed = 1; seed <= SEEDS; ++seed) {
    World w(seed);
    const float yaw = seed_yaw(seed);
    const glm::vec3 a0(0.0f), b0 = ahead(yaw) * 7.0f;
    ActiveRagdoll* a = w.spawn(a0, yaw);
    ActiveRagdoll* b = w.spawn(b0, yaw + kPi);
    a->add_to_group("npc");
    b->add_to_group("npc");
    settle(w, a, seed);
    settle(w, b, seed + 100);
    // Each goal lies half a metre beyond the other's starting place on the same line, so without
    // stepping aside they would walk into each other.
    a->set_goal(b0 + ahead(yaw) * 0.5f);
    b->set_goal(a0 - ahead(yaw) * 0.5f);
    bool fell = false;
    float closest = 99.0f;
    const glm::vec3 r(std::cos(yaw), 0.0f, -std::sin(yaw));  // a's right
    float a_side = 0.0f, b_side = 0.0f;
    for (int t = 0; t < 14 * 120; ++t) {
      w.scene.step();
      fell = fell || a->state() != S::STAND || b->state() != S::STAND;
      const float d = flat_dist(pelvis(a), pelvis(b));
      // The sideways offsets are taken at the closest approach, since both return to the line on
      // the way to their goals and the end would show nothing.
      if (d < closest) {
        closest = d;
        a_side = glm::dot(pelvis(a) - a0, r);  // + : a went to its right
        b_side = glm::dot(pelvis(b) - b0, r);  // - : b went to its right (a's left)
      }
    }
    const bool passed = flat_dist(pelvis(a), b0) < 1.5f && flat_dist(pelvis(b), a0) < 1.5f;
    // Both offsets are measured along a's right, and the bodies face opposite ways, so veering to
    // the same hand gives opposite signs: 0.3 and -0.3 make a negative product. The least offset
    // of 0.1 m excludes a pass by mere sway.
    gap.add(closest, !fell && passed && a_side * b_side < 0.0f && std::fabs(a_side) > 0.1f && closest > 0.5f);
  }
  gap.print();
  EXPECT_GE(gap.passed, SEEDS - 1);
}

TEST(BalanceSim, ALimpingBodyWalksToItsGoal) {
  Figures time{"limp (right leg 0.3): time to arrive (s)"};
  each_seed([&](SeedRun& run) {
    World& w = run.w;
    ActiveRagdoll* b = run.b;
    const float yaw = run.yaw;
    RagdollInspector::leg_hp(*b) = {0.3f, 1.0f};
    const glm::vec3 goal = pelvis(b) + ahead(yaw) * 5.0f;
    b->set_goal(goal);
    bool fell = false, bad_slow = true;
    int arrived = -1;
    for (int t = 0; t < 16 * 120 && arrived < 0; ++t) {
      w.scene.step();
      fell = fell || b->state() != S::STAND;
      for (Side side : SIDES) {
        const FootStep& f = b->feet()[side];
        // Looks at a step just after it starts and leaves turn steps out. The hurt right leg must
        // take 0.34 s and the sound left one 0.17 s, compared exactly, so a change of either step
        // time fails here.
        if (f.stepping && f.t < 0.05f && !f.turn)
          bad_slow = bad_slow && f.dur == (side == Side::R ? 0.34f : 0.17f);
      }
      if (!b->steering()._has_goal) arrived = t;
    }
    EXPECT_EQ(RagdollInspector::limp_side(*b), Side::R);
    const float secs = arrived < 0 ? 99.0f : arrived / 120.0f;
    time.add(secs, !fell && bad_slow && arrived >= 0 && flat_dist(pelvis(b), goal) < 0.8f);
  });
  time.print();
  EXPECT_GE(time.passed, SEEDS - 1);
}

TEST(BalanceSim, SlowWalkersGetGoing) {
  for (float speed : {0.3f, 0.5f, 0.7f}) {
    each_seed(
        [&](SeedRun& run) {
          ActiveRagdoll* b = run.b;
          const glm::vec3 goal = pelvis(b) + ahead(run.yaw) * 3.0f;
          b->set_goal(goal, speed);
          bool fell = false;
          // At 0.3 m/s the 3 m take 10 s, so 14 s suffice even for the slowest. Running out of
          // time is not tested by itself; the distance below then fails.
          for (int t = 0; t < 14 * 120 && b->steering()._has_goal; ++t) {
            run.w.scene.step();
            fell = fell || b->state() != S::STAND;
          }
          EXPECT_FALSE(fell) << "speed " << speed << " seed " << run.seed;
          EXPECT_LT(flat_dist(pelvis(b), goal), 0.8f) << "speed " << speed << " seed " << run.seed;
        },
        {.seeds = 5});
  }
}

TEST(BalanceSim, TheClearlyWorseLegLimps) {
  struct Case {
    float r, l;
    std::optional<Side> side;
  };
  // The order matters, as one body goes through all cases and the limp side carries over. With the
  // right leg at 0.5 the left takes over at 0.44 but not yet at 0.46, so near-equal legs do not
  // swap the limp back and forth. Harm of 0.03 gives no limp.
  const Case cases[] = {{0.5f, 0.52f, Side::R}, {0.5f, 0.46f, Side::R},      {0.5f, 0.44f, Side::L},
                        {0.5f, 0.4f, Side::L},  {1.0f, 0.97f, std::nullopt}, {1.0f, 1.0f, std::nullopt}};
  World w(1);
  ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.0f);
  w.scene.step_many(60);
  for (const Case& c : cases) {
    RagdollInspector::leg_hp(*b) = {c.r, c.l};
    w.scene.step();
    EXPECT_EQ(RagdollInspector::limp_side(*b), c.side) << c.r << " / " << c.l;
  }
  RagdollInspector::leg_hp(*b) = {0.5f, 1.0f};
  w.scene.step();
  EXPECT_NEAR(RagdollInspector::limp_amt(*b), 1.0f, 1e-5f);  // 0.5 of harm is past the full limp at 0.35
  RagdollInspector::leg_hp(*b) = {0.9f, 1.0f};
  w.scene.step();
  // Harm of 0.1 against a full limp at 0.35 is 0.286 of the way, which the smooth curve turns into
  // about 0.198.
  EXPECT_NEAR(RagdollInspector::limp_amt(*b), smoothstep(0.0f, RagdollBody::LIMP_FULL, 0.1f), 1e-4f);
}

TEST(BalanceSim, HipsAndChestLeadTheFeetByTheirAllowance) {
  struct Case {
    float twist_max, hips, chest, twist;
  };
  // The facing is set 0.4 rad off the feet and the hips stop at 0.2793. With a twist allowed the
  // chest takes the remaining 0.1207 and reaches 0.4; with none it stays with the hips.
  const Case cases[] = {{0.0f, 0.2793f, 0.2793f, 0.0f}, {0.5f, 0.2793f, 0.4f, 0.1207f}};
  for (const Case& c : cases) {
    World w(1);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.0f);
    w.scene.step_many(60);
    const glm::vec3 stance = horizontal(b->feet().r.target - b->feet().l.target);
    // Up crossed with the line from left to right foot points ahead, and the arctangent below
    // undoes `ahead`. The yaw is read from the feet because settling may have left them a little
    // off the spawn yaw.
    const glm::vec3 fwd = glm::cross(glm::vec3(0, 1, 0), stance);
    const float stance_yaw = std::atan2(-fwd.x, -fwd.z);
    RagdollInspector::twist_max(*b) = c.twist_max;
    b->set_facing(stance_yaw + 0.4f);
    // A single tick, so the lead is measured before the feet have stepped after it.
    w.scene.step();
    EXPECT_NEAR(wrap_angle(RagdollInspector::hip_yaw(*b) - stance_yaw), c.hips, 2e-3f);
    EXPECT_NEAR(RagdollInspector::twist(*b), c.twist, 2e-3f);
    EXPECT_NEAR(wrap_angle(RagdollInspector::hip_yaw(*b) + RagdollInspector::twist(*b) - stance_yaw), c.chest,
                2e-3f);
  }
}

TEST(BalanceSim, ABodyLyingFaceDownGetsUpWithoutRolling) {
  int face_down = 0;
  for (int seed = 1; seed <= 5; ++seed) {
    World w(seed);
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position({0, 0.2f, 0.9f});
    body->set_rotation({-kHalfPi, seed_yaw(seed), 0});  // face down
    ActiveRagdoll* b = w.scene.root()->add_child(std::move(body));
    using P = RagdollBody::GetupPhase;
    P first = P::NONE;
    float down = 0.0f;
    for (int t = 0; t < 10 * 120 && (first == P::NONE || b->state() != S::STAND); ++t) {
      // Taken before the step, because the get-up starts inside it and the chest may already have
      // moved afterwards.
      const glm::vec3 chest_fwd = -b->part(RagdollBody::CHEST)->global_transform().basis.z();
      w.scene.step();
      if (b->state() == S::GETUP && first == P::NONE) {
        first = b->getup_phase();
        down = -chest_fwd.y;  // as it lay when the get-up began
      }
    }
    face_down += down > 0.55f;
    // `down` is 1 with the chest flat to the floor and 0 on its side. The expected first phase
    // follows from how the body really lay, so a seed that tipped over must roll instead of
    // failing.
    EXPECT_EQ(first, down > 0.55f ? P::ALL_FOURS : P::ROLL) << "seed " << seed << " down " << down;
    EXPECT_EQ(b->state(), S::STAND) << "seed " << seed;
  }
  // Guards the test itself: if most bodies had tipped off their fronts, the check above would
  // mainly be testing the roll.
  EXPECT_GE(face_down, 4);
}

TEST(BalanceSim, ACrawlerWithOneHandWorksTheOtherAndWithNoneLiesStill) {
  struct Case {
    bool cut_r, cut_l;
    float least, most;  // pelvis advance over 8 s (m)
  };
  // With the right hand left, the body must make at least 0.3 m and has no real upper limit. With
  // neither, up to 0.25 m is allowed for sliding and settling.
  const Case cases[] = {{false, true, 0.3f, 99.0f}, {true, true, 0.0f, 0.25f}};
  for (const Case& c : cases) {
    World w(3);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.4f);
    w.scene.step_many(60);
    RagdollInspector::leg_hp(*b) = {0.0f, 0.0f};
    RagdollInspector::cut(*b, RagdollBody::R_HAND) = c.cut_r;
    RagdollInspector::cut(*b, RagdollBody::L_HAND) = c.cut_l;
    w.scene.step_many(5 * 120);
    const glm::vec3 start = pelvis(b);
    bool left_worked = false;
    float down = 1.0f;
    for (int t = 0; t < 8 * 120; ++t) {
      w.scene.step();
      left_worked = left_worked || (b->crawling() && b->crawl().side() == Side::L);
      // Keeps the worst moment of the 8 s, so a body that rolls over and back again still fails.
      down = std::min(down, glm::dot(-b->part(RagdollBody::CHEST)->global_transform().basis.z(), {0, -1, 0}));
    }
    const float moved = flat_dist(pelvis(b), start);
    EXPECT_GE(moved, c.least) << c.cut_r << c.cut_l;
    EXPECT_LE(moved, c.most) << c.cut_r << c.cut_l;
    if (!c.cut_r) {
      EXPECT_FALSE(left_worked) << "the cut hand never works";
    }
    EXPECT_GT(down, 0.2f) << "stays face down";
  }
}

TEST(BalanceSim, HandPrintsNeedBloodAFreshSpotAndAPause) {
  World w(1);
  ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.0f);
  w.scene.step_many(10);
  Blood& blood = Blood::get();
  blood.prints.clear();
  const glm::vec3 n(0, 0, 1), up(0, 1, 0);
  b->_try_print(Side::L, {0, 1, 0}, n, up, nullptr);
  EXPECT_TRUE(blood.prints.empty()) << "a clean hand leaves nothing";

  RagdollInspector::bloody_hand(*b)[Side::L] = RagdollBody::BLOODY_HAND_T;
  b->_try_print(Side::L, {0, 1, 0}, n, up, nullptr);
  ASSERT_EQ(blood.prints.size(), 1u);
  EXPECT_TRUE(blood.prints[0].left);
  EXPECT_FLOAT_EQ(blood.prints[0].alpha, 1.0f);
  // Each print uses up 4 of what the hand holds.
  EXPECT_FLOAT_EQ(b->bloody_hand()[Side::L], RagdollBody::BLOODY_HAND_T - 4.0f);

  // 0.2 m is far enough from the first print, so the running cooldown alone refuses this one.
  b->_try_print(Side::L, {0.2f, 1, 0}, n, up, nullptr);
  EXPECT_EQ(blood.prints.size(), 1u) << "the cooldown runs";
  RagdollInspector::print_t(*b)[Side::L] = 0.0f;
  // With the cooldown cleared, 0.05 m is refused for nearness and 0.08 m accepted. The second try
  // needs no new clearing, so a refused print does not start the cooldown.
  b->_try_print(Side::L, {0.05f, 1, 0}, n, up, nullptr);
  EXPECT_EQ(blood.prints.size(), 1u) << "too near the last print";
  b->_try_print(Side::L, {0.08f, 1, 0}, n, up, nullptr);
  EXPECT_EQ(blood.prints.size(), 2u);

  // The left hand has just printed, yet the right one may print at once: the cooldown is kept per
  // hand. Its smaller supply shows as a fainter print.
  RagdollInspector::bloody_hand(*b)[Side::R] = 10.0f;
  b->_try_print(Side::R, {1, 1, 0}, n, up, nullptr);
  ASSERT_EQ(blood.prints.size(), 3u);
  EXPECT_FALSE(blood.prints[2].left);
  EXPECT_FLOAT_EQ(blood.prints[2].alpha, 0.85f);

  // A fresh hand leaves ten prints before it is clean.
  RagdollInspector::bloody_hand(*b)[Side::R] = RagdollBody::BLOODY_HAND_T;
  int made = 0;
  for (int i = 0; i < 20; ++i) {
    // Clearing the cooldown and moving on by 0.1 m each time leaves the blood on the hand as the
    // one thing that can stop the prints.
    RagdollInspector::print_t(*b)[Side::R] = 0.0f;
    const size_t before = blood.prints.size();
    b->_try_print(Side::R, {2.0f + 0.1f * float(i), 1, 0}, n, up, nullptr);
    made += blood.prints.size() > before;
  }
  EXPECT_EQ(made, 10);
}

TEST(BalanceSim, ADyingBodyKeepsItsHandOnTheWoundWhileStrengthLasts) {
  World w(1);
  ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.0f);
  w.scene.step_many(60);
  RigidBody* abdomen = b->part(RagdollBody::ABDOMEN);
  const glm::vec3 at = abdomen->global_transform().xform(glm::vec3(0.1f, 0, -0.085f));
  struct Case {
    bool instant;
    float strength;
    bool keeps;
  };
  // The wound point was worked out once before the loop, which holds because the scene is not
  // stepped in between. Death alone does not open the hand: at strength 0.5 it holds, at 0.1 it
  // lets go, and an instant death lets go at any strength tried here.
  for (const Case c : {Case{false, 0.5f, true}, Case{false, 0.1f, false}, Case{true, 0.5f, false}}) {
    b->release_clutch();
    b->_start_clutch(abdomen, at);
    ASSERT_TRUE(b->clutch().active());
    RagdollInspector::state(*b) = S::DEAD;
    RagdollInspector::instant_death(*b) = c.instant;
    RagdollInspector::strength(*b) = c.strength;
    // Called directly instead of stepping the scene, so nothing else can change the state or the
    // strength set above.
    b->_update_clutch(DT);
    EXPECT_EQ(b->clutch().active(), c.keeps) << c.instant << " " << c.strength;
  }
}

TEST(BalanceSim, IdleWeightGrowsWithCalmAndDropsWhenAlerted) {
  World w(1);
  ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.0f);
  int calm_ticks = -1;
  for (int t = 0; t < 3 * 120; ++t) {
    w.scene.step();
    if (calm_ticks < 0 && RagdollInspector::idle_w(*b) >= 1.0f) calm_ticks = t;
  }
  // The weight must be full between 1.15 and 1.35 s, ticks 138 to 162. If it never fills, -1 stays
  // and the check fails.
  EXPECT_NEAR(calm_ticks / 120.0f, 1.25f, 0.1f);
  RagdollInspector::alert(*b) = 3.0f;
  int dropped = -1;
  for (int t = 0; t < 120 && dropped < 0; ++t) {
    w.scene.step();
    if (RagdollInspector::idle_w(*b) <= 0.0f) dropped = t;
  }
  EXPECT_GE(dropped, 0);
  EXPECT_LE(dropped / 120.0f, 0.35f);
}

TEST(BalanceSim, APlayerSprintingIntoABodyChecksItOnceInAWhile) {
  struct Case {
    float speed;
    bool staggers;
  };
  // Both speeds count as a bump and start the cooldown; only the faster one staggers the body.
  for (const Case c : {Case{5.0f, true}, Case{3.5f, false}}) {
    World w(1);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.0f);
    w.scene.step_many(120);
    // The player's capsule stands still 0.7 m to the body's right, its velocity aimed at it.
    auto capsule = std::make_unique<CharacterBody>("Player");
    capsule->set_position(pelvis(b) + glm::vec3(0.7f, 0.0f, 0.0f));
    capsule->set_collision_layer(RagdollBody::L_PLAYER);
    // With an empty mask the capsule looks for no contacts of its own, and nothing here moves it
    // by its velocity, so the push has to come from the body noticing it.
    capsule->set_collision_mask(0);
    capsule->set_velocity({-c.speed, 0, 0});
    CharacterBody* player = w.scene.root()->add_child(std::move(capsule));
    player->add_to_group("player");
    w.scene.step();
    EXPECT_NEAR(RagdollInspector::bump_cooldown(*b), 0.8f, 0.02f) << c.speed;
    EXPECT_EQ(b->state() == S::STAGGER, c.staggers) << c.speed;
    // The player stands on the +x side, so away from it is -x and the sign is turned. At 5 m/s the
    // pelvis must gain more than 0.3 m/s.
    const float kicked = -b->part(RagdollBody::PELVIS)->linear_velocity().x;
    EXPECT_GT(kicked, 0.5f * c.speed * 0.12f) << "pushed away from the player";
    // No second check while the cooldown runs.
    player->set_position(pelvis(b) + glm::vec3(0.7f, 0.0f, 0.0f));
    // The player is put back at 0.7 m, because the body has moved. Another push would lower the x
    // velocity further, and the slack of 0.3 covers what the first one still does.
    const float before = b->part(RagdollBody::PELVIS)->linear_velocity().x;
    w.scene.step();
    EXPECT_LT(RagdollInspector::bump_cooldown(*b), 0.8f);
    EXPECT_GT(b->part(RagdollBody::PELVIS)->linear_velocity().x, before - 0.3f) << "no second impulse";
  }
}

TEST(BalanceSim, ABloodyHandBracesOnAWallBesideTheBodyAndPrintsOnIt) {
  World w(1);
  // A wall 0.4 m to the right of the body's midline.
  w.box({0.4f + 0.1f, 1.0f, 0}, {0.2f, 2, 4});
  ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.0f);
  w.scene.step_many(60);
  Blood::get().prints.clear();
  // Blood is put on the right hand alone, the one beside the wall at yaw 0, so a left print would
  // mean the sides are mixed up.
  RagdollInspector::bloody_hand(*b)[Side::R] = RagdollBody::BLOODY_HAND_T;
  bool touched = false, left_touched = false;
  float reach = 0.0f;
  for (int t = 0; t < 3 * 120; ++t) {
    w.scene.step();
    reach = std::max(reach, b->part(RagdollBody::R_HAND)->global_position().x);
    touched = touched || RagdollInspector::wall_touch(*b).r;
    left_touched = left_touched || RagdollInspector::wall_touch(*b).l;
  }
  EXPECT_TRUE(touched);
  EXPECT_FALSE(left_touched);
  EXPECT_GT(reach, 0.3f) << "the hand went out to the wall";
  ASSERT_FALSE(Blood::get().prints.empty());
  const Blood::HandPrint& p = Blood::get().prints.front();
  EXPECT_FALSE(p.left);
  // The normal points out of the wall toward the body. Unlike the floor prints of a crawler, this
  // one names a carrier.
  EXPECT_NEAR(p.normal.x, -1.0f, 1e-3f);
  EXPECT_NEAR(p.point.x, 0.4f, 0.01f) << "on the wall's face";
  EXPECT_NE(p.carrier.get(), nullptr);
  EXPECT_EQ(b->state(), S::STAND);
}

TEST(BalanceSim, AWetCrawlerLeavesPrintsOnTheFloor) {
  World w(2);
  ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.0f);
  w.scene.step_many(60);
  RagdollInspector::leg_hp(*b) = {0.0f, 0.0f};
  w.scene.step_many(4 * 120);
  // Cleared after the fall, so prints made on the way down are not counted. The hands get no blood
  // directly: wetness of the body is what feeds these prints.
  Blood::get().prints.clear();
  RagdollInspector::wet(*b) = 1.0f;
  w.scene.step_many(6 * 120);
  const std::vector<Blood::HandPrint>& prints = Blood::get().prints;
  ASSERT_GE(prints.size(), 3u);
  bool both = false;
  for (const Blood::HandPrint& p : prints) {
    EXPECT_NEAR(p.point.y, 0.0f, 0.01f);
    EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f);
    EXPECT_EQ(p.carrier.get(), nullptr);
    both = both || p.left != prints.front().left;
  }
  EXPECT_TRUE(both) << "each hand in turn";
}

TEST(BalanceSim, ACrawlerTurnsTowardWhereItWantsToGo) {
  for (int seed = 1; seed <= 5; ++seed) {
    World w(seed);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, seed_yaw(seed));
    settle(w, b, seed);
    RagdollInspector::leg_hp(*b) = {0.0f, 0.0f};
    w.scene.step_many(4 * 120);  // down and face down
    // A place 4 m off to the side of the way the spine points.
    const glm::vec3 spine = horizontal(b->part(RagdollBody::CHEST)->global_position() - pelvis(b));
    // Lying down, the line from pelvis to chest is the way the body points, and crossed with up it
    // gives the body's right. Odd seeds go right, even ones left, so both turns are covered.
    const glm::vec3 side = glm::normalize(glm::cross(spine, glm::vec3(0, 1, 0)));
    const glm::vec3 dest = pelvis(b) + side * (seed % 2 ? 4.0f : -4.0f);
    b->_crawl_dest = dest;
    const float start = flat_dist(pelvis(b), dest);
    w.scene.step_many(16 * 120);
    // The place lies square to the body, so crawling straight on would only lead away from it;
    // gaining 1.5 m needs a turn.
    EXPECT_LT(flat_dist(pelvis(b), dest), start - 1.5f) << "seed " << seed;
    EXPECT_EQ(b->state(), S::DOWN);
  }
}

// A body whose mind asks for the same side-step on every think step, as a fighter's does (the
// think step clears its steering outputs before the mode's behaviour asks again).
class SideStepper : public ActiveRagdoll {
 public:
  void _update_fight(float delta) override {
    (void)delta;
    set_side_to(to);
  }
  // Stays at NONE while the body settles, and the mode is switched to FIGHT only after the point
  // is set, so no side-step is asked for too early.
  glm::vec3 to = Steering::NONE;
};

TEST(BalanceSim, ASideStepReachesItsPointAndSettles) {
  for (int seed = 1; seed <= 5; ++seed) {
    World w(seed);
    const float yaw = seed_yaw(seed);
    auto made = std::make_unique<SideStepper>();
    made->set_position({0, 0, 0});
    made->set_rotation({0, yaw, 0});
    SideStepper* b = w.scene.root()->add_child(std::move(made));
    settle(w, b, seed);
    const glm::vec3 r(std::cos(yaw), 0.0f, -std::sin(yaw));
    const glm::vec3 to = pelvis(b) + r * (seed % 2 ? 0.6f : -0.6f);
    b->to = to;
    b->mode = RagdollSenses::Mode::FIGHT;
    StepLog log;
    int late_steps = 0;
    for (int t = 0; t < 6 * 120; ++t) {
      const int before = log.steps;
      w.scene.step();
      log.tick(b);
      // Counts the steps that start in the last two of the six seconds, by when the body must have
      // come to rest at its point.
      if (t > 4 * 120) late_steps += log.steps - before;
    }
    EXPECT_EQ(b->state(), S::STAND) << "seed " << seed;
    EXPECT_LT(flat_dist(pelvis(b), to), 0.15f) << "seed " << seed;
    EXPECT_GE(log.steps, 2) << "seed " << seed;
    EXPECT_EQ(late_steps, 0) << "seed " << seed << ": it settles instead of hunting round the point";
  }
}

// The sole's height as the treading code reads it: the foot's block centre less its half height.
// A mirrored body walking straight lifts both feet alike, whichever way it faces and whichever foot
// it sets off with.
TEST(BalanceSim, BothSolesLiftAlikeAtAWalk) {
  Figures right{"walk 0.9 m/s: right sole's mean step peak (m)", false};
  Figures left{"walk 0.9 m/s: left sole's mean step peak (m)", false};
  Figures gap{"walk 0.9 m/s: right-left lift difference (m)"};
  auto sole = [](const ActiveRagdoll* b, Side side) {
    const int foot = RagdollBody::FOOT_OF[side];
    return RagdollInspector::block_world(*b, foot).origin.y - b->block_half(foot).y;
  };
  each_seed(
      [&](SeedRun& run) {
        World& w = run.w;
        ActiveRagdoll* b = run.b;
        b->set_goal(pelvis(b) + ahead(run.yaw) * 8.0f, 0.9f, 0.5f);
        BySide<float> peak{0.0f, 0.0f}, sum{0.0f, 0.0f};
        BySide<int> steps{0, 0};
        BySide<bool> was{false, false};
        int started = 0;
        bool fell = false;
        for (int t = 0; t < 14 * 120 && b->steering()._has_goal; ++t) {
          w.scene.step();
          fell = fell || b->state() != S::STAND;
          for (Side side : SIDES) {
            const bool stepping = b->feet()[side].stepping;
            if (stepping && !was[side]) {
              ++started;
              peak[side] = 0.0f;
            }
            // The peak starts anew when a foot lifts and is added to the sum when it lands, so
            // each step gives one value however many ticks it lasts.
            if (stepping) peak[side] = std::max(peak[side], sole(b, side));
            // The steps that set off and the one that stops are left out.
            if (!stepping && was[side] && started > 2 && b->steering()._has_goal) {
              sum[side] += peak[side];
              ++steps[side];
            }
            was[side] = stepping;
          }
        }
        // At least 8 counted steps a side make the mean steady and keep the divisions below from
        // dividing by zero.
        ASSERT_GE(std::min(steps.r, steps.l), 8) << "seed " << run.seed;
        const float r = sum.r / float(steps.r), l = sum.l / float(steps.l);
        right.add(r, r > 0.04f);
        left.add(l, l > 0.04f);
        // The two means may differ by less than 4 mm. This is the figure the test asserts; those
        // of the single sides are printed beside it.
        gap.add(std::fabs(r - l), !fell && std::fabs(r - l) < 0.004f);
      },
      {.seeds = 10});
  right.print();
  left.print();
  gap.print();
  EXPECT_EQ(gap.passed, 10);
}
