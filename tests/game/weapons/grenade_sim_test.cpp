// The frag grenade at the 120 Hz tick: its fuse, its roll, the push, the blast, the fragments,
// the look, the shake, the alarm and the log line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "explosives_arena.h"
#include "game/player/player.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "platform/math/math_util.h"
#include "platform/render/image.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"
#include "platform/render/particle_burst.h"

namespace {

using R = RagdollBody;
constexpr float FLOOR_Y = Grenade::BALL_R;  // a grenade resting on the floor

const BlastReport::Caught* caught(const BlastReport& r, const RagdollPhysiology* who) {
  for (const BlastReport::Caught& c : r.caught)
    if (c.ragdoll.get() == who) return &c;
  return nullptr;
}

// The largest (1 - d / radius)^2 over the parts' origins.
float largest_k(const ActiveRagdoll* b, const glm::vec3& c, float radius) {
  float k = 0.0f;
  for (const RigidBody* p : b->parts())
    if (p)
      k = std::max(
          k, std::pow(std::clamp(1.0f - glm::distance(p->global_position(), c) / radius, 0.0f, 1.0f), 2.0f));
  return k;
}

}  // namespace

TEST(GrenadeSim, BodyAndFuse) {
  ExplosivesArena a;
  Grenade* g = a.charge({0, FLOOR_Y, 0});
  EXPECT_TRUE(g->is_in_group("grenade"));
  EXPECT_FLOAT_EQ(g->mass(), 0.45f);
  EXPECT_EQ(g->collision_layer(), 8u);
  EXPECT_EQ(g->collision_mask(), 1u | 4u | 8u);
  EXPECT_TRUE(g->continuous_collision());
  Handle<Grenade> held(g);
  int ticks = 0;
  while (held && ticks < 400) {
    EXPECT_FALSE(held->_done);
    EXPECT_NEAR(held->time_left(), 3.0f - float(ticks) / 120.0f, 1e-3f);
    a.scene.step();
    ++ticks;
  }
  EXPECT_FALSE(held) << "freed at the end of the tick it explodes in";
  EXPECT_NEAR(ticks, 360, 1);
  ASSERT_EQ(a.blasts.size(), 1u);
  EXPECT_EQ(a.scene.group_size("grenade"), 0u);
}

// Thrown as the player throws, from eye height: the ball lands 11.6 m ahead, hops and slides out
// long before its fuse runs down. With friction 0.8 the landing and the slide alone take it
// to about 16 m, however little it rolls.
TEST(GrenadeSim, ThrownGrenadeRestsBeforeTheFuse) {
  ExplosivesArena a;
  Grenade* g = a.charge({0, 1.52f, -0.5f}, {0, 2.5f, -13.0f});
  g->set_angular_velocity({3, -5, 8});
  a.step(2.5);
  ASSERT_FALSE(g->_done);
  EXPECT_LT(glm::length(g->linear_velocity()), 0.05f);
  const float d = -g->global_position().z;
  EXPECT_GT(d, 8.0f);
  EXPECT_LT(d, 16.5f);
  EXPECT_NEAR(g->global_position().y, FLOOR_Y, 0.01f);
}

