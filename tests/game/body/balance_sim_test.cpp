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
#include <string>
#include <vector>

#include "game/body/active_ragdoll.h"
#include "game/health/blood.h"
#include "game/shell/game.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/random/rng.h"
#include "platform/scene/scene.h"

namespace {

using S = RagdollBody::State;
constexpr int SEEDS = 20;
constexpr float DT = 1.0f / 120.0f;

struct World {
  Scene scene;
  explicit World(int seed) {
    Game::get().reset();
    Game::get().test_seed = seed;
    box({0, -0.5f, 0}, {80, 1, 80});
  }
  void box(const glm::vec3& centre, const glm::vec3& size) {
    auto body = std::make_unique<StaticBody>("Box");
    body->set_position(centre);
    body->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    scene.root()->add_child(std::move(body));
  }
  ActiveRagdoll* spawn(const glm::vec3& at, float yaw) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    body->set_rotation({0, yaw, 0});
    return scene.root()->add_child(std::move(body));
  }
};

// The spawn yaw of a seed, spread over the whole circle.
float seed_yaw(int seed) {
  Rng rng;
  rng.set_seed(Rng::hash_seed(uint64_t(seed), 99));
  return rng.randf_range(-kPi, kPi);
}

glm::vec3 ahead(float yaw) { return {-std::sin(yaw), 0.0f, -std::cos(yaw)}; }
glm::vec3 pelvis(const RagdollBody* b) { return b->parts[RagdollBody::PELVIS]->global_position(); }
float flat_dist(const glm::vec3& a, const glm::vec3& b) { return glm::length(horizontal(a - b)); }

// Counts foot steps as they start and how often the same foot stepped twice in a row.
struct StepLog {
  int steps = 0, repeats = 0, turn_steps = 0, turn_repeats = 0;
  char last = 0, last_turn = 0;
  bool walking = true;  // repeats count only on the way (a body that stops may square its feet)
  bool was_r = false, was_l = false;
  void tick(const RagdollBody* b) {
    walking = b->_has_goal;
    see('r', b->_feet.r, was_r);
    see('l', b->_feet.l, was_l);
  }
  void see(char side, const FootStep& f, bool& was) {
    if (f.stepping && !was) {
      ++steps;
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
  explicit Figures(const char* name, bool high_bad = true) : what(name), high_is_bad(high_bad) {}
  const char* what;
  std::vector<float> values;
  int passed = 0;
  bool high_is_bad;
  void add(float v, bool ok) {
    values.push_back(v);
    passed += ok ? 1 : 0;
  }
  void print() const {
    std::vector<float> v = values;
    std::sort(v.begin(), v.end());
    const float median = v.empty() ? 0.0f : v[v.size() / 2];
    const float worst = v.empty() ? 0.0f : (high_is_bad ? v.back() : v.front());
    std::printf("[figures] %-40s %2d/%zu  median %.3f  worst %.3f\n", what, passed, values.size(), median,
                worst);
  }
};

}  // namespace

TEST(BalanceSim, StandsAMinuteUprightAndInPlace) {
  Figures drift{"stand 60 s: drift (m)"}, height{"stand 60 s: pelvis height error (m)"};
  for (int seed = 1; seed <= SEEDS; ++seed) {
    World w(seed);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, seed_yaw(seed));
    w.scene.step_many(60);
    const glm::vec3 start = pelvis(b);
    bool upright = true;
    float worst_h = 0.0f, worst_d = 0.0f;
    for (int t = 0; t < 60 * 120; ++t) {
      w.scene.step();
      upright = upright && b->state == S::STAND;
      worst_h = std::max(worst_h, std::fabs(pelvis(b).y - b->_ground_y - 0.95f));
      worst_d = std::max(worst_d, flat_dist(pelvis(b), start));
    }
    height.add(worst_h, upright && worst_h <= 0.04f);
    drift.add(worst_d, upright && worst_d < 0.3f);
  }
  drift.print();
  height.print();
  EXPECT_EQ(drift.passed, SEEDS);
  EXPECT_EQ(height.passed, SEEDS);
}

