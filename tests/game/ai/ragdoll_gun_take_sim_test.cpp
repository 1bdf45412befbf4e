// Taking and letting go of a gun: what the take says and carries, a dropped gun passing through
// its holder for a while, a gun dropped empty, a severed gun arm, a gun freed by someone else,
// how far to the side a gun is raised and kept up, where it points with no target in view, and
// the player's driven body, whose gun is held before the eye rather than welded to the hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/ai/ragdoll_gun.h"
#include "game/core/gun.h"
#include "game/modes/kit_panel.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "support/sim_floor.h"

namespace {

using R = RagdollBody;

WeaponPickup* loose_gun(Floor& f, int kind, const glm::vec3& at) {
  auto g = std::make_unique<WeaponPickup>(kind, GunBuild());
  g->set_position(at);
  return f.scene.root()->add_child(std::move(g));
}

bool passes_through(const WeaponPickup* g, const RagdollBody* b) {
  for (int p : {R::R_HAND, R::CHEST, R::PELVIS})
    if (!g->has_collision_exception_with(b->part(p))) return false;
  return true;
}

glm::vec3 ahead_at(const RagdollBody* b, float bearing, float d) {
  const float y = b->facing() + bearing;  // positive bearing: to the left
  return b->part(R::CHEST)->global_position() + glm::vec3(-std::sin(y), 0.0f, -std::cos(y)) * d;
}

}  // namespace

// A loud take logs the gun's name in lower case; a quiet one logs nothing. While the gun is held
// the body carries its mass, and the elbow and wrist muscles gain three times the gun's weight
// moment about each joint; a drop gives all of it back.
TEST(RagdollGunTake, TheTakeIsLoggedUnlessQuietAndTheWeightIsCarried) {
  Floor f;
  ActiveRagdoll* loud = f.spawn();
  ActiveRagdoll* quiet = f.spawn({}, 0.25, {3, 0, 0});
  EXPECT_NEAR(loud->total_mass(), 71.4f, 0.05f);
  loud->_take_gun(loose_gun(f, Gun::AK74, {0, 1, -1}));
  EXPECT_TRUE(f.has("picked up a ak-74"));
  const size_t lines = f.log.size();
  const float elbow = quiet->max_torque(R::R_FOREARM), wrist = quiet->max_torque(R::R_HAND);
  WeaponPickup* g = loose_gun(f, Gun::RIFLE, {3, 1, -1});
  quiet->_take_gun(g, true);
  EXPECT_EQ(f.log.size(), lines);
  EXPECT_NEAR(quiet->total_mass(), 75.0f, 0.05f);
  const glm::vec3 com = g->global_transform().xform(g->center_of_mass());
  for (const auto& [part, before] : {std::pair{R::R_FOREARM, elbow}, std::pair{R::R_HAND, wrist}}) {
    const float moment = 9.8f * g->mass() * glm::length(com - quiet->joint(part)->global_position());
    EXPECT_NEAR(quiet->max_torque(part) - before, 3.0f * moment, 0.01f * moment) << part;
  }
  quiet->_drop_gun();
  EXPECT_NEAR(quiet->total_mass(), 71.4f, 0.05f);
  EXPECT_FLOAT_EQ(quiet->max_torque(R::R_FOREARM), elbow);
  EXPECT_FLOAT_EQ(quiet->max_torque(R::R_HAND), wrist);
}

// Right after a drop the gun still passes through the body that held it; 0.6 s later it meets
// it again, unless it was taken back in between.
TEST(RagdollGunTake, ADroppedGunPassesThroughItsHolderForAWhile) {
  Floor f;
  ActiveRagdoll* r = f.spawn();
  ActiveRagdoll* again = f.spawn({}, 0.25, {3, 0, 0});
  WeaponPickup* g = r->arm(Gun::RIFLE, true);
  WeaponPickup* h = again->arm(Gun::RIFLE, true);
  ASSERT_TRUE(g && h);
  EXPECT_TRUE(passes_through(g, r));
  r->_drop_gun();
  again->_drop_gun();
  f.step(0.3);
  EXPECT_TRUE(passes_through(g, r));
  again->_take_gun(h, true);
  f.step(0.4);
  EXPECT_FALSE(g->has_collision_exception_with(r->part(R::R_HAND)));
  EXPECT_FALSE(g->has_collision_exception_with(r->part(R::CHEST)));
  EXPECT_TRUE(passes_through(h, again)) << "taken back within 0.6 s, it keeps its exceptions";
}

