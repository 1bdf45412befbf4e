// The "ARMS" embodiment simulated headless: the first-person models and their view, the wall
// check, carrying and throwing, and the gun swap.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/player_inspector.h"
#include "game/player/view_arms.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"
#include "player_fixture.h"

namespace {

using enum Gun::Id;
constexpr double FRAME = 1.0 / 60.0;

RigidBody* crate(PlayerRoom& r, const glm::vec3& at, float mass, float size = 0.4f) {
  auto c = std::make_unique<RigidBody>("Crate");
  c->set_position(at);
  c->set_collision_layer(8);
  c->set_collision_mask(1 | 2 | 4 | 8);
  c->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(size)));
  RigidBody* b = r.scene.root()->add_child(std::move(c));
  b->set_mass(mass);
  return b;
}

void frames(PlayerRoom& r, double seconds) {
  for (int i = 0; i < int(std::lround(seconds / FRAME)); ++i) r.frame(FRAME);
}

// The point in the camera's frame.
glm::vec3 in_camera(const Player& p, const glm::vec3& world) {
  return p.cam()->global_transform().affine_inverse().xform(world);
}

TEST(PlayerArms, TheViewHoldsOneGunModelWithHandsAndFiresFromItsMuzzle) {
  PlayerRoom r(true);
  Player& p = *r.p;
  PlayerArms& a = *p.view();
  ASSERT_NE(a.arms, nullptr);
  EXPECT_EQ(a.arms->name(), "Arms");
  for (int i = 0; i < PlayerArms::GUNS; ++i) {
    ASSERT_NE(a.weapon_models[size_t(i)], nullptr);
    EXPECT_EQ(a.weapon_models[size_t(i)]->parent(), p.holder());
    EXPECT_EQ(a.weapon_models[size_t(i)]->is_visible(), i == PISTOL) << i;
    EXPECT_EQ(a.muzzles[size_t(i)]->name(), "Muzzle");
  }
  EXPECT_EQ(a.flash->parent(), &p);
  EXPECT_EQ(a.flash->name(), "Flash");
  EXPECT_FALSE(a.flash->is_visible());
  EXPECT_FLOAT_EQ(a.flash_light->range, 6.0f);
  EXPECT_FLOAT_EQ(a.flash_light->energy, 0.0f);

  frames(r, 0.5);
  // The pistol sits low right ahead of the eye, both hands on it.
  const glm::vec3 gun = in_camera(p, a.weapon_models[PISTOL]->global_position());
  EXPECT_GT(gun.x, 0.05f);
  EXPECT_LT(gun.y, -0.08f);
  EXPECT_LT(gun.z, -0.2f);
  EXPECT_TRUE(a.arms->is_visible());
  EXPECT_TRUE(a.arms->_hands[0]->is_visible());
  EXPECT_TRUE(a.arms->_hands[1]->is_visible());
  EXPECT_LT(glm::distance(a.arms->_hands[0]->global_position(), a.weapon_models[PISTOL]->global_position()),
            0.15f);

  // The tracer leaves the model's muzzle, well ahead of the eye.
  const std::optional<glm::vec3> m = a.muzzle();
  ASSERT_TRUE(m.has_value());
  EXPECT_LT(in_camera(p, *m).z, -0.3f);
  r.button(1, true);
  r.frame(FRAME);
  r.button(1, false);
  EXPECT_EQ(r.shots, 1);
  EXPECT_GT(a.kick, 0.5f);
  EXPECT_TRUE(a.flash->is_visible());
  EXPECT_LT(glm::distance(a.flash->global_position(), *a.muzzle()), 0.05f);
  frames(r, 0.1);
  EXPECT_FLOAT_EQ(a.flash_light->energy, 0.0f);
  EXPECT_FALSE(a.flash->is_visible());

  // At 20 frames a second the flash (0.05 s) still shows in the frame after the shot, with half
  // its light or more, and is gone from the next.
  frames(r, 0.5);
  r.button(1, true);
  r.frame(0.05);
  r.button(1, false);
  EXPECT_EQ(r.shots, 2);
  EXPECT_TRUE(a.flash->is_visible());
  EXPECT_GE(a.flash_light->energy, 1.5f);
  r.frame(0.05);
  EXPECT_FALSE(a.flash->is_visible());
  EXPECT_FLOAT_EQ(a.flash_light->energy, 0.0f);

  // Only the gun in hand shows; none with the katana.
  p.equip(RIFLE);
  EXPECT_TRUE(a.weapon_models[RIFLE]->is_visible());
  EXPECT_FALSE(a.weapon_models[PISTOL]->is_visible());
  p.equip_melee(0);
  for (SpatialNode* g : a.weapon_models) EXPECT_FALSE(g->is_visible());
  EXPECT_FALSE(a.muzzle().has_value());
}

