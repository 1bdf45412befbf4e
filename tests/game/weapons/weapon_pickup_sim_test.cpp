// World guns: counts and shapes from the gun, the loose and held set-ups, drops and the flash.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/weapons/ballistics.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/static_body.h"
#include "platform/render/omni_light_3d.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"

namespace {

using enum Gun::Id;

// Fixture holding a scene and a log of effects. Its constructor resets the shared Game, fixes the
// seed and installs a hook that copies each call's kind and arguments into fx, which count() later
// searches by kind. Game holds a single net_hook, so two Ranges alive at once would overwrite each
// other's.
struct Range {
  Scene scene;
  std::vector<std::pair<std::string, nlohmann::json>> fx;
  Range() {
    Game::get().reset();
    Game::get().test_seed = 1;
    Game::get().net_hook = [this](const std::string& kind, const nlohmann::json& args) {
      fx.emplace_back(kind, args);
    };
  }
  // The hook captures this. The destructor body runs before the members are destroyed, so the hook
  // is already gone while scene and fx are torn down and cannot write into a dying log.
  ~Range() { Game::get().net_hook = nullptr; }
  WeaponPickup* gun(int kind, GunBuild build = {}, const glm::vec3& at = {0, 1, 0}) {
    auto g = std::make_unique<WeaponPickup>(kind, std::move(build));
    g->set_position(at);
    // Without gravity the gun stays where it was put while the scene steps, so a shot aimed at
    // that point still meets it.
    g->set_gravity_scale(0.0f);
    // The scene takes ownership; the returned pointer is only borrowed and dies with the node.
    return scene.root()->add_child(std::move(g));
  }
  size_t count(const std::string& kind) const {
    size_t n = 0;
    for (const auto& [k, a] : fx) n += k == kind;
    return n;
  }
};

TEST(WeaponPickupSim, CountsAndSwingInertiaComeFromTheGun) {
  struct Case {
    const char* name;
    int kind;
    GunBuild build;
    int ammo, reserve;
    float inertia;
  };
  const std::vector<Case> cases = {
      {"rifle", RIFLE, {}, 30, 60, 0.22188f},
      {"shotgun with the long tube", SHOTGUN, {{"mag", "ext"}}, 8, 16, -1.0f},
      {"pistol", PISTOL, {}, 12, 24, 0.00342f},
      // What the catalogue cannot make is the gun it falls back to, index and build included.
      {"index outside the catalogue", 9, {}, 12, 24, 0.00342f},
      {"build the gun cannot take", RIFLE, {{"mag", "no such part"}}, 30, 60, 0.22188f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Range r;
    WeaponPickup* g = r.gun(c.kind, c.build);
    EXPECT_EQ(g->ammo, c.ammo);
    EXPECT_EQ(g->reserve, c.reserve);
    // Checks the gun's own kind and build, not the case's, so the index 9 and the unknown magazine
    // pass only if the fallback was stored in the pickup.
    EXPECT_TRUE(Guns::check(g->kind, g->build).empty());
    // A negative inertia, as in the shotgun case, marks a value that is not compared.
    if (c.inertia > 0.0f) {
      EXPECT_NEAR(g->swing_inertia, c.inertia, 1e-5f);
    }
    EXPECT_TRUE(g->is_in_group("weapon"));
    EXPECT_EQ(g->collision_layer(), WeaponPickup::LAYER);
  }
}

TEST(WeaponPickupSim, ReenteringTheTreeKeepsCountsShapesAndModel) {
  Range r;
  WeaponPickup* g = r.gun(RIFLE);
  // Differs from the rifle's starting 30, so a refill on re-entry would show.
  g->ammo = 3;
  const size_t children = g->child_count();
  // remove_child hands back ownership, so g stays valid as long as out holds the node.
  std::unique_ptr<Node> out = g->parent()->remove_child(g);
  r.scene.root()->add_child(std::move(out));
  EXPECT_EQ(g->ammo, 3);
  EXPECT_EQ(g->child_count(), children);
}

TEST(WeaponPickupSim, FreeOnlyWithoutALivingHolderAndWithCartridges) {
  Range r;
  WeaponPickup* g = r.gun(RIFLE);
  EXPECT_TRUE(g->is_free());
  auto* holder = r.scene.root()->add_child(std::make_unique<Node>("Holder"));
  g->claimed_by = holder;
  g->set_held(holder);
  EXPECT_FALSE(g->claimed_by);
  EXPECT_FALSE(g->is_free());
  EXPECT_EQ(g->collision_layer(), WeaponPickup::HELD_LAYER);
  EXPECT_EQ(g->collision_mask(), WeaponPickup::HELD_MASK);
  EXPECT_FALSE(g->can_sleep());
  // The discarded return value owned the holder, so it is destroyed here. Nobody calls
  // set_held(nullptr), so is_free has to notice the loss by itself.
  r.scene.root()->remove_child(holder);  // the holder is freed
  EXPECT_TRUE(g->is_free());
  g->ammo = g->reserve = 0;
  EXPECT_FALSE(g->is_free());
}

TEST(WeaponPickupSim, AStaleDropLeavesTheNewHoldersExceptions) {
  Range r;
  WeaponPickup* g = r.gun(RIFLE);
  auto* hand = r.scene.root()->add_child(std::make_unique<StaticBody>("Hand"));
  hand->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.1f)));
  auto* holder = r.scene.root()->add_child(std::make_unique<Node>("Holder"));
  const std::vector<Handle<PhysicsBody>> parts{Handle<PhysicsBody>(hand)};
  g->add_collision_exception_with(hand);
  g->set_held(holder);
  g->set_held(nullptr);
  // The drop number ties a delayed collide_again to its own drop. The second drop changes drops(),
  // so the call carrying first_drop must leave the exception alone, and only the current number
  // lifts it.
  const int first_drop = g->drops();
  g->set_held(holder);  // taken again within the delay
  g->set_held(nullptr);
  g->collide_again(parts, first_drop);  // the first drop's timer comes due
  EXPECT_TRUE(g->has_collision_exception_with(hand));
  g->collide_again(parts, g->drops());
  EXPECT_FALSE(g->has_collision_exception_with(hand));
}