TEST(BalanceSim, WalksToAGoalAndStopsShortOfIt) {
  Figures time{"walk 5 m: time to arrive (s)"}, stop{"walk 5 m: arrival error from 0.5 m short (m)"};
  Figures rest{"walk 5 m: distance short at rest (m)", false};
  for (int seed = 1; seed <= SEEDS; ++seed) {
    World w(seed);
    const float yaw = seed_yaw(seed);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, yaw);
    w.scene.step_many(120);
    const glm::vec3 goal = pelvis(b) + ahead(yaw) * 5.0f;
    b->_goal = goal;
    b->_has_goal = true;
    b->_goal_speed = 0.9f;
    b->_goal_stop = 0.5f;
    StepLog log;
    bool fell = false;
    int arrived = -1;
    float arrival_short = 99.0f;
    for (int t = 0; t < 14 * 120; ++t) {
      w.scene.step();
      log.tick(b);
      fell = fell || b->state != S::STAND;
      if (arrived < 0 && !b->_has_goal) {
        arrived = t;
        arrival_short = flat_dist(pelvis(b), goal);
      }
    }
    const float secs = arrived < 0 ? 99.0f : arrived / 120.0f;
    const float err = std::fabs(arrival_short - 0.5f);
    const float short_at_rest = flat_dist(pelvis(b), goal);
    time.add(secs, !fell && secs <= 12.0f && log.repeats == 0 && log.steps >= 8);
    stop.add(err, !fell && err <= 0.15f);
    // It carries on a little after the goal is dropped and settles over its last steps.
    rest.add(short_at_rest, short_at_rest > 0.2f && short_at_rest < 0.65f);
    EXPECT_EQ(log.repeats, 0) << "seed " << seed << ": the same foot stepped twice on the way";
  }
  time.print();
  stop.print();
  rest.print();
  EXPECT_EQ(time.passed, SEEDS);
  EXPECT_EQ(stop.passed, SEEDS);
  EXPECT_EQ(rest.passed, SEEDS);
}

TEST(BalanceSim, RunsFifteenMetresAndArrivesStanding) {
  Figures time{"run 15 m: time to arrive (s)"};
  for (int seed = 1; seed <= SEEDS; ++seed) {
    World w(seed);
    const float yaw = seed_yaw(seed);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, yaw);
    w.scene.step_many(120);
    const glm::vec3 goal = pelvis(b) + ahead(yaw) * 15.0f;
    b->_goal = goal;
    b->_has_goal = true;
    b->_goal_speed = RagdollBody::RUN_SPEED;
    bool fell = false, ran = false;
    int arrived = -1;
    for (int t = 0; t < 14 * 120 && arrived < 0; ++t) {
      w.scene.step();
      fell = fell || b->state != S::STAND;
      ran = ran || b->_running;
      if (!b->_has_goal) arrived = t;
    }
    w.scene.step_many(240);
    fell = fell || b->state != S::STAND;
    const float secs = arrived < 0 ? 99.0f : arrived / 120.0f;
    time.add(secs, !fell && ran && arrived >= 0 && flat_dist(pelvis(b), goal) < 1.0f);
  }
  time.print();
  EXPECT_GE(time.passed, SEEDS - 1);
}

TEST(BalanceSim, TurnsOnTheSpotWithAlternatingTurnSteps) {
  Figures time{"turn 90 deg: time to square up (s)"};
  for (int seed = 1; seed <= SEEDS; ++seed) {
    World w(seed);
    const float yaw = seed_yaw(seed);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, yaw);
    w.scene.step_many(120);
    const glm::vec3 start = pelvis(b);
    b->facing = wrap_angle(yaw + (seed % 2 ? 1.0f : -1.0f) * kPi / 2.0f);
    StepLog log;
    bool fell = false;
    int squared = -1;
    for (int t = 0; t < 6 * 120; ++t) {
      w.scene.step();
      log.tick(b);
      fell = fell || b->state != S::STAND;
      const bool still = !b->_feet.r.stepping && !b->_feet.l.stepping;
      if (squared < 0 && still && log.turn_steps > 0 && std::fabs(b->_hip_turn) < RagdollBody::TURN_STEP + 0.02f)
        squared = t;
    }
    const float secs = squared < 0 ? 99.0f : squared / 120.0f;
    const bool ok = !fell && squared >= 0 && log.turn_steps >= 3 && log.turn_repeats == 0 &&
                    flat_dist(pelvis(b), start) < 0.4f;
    time.add(secs, ok);
  }
  time.print();
  EXPECT_GE(time.passed, SEEDS - 1);
}

TEST(BalanceSim, SlidesAlongAWallItWalksInto) {
  Figures along{"wall: distance slid along it (m)", false};
  for (int seed = 1; seed <= SEEDS; ++seed) {
    World w(seed);
    // A wall 1.5 m ahead across the way, the goal behind it and a little to the left.
    w.box({0, 1.0f, -1.5f}, {8, 2, 0.2f});
    ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.0f);
    w.scene.step_many(120);
    b->_goal = {-1.5f, 0, -4.0f};
    b->_has_goal = true;
    bool fell = false;
    for (int t = 0; t < 8 * 120; ++t) {
      w.scene.step();
      fell = fell || b->state != S::STAND;
    }
    const glm::vec3 p = pelvis(b);
    along.add(-p.x, !fell && p.x < -0.6f && p.z > -1.5f);
  }
  along.print();
  EXPECT_GE(along.passed, SEEDS - 1);
}