TEST(PlayerArms, TheKatanaIsHeldByBothHandsOnItsHiltThroughASwing) {
  PlayerRoom r(true);
  Player& p = *r.p;
  PlayerArms& a = *p.view();
  p.equip_melee(0);
  frames(r, 0.3);
  SpatialNode* katana = p.melee()->model.get();
  ASSERT_NE(katana, nullptr);
  // The hands sit on the grip at the right and left hand points, the forearms reaching back; a
  // hand fitted onto the hilt lies pressed against it, a few millimetres off its point.
  const auto on_hilt = [&](const char* when) {
    ASSERT_TRUE(p.holder()->is_visible()) << when;
    ASSERT_TRUE(a.arms->is_visible()) << when;
    for (int side = 0; side < 2; ++side) {
      ASSERT_TRUE(a.arms->_hands[size_t(side)]->is_visible()) << when;
      ASSERT_TRUE(a.arms->_fore[size_t(side)]->is_visible()) << when;
      const glm::vec3 grip = katana->global_transform().xform({0.0f, 0.0f, Melee::HILT_HANDS[size_t(side)]});
      EXPECT_LT(glm::distance(a.arms->_hands[size_t(side)]->global_position(), grip), 0.01f) << when << side;
    }
    EXPECT_FALSE(a.flash->is_visible());
    EXPECT_FLOAT_EQ(a.flash_light->energy, 0.0f);
  };
  on_hilt("at rest");
  // At rest the holder carries the rest pose, bobbed and swayed by less than 2 cm.
  const glm::vec3 rest = Melee::idle(Melee::IDLE_ARMS).origin;
  EXPECT_LT(glm::distance(p.holder()->position(), rest), 0.02f);
  EXPECT_LT(glm::distance(katana->global_position(), p.holder()->global_position()), 1e-4f);

  r.button(1, true);
  r.frame(FRAME);
  r.button(1, false);
  frames(r, 0.25);
  ASSERT_TRUE(p.melee()->busy());
  EXPECT_GT(glm::distance(p.holder()->position(), rest), 0.1f);
  on_hilt("swinging");
}

TEST(PlayerArms, ARebuiltModelKeepsItsPlaceAndABadIndexIsRefused) {
  PlayerRoom r(true);
  PlayerArms& a = *r.p->view();
  SpatialNode* old = a.weapon_models[RIFLE];
  const size_t at = old->index_in_parent();
  const size_t children = r.p->holder()->child_count();
  a.rebuild(RIFLE);
  EXPECT_NE(a.weapon_models[RIFLE], old);
  EXPECT_EQ(a.weapon_models[RIFLE]->index_in_parent(), at);
  EXPECT_EQ(r.p->holder()->child_count(), children);
  EXPECT_FALSE(a.weapon_models[RIFLE]->is_visible());
  for (int bad : {-1, 6}) a.rebuild(bad);
  EXPECT_EQ(r.p->holder()->child_count(), children);
}

TEST(PlayerArms, ReloadCurvesDipAndSwingAngle) {
  struct Row {
    float done, m, t, dip;
  };
  for (const Row& row : {Row{0.1f, 0.417f, 0.0f, 0.309f}, Row{0.3f, 1.0f, 0.352f, 0.809f},
                         Row{0.5f, 1.0f, 0.972f, 1.0f}, Row{0.8f, 0.648f, 0.0f, 0.588f}}) {
    const glm::vec3 c = PlayerArms::reload_curves(row.done);
    EXPECT_NEAR(c.x, row.m, 0.001f) << row.done;
    EXPECT_NEAR(c.y, row.t, 0.001f) << row.done;
    EXPECT_NEAR(c.z, row.dip, 0.001f) << row.done;
  }
  // A muzzle at or behind the origin swings by the floor angle.
  EXPECT_FLOAT_EQ(PlayerArms::swing_angle(0.0f), 0.9f);
  EXPECT_FLOAT_EQ(PlayerArms::swing_angle(-0.2f), 0.9f);
  EXPECT_NEAR(PlayerArms::swing_angle(0.6f), std::acos(0.17f / 0.6f), 1e-5f);
}

