// The player's driven body at the 120 Hz tick: walking the way the view looks, the gun held in
// its hand, the shot from its muzzle, the health mirror, death and respawn, the switch
// to "ARMS", picking up a gun and taking over a fighter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/health/blood.h"
#include "game/modes/battle.h"
#include "game/modes/kit_panel.h"
#include "game/player/player_inspector.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/c4.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "player_fixture.h"

namespace {

using enum Gun::Id;
using R = RagdollBody;

// A player in its body on the wide floor, with the event log, its shots and the damage it took.
struct BodyRoom : PlayerRoom {
  std::vector<std::string> log;
  std::vector<Player::ShotReport> shots_seen;
  std::vector<float> hurt;
  Signal<const std::string&>::Connection conn = 0;
  BodyRoom() : PlayerRoom(false) {
    Blood::get().clear(false);
    conn = Game::get().logged.connect([this](const std::string& line) { log.push_back(line); });
    p->shot.connect(&scene, [this](const Player::ShotReport& s) { shots_seen.push_back(s); });
    p->damaged.connect(&scene, [this](float d) { hurt.push_back(d); });
    run(0.5);  // the body stands
  }
  ~BodyRoom() { Game::get().logged.disconnect(conn); }
  PlayerBody* body() const { return p->body(); }
  void tap(const std::string& action) {
    hold(action);
    scene.step();
    let_go(action);
  }
  bool logged(const std::string& line) const {
    for (const std::string& l : log)
      if (l == line) return true;
    return false;
  }
  StaticBody* wall_ahead(float z) { return slab({8, 4, 0.4f}, {0, 2, z}); }
  float horizontal_speed(double seconds) {
    const glm::vec3 a = body()->part(R::PELVIS)->global_position();
    run(seconds);
    const glm::vec3 b = body()->part(R::PELVIS)->global_position();
    return std::hypot(b.x - a.x, b.z - a.z) / float(seconds);
  }
};

float angle_between(const glm::vec3& a, const glm::vec3& b) {
  return std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f));
}

// The body walks the way the view looks at the speed of the gait; the controller stands on the
// pelvis's ground point and the eye pivot at the body's eye.
TEST(PlayerBody, WalksTheWayTheViewLooksAtTheSpeedOfItsGait) {
  struct Case {
    const char* name;
    const char* held;
    float speed;
  };
  const Case cases[] = {{"walk", nullptr, PlayerBody::WALK_V},
                        {"sprint", "sprint", PlayerBody::RUN_V},
                        {"crouch", "crouch", PlayerBody::CROUCH_V}};
  for (const Case& c : cases) {
    BodyRoom r;
    r.p->set_look(kHalfPi, 0.0f);  // looking along -x
    if (c.held) PlayerRoom::hold(c.held);
    PlayerRoom::hold("move_forward");
    r.run(1.5);
    const glm::vec3 from = r.body()->part(R::PELVIS)->global_position();
    const float v = r.horizontal_speed(2.0);
    const glm::vec3 to = r.body()->part(R::PELVIS)->global_position();
    EXPECT_NEAR(v, c.speed, 0.15f * c.speed) << c.name;
    EXPECT_LT(angle_between(to - from, {-1, 0, 0}), 0.15f) << c.name;
    EXPECT_EQ(r.body()->state(), R::State::STAND) << c.name;
    // The controller follows the pelvis of the tick before.
    EXPECT_NEAR(r.p->global_position().x, to.x, c.speed / 120.0f + 0.005f) << c.name;
    EXPECT_LT(glm::distance(r.p->head()->global_position(), r.body()->eye_point()), 0.05f) << c.name;
    PlayerRoom::let_go("move_forward");
    if (c.held) PlayerRoom::let_go(c.held);
  }
}