TEST(WeaponPickupSim, BulletsPassAHeldGunAndStopInALooseOne) {
  for (bool held : {true, false}) {
    SCOPED_TRACE(held);
    Range r;
    WeaponPickup* g = r.gun(RIFLE, {}, {0, 1, 3});
    if (held) g->set_held(r.scene.root()->add_child(std::make_unique<Node>("Holder")));
    r.scene.step();
    std::vector<const PhysicsBody*> exclude;
    std::vector<TraceResult::Step> log;
    // Both rounds use the same ray, mask and empty exclude list, so set_held alone decides whether
    // the gun at z = 3 is hit.
    Ballistics::trace(r.scene.root()->world3d()->service<PhysicsWorld>(), {0, 1, 0}, {0, 0, 1},
                      Calibers::RIFLE, exclude, 1 | 2 | 4 | 8, &log);
    if (held) {
      EXPECT_TRUE(log.empty());
    } else {
      // Stops the test before log[0] is read from an empty log.
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].sound, "hit");
      EXPECT_EQ(r.count("hole"), 1u);
    }
  }
}

// Every gun laid on its side as the arena lays them (a quarter turn about z, a yaw, 6 cm up)
// settles on the floor within two seconds, falls asleep and stays where it lies. The yaws are
// those of the hall's gun points.
TEST(WeaponPickupSim, AGunLaidOnItsSideComesToRestAndSleeps) {
  Range r;
  auto floor = std::make_unique<StaticBody>("Floor");
  floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(30, 1, 46)));
  // The box is 1 m thick and centred at y = -0.5, which puts its top at y = 0, so a gun's y reads
  // directly as height above the floor.
  floor->set_position({0, -0.5f, 0});
  r.scene.root()->add_child(std::move(floor));
  const float yaws[Guns::COUNT][2] = {{0.4f, 2.1f},  {-0.3f, 1.2f}, {2.6f, -1.1f},
                                      {0.9f, -2.4f}, {0.5f, -1.6f}, {0.4f, -1.6f}};
  std::vector<WeaponPickup*> guns;
  for (int kind = 0; kind < Guns::COUNT; ++kind)
    for (int i = 0; i < 2; ++i) {
      // The quarter turn applies first and the yaw second, so the yaw only spins the gun about the
      // vertical and it stays on its side.
      const Basis b =
          Basis::from_axis_angle({0, 1, 0}, yaws[kind][i]) * Basis::from_axis_angle({0, 0, 1}, kHalfPi);
      auto g = std::make_unique<WeaponPickup>(kind);
      // Guns stand 2 m apart so they settle without touching: kind 3 with its second yaw starts at
      // x = 1, z = 2.
      g->set_transform(Transform3D(b, {2.0f * float(kind) - 5.0f, 0.06f, 2.0f * float(i)}));
      guns.push_back(r.scene.root()->add_child(std::move(g)));
    }
  r.scene.step_many(2 * Scene::TICKS_PER_SECOND);
  std::vector<glm::vec3> settled;
  for (const WeaponPickup* g : guns) settled.push_back(g->global_position());
  r.scene.step_many(60 * Scene::TICKS_PER_SECOND);
  for (size_t i = 0; i < guns.size(); ++i) {
    // Guns were added two per kind, so index 7 is kind 3 with yaw -2.4.
    SCOPED_TRACE(guns[i]->weapon().name + " at yaw " + std::to_string(yaws[i / 2][i % 2]));
    EXPECT_TRUE(guns[i]->is_sleeping());
    EXPECT_LT(glm::length(guns[i]->global_position() - settled[i]), 0.01f);
    const float y = guns[i]->global_position().y;
    EXPECT_TRUE(y > 0.01f && y < 0.05f) << "lies on its side on the floor, its origin " << y << " m up";
  }
}

TEST(WeaponPickupSim, TheSecondFlashReusesTheLight) {
  Range r;
  WeaponPickup* g = r.gun(RIFLE);
  g->flash();
  OmniLight3D* light = g->flash_light();
  ASSERT_NE(light, nullptr);
  EXPECT_FLOAT_EQ(light->range, 5.0f);
  // Long enough for the fade to end; the light goes dark but its node is kept for the next flash.
  r.scene.step_many(12);
  EXPECT_NEAR(light->energy, 0.0f, 1e-4f);
  g->flash();
  EXPECT_EQ(g->flash_light(), light);
  EXPECT_FLOAT_EQ(light->energy, 3.0f);
  EXPECT_EQ(r.count("flash"), 2u);

  // At 20 frames a second the 0.06 s fade still lights the frame after the shot, and only it.
  r.scene.step_many(12);
  std::vector<float> drawn;
  // Samples the energy at the moment of drawing, since what matters is what a drawn frame shows.
  r.scene.draw_hook = [&](double) { drawn.push_back(light->energy); };
  g->flash();
  for (int i = 0; i < 3; ++i) r.scene.iterate(0.05);
  ASSERT_EQ(drawn.size(), 3u);
  // The flash starts at 3. A linear fade already advanced by the full 0.05 s would leave 3 × (1 -
  // 0.05 / 0.06) = 0.5 and fail here.
  EXPECT_GE(drawn[0], 1.5f);
  EXPECT_EQ(drawn[1], 0.0f);
  EXPECT_EQ(drawn[2], 0.0f);
}

}  // namespace