TEST(PlayerArms, ScopedTheModelAndArmsHideAndAShotShowsOnlyTheLight) {
  PlayerRoom r(true);
  Player& p = *r.p;
  PlayerArms& a = *p.view();
  p.equip(SNIPER);
  frames(r, 1.0);
  PlayerRoom::hold("aim");
  frames(r, 1.0);
  ASSERT_TRUE(p.is_scoped());
  EXPECT_FALSE(p.holder()->is_visible());
  EXPECT_FALSE(a.arms->is_visible());
  a.fired();
  EXPECT_FALSE(a.flash->is_visible());
  EXPECT_FLOAT_EQ(a.flash_light->energy, 3.0f);
  PlayerRoom::let_go("aim");
}

// A wall whose near face is `ahead` m before the player's eye (the player faces -z).
struct WallRoom : PlayerRoom {
  explicit WallRoom(float ahead, int gun = RIFLE) : PlayerRoom(true) {
    p->equip(gun);
    slab({6, 4, 0.2f}, {0, 2, -ahead - 0.1f});
    frames(*this, 1.0);
  }
};

TEST(PlayerArms, TheWallWeightGrowsWithTheDepthOfTheGunInTheWall) {
  for (auto [ahead, want] : {std::pair{0.80f, 0.774f}, {0.902f, 0.60f}, {1.6f, 0.0f}}) {
    WallRoom r(ahead);
    EXPECT_NEAR(r.p->view()->_wall_want, want, 0.02f) << ahead;
  }
  WallRoom k(0.5f);
  k.p->equip_melee(0);
  frames(k, 0.2);
  EXPECT_FLOAT_EQ(k.p->view()->_wall_want, 0.0f);
}

TEST(PlayerArms, AGunInAWallCannotFireButACarriedPropIsThrownInstead) {
  WallRoom r(0.4f, PISTOL);
  PlayerArms& a = *r.p->view();
  EXPECT_GT(a.wall, PlayerArms::WALL_FIRE);
  EXPECT_TRUE(a.blocks_fire());
  r.button(1, true);
  frames(r, 0.1);
  r.button(1, false);
  frames(r, 0.1);
  EXPECT_EQ(r.shots, 0);

  RigidBody* c = crate(r, {0.5f, 1.2f, 0.0f}, 5.0f, 0.3f);
  a.grabbed = c;
  EXPECT_FALSE(a.blocks_fire());
  r.button(1, true);
  r.frame(FRAME);
  r.button(1, false);
  EXPECT_EQ(r.shots, 0);
  EXPECT_FALSE(bool(a.grabbed));
  EXPECT_GT(glm::length(c->linear_velocity()), 5.0f);
}

TEST(PlayerArms, TheTriggerIsHeldBackFrom012SIntoABlock) {
  // The block takes hold 0.12 s after it begins: the shown weight climbs at 5 a second.
  WallRoom fresh(3.0f);
  fresh.p->place_at({0, 0.01f, -2.6f + 0.4f});
  frames(fresh, 0.1);
  EXPECT_FALSE(fresh.p->view()->blocks_fire());
  frames(fresh, 0.05);
  EXPECT_TRUE(fresh.p->view()->blocks_fire());
}

TEST(PlayerArms, ACarriedCrateFollowsItsGoalAndSagsByItsCountedWeight) {
  for (auto [mass, sag] : {std::pair{10.0f, 0.022f}, {40.0f, 0.058f}}) {
    PlayerRoom r(true);
    Player& p = *r.p;
    RigidBody* c = crate(r, {0, 1.62f, -2.0f}, mass);
    frames(r, 0.05);
    p.view()->grab();
    ASSERT_EQ(p.view()->grabbed.get(), c) << mass;
    EXPECT_NEAR(p.view()->grab_dist, 1.8f, 0.01f);  // to the crate's near face
    // Held by its centre, the crate does not swing about the grab point.
    p.view()->grab_local = glm::vec3(0.0f);
    frames(r, 2.0);
    const glm::vec3 eye = p.cam()->global_position();
    const glm::vec3 goal = eye + glm::vec3(0, 0, -p.view()->grab_dist);
    const glm::vec3 held = c->global_transform().xform(p.view()->grab_local);
    EXPECT_NEAR(goal.y - held.y, sag, 0.006f) << mass;
    EXPECT_LT(std::abs(goal.z - held.z), 0.02f) << mass;
    if (mass > 15.0f) continue;
    // The goal jumps 0.5 m sideways: the crate is back within 0.1 m in 0.5 s.
    const float turn = 2.0f * std::asin(0.25f / p.view()->grab_dist);
    p.set_look(p.yaw() + turn, p.pitch());
    frames(r, 0.5);
    const glm::vec3 cam = p.cam()->global_position();
    const glm::vec3 fwd = -glm::normalize(p.cam()->global_transform().basis.m[2]);
    EXPECT_LT(
        glm::distance(c->global_transform().xform(p.view()->grab_local), cam + fwd * p.view()->grab_dist),
        0.1f);
  }
}

