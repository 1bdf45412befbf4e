// One-shot particle bursts simulated on the CPU, as headless sessions run them.
#include "platform/render/particle_burst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/math_util.h"
#include "platform/random/rng.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"

namespace {
uint64_t seed() {
  return uint64_t(System::test_seed().value_or(11));
}

// 200 particles born at once at the origin, flying +X at 2 m/s, with nothing acting on them.
ParticleBurst* straight_burst(Node* parent) {
  auto* b = parent->make_child<ParticleBurst>("Burst");
  b->amount = 200;
  b->explosiveness = 1.0f;
  b->lifetime = 1.0f;
  b->direction = {1, 0, 0};
  b->spread = 0.0f;
  b->speed_min = b->speed_max = 2.0f;
  b->gravity = {0, 0, 0};
  return b;
}

void run_for(ParticleBurst* b, double seconds) {
  const int frames = int(std::lround(seconds * 60.0));
  for (int i = 0; i < frames; ++i) b->advance(1.0 / 60.0);
}
}  // namespace

TEST(ParticleBurst, ParticlesFollowSpeedDampingAndGravity) {
  struct Case {
    const char* what;
    float damping;
    glm::vec3 gravity;
    glm::vec3 at_half_second;
  };
  const Case cases[] = {
      {"free flight", 0.0f, {0, 0, 0}, {1.0f, 0, 0}},
      {"damping 2 m/s per s", 2.0f, {0, 0, 0}, {0.75f, 0, 0}},
      {"gravity", 0.0f, {0, -6, 0}, {1.0f, -0.75f, 0}},
  };
  for (const Case& c : cases) {
    Scene scene;
    ParticleBurst* b = straight_burst(scene.root());
    b->damping_min = b->damping_max = c.damping;
    b->gravity = c.gravity;
    Rng rng(seed());
    b->start(rng);
    run_for(b, 0.5);
    ASSERT_EQ(b->live_count(), 200) << c.what;
    float worst = 0.0f;
    for (const ParticleBurst::Particle& p : b->particles())
      worst = std::max(worst, glm::length(p.position - c.at_half_second));
    EXPECT_LT(worst, 1e-3f) << c.what;
  }
}

TEST(ParticleBurst, DampingNeverTurnsAParticleBack) {
  Scene scene;
  ParticleBurst* b = straight_burst(scene.root());
  b->damping_min = b->damping_max = 8.0f;  // stops after 0.25 s, at 0.25 m
  Rng rng(seed());
  b->start(rng);
  run_for(b, 0.75);
  for (const ParticleBurst::Particle& p : b->particles()) {
    EXPECT_NEAR(p.position.x, 0.25f, 0.01f);
    EXPECT_EQ(p.velocity, glm::vec3(0.0f));
  }
}

TEST(ParticleBurst, SpreadKeepsEveryDirectionInsideTheCone) {
  Scene scene;
  ParticleBurst* b = straight_burst(scene.root());
  b->spread = 28.0f;
  Rng rng(seed());
  b->start(rng);
  float widest = 0.0f;
  for (const ParticleBurst::Particle& p : b->particles()) {
    const float angle = rad_to_deg(std::acos(std::clamp(glm::normalize(p.velocity).x, -1.0f, 1.0f)));
    widest = std::max(widest, angle);
    EXPECT_NEAR(glm::length(p.velocity), 2.0f, 1e-4f);
  }
  EXPECT_LE(widest, 28.0f + 1e-3f);
  EXPECT_GT(widest, 20.0f);  // the cone is filled out, not only its axis
}

// Halfway through their lives the particles wear the mean of the ramp's colours and the mean
// of the scale curve's ends.
TEST(ParticleBurst, ColourRampAndScaleCurveFollowTheAge) {
  Scene scene;
  ParticleBurst* b = straight_burst(scene.root());
  b->quad_size = 0.06f;
  b->scale_at_birth = 0.5f;
  b->scale_at_death = 1.6f;
  b->color_at_birth = {0.45f, 0.0f, 0.02f, 0.9f};
  b->color_at_death = {0.25f, 0.0f, 0.0f, 0.0f};
  Rng rng(seed());
  b->start(rng);
  EXPECT_NEAR(b->particles()[0].size, 0.03f, 1e-6f);
  run_for(b, 0.5);
  for (const ParticleBurst::Particle& p : b->particles()) {
    EXPECT_NEAR(p.color.x, 0.35f, 1e-4f);
    EXPECT_NEAR(p.color.z, 0.01f, 1e-4f);
    EXPECT_NEAR(p.color.w, 0.45f, 1e-4f);
    EXPECT_NEAR(p.size, 0.06f * 1.05f, 1e-5f);
  }
}