// A ragdoll 3 m away in the open, one behind a wall, a prop at 3.5 m and one at the centre.
TEST(GrenadeSim, PushBlastFragmentsAndTheLog) {
  ExplosivesArena a;
  ActiveRagdoll* open = a.ragdoll({0, 0, -3}, 0.0f, 0.0);
  ActiveRagdoll* hidden = a.ragdoll({3, 0, 0}, 0.0f, 0.0);
  a.box_wall("Wall", {1.5f, 1.5f, 0}, {0.3f, 3, 3});
  a.step(0.25);
  const glm::vec3 c{0, FLOOR_Y + Grenade::CENTER_RAISE, 0};
  RigidBody* prop = a.crate(c + glm::vec3(0, 0, 3.5f));
  RigidBody* centre = a.crate(c);
  Grenade* g = a.charge({0, FLOOR_Y, 0});
  centre->add_collision_exception_with(g);
  g->_t = Grenade::FUSE - 0.5 / 120.0;
  const float expected_k = largest_k(open, c, Grenade::RADIUS);
  a.scene.step();
  ASSERT_EQ(a.blasts.size(), 1u);
  const BlastReport& r = a.blasts[0];
  EXPECT_EQ(r.kind, "Grenade");

  // Only the ragdoll in the open, once, with its parts' largest factor.
  ASSERT_EQ(r.caught.size(), 1u);
  ASSERT_NE(caught(r, open), nullptr);
  EXPECT_NEAR(caught(r, open)->k, expected_k, 0.01f);
  EXPECT_NEAR(caught(r, open)->k, 0.33f, 0.04f);
  EXPECT_EQ(caught(r, hidden), nullptr);
  EXPECT_GT(open->stun(), 0.9f);
  // Untouched by the blast; a fragment in its friend 4 m off may startle it as a near miss does
  // (0.06 of stun), far from what the blast does.
  EXPECT_LE(hidden->stun(), 0.06f + 1e-5f);
  for (const BlastReport::Pushed& p : r.pushed)
    EXPECT_FALSE(p.body.get() && p.body->meta_object<RagdollPhysiology>("ragdoll") == hidden);

  // The prop gains power x k = 16 x 0.25 = 4.0 m/s along its direction lifted by 0.35; the body
  // at the very centre goes straight up at the full 16 m/s.
  const glm::vec3 v = prop->linear_velocity();
  EXPECT_NEAR(glm::length(v), 4.0f, 0.05f);
  EXPECT_NEAR(v.y / v.z, 0.35f, 0.01f);
  EXPECT_NEAR(v.x, 0.0f, 1e-3f);
  const glm::vec3 up = centre->linear_velocity();
  EXPECT_NEAR(up.y, 16.0f, 0.1f);
  EXPECT_NEAR(glm::length(glm::vec2(up.x, up.z)), 0.0f, 1e-3f);

  // 40 fragments, level or rising, each ending at its first hit or at 9.1 m.
  ASSERT_EQ(r.fragments.size(), 40u);
  for (const BlastReport::Fragment& f : r.fragments) {
    EXPECT_GE(f.dir.y, 0.0f);
    EXPECT_NEAR(glm::length(f.dir), 1.0f, 1e-4f);
    if (f.what == BlastReport::FragmentHit::NONE) {
      EXPECT_NEAR(glm::distance(f.point, c), 9.1f, 1e-3f);
    }
  }

  // The look, the floor scorch, the sound, the zone, the alarm and the line.
  EXPECT_EQ(a.count("boom"), 1u);
  EXPECT_EQ(a.scorch_sizes(), std::vector<float>{2.6f});
  bool boom = false;
  for (const auto& [k, args] : a.fx)
    if (k == "sfx" && args[0] == "boom") boom = std::abs(args[2].get<float>() - 6.0f) < 1e-4f;
  EXPECT_TRUE(boom);
  ASSERT_EQ(Game::get().danger_zones.size(), 1u);
  const DangerZone& z = Game::get().danger_zones[0];
  EXPECT_EQ(z.type, DangerZone::Type::EXPLOSION);
  EXPECT_FLOAT_EQ(z.radius, 8.5f);
  EXPECT_FLOAT_EQ(z.intensity, 1.4f);
  // Both hear it as the blast it is (loudness 1.6 reaches 72 m), and with nobody seeing a throw
  // they take the blast itself as the threat.
  ASSERT_EQ(r.heard.size(), 2u);
  for (const BlastReport::Heard& h : r.heard) EXPECT_TRUE(std::isinf(h.threat.x)) << "nobody saw a throw";
  for (const ActiveRagdoll* b : {open, hidden}) {
    EXPECT_LT(glm::distance(b->last_threat_pos(), c), 1e-4f);
    EXPECT_GE(b->threat_memory(), 12.0f - 1e-4f);
    EXPECT_GE(b->alert(), 2.0f);
  }
  ASSERT_FALSE(a.log.empty());
  EXPECT_EQ(a.log.back(), "Grenade detonated - 1 specimens caught in the blast");
}