// The first body: the capsule takes no hits, the own head is hidden from the own camera
// (layer 4096) but not its shadow, and the gun is held in the right hand at the point looked at.
TEST(PlayerBody, TheFirstBodyHidesItsHeadAndHoldsTheGunInItsHand) {
  BodyRoom r;
  PlayerBody* b = r.body();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name(), "PlayerBody");
  EXPECT_TRUE(b->driven);
  EXPECT_FALSE(b->ai_enabled);
  EXPECT_FALSE(b->lod_enabled());
  EXPECT_EQ(b->personality(), R::Personality::AGGRESSIVE);
  EXPECT_EQ(r.p->collision_layer(), 0u);
  EXPECT_EQ(r.p->collision_mask(), 0u);
  EXPECT_TRUE(b->head_hidden());
  int looks = 0;
  for (const auto& c : b->part(R::HEAD)->children())
    if (auto* m = dynamic_cast<MeshInstance3D*>(c.get())) {
      ++looks;
      EXPECT_EQ(m->layers(), PlayerBody::HIDE_LAYER);
      EXPECT_EQ(r.p->cam()->cull_mask & m->layers(), 0u);
    }
  EXPECT_GT(looks, 0);
  WeaponPickup* g = b->gun.get();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->kind, PISTOL);
  EXPECT_TRUE(g->holder == b);
  EXPECT_EQ(g->collision_layer(), WeaponPickup::HELD_LAYER);
  // The gun is the gun layer's: welded to the right hand and pointed at the point looked at.
  EXPECT_TRUE(b->gun_welded());
  EXPECT_EQ(b->gun_side(), Side::R);
  const std::optional<glm::vec3> looked = b->_gun_target();
  ASSERT_TRUE(looked);
  // Off the sights the hold keeps a small steady error.
  EXPECT_LT(angle_between(g->barrel(), *looked - g->muzzle()), 0.15f);
  // The own bodies the player's rays leave out.
  const std::vector<const PhysicsBody*> own = r.p->own_rids();
  EXPECT_NE(std::find(own.begin(), own.end(), g), own.end());
  EXPECT_NE(std::find(own.begin(), own.end(), b->part(R::CHEST)), own.end());
  EXPECT_EQ(r.p->shown_body(), b);
}

// The own eye sees no part of its body from inside or from nearer than its near plane reaches,
// and off its feet none from nearer than DOWN_CLEARANCE: knocked flat by a C4 5 m ahead, the
// chest the eye then rests on is hidden from it (still casting its shadow); on its feet,
// looking down, nothing is; and what was hidden comes back once the eye is clear.
TEST(PlayerBody, ThePartsAtTheEyeAreHiddenFromItWhileTheBodyLies) {
  BodyRoom r;
  PlayerBody* b = r.body();
  ASSERT_NE(b, nullptr);
  auto hidden_parts = [b] {
    int n = 0;
    for (int i = 0; i < R::PART_COUNT; ++i) n += b->part_at_eye(i);
    return n;
  };
  auto frames = [&r](int n) {
    for (int i = 0; i < n; ++i) r.frame(1.0 / 20);
  };
  r.p->set_look(0.0f, -Player::PITCH_LIMIT);
  frames(20);
  EXPECT_EQ(hidden_parts(), 0) << "on its feet, looking down at itself";

  r.p->set_look(0.0f, 0.0f);
  auto charge = std::make_unique<C4>();
  charge->set_position({0.3f, 0.05f, -5.0f});
  C4* c4 = r.scene.root()->add_child(std::move(charge));
  c4->stick({0.3f, 0.0f, -5.0f}, {0, 1, 0}, nullptr);
  frames(int((C4::FUSE_STUCK + 2.0f) * 20));
  ASSERT_EQ(b->state(), R::State::DOWN) << "knocked flat";
  EXPECT_TRUE(b->part_at_eye(R::CHEST));
  int looks = 0;
  for (const auto& c : b->part(R::CHEST)->children())
    if (auto* m = dynamic_cast<MeshInstance3D*>(c.get()); m && m->is_visible()) {
      ++looks;
      EXPECT_EQ(r.p->cam()->cull_mask & m->layers(), 0u);
      EXPECT_TRUE(m->cast_shadow());
    }
  EXPECT_GT(looks, 0);

  // The eye well clear of the body: the chest's looks are back on their own layers.
  b->hide_parts_at_eye(b->part(R::PELVIS)->global_position() + glm::vec3(0, 3, 0), 0.07f, 1.0);
  EXPECT_EQ(hidden_parts(), 0);
  for (const auto& c : b->part(R::CHEST)->children())
    if (auto* m = dynamic_cast<MeshInstance3D*>(c.get()); m && m->is_visible())
      EXPECT_NE(r.p->cam()->cull_mask & m->layers(), 0u);
}

