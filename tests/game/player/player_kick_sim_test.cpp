// The kick simulated headless: how one blow is shared among a ragdoll's parts and given to props.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/ragdoll/active_ragdoll.h"
#include "platform/physics/rigid_body.h"
#include "player_fixture.h"

namespace {

// A player in "ARMS" with a ragdoll standing well aside, whose parts the test can put into
// the kick's reach one by one.
struct KickRoom : PlayerRoom {
  ActiveRagdoll* body = nullptr;
  std::vector<Player::HandReport> kicks;
  std::vector<std::string> sounds;

  KickRoom() : PlayerRoom(true) {
    auto b = std::make_unique<ActiveRagdoll>();
    b->set_position({4.0f, 0.0f, 0.0f});
    body = scene.root()->add_child(std::move(b));
    run(0.25);
    p->handled.connect(&scene, [this](const Player::HandReport& r) { kicks.push_back(r); });
    p->sounded.connect(&scene, [this](const std::string& name, float, float) { sounds.push_back(name); });
  }
  // The foot's reach: 0.8 m ahead of the feet (the view faces -Z) and 0.6 m up.
  glm::vec3 foot() const {
    return p->global_position() + glm::vec3(0.0f, Player::KICK_UP, -Player::KICK_AHEAD);
  }
  // Puts the first `n` parts into the reach, held there until the kick.
  void parts_in_reach(int n) {
    for (int i = 0; i < RagdollBody::PART_COUNT; ++i) body->part(i)->set_frozen(true);
    for (int i = 0; i < n; ++i) {
      const float a = float(i) * 0.63f;
      body->part(i)->set_global_position(
          foot() + glm::vec3(std::cos(a), float(i % 3 - 1), std::sin(a)) * 0.15f);
    }
    scene.step();
  }
  RigidBody* crate(float mass) {
    auto c = std::make_unique<RigidBody>("Crate");
    c->set_collision_layer(8);
    // It floats where it is put, through the parts put beside it.
    c->set_collision_mask(1);
    c->set_gravity_scale(0.0f);
    c->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.2f)));
    RigidBody* out = scene.root()->add_child(std::move(c));
    out->set_mass(mass);
    out->set_global_position(foot() + glm::vec3(0.25f, 0.0f, 0.0f));
    scene.step();
    return out;
  }
  // Taps the kick's key; its impulse per body as the bodies' velocities took it (N s).
  std::map<const PhysicsBody*, float> kick() {
    for (RigidBody* rb : body->parts()) rb->set_frozen(false);
    std::map<const PhysicsBody*, glm::vec3> before;
    for (RigidBody* rb : body->parts()) before[rb] = rb->linear_velocity();
    for (RigidBody* rb : props) before[rb] = rb->linear_velocity();
    key(Key::F, true);
    key(Key::F, false);
    std::map<const PhysicsBody*, float> took;
    const glm::vec3 push = glm::normalize(glm::vec3(0.0f, Player::KICK_LIFT, -1.0f));
    for (auto& [b, v] : before) {
      const auto* rb = static_cast<const RigidBody*>(b);
      const float j = glm::dot(rb->linear_velocity() - v, push) * rb->mass();
      if (j > 1e-3f) took[b] = j;
    }
    return took;
  }
  std::vector<RigidBody*> props;
};

TEST(PlayerKick, ABlowIsSharedAmongARagdollsPartsAndPropsTakeItByMass) {
  // (parts in reach, impulse each): up to five parts take the most for one part, more share
  // the most for one ragdoll.
  const std::vector<std::pair<int, float>> cases{{3, 28.0f}, {10, 14.0f}};
  for (const auto& [n, each] : cases) {
    KickRoom r;
    r.parts_in_reach(n);
    if (n == 3) r.props.push_back(r.crate(10.0f));
    const auto took = r.kick();
    ASSERT_EQ(r.kicks.size(), 1u) << n;
    EXPECT_EQ(r.kicks[0].bodies.size(), size_t(n) + r.props.size()) << n;
    for (int i = 0; i < n; ++i) {
      const RigidBody* part = r.body->part(i);
      ASSERT_TRUE(took.count(part)) << n << " " << part->name();
      EXPECT_NEAR(took.at(part), each, 0.05f) << n << " " << part->name();
    }
    // No part out of reach is pushed; a 10 kg crate takes 10 x 5.
    for (int i = n; i < RagdollBody::PART_COUNT; ++i) EXPECT_FALSE(took.count(r.body->part(i))) << i;
    if (n == 3) {
      EXPECT_NEAR(took.at(r.props[0]), 50.0f, 0.05f);
    }
    EXPECT_EQ(r.sounds, std::vector<std::string>{"kick"});
    EXPECT_NEAR(r.p->recoil().x, -0.03f, 1e-4f);
  }
}

TEST(PlayerKick, NoSecondKickWithinItsCooldownAndHeavyPropsCountThirtyKg) {
  KickRoom r;
  RigidBody* heavy = r.crate(80.0f);
  r.props.push_back(heavy);
  auto took = r.kick();
  EXPECT_NEAR(took[heavy], 150.0f, 0.1f);
  r.run(0.55);
  EXPECT_TRUE(r.kick().empty());
  EXPECT_EQ(r.kicks.size(), 1u);
  heavy->set_linear_velocity(glm::vec3(0.0f));
  heavy->set_global_position(r.foot());
  r.run(0.06);
  took = r.kick();
  EXPECT_NEAR(took[heavy], 150.0f, 0.1f);
  EXPECT_EQ(r.kicks.size(), 2u);
}

}  // namespace