// Run by the scene's frame updates: `finished` comes once, after the lifetime, and the burst
// then leaves the frame updates.
TEST(ParticleBurst, FinishesOnceAfterItsLifetimeAndThenCostsNothing) {
  Scene scene;
  ParticleBurst* b = straight_burst(scene.root());
  b->lifetime = 0.5f;
  int fired = 0;
  double fired_at = -1.0;
  b->finished.connect([&] {
    ++fired;
    fired_at = b->age();
  });
  Rng rng(seed());
  b->start(rng);
  scene.step_many(240);
  EXPECT_EQ(fired, 1);
  EXPECT_NEAR(fired_at, 0.5, Scene::TICK + 1e-9);
  EXPECT_TRUE(b->is_finished());
  EXPECT_FALSE(b->is_frame_updating());
  EXPECT_EQ(b->live_count(), 0);
}

// Births spread over the lifetime when the burst is not explosive: half of them are born by
// half the lifetime, and the last dies one lifetime after its birth.
TEST(ParticleBurst, NoExplosivenessSpreadsBirthsOverTheLifetime) {
  Scene scene;
  ParticleBurst* b = straight_burst(scene.root());
  b->explosiveness = 0.0f;
  int fired = 0;
  b->finished.connect([&] { ++fired; });
  Rng rng(seed());
  b->start(rng);
  run_for(b, 0.5);
  EXPECT_NEAR(b->live_count(), 100, 2);
  // The newest particles start at the node, wherever it is when they are born.
  b->set_position({0, 5, 0});
  run_for(b, 0.25);
  int moved = 0;
  for (const ParticleBurst::Particle& p : b->particles()) moved += p.alive && p.position.y > 4.0f;
  EXPECT_NEAR(moved, 50, 2);
  run_for(b, 1.0);
  EXPECT_EQ(fired, 0);
  run_for(b, 0.3);
  EXPECT_EQ(fired, 1);
}

TEST(ParticleBurst, SameSeedSameBurst) {
  Scene scene;
  auto positions = [&](uint64_t s) {
    ParticleBurst* b = straight_burst(scene.root());
    b->spread = 60.0f;
    b->speed_min = 0.5f;
    b->damping_max = 3.0f;
    Rng rng(s);
    b->start(rng);
    run_for(b, 0.2);
    std::vector<glm::vec3> out;
    for (const ParticleBurst::Particle& p : b->particles()) out.push_back(p.position);
    return out;
  };
  EXPECT_EQ(positions(seed()), positions(seed()));
  EXPECT_NE(positions(seed()), positions(seed() + 1));
}

// What cannot be simulated draws nothing, and still ends, so that whoever waits for the end
// is not left waiting.
TEST(ParticleBurst, BadSettingsDrawNothingAndFinish) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    void (*spoil)(ParticleBurst&, float, float);
  };
  const Case cases[] = {
      {"negative amount", [](ParticleBurst& b, float, float) { b.amount = -3; }},
      {"negative lifetime", [](ParticleBurst& b, float, float) { b.lifetime = -1.0f; }},
      {"direction not finite",
       [](ParticleBurst& b, float n, float) {
         b.direction = {n, 0, 0};
       }},
      {"speed not finite", [](ParticleBurst& b, float, float i) { b.speed_max = i; }},
      {"gravity not finite",
       [](ParticleBurst& b, float n, float) {
         b.gravity = {0, n, 0};
       }},
      {"transform not finite",
       [](ParticleBurst& b, float, float i) {
         b.set_position({i, 0, 0});
       }},
  };
  for (const Case& c : cases) {
    Scene scene;
    ParticleBurst* b = straight_burst(scene.root());
    c.spoil(*b, nan, inf);
    int fired = 0;
    b->finished.connect([&] { ++fired; });
    Rng rng(seed());
    b->start(rng);
    EXPECT_EQ(b->live_count(), 0) << c.what;
    EXPECT_TRUE(b->particles().empty()) << c.what;
    scene.step_many(3);
    EXPECT_EQ(b->live_count(), 0) << c.what;
    EXPECT_EQ(fired, 1) << c.what;
  }
}

TEST(ParticleBurst, RegistersWithTheRenderWorldWhileInTheTree) {
  Scene scene;
  RenderWorld& world = scene.world().service<RenderWorld>();
  auto* b = scene.root()->make_child<ParticleBurst>("Burst");
  EXPECT_EQ(world.particle_bursts(), std::vector<ParticleBurst*>{b});
  b->free_later();
  scene.step();
  EXPECT_TRUE(world.particle_bursts().empty());
}