// A controller that cannot run its updates makes no body: disabled (as the battle parks it) it
// waits; paused, the body comes at the first tick after the pause.
TEST(PlayerBody, NoBodyIsMadeWhileDisabledOrPaused) {
  BodyRoom r;
  r.p->set_arms_view(true);
  r.scene.step();
  r.p->set_process_mode(ProcessMode::DISABLED);
  r.p->set_arms_view(false);
  r.run(0.2);
  EXPECT_EQ(r.body(), nullptr);
  r.p->set_process_mode(ProcessMode::INHERIT);
  r.p->set_arms_view(true);
  r.scene.step();
  r.p->set_arms_view(false);
  r.scene.set_paused(true);
  PlayerInspector::body_due(*r.p) = false;
  r.p->respawn_now();
  EXPECT_EQ(r.body(), nullptr);
  EXPECT_TRUE(r.p->body_due());
  r.scene.set_paused(false);
  r.scene.step();
  EXPECT_NE(r.body(), nullptr);
}

// A LAN remote's body shows its head: only the own camera leaves it out.
TEST(PlayerBody, ALanRemotesBodyShowsItsHead) {
  PlayerRoom remote(false, 2);
  remote.run(0.2);
  ASSERT_NE(remote.p->body(), nullptr);
  EXPECT_FALSE(remote.p->body()->own_view);
  EXPECT_FALSE(remote.p->body()->head_hidden());
}

// Selecting the same gun keeps its world gun; a new build of it, or another gun, replaces it
// and the old one vanishes from the arena.
TEST(PlayerBody, ArmingKeepsTheSameGunAndReplacesAnother) {
  BodyRoom r;
  Handle<WeaponPickup> first(r.body()->gun.get());
  r.p->equip(PISTOL);
  r.scene.step();
  EXPECT_TRUE(r.body()->gun == first.get());
  r.p->equip(RIFLE);
  r.scene.step();
  EXPECT_FALSE(first) << "freed at once, not left lying";
  ASSERT_NE(r.body()->gun.get(), nullptr);
  EXPECT_EQ(r.body()->gun->kind, RIFLE);
  Handle<WeaponPickup> rifle(r.body()->gun.get());
  const float mass = r.body()->total_mass();
  GunBuild build;
  build.set("barrel", "long");
  r.p->set_build(RIFLE, build);
  r.scene.step();
  EXPECT_FALSE(rifle);
  ASSERT_NE(r.body()->gun.get(), nullptr);
  EXPECT_TRUE(r.body()->gun->build == build);
  // The carried mass follows the gun in hand, never both.
  EXPECT_NEAR(r.body()->total_mass(), mass - Guns::weapon(RIFLE).mass + Guns::weapon(RIFLE, build).mass,
              1e-3f);
  r.p->set_build(RIFLE, GunBuild());
}

// The shot leaves the held gun's muzzle: at the point looked at when the barrel is within 10
// degrees of it, along the barrel otherwise.
TEST(PlayerBody, TheShotSnapsToThePointLookedAtWithinTenDegreesOfTheBarrel) {
  for (const float off_deg : {9.0f, 12.0f}) {
    BodyRoom r;
    r.wall_ahead(-10.0f);
    r.run(0.25);
    WeaponPickup* g = r.body()->gun.get();
    ASSERT_NE(g, nullptr);
    const std::optional<glm::vec3> looked = r.body()->_gun_target();
    ASSERT_TRUE(looked);
    EXPECT_NEAR(looked->z, -9.8f, 0.05f);
    // The barrel turned off the point, as the body's hands would after a knock.
    Transform3D t = g->global_transform();
    t.basis = Basis::from_axis_angle({0, 1, 0}, glm::radians(off_deg)) * t.basis;
    g->set_global_transform(t);
    const glm::vec3 muzzle = g->muzzle(), barrel = g->barrel();
    r.tap("fire");
    ASSERT_EQ(r.shots_seen.size(), 1u) << off_deg;
    const Player::ShotReport& s = r.shots_seen[0];
    EXPECT_LT(glm::distance(s.origin, muzzle), 1e-3f) << off_deg;
    const glm::vec3 went = s.pellets[0].end - s.origin;
    const float spread = 3.0f * Guns::weapon(PISTOL).spread;
    if (off_deg < 10.0f)
      EXPECT_LT(angle_between(went, *looked - muzzle), spread) << off_deg;
    else
      EXPECT_LT(angle_between(went, barrel), spread) << off_deg;
    EXPECT_EQ(r.p->ammo()[PISTOL], 11);
  }
}