// A gun let go with no cartridge left is never sought again by that body; one with cartridges
// may be. A gun freed by another owner is let go without touching it.
TEST(RagdollGunTake, EmptyGunsAreBarredAndFreedOnesForgotten) {
  Floor f;
  ActiveRagdoll* r = f.spawn();
  WeaponPickup* empty = r->arm(Gun::PISTOL, true);
  empty->ammo = 0;
  empty->reserve = 0;
  r->_drop_gun();
  EXPECT_TRUE(r->gun_barred(empty, 1e9f));
  WeaponPickup* full = r->arm(Gun::PISTOL, true);
  r->_drop_gun();
  EXPECT_FALSE(r->gun_barred(full, 0.0f));
  const float mass = r->total_mass();
  WeaponPickup* gone = r->arm(Gun::RIFLE, true);
  gone->free_later();
  f.step(0.1);
  EXPECT_EQ(r->gun.id(), ObjectId{});
  EXPECT_FALSE(r->gun_welded());
  EXPECT_NEAR(r->total_mass(), mass, 1e-4f);
}

// Cutting off a piece that holds the gun arm's hand, forearm or upper arm drops the gun; a piece
// of the other arm does not.
TEST(RagdollGunTake, ASeveredGunArmDropsTheGun) {
  struct Case {
    int part;
    std::vector<int> piece;
    bool drops;
  };
  const Case cases[] = {
      {R::R_HAND, {R::R_HAND}, true},
      {R::R_FOREARM, {R::R_FOREARM, R::R_HAND}, true},
      {R::R_UPPERARM, {R::R_UPPERARM, R::R_FOREARM, R::R_HAND}, true},
      {R::L_FOREARM, {R::L_FOREARM, R::L_HAND}, false},
  };
  for (const Case& c : cases) {
    Floor f;
    ActiveRagdoll* r = f.spawn();
    r->arm(Gun::RIFLE, true);
    r->_on_severed(c.part, c.piece);
    EXPECT_EQ(r->gun.id() != ObjectId{}, !c.drops) << c.part;
  }
}

// The gun comes up for a point 0.5 rad to the side but not for one 0.7 rad to the side; once up,
// it stays up for a point 0.9 rad to the side.
TEST(RagdollGunTake, TheGunIsRaisedWithinItsBearingAndKeptUpBeyondIt) {
  struct Case {
    float first, then;  // bearings (rad) pointed at for 1 s each
    bool up;            // aimed at the end
  };
  const Case cases[] = {{0.5f, 0.5f, true}, {0.7f, 0.7f, false}, {0.5f, 0.9f, true}};
  for (const Case& c : cases) {
    Floor f;
    ActiveRagdoll* r = f.spawn();
    r->ai_enabled = false;
    r->arm(Gun::RIFLE, true);
    r->point_at(ahead_at(r, c.first, 10.0f));
    f.step(1.0);
    r->point_at(ahead_at(r, c.then, 10.0f));
    f.step(1.0);
    EXPECT_EQ(r->aim_w() > 0.9f, c.up) << c.first << " then " << c.then << ": " << r->aim_w();
  }
}

// The player's body holds its gun with the gun layer's own weld, driven or not: taken over and
// handed back, the gun stays welded in the hand and loose to the physics.
TEST(RagdollGunTake, ADrivenBodyKeepsItsGunWeldedThroughTheTakeOver) {
  Floor f;
  auto made = PlayerBody::as_zemro();
  PlayerBody* b = f.add(std::move(made));
  f.step(0.25);
  WeaponPickup* g = KitPanel::arm(b, Gun::RIFLE, true);
  ASSERT_TRUE(g);
  EXPECT_TRUE(b->gun_welded());
  b->take_over(true);
  f.step(0.2);
  EXPECT_TRUE(b->gun_welded());
  EXPECT_FALSE(g->is_frozen());
  b->take_over(false);
  f.step(0.2);
  EXPECT_TRUE(b->gun_welded());
  EXPECT_FALSE(g->is_frozen());
  EXPECT_TRUE(b->gun.get() == g);
}