TEST(BalanceSim, StopsAtADropInsteadOfWalkingOff) {
  Figures gap{"drop: distance kept from the edge (m)", false};
  for (int seed = 1; seed <= SEEDS; ++seed) {
    World w(seed);
    // A platform 1 m high whose edge lies 2.5 m ahead; the goal is beyond it on the floor.
    w.box({0, 0.5f, 2.0f}, {6, 1, 9});
    const float yaw = 0.0f;
    ActiveRagdoll* b = w.spawn({0, 1.0f, 0}, yaw);
    w.scene.step_many(120);
    b->_goal = {0, 0, -5.0f};
    b->_has_goal = true;
    bool fell = false;
    for (int t = 0; t < 8 * 120; ++t) {
      w.scene.step();
      fell = fell || b->state != S::STAND;
    }
    const float edge_gap = pelvis(b).z - (-2.5f);
    gap.add(edge_gap, !fell && edge_gap > 0.0f && pelvis(b).y > 1.5f);
  }
  gap.print();
  EXPECT_GE(gap.passed, SEEDS - 1);
}

TEST(BalanceSim, AShoveFellsTheBodyAndItGetsUp) {
  Figures getup{"shove: get-up time (s)"};
  for (int seed = 1; seed <= SEEDS; ++seed) {
    World w(seed);
    const float yaw = seed_yaw(seed);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, yaw);
    w.scene.step_many(120);
    const float dir_yaw = yaw + 0.7f * float(seed);
    b->shove_off(glm::vec3(std::cos(dir_yaw), 0.0f, std::sin(dir_yaw)));
    std::vector<S> seen{b->state};
    std::vector<std::string> phases;
    int getup_at = -1, stood_at = -1;
    for (int t = 0; t < 16 * 120 && stood_at < 0; ++t) {
      w.scene.step();
      if (b->state != seen.back()) seen.push_back(b->state);
      if (b->state == S::GETUP && getup_at < 0) getup_at = t;
      if (b->state == S::GETUP && (phases.empty() || phases.back() != b->_getup_phase))
        phases.push_back(b->_getup_phase);
      if (b->state == S::STAND && getup_at >= 0) stood_at = t;
    }
    const float secs = stood_at < 0 ? 99.0f : (stood_at - getup_at) / 120.0f;
    const std::vector<S> order{S::FALLING, S::DOWN, S::GETUP, S::STAND};
    const bool phases_ok = !phases.empty() && phases.back() == "rise" &&
                           std::find(phases.begin(), phases.end(), "kneel") != phases.end() &&
                           std::find(phases.begin(), phases.end(), "lunge") != phases.end();
    getup.add(secs, seen == order && phases_ok && secs <= 7.0f);
  }
  getup.print();
  EXPECT_GE(getup.passed, SEEDS - 2);
}

TEST(BalanceSim, ABodyWithoutLegsCrawlsAlong) {
  Figures worst8{"crawl: least advance in 8 s (m)", false};
  for (int seed = 1; seed <= SEEDS; ++seed) {
    World w(seed);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, seed_yaw(seed));
    w.scene.step_many(60);
    b->leg_hp = {0.0f, 0.0f};
    w.scene.step_many(4 * 120);  // fall, lie and roll face down
    std::vector<glm::vec3> track;
    for (int t = 0; t < 24 * 120; ++t) {
      w.scene.step();
      if (t % 120 == 0) track.push_back(pelvis(b));
    }
    float least = 99.0f;
    for (size_t i = 8; i < track.size(); ++i) least = std::min(least, flat_dist(track[i], track[i - 8]));
    worst8.add(least, b->state == S::DOWN && b->_crawling && least >= 0.4f);
  }
  worst8.print();
  EXPECT_EQ(worst8.passed, SEEDS);
}