// A body without a gun in its hands does not fire: the magazine stays as it was.
TEST(PlayerBody, ABodyWithoutAGunDoesNotFire) {
  BodyRoom r;
  WeaponPickup* g = r.body()->gun.get();
  r.body()->_drop_gun();
  g->free_later();
  r.scene.step();
  r.tap("fire");
  r.run(0.2);
  EXPECT_TRUE(r.shots_seen.empty());
  EXPECT_EQ(r.p->ammo()[PISTOL], Guns::weapon(PISTOL).mag);
}

// Fully aimed, the camera sits on the held gun's sight eye and looks along its sight line.
TEST(PlayerBody, FullyAimedTheCameraSitsOnTheSightEye) {
  BodyRoom r;
  r.p->equip(RIFLE);
  PlayerRoom::hold("aim");
  r.run(0.5);
  ASSERT_EQ(r.p->ads(), 1.0f);
  WeaponPickup* g = r.body()->gun.get();
  ASSERT_NE(g, nullptr);
  // The gun as this frame draws it: it moves in the hands from tick to tick.
  const Transform3D gx = g->interpolated_transform(r.scene.interpolation_fraction());
  const glm::vec3 sight = gx.xform(PlayerBody::sight_eye(g->weapon()));
  const Transform3D cam = r.p->cam()->global_transform();
  EXPECT_LT(glm::distance(cam.origin, sight), 0.001f);
  EXPECT_LT(angle_between(-cam.basis.z(), -gx.basis.z()), 1e-3f);
  PlayerRoom::let_go("aim");
  r.run(0.5);
  EXPECT_LT(glm::distance(r.p->cam()->global_position(), r.p->head()->global_position()), 0.05f)
      << "at the hip the camera is back at the eye";
}

// The camera's roll against the view: the view's frame is swung the shortest way onto the
// camera's forward, and what is left is the twist about that forward.
float roll_against(const Basis& view, const Basis& cam) {
  const glm::vec3 from = -view.z(), to = -cam.z();
  const glm::vec3 axis = glm::cross(from, to);
  const float swing = std::atan2(glm::length(axis), glm::dot(from, to));
  const glm::quat q = glm::length(axis) > 1e-6f ? glm::angleAxis(swing, glm::normalize(axis)) : glm::quat(1, 0, 0, 0);
  const glm::vec3 right = q * view.x();
  return std::atan2(glm::dot(glm::cross(right, cam.x()), to), glm::dot(right, cam.x()));
}

// Aimed steeply down, the camera on the sight keeps the view's own roll, whichever way the view
// faces: the barrel's line alone leaves the roll undecided once it is near vertical.
TEST(PlayerBody, AimedStraightDownTheViewDoesNotRoll) {
  for (const float yaw : {0.8f, 2.0f, -1.2f}) {
    BodyRoom r;
    r.p->equip(PISTOL);
    r.p->set_look(yaw, -(Player::PITCH_MAX - 0.01f));
    PlayerRoom::hold("aim");
    r.run(0.5);
    ASSERT_EQ(r.p->ads(), 1.0f);
    const Basis view = Basis::from_euler({r.p->pitch(), yaw, 0.0f});
    const Basis cam = r.p->cam()->global_transform().orthonormalized().basis;
    EXPECT_LT(std::fabs(roll_against(view, cam)), 0.05f) << "facing " << yaw;
    PlayerRoom::let_go("aim");
  }
}