TEST(PlayerArms, AThrowSpeedsThePropByItsCountedMassAndHoldsTheGun) {
  for (auto [mass, speed] : {std::pair{10.0f, 9.0f}, {40.0f, 3.375f}}) {
    PlayerRoom r(true);
    Player& p = *r.p;
    RigidBody* c = crate(r, {0, 5.0f, -2.0f}, mass);
    const glm::vec3 v0 = c->linear_velocity();
    p.view()->grabbed = c;
    p.view()->throw_grabbed();
    EXPECT_FALSE(bool(p.view()->grabbed));
    EXPECT_NEAR(glm::length(c->linear_velocity() - v0), speed, 0.01f) << mass;
    EXPECT_FLOAT_EQ(p.cooldown(), 0.3f);
  }
}

TEST(PlayerArms, NothingIsGrabbedThroughAWall) {
  PlayerRoom r(true);
  r.slab({4, 4, 0.1f}, {0, 2, -1.0f});
  crate(r, {0, 1.62f, -2.0f}, 10.0f);
  frames(r, 0.1);
  r.p->view()->grab();
  EXPECT_FALSE(bool(r.p->view()->grabbed));
}

WeaponPickup* world_gun(PlayerRoom& r, int kind, const glm::vec3& at) {
  auto g = std::make_unique<WeaponPickup>(kind);
  g->set_position(at);
  WeaponPickup* w = r.scene.root()->add_child(std::move(g));
  w->ammo = 4;
  return w;
}

TEST(PlayerArms, ASwapDropsTheGunInHandAheadOfTheEyeWithItsRounds) {
  PlayerRoom r(true);
  Player& p = *r.p;
  PlayerInspector::ammo(p)[PISTOL] = 7;
  WeaponPickup* g = world_gun(r, SHOTGUN, {0, 1.62f, -1.5f});
  frames(r, 0.02);
  const glm::vec3 eye = p.cam()->global_position();
  WeaponPickup* dropped = p.view()->swap(*g);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->gun_index(), PISTOL);
  EXPECT_EQ(dropped->ammo, 7);
  EXPECT_NEAR(dropped->global_position().z, eye.z - 0.6f, 0.01f);
  EXPECT_NEAR(dropped->global_position().y, eye.y - 0.25f, 0.01f);
  EXPECT_EQ(p.current(), SHOTGUN);
  EXPECT_EQ(p.ammo()[SHOTGUN], 4);
  EXPECT_TRUE(p.view()->weapon_models[SHOTGUN]->is_visible());

  // With the katana in hand nothing is left behind.
  p.equip_melee(0);
  WeaponPickup* g2 = world_gun(r, RIFLE, {0, 1.62f, -1.5f});
  frames(r, 0.02);
  EXPECT_EQ(p.view()->swap(*g2), nullptr);
  EXPECT_FALSE(p.melee_on());
  EXPECT_EQ(p.current(), RIFLE);
}

TEST(PlayerArms, AGunSwappedAtAWallStaysOnThePlayersSide) {
  // A pistol fits before the eye; a sniper rifle reaches into the wall even there.
  for (int gun : {PISTOL, SNIPER}) {
    WallRoom r(0.32f, gun);
    WeaponPickup* g = world_gun(r, SHOTGUN, {1.0f, 1.0f, 0.5f});
    frames(r, 0.02);
    WeaponPickup* dropped = r.p->view()->swap(*g);
    ASSERT_NE(dropped, nullptr);
    // The wall's near face is at z = -0.32 before the eye: every box of the gun is short of it.
    const float face = r.p->cam()->global_position().z - 0.32f;
    const Transform3D xf = dropped->global_transform();
    for (const Guns::Box& b : Guns::boxes(Guns::weapon(gun, dropped->build)))
      for (float k : {-0.5f, 0.5f}) {
        const glm::vec3 end = xf.xform(b.second + glm::vec3(0.0f, 0.0f, b.first.z * k));
        EXPECT_GT(end.z, face - 0.01f) << gun;
      }
  }
}

}  // namespace