TEST(BalanceSim, APressedWoundIsClutchedByTheNearerFreeHand) {
  Figures held{"clutch: time held (s)", false}, reach{"clutch: closest hand to wound (m)"};
  for (int seed = 1; seed <= SEEDS; ++seed) {
    World w(seed);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, seed_yaw(seed));
    w.scene.step_many(120);
    // Odd seeds: the left of the abdomen, even: the right.
    const bool left = seed % 2 == 1;
    RigidBody* abdomen = b->parts[RagdollBody::ABDOMEN];
    const glm::vec3 local(left ? -0.1f : 0.1f, 0.0f, -0.085f);
    b->_start_clutch(abdomen, abdomen->global_transform().xform(local));
    const int hand = left ? RagdollBody::L_HAND : RagdollBody::R_HAND;
    ASSERT_EQ(b->_clutch.hand, hand) << "seed " << seed;
    int ticks = 0;
    const float start = glm::distance(b->parts[hand]->global_position(), abdomen->global_transform().xform(local));
    float closest = 9.0f;
    while (b->_clutch.active() && ticks < 8 * 120) {
      w.scene.step();
      ++ticks;
      const glm::vec3 wound = abdomen->global_transform().xform(local);
      closest = std::min(closest, glm::distance(b->parts[hand]->global_position(), wound));
    }
    const float secs = ticks / 120.0f;
    // The hand draws in toward the wound (it stops where the full-strength shoulder holds it).
    held.add(secs, secs >= 2.5f && secs <= 5.0f + DT && closest < start - 0.05f && b->state == S::STAND);
    reach.add(closest, closest < start - 0.05f);
    EXPECT_EQ(b->_bloody_hand[left ? 'l' : 'r'] > 30.0f, true) << "seed " << seed;
  }
  held.print();
  reach.print();
  EXPECT_EQ(held.passed, SEEDS);
}

TEST(BalanceSim, AWoundNearABusyHandGoesToTheOtherHand) {
  struct Busy : ActiveRagdoll {
    bool _hand_busy(int hand) const override { return hand == L_HAND; }
  };
  World w(1);
  auto body = std::make_unique<Busy>();
  Busy* b = w.scene.root()->add_child(std::move(body));
  w.scene.step_many(60);
  RigidBody* abdomen = b->parts[RagdollBody::ABDOMEN];
  b->_start_clutch(abdomen, abdomen->global_transform().xform(glm::vec3(-0.1f, 0, -0.085f)));
  EXPECT_EQ(b->_clutch.hand, RagdollBody::R_HAND);
  b->limb_cap[RagdollBody::R_HAND] = 0.4f;
  b->_clutch.clear();
  b->_start_clutch(abdomen, abdomen->global_transform().xform(glm::vec3(-0.1f, 0, -0.085f)));
  EXPECT_FALSE(b->_clutch.active());
}

TEST(BalanceSim, DebugWalk) {
  if (!std::getenv("DEBUG_WALK")) GTEST_SKIP();
  World w(1);
  ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.0f);
  w.scene.step_many(120);
  const glm::vec3 goal = pelvis(b) + glm::vec3(0, 0, -5);
  b->_goal = goal;
  b->_has_goal = true;
  bool wr = false, wl = false;
  for (int t = 0; t < 9 * 120; ++t) {
    w.scene.step();
    for (char s : {'r', 'l'}) {
      const FootStep& f = s == 'r' ? b->_feet.r : b->_feet.l;
      bool& was = s == 'r' ? wr : wl;
      if (f.stepping && !was)
        std::printf("t %.2f step %c turn %d dur %.2f from %.2f %.2f to %.2f %.2f | p %.2f %.2f v %.2f vdes %.2f goal %d dist %.2f\n",
                    t / 120.0, s, int(f.turn), f.dur, f.from.x, f.from.z, f.to.x, f.to.z, pelvis(b).x, pelvis(b).z,
                    glm::length(horizontal(b->parts[0]->linear_velocity())), glm::length(b->_v_des), int(b->_has_goal),
                    flat_dist(pelvis(b), goal));
      was = f.stepping;
    }
  }
}

TEST(BalanceSim, DebugShuttle) {
  if (!std::getenv("DEBUG_SHUTTLE")) GTEST_SKIP();
  for (int seed = 1; seed <= 10; ++seed) {
    World w(seed);
    ActiveRagdoll* b = w.spawn({0, 0, 0}, 0.0f);
    w.scene.step_many(120);
    glm::vec3 ends[2] = {{0, 0, -2.5f}, {0, 0, 0.5f}};
    int leg = 0;
    S last = b->state;
    for (int t = 0; t < 40 * 120; ++t) {
      if (!b->_has_goal && b->state == S::STAND) {
        leg ^= 1;
        b->_goal = ends[leg];
        b->_has_goal = true;
      }
      w.scene.step();
      if (b->state != last) {
        std::printf("seed %d t %.2f state %d -> %d  p %.2f %.2f facing %.2f vdes %.2f %.2f v %.2f %.2f stun %.2f\n", seed, t / 120.0,
                    int(last), int(b->state), pelvis(b).x, pelvis(b).z, b->facing, b->_v_des.x, b->_v_des.z,
                    b->parts[0]->linear_velocity().x, b->parts[0]->linear_velocity().z, b->stun);
        last = b->state;
      }
    }
  }
}