// Through a scope the held gun and the arms are hidden from the own eye, and shown again when
// the aim is let go.
TEST(PlayerBody, AScopeHidesTheGunAndTheArmsFromTheOwnEye) {
  BodyRoom r;
  r.p->equip(SNIPER);
  r.scene.step();
  WeaponPickup* g = r.body()->gun.get();
  ASSERT_NE(g, nullptr);
  const auto layers_of = [](Node* root) {
    std::vector<uint32_t> out;
    std::vector<Node*> todo{root};
    while (!todo.empty()) {
      Node* n = todo.back();
      todo.pop_back();
      if (auto* m = dynamic_cast<MeshInstance3D*>(n)) out.push_back(m->layers());
      for (const auto& c : n->children()) todo.push_back(c.get());
    }
    return out;
  };
  const std::vector<uint32_t> gun_before = layers_of(g), hand_before = layers_of(r.body()->part(R::R_HAND));
  PlayerRoom::hold("aim");
  r.run(0.5);
  ASSERT_TRUE(r.p->is_scoped());
  for (Node* n : {static_cast<Node*>(g), static_cast<Node*>(r.body()->part(R::R_HAND)),
                  static_cast<Node*>(r.body()->part(R::L_UPPERARM))})
    for (uint32_t l : layers_of(n)) EXPECT_EQ(l, PlayerBody::HIDE_LAYER);
  EXPECT_NE(layers_of(r.body()->part(R::CHEST)).front(), PlayerBody::HIDE_LAYER);
  PlayerRoom::let_go("aim");
  r.run(0.5);
  EXPECT_EQ(layers_of(g), gun_before);
  EXPECT_EQ(layers_of(r.body()->part(R::R_HAND)), hand_before);
  EXPECT_TRUE(r.p->scoped_looks().empty());
}

// The controller's health mirrors the body's on the 100 scale: a fall of half of it at once is
// one `damaged` of 50; a slow fall of 0.4 a tick lowers the health without any.
TEST(PlayerBody, TheHealthMirrorsTheBody) {
  BodyRoom r;
  PlayerBody* b = r.body();
  ASSERT_FLOAT_EQ(b->max_health(), 280.0f);
  b->set_health(140.0f);
  r.scene.step();
  EXPECT_FLOAT_EQ(r.p->health(), 50.0f);
  EXPECT_EQ(r.hurt, std::vector<float>{50.0f});
  EXPECT_EQ(PlayerInspector::hurt_t(*r.p), 0.0f);
  for (int i = 0; i < 10; ++i) {
    RagdollInspector::vitals(*b).health -= 0.004f * 280.0f;
    r.scene.step();
  }
  EXPECT_EQ(r.hurt.size(), 1u) << "a slow fall raises nothing";
  EXPECT_NEAR(r.p->health(), 46.0f, 0.05f);
  // No regeneration with a body, however long since the last hit.
  r.run(6.0);
  EXPECT_NEAR(r.p->health(), b->health() / 2.8f, 0.01f);
  RagdollInspector::max_health(*b) = 0.0f;
  r.scene.step();
  EXPECT_EQ(r.p->health(), 0.0f);
  EXPECT_FALSE(r.p->dead());
}

// The body's death: the corpse joins "npc" and keeps its place, the dropped gun holds the
// magazine's rounds; 3 s later a new body stands at the spawn point and the corpse shows its
// head again.
TEST(PlayerBody, DeathLeavesACorpseAndTheRespawnANewBody) {
  BodyRoom r;
  r.p->set_spawn_point({4, 0.01f, 0});
  r.tap("fire");
  r.run(0.3);
  r.tap("fire");
  Handle<PlayerBody> first(r.body());
  Handle<WeaponPickup> gun(first->gun.get());
  first->die_of(RagdollPhysiology::DeathCause::TRAUMA);
  r.scene.step();
  r.scene.step();
  EXPECT_TRUE(r.p->dead());
  EXPECT_EQ(r.p->health(), 0.0f);
  EXPECT_FALSE(r.p->body());
  ASSERT_TRUE(first);
  EXPECT_TRUE(r.p->corpse() == first.get());
  EXPECT_TRUE(first->is_in_group("npc"));
  EXPECT_EQ(r.p->shown_body(), first.get());
  EXPECT_TRUE(r.logged("Player was killed"));
  ASSERT_TRUE(gun);
  EXPECT_FALSE(gun->holder) << "the gun fell";
  EXPECT_EQ(gun->ammo, 10);
  EXPECT_EQ(gun->reserve, 24);
  r.run(Player::RESPAWN_T);
  EXPECT_FALSE(r.p->dead());
  ASSERT_NE(r.body(), nullptr);
  EXPECT_NE(r.body(), first.get());
  EXPECT_LT(glm::distance(r.body()->global_position(), r.p->spawn_point()), 0.05f);
  EXPECT_TRUE(r.body()->head_hidden());
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->head_hidden()) << "the corpse shows its head";
  EXPECT_FALSE(r.p->corpse());
  EXPECT_TRUE(r.logged("Player respawned"));
}