// A ragdoll whose feet reach into the sphere while every part's origin lies beyond the radius is
// not caught: its factor is 0, and a blast of strength 0 would still stun and fell it.
TEST(GrenadeSim, AGrazedRagdollIsNotCaught) {
  ExplosivesArena a;
  ActiveRagdoll* b = a.ragdoll({0, 0, 0}, 0.0f);
  // Its mind off, so that only the blast could move it: a mind would jump at the bang.
  b->ai_enabled = false;
  float nearest_z = std::numeric_limits<float>::max();
  for (const RigidBody* p : b->parts()) nearest_z = std::min(nearest_z, p->global_position().z);
  // The feet reach 0.12 m ahead of their origins: in reach, their origins not.
  Grenade* g = a.charge({b->part(R::R_FOOT)->global_position().x, FLOOR_Y, nearest_z - 7.03f});
  g->_t = Grenade::FUSE - 0.5 / 120.0;
  a.scene.step();
  ASSERT_EQ(a.blasts.size(), 1u);
  EXPECT_TRUE(a.blasts[0].caught.empty());
  EXPECT_EQ(a.log.back(), "Grenade detonated - 0 specimens caught in the blast");
  EXPECT_FLOAT_EQ(b->stun(), 0.0f);
  a.step(0.5);
  EXPECT_EQ(b->state(), R::State::STAND);
}

TEST(GrenadeSim, ShakeFallsWithDistance) {
  struct Case {
    float d;
    float shake;
  };
  for (const Case& c : {Case{1.0f, 1.2f}, Case{10.0f, 0.5857f}, Case{19.0f, 0.0f}}) {
    SCOPED_TRACE(c.d);
    ExplosivesArena a;
    Grenade* g = a.charge({0, FLOOR_Y, 0});
    g->_t = Grenade::FUSE - 0.5 / 120.0;
    auto p = std::make_unique<Player>();
    p->set_position({c.d, FLOOR_Y + Grenade::CENTER_RAISE, 0});
    Player* player = a.scene.root()->add_child(std::move(p));
    // Read at the blast: the player's own frame starts letting the shake fall at once.
    float shake_at_blast = -1.0f;
    g->exploded.connect([&](const BlastReport&) { shake_at_blast = player->shake(); });
    a.scene.step();
    ASSERT_EQ(a.blasts.size(), 1u);
    EXPECT_NEAR(shake_at_blast, c.shake, 0.005f);
  }
}

// Who saw the throw: facing the thrower, near it, or alert; not the dead, the mindless, the
// unconscious or those behind a wall. Only witnesses learn where the thrower stood, and only
// while the thrower exists.
TEST(GrenadeSim, WitnessesOfTheThrow) {
  struct Case {
    const char* name;
    float yaw;  // 0 faces the thrower (who stands toward -Z)
    float d;    // m from the thrower's eye
    int kind;   // 0 plain, 1 alert, 2 dead, 3 mind off, 4 unconscious, 5 behind a wall
    bool witness;
  };
  const std::vector<Case> cases{
      {"facing", 0.0f, 8.0f, 0, true},       {"turned away", kPi, 8.0f, 0, false},
      {"near", kPi, 3.0f, 0, true},          {"alert", kPi, 8.0f, 1, true},
      {"dead", 0.0f, 8.0f, 2, false},        {"mind off", 0.0f, 8.0f, 3, false},
      {"unconscious", 0.0f, 8.0f, 4, false}, {"behind a wall", 0.0f, 8.0f, 5, false},
  };
  for (bool thrower_freed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (thrower_freed ? ", thrower freed" : ""));
      ExplosivesArena a;
      auto t = std::make_unique<SpatialNode>("Thrower");
      t->set_position({0, 0, -20});
      SpatialNode* thrower = a.scene.root()->add_child(std::move(t));
      const glm::vec3 eye{0, 1.5f, -20};
      ActiveRagdoll* b = a.ragdoll({0, 0, -20 + c.d}, c.yaw);
      if (c.kind == 1) RagdollInspector::alert(*b) = 2.0f;
      if (c.kind == 2) b->_die();
      if (c.kind == 3) b->ai_enabled = false;
      if (c.kind == 4) RagdollInspector::conscious(*b) = false;
      if (c.kind == 5) a.box_wall("Wall", {0, 1.5f, -20 + c.d * 0.5f}, {4, 3, 0.3f});
      Grenade* g = a.charge({0, FLOOR_Y, -20 + c.d * 0.5f + (c.kind == 5 ? 1.0f : 0.0f)});
      g->set_thrower(thrower);
      EXPECT_EQ(g->thrower_pos, eye);
      EXPECT_EQ(g->_throw_witnesses.size(), c.witness ? 1u : 0u);
      if (thrower_freed) {
        thrower->free_later();
        a.scene.step();
      }
      g->_t = Grenade::FUSE - 0.5 / 120.0;
      a.step(1.0 / 120.0);
      ASSERT_EQ(a.blasts.size(), 1u);
      ASSERT_EQ(a.blasts[0].heard.size(), 1u) << "everybody is told of it";
      const glm::vec3 threat = a.blasts[0].heard[0].threat;
      if (c.witness && !thrower_freed)
        EXPECT_EQ(threat, eye);
      else
        EXPECT_TRUE(std::isinf(threat.x));
      // A mind that hears takes the thrower it saw as the threat, else the blast.
      if (c.kind <= 1 || c.kind == 5)
        EXPECT_LT(glm::distance(b->last_threat_pos(), c.witness && !thrower_freed ? eye : a.blasts[0].center),
                  1e-4f);
    }
  }
}