// A gun hand put behind the back while the aim is ahead is led round: drawn out sideways before
// it comes forward, its forearm and hand passing through the torso meanwhile; once in front the
// torso is solid to them again.
TEST(RagdollGunTake, AHandBehindTheBackIsLedRoundTheSide) {
  Floor f;
  ActiveRagdoll* r = f.spawn();
  r->ai_enabled = false;
  r->hold_full_detail(true);
  WeaponPickup* g = r->arm(Gun::RIFLE, true);
  r->point_at(ahead_at(r, 0.0f, 10.0f));
  f.step(0.5);
  RigidBody* chest = r->part(R::CHEST);
  const glm::mat3 cr = chest->global_transform().basis.orthonormalized().m;
  auto local = [&](const glm::vec3& p) { return glm::transpose(cr) * (p - chest->global_position()); };
  // Hand, forearm and gun moved together to behind the right hip.
  RigidBody* hand = r->part(R::R_HAND);
  const glm::vec3 shift = chest->global_position() + cr * glm::vec3(0.15f, -0.1f, 0.15f) - hand->global_position();
  for (PhysicsBody* b : {static_cast<PhysicsBody*>(hand), static_cast<PhysicsBody*>(r->part(R::R_FOREARM)),
                         static_cast<PhysicsBody*>(g)}) {
    Transform3D t = b->global_transform();
    t.origin += shift;
    b->set_global_transform(t);
  }
  f.step(1.0 / 120.0);
  EXPECT_TRUE(r->part(R::R_FOREARM)->has_collision_exception_with(chest));
  EXPECT_TRUE(hand->has_collision_exception_with(r->part(R::PELVIS)));
  const glm::vec3 start = local(hand->global_position());
  f.step(0.1);
  const glm::vec3 moved = local(hand->global_position()) - start;
  EXPECT_GT(moved.x, std::fabs(moved.z)) << "out to the side first";
  f.step(1.5);
  EXPECT_LT(local(hand->global_position()).z, -0.2f) << "then round to the front";
  EXPECT_FALSE(r->part(R::R_FOREARM)->has_collision_exception_with(chest));
  EXPECT_FALSE(hand->has_collision_exception_with(r->part(R::PELVIS)));
}

// With no target in view a fighting mind points where it expects the threat, 0.4 m below the
// point it remembers, turned past a wall that stands in the way; a calm mind, a threat beyond
// 20 m or a forgotten one gives no such point.
TEST(RagdollGunTake, TheGunPointsWhereTheThreatIsExpectedPastACorner) {
  struct Case {
    const char* what;
    ActiveRagdoll::Mode mode;
    float memory;  // s of threat memory
    float range;   // m ahead to the threat
    bool wall;     // a wall 1 m ahead covering the straight line and the right
    bool expects;
    float off;  // rad, the turn past the wall (positive: left)
  };
  using M = ActiveRagdoll::Mode;
  const Case cases[] = {
      {"fighting in the open", M::FIGHT, 5.0f, 8.0f, false, true, 0.0f},
      {"hunting, past a corner", M::HUNT, 5.0f, 8.0f, true, true, 0.15f},
      {"calm", M::WANDER, 5.0f, 8.0f, false, false, 0.0f},
      {"forgotten", M::FIGHT, 0.0f, 8.0f, false, false, 0.0f},
      {"too far", M::FIGHT, 5.0f, 25.0f, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    Floor f;
    ActiveRagdoll* r = f.spawn();
    r->arm(Gun::RIFLE, true);
    const glm::vec3 chest = r->part(R::CHEST)->global_position();
    const glm::vec3 threat = ahead_at(r, 0.0f, c.range);
    if (c.wall) {
      // Its left edge 0.08 m left of the straight line, 1 m ahead: the line 0.15 rad left passes.
      const glm::vec3 right(std::cos(r->facing()), 0.0f, -std::sin(r->facing()));
      const glm::vec3 centre = ahead_at(r, 0.0f, 1.2f) + right * (1.0f - 0.08f);
      auto wall = std::make_unique<StaticBody>("Wall");
      wall->set_position({centre.x, 1.0f, centre.z});
      wall->set_rotation({0.0f, r->facing(), 0.0f});
      wall->set_collision_layer(R::L_WORLD);
      wall->set_collision_mask(0);
      wall->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(2.0f, 2.0f, 0.4f)));
      f.scene.root()->add_child(std::move(wall));
      f.step(1.0 / 120.0);
    }
    r->mode = c.mode;
    RagdollInspector::last_threat_pos(*r) = threat;
    RagdollInspector::threat_memory_t(*r) = c.memory;
    const std::optional<glm::vec3> at = r->_expect_at();
    ASSERT_EQ(at.has_value(), c.expects) << c.what;
    if (!at) continue;
    const glm::vec3 low = threat - glm::vec3(0, 0.4f, 0);
    const glm::vec3 want = chest + glm::angleAxis(c.off, glm::vec3(0, 1, 0)) * (low - chest);
    EXPECT_LT(glm::length(*at - want), 0.1f) << c.what;
  }
}