// A body freed by another part while the player lives in it counts as the player's death: no
// corpse, and the respawn follows.
TEST(PlayerBody, ABodyFreedElsewhereCountsAsDeath) {
  BodyRoom r;
  r.body()->free_later();
  r.run(0.1);
  EXPECT_TRUE(r.p->dead());
  EXPECT_FALSE(r.p->corpse());
  EXPECT_EQ(r.p->shown_body(), nullptr);
  r.run(Player::RESPAWN_T);
  EXPECT_FALSE(r.p->dead());
  EXPECT_NE(r.body(), nullptr);
}

// Switching to "ARMS" frees the body and its gun (no corpse) and gives the capsule its
// collision back; switching back makes a new body where the capsule stands at the next tick.
TEST(PlayerBody, SwitchingToArmsAndBackLeavesNoCorpse) {
  BodyRoom r;
  Handle<PlayerBody> first(r.body());
  Handle<WeaponPickup> gun(first->gun.get());
  const size_t npcs = r.scene.group_size("npc");
  r.p->set_arms_view(true);
  r.scene.step();
  EXPECT_FALSE(first);
  EXPECT_FALSE(gun);
  EXPECT_EQ(r.scene.group_size("npc"), npcs);
  EXPECT_EQ(r.p->collision_layer(), Player::LAYER);
  EXPECT_EQ(r.p->collision_mask(), Player::MASK);
  EXPECT_NE(r.p->view(), nullptr);
  EXPECT_FLOAT_EQ(r.p->head()->position().y, Player::HEAD_Y);
  PlayerRoom::hold("move_forward");
  r.run(1.0);
  PlayerRoom::let_go("move_forward");
  r.run(0.2);
  const glm::vec3 stood = r.p->global_position();
  r.p->set_arms_view(false);
  EXPECT_TRUE(r.p->body_due());
  r.scene.step();
  ASSERT_NE(r.body(), nullptr);
  EXPECT_LT(glm::distance(r.body()->global_position(), stood), 0.05f);
  EXPECT_EQ(r.p->collision_layer(), 0u);
  EXPECT_EQ(r.p->view(), nullptr);
}

// Shoves waiting in the controller's velocity reach the pelvis and the chest, each taking
// velocity x total mass x 0.3.
TEST(PlayerBody, AShoveOnTheControllerPushesTheBody) {
  BodyRoom r;
  PlayerBody* b = r.body();
  const float before = b->part(R::CHEST)->linear_velocity().x;
  r.p->add_target_velocity({2.0f, 0, 0});
  r.scene.step();
  EXPECT_EQ(r.p->velocity(), glm::vec3(0.0f));
  EXPECT_GT(b->part(R::CHEST)->linear_velocity().x - before, 0.5f);
  r.run(1.0);
  EXPECT_GT(b->part(R::PELVIS)->global_position().x, 0.2f);
}

// A free Shotgun that the reaching left hand's magnet brings to it is taken: the Pistol goes into the
// arena with the magazine's rounds and two magazines more.
TEST(PlayerBody, TheLeftHandPicksUpAFreeGun) {
  BodyRoom r;
  auto loose = std::make_unique<WeaponPickup>(SHOTGUN);
  loose->set_position({0, 0.05f, -1.2f});
  WeaponPickup* shotgun = r.scene.root()->add_child(std::move(loose));
  r.run(0.5);
  Handle<WeaponPickup> pistol(r.body()->gun.get());
  // Looking down bows the head and moves the eye: the look is found again as it settles.
  for (int i = 0; i < 4; ++i) {
    const glm::vec3 to =
        shotgun->global_transform().xform(shotgun->collider_centroid()) - r.body()->eye_point();
    r.p->set_look(std::atan2(-to.x, -to.z), std::atan2(to.y, std::hypot(to.x, to.z)));
    r.run(0.25);
  }
  // The magnet pulls the gun up to the hand first.
  PlayerRoom::hold("grab");
  r.run(1.5);
  PlayerRoom::let_go("grab");
  EXPECT_EQ(r.p->current(), SHOTGUN);
  EXPECT_TRUE(r.body()->gun == shotgun);
  EXPECT_EQ(r.p->ammo()[SHOTGUN], shotgun->weapon().mag);
  ASSERT_TRUE(pistol);
  EXPECT_FALSE(pistol->holder);
  EXPECT_EQ(pistol->ammo, 12);
  EXPECT_EQ(pistol->reserve, 24);
  EXPECT_TRUE(r.logged("Player picked up a shotgun"));
}