TEST(GrenadeSim, NoThrowerPositionMeansNoWitness) {
  ExplosivesArena a;
  ActiveRagdoll* b = a.ragdoll({0, 0, -2}, 0.0f);
  Grenade* g = a.charge({0, FLOOR_Y, 0});
  g->set_thrower(nullptr);
  EXPECT_EQ(g->thrower_pos, glm::vec3(0.0f));
  EXPECT_TRUE(g->_throw_witnesses.empty());
  (void)b;
}

TEST(GrenadeSim, SmokeTextureIsARoundSoftPuff) {
  const auto tex = Grenade::get_smoke_texture();
  ASSERT_EQ(tex->width(), 64);
  EXPECT_EQ(tex, Grenade::get_smoke_texture()) << "built once";
  EXPECT_TRUE(tex->mipmaps);
  auto alpha = [&](int x, int y) { return tex->data()[(size_t(y) * 64 + size_t(x)) * 4 + 3]; };
  EXPECT_EQ(tex->data()[0], 255);
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(32, 0), 0) << "d = 1 on the rim";
  EXPECT_GT(alpha(32, 32), 200);
  EXPECT_GT(alpha(32, 32), alpha(32, 16));
  EXPECT_GT(alpha(32, 16), alpha(32, 4));
}

// The look: a flash that fades out in 0.35 s, a fireball that grows and fades, and a burst of
// rising smoke, each freed when done.
TEST(GrenadeSim, BlastLookFadesAndIsFreed) {
  ExplosivesArena a;
  auto holder = std::make_unique<Node>("Root");
  Node* root = a.scene.root()->add_child(std::move(holder));
  const glm::vec3 c{1, 0.1f, 2};
  Grenade::blast_look(root, c);
  ASSERT_EQ(root->child_count(), 3u);
  auto* flash = dynamic_cast<OmniLight3D*>(root->child(0));
  auto* fire = dynamic_cast<MeshInstance3D*>(root->child(1));
  auto* smoke = dynamic_cast<ParticleBurst*>(root->child(2));
  ASSERT_TRUE(flash && fire && smoke);
  EXPECT_FLOAT_EQ(flash->energy, 12.0f);
  EXPECT_FLOAT_EQ(flash->range, 12.0f);
  EXPECT_LT(glm::distance(flash->global_position(), c + glm::vec3(0, 0.5f, 0)), 1e-5f);
  EXPECT_NEAR(fire->global_transform().basis.x().x, 0.3f, 1e-5f);
  EXPECT_EQ(smoke->amount, 40);
  EXPECT_TRUE(smoke->is_running());
  EXPECT_EQ(smoke->material->albedo_texture, Grenade::get_smoke_texture());
  Handle<OmniLight3D> f(flash);
  Handle<MeshInstance3D> ball(fire);
  a.step(0.2);
  ASSERT_TRUE(f && ball);
  EXPECT_GT(f->energy, 0.0f);
  EXPECT_LT(f->energy, 12.0f * (1.0f - 0.2f / 0.35f) + 0.5f);
  EXPECT_GT(ball->global_transform().basis.x().x, 2.5f) << "grown fast, easing out";
  a.step(0.25);
  EXPECT_FALSE(f);
  EXPECT_FALSE(ball);
  EXPECT_EQ(root->child_count(), 1u) << "the smoke lasts 3 s";
  a.step(2.6);
  EXPECT_EQ(root->child_count(), 0u);
}