// A fighter of the player's kind taken over with a 15-round Rifle shows 15; released after two
// shots its gun holds 13 and nine magazines. Dead, freed and other bodies are refused.
TEST(PlayerBody, AFighterTakenOverAndReleasedKeepsItsRounds) {
  BodyRoom r;
  auto made = PlayerBody::as_zemro();
  made->set_position({3, 0, -2});
  made->add_to_group("npc");
  PlayerBody* f = r.scene.root()->add_child(std::move(made));
  WeaponPickup* rifle = KitPanel::arm(f, RIFLE, true);
  ASSERT_NE(rifle, nullptr);
  rifle->ammo = 15;
  r.run(0.5);
  Handle<PlayerBody> own(r.body());
  r.p->possess(f);
  EXPECT_TRUE(r.p->body() == f);
  EXPECT_TRUE(f->driven);
  EXPECT_FALSE(f->ai_enabled);
  EXPECT_TRUE(f->head_hidden());
  EXPECT_FALSE(f->is_in_group("npc"));
  EXPECT_TRUE(f->is_in_group(R::TEAM_PLAYERS));
  EXPECT_TRUE(r.p->no_respawn());
  EXPECT_EQ(r.p->current(), RIFLE);
  EXPECT_EQ(r.p->ammo()[RIFLE], 15);
  r.run(0.3);
  r.tap("fire");
  r.run(0.3);
  r.tap("fire");
  r.run(0.1);
  EXPECT_EQ(r.p->ammo()[RIFLE], 13);
  r.p->release_body();
  EXPECT_FALSE(r.p->body());
  EXPECT_FALSE(f->driven);
  EXPECT_TRUE(f->ai_enabled);
  EXPECT_FALSE(f->head_hidden());
  EXPECT_TRUE(f->is_in_group("npc"));
  EXPECT_EQ(rifle->ammo, 13);
  EXPECT_EQ(rifle->reserve, 30 * (ActiveRagdoll::BATTLE_AMMO - 1));

  auto plain = std::make_unique<ActiveRagdoll>();
  plain->set_position({-3, 0, -2});
  ActiveRagdoll* other = r.scene.root()->add_child(std::move(plain));
  r.run(0.1);
  f->die_of(RagdollPhysiology::DeathCause::TRAUMA);
  for (ActiveRagdoll* refused :
       {other, static_cast<ActiveRagdoll*>(f), static_cast<ActiveRagdoll*>(nullptr)}) {
    r.p->possess(refused);
    EXPECT_FALSE(r.p->body());
  }
}

// Lying down, the driven body asks to get up with a jump, or says why it cannot.
TEST(PlayerBody, AJumpLyingDownAsksToGetUpOrSaysWhyNot) {
  BodyRoom r;
  PlayerBody* b = r.body();
  EXPECT_EQ(b->jump(), "") << "standing: nothing";
  b->_fall();
  r.run(2.5);
  ASSERT_EQ(b->state(), R::State::DOWN);
  r.run(3.0);
  EXPECT_EQ(b->state(), R::State::DOWN) << "a driven body waits for the player";
  RagdollInspector::leg_hp(*b) = {0.0f, 0.0f};
  r.tap("jump");
  EXPECT_TRUE(r.logged("Player can't get up: his legs won't hold him"));
  RagdollInspector::leg_hp(*b) = {1.0f, 1.0f};
  b->set_health(0.1f * b->max_health());
  EXPECT_EQ(b->jump(), "too weak to get up");
  b->set_health(b->max_health());
  r.tap("jump");
  r.scene.step();
  EXPECT_EQ(b->state(), R::State::GETUP);
}

}  // namespace

namespace {

// With the katana in hand the body holds a physical katana: frozen until both hands reach the
// hilt, then joined to them and turned to the swing model's pose; a gun again removes it and
// the view model goes back under the holder.
TEST(PlayerBody, TheKatanaIsGrippedByBothHandsAndTurnedToItsPose) {
  BodyRoom r;
  r.p->set_blade_slot(true);
  r.p->take_slot(true);
  RigidBody* k = r.p->katana().body();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->name(), "Katana");
  EXPECT_FLOAT_EQ(k->mass(), KatanaHold::KATANA_KG);
  EXPECT_EQ(k->collision_layer(), WeaponPickup::HELD_LAYER);
  EXPECT_EQ(k->collision_mask(), 1u);
  EXPECT_TRUE(k->is_frozen());
  EXPECT_TRUE(r.p->melee()->held == k);
  EXPECT_FALSE(r.body()->gun) << "no gun beside the katana";
  int ticks = 0;
  while (r.p->katana().joints().empty() && ticks < 120) {
    r.scene.step();
    ++ticks;
  }
  ASSERT_EQ(r.p->katana().joints().size(), 2u) << "gripped within a second";
  EXPECT_FALSE(k->is_frozen());
  for (const Handle<Joint>& j : r.p->katana().joints()) EXPECT_EQ(j->name(), "J_katana");
  r.run(2.0);
  const Transform3D want = r.p->cam()->global_transform().orthonormalized() * r.p->melee()->pose();
  const glm::vec3 err = RagdollBody::_quat_to_vec(
      want.basis.quat() * glm::inverse(k->global_transform().basis.orthonormalized().quat()));
  EXPECT_LT(glm::length(err), 0.1f);
  EXPECT_EQ(r.body()->state(), R::State::STAND);
  Handle<RigidBody> held(k);
  r.p->take_slot(false);
  r.scene.step();
  EXPECT_FALSE(held);
  EXPECT_TRUE(r.p->katana().joints().empty());
  EXPECT_TRUE(r.p->melee()->model->parent() == r.p->holder());
  ASSERT_NE(r.body()->gun.get(), nullptr);
}

// The cut across (LMB) with the katana in the body's hands: nine of them into the air leave the
// body where it stood (each throws it a few cm, and it steps back), and one at the chest of a
// helmeted body facing it 1.2 m ahead cuts the body instead of glancing off the helmet, as the
// blade lagging its swing did. The swing crosses the view's centre: looked at, the chest is cut.
TEST(PlayerBody, ACutAcrossReachesTheChestAndLeavesTheWielderWhereItStood) {
  BodyRoom r;
  r.p->set_blade_slot(true);
  r.p->take_slot(true);
  r.run(2.0);
  ASSERT_EQ(r.p->katana().joints().size(), 2u);
  const glm::vec3 stood = r.body()->part(R::PELVIS)->global_position();
  for (int i = 0; i < 9; ++i) {
    r.tap("fire");
    r.run(1.0);
  }
  const glm::vec3 after = r.body()->part(R::PELVIS)->global_position();
  EXPECT_LT(glm::length(horizontal(after - stood)), 0.06f) << "nine swings carried the body off";
  EXPECT_EQ(r.body()->state(), R::State::STAND);

  auto made = std::make_unique<ActiveRagdoll>();
  made->set_outfit({.helmet = true});
  made->set_position(horizontal(stood) + glm::vec3(0.0f, 0.0f, -1.2f));
  made->set_rotation({0.0f, kPi, 0.0f});  // facing the wielder
  ActiveRagdoll* target = r.scene.root()->add_child(std::move(made));
  r.run(1.0);
  const glm::vec3 eye = r.body()->eye_point();
  const glm::vec3 chest = target->part(R::CHEST)->global_position();
  r.p->set_look(r.p->yaw(), std::atan2(chest.y - eye.y, glm::length(horizontal(chest - eye))));
  r.run(0.5);
  r.log.clear();
  r.tap("fire");
  r.run(1.0);
  for (const std::string& line : r.log)
    EXPECT_EQ(line.find("katana stopped by the helmet"), std::string::npos);
  EXPECT_TRUE(target->is_dead() || target->health() < target->max_health()) << "the cut reached the body";
}

}  // namespace
