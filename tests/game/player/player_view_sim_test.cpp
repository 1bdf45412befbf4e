// The player's view: entering, looking, aiming down the sights, the shot kick, breath and the
// camera placed between ticks, all at the 120 Hz tick.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/player_inspector.h"
#include "game/weapons/guns.h"
#include "player_fixture.h"

namespace {

using enum Gun::Id;

// In the body embodiment the capsule takes no hits (its layer and mask are 0) and the eye sits
// at the body's eye; as "ARMS" the capsule meets the arena, parts and props.
TEST(PlayerView, EnteringBuildsTheCapsuleTheEyeAndFullMagazines) {
  PlayerRoom in_body;
  EXPECT_EQ(in_body.p->collision_layer(), 0u);
  EXPECT_EQ(in_body.p->collision_mask(), 0u);
  ASSERT_NE(in_body.p->body(), nullptr);
  EXPECT_NEAR(in_body.p->head()->global_position().y, in_body.p->body()->eye_point().y, 0.02f);
  PlayerRoom r(true);
  Player& p = *r.p;
  EXPECT_TRUE(p.is_in_group("player"));
  EXPECT_FALSE(p.is_physics_interpolated());
  EXPECT_EQ(p.collision_layer(), 2u);
  EXPECT_EQ(p.collision_mask(), 1u | 4u | 8u);
  ASSERT_FALSE(p.colliders().empty());
  const auto* capsule = p.colliders().front();
  EXPECT_FLOAT_EQ(capsule->shape()->size().x, 0.32f);
  EXPECT_FLOAT_EQ(capsule->shape()->size().y, 1.8f);
  EXPECT_FLOAT_EQ(capsule->position().y, 0.9f);
  EXPECT_FLOAT_EQ(p.head()->position().y, 1.62f);
  EXPECT_FLOAT_EQ(p.cam()->near, 0.03f);
  EXPECT_EQ(p.cam()->cull_mask & Player::HIDE_LAYER, 0u);
  EXPECT_FLOAT_EQ(p.cam()->fov_deg, GameSettings::fov);
  for (int i = 0; i < Player::GUN_COUNT; ++i) EXPECT_EQ(p.ammo()[size_t(i)], Guns::weapon(i).mag) << i;
  EXPECT_TRUE(p.is_mouse_captured());
  EXPECT_NE(p.view(), nullptr);
  EXPECT_EQ(in_body.p->view(), nullptr);
}

// 100 pixels of pointer motion at the hip, fully aimed, and through a 12 degree scope with the
// setting at 78 (12/78 x 0.6 of the hip's turn).
TEST(PlayerView, LookTurnsByTheSensitivityOfTheAimAndTheScope) {
  struct Case {
    int gun;
    float ads, fov, turn;
  };
  const Case cases[] = {
      {PISTOL, 0.0f, 78.0f, -0.22f}, {PISTOL, 1.0f, 55.0f, -0.132f}, {SNIPER, 1.0f, 12.0f, -0.0203f}};
  for (const Case& c : cases) {
    PlayerRoom r;
    Player& p = *r.p;
    PlayerInspector::current(p) = c.gun;
    PlayerInspector::ads(p) = c.ads;
    p.cam()->fov_deg = c.fov;
    const float yaw0 = p.yaw();
    p.look({100, 0});
    EXPECT_NEAR(p.yaw() - yaw0, c.turn, 0.0001f) << c.gun << " at " << c.ads;
  }
  PlayerRoom r;
  Player& p = *r.p;
  for (int i = 0; i < 10; ++i) p.look({0, -1000});
  EXPECT_FLOAT_EQ(p.pitch(), 1.5f);
  for (const glm::vec2 bad : {glm::vec2(NAN, 0), glm::vec2(0, INFINITY)}) {
    const float yaw0 = p.yaw(), pitch0 = p.pitch();
    p.look(bad);
    EXPECT_EQ(p.yaw(), yaw0);
    EXPECT_EQ(p.pitch(), pitch0);
  }
}

// Frames of 1/120 s with "aim" held: the Pistol is fully aimed in 20 (at 55 degrees), the
// Sniper in 30, scoped from frame 26 and at 45 degrees when the weight is 0.8. In slow motion
// the same real time is taken; a time scale under 0.05 counts as 0.05.
TEST(PlayerView, AimingTakesItsRealTimeWhateverTheTimeScale) {
  struct Case {
    int gun;
    double scale;
    int frames;  // until fully aimed
  };
  const Case cases[] = {{PISTOL, 1.0, 20}, {SNIPER, 1.0, 30}, {PISTOL, 0.25, 20}, {PISTOL, 0.01, 100}};
  for (const Case& c : cases) {
    PlayerRoom r;
    Player& p = *r.p;
    PlayerInspector::current(p) = c.gun;
    r.scene.set_time_scale(c.scale);
    PlayerRoom::hold("aim");
    int full = 0, scoped = 0;
    for (int f = 1; f <= 200 && !full; ++f) {
      r.frame(1.0 / 120.0);
      if (!scoped && p.is_scoped()) scoped = f;
      if (c.gun == SNIPER && f == 24) {
        EXPECT_NEAR(p.cam()->fov_deg, 45.0f, 0.01f) << "at an aim of " << p.ads();
      }
      if (p.ads() >= 1.0f) full = f;
    }
    EXPECT_NEAR(full, c.frames, 1) << c.gun << " x" << c.scale;
    if (c.gun == SNIPER) {
      EXPECT_EQ(scoped, 26);
      EXPECT_NEAR(p.cam()->fov_deg, 12.0f, 0.001f);
    } else {
      EXPECT_NEAR(p.cam()->fov_deg, 55.0f, 0.001f);
    }
    PlayerRoom::let_go("aim");
  }
}

TEST(PlayerView, AimingWaitsForLiveInputAndAReloadOfAMagazineGun) {
  PlayerRoom r;
  Player& p = *r.p;
  PlayerRoom::hold("aim");
  p.release_mouse();
  r.run(0.5);
  EXPECT_EQ(p.ads(), 0.0f);
  p.capture_mouse();
  PlayerInspector::reloading(p) = 5.0f;
  r.run(0.1);
  EXPECT_EQ(p.ads(), 0.0f);
  PlayerInspector::current(p) = SHOTGUN;  // a pump gun aims while loading shells
  r.run(0.2);
  EXPECT_EQ(p.ads(), 1.0f);
  PlayerRoom::let_go("aim");
}

// One Pistol shot: a lasting climb of 0.00875 rad and a returning 0.035 rad that is down to
// 0.0170 after 12 frames. A Shotgun shot at the look limit climbs past it but never over the
// vertical, and the head never tips past it either.
TEST(PlayerView, ShotKickClimbsReturnsAndNeverFlipsTheView) {
  PlayerRoom r;
  Player& p = *r.p;
  const float pitch0 = p.pitch();
  p.kick_view(Guns::weapon(PISTOL));
  EXPECT_NEAR(p.pitch() - pitch0, 0.00875f, 1e-6f);
  EXPECT_NEAR(p.recoil().x, 0.035f, 1e-6f);
  EXPECT_LE(std::abs(p.recoil().y), 0.035f * 0.35f);
  r.scene.step_many(12);
  EXPECT_NEAR(p.recoil().x, 0.0170f, 0.0001f);
  EXPECT_NEAR(p.pitch() - pitch0, 0.00875f, 1e-6f);

  p.set_look(p.yaw(), 1.5f);
  for (int i = 0; i < 3; ++i) {
    p.kick_view(Guns::weapon(SHOTGUN));
    r.scene.step();
    EXPECT_LE(p.pitch(), Player::PITCH_MAX);
    EXPECT_LE(p.head()->rotation().x, Player::PITCH_MAX + 1e-5f);
    EXPECT_GT(p.view_forward().y, 0.99f);
  }
  EXPECT_GT(p.pitch(), 1.5f);
  p.look({0, 0});  // the next look brings it back within the limit
  EXPECT_FLOAT_EQ(p.pitch(), 1.5f);
}

TEST(PlayerView, ShakeTakesTheLargerAmountUpToItsCapAndFades) {
  PlayerRoom r;
  Player& p = *r.p;
  const float cases[][2] = {{0.4f, 0.4f}, {0.2f, 0.4f}, {3.0f, 1.5f}, {-1.0f, 1.5f}, {NAN, 1.5f}};
  for (const auto& c : cases) {
    p.add_shake(c[0]);
    EXPECT_FLOAT_EQ(p.shake(), c[1]) << c[0];
  }
  r.run(0.5);
  EXPECT_NEAR(p.shake(), 1.5f - 0.75f, 1e-3f);
  r.run(0.6);
  EXPECT_EQ(p.shake(), 0.0f);
}

// Scoped with "sprint" held the breath lasts 4 s; then the sway is at full strength and the
// breath refills for as long as "sprint" stays held, not one frame in three held again.
// Letting go and holding again steadies it once more.
TEST(PlayerView, BreathRunsOutOnceAndIsNotHeldAgainUntilSprintIsLetGo) {
  PlayerRoom r;
  Player& p = *r.p;
  PlayerInspector::current(p) = SNIPER;
  PlayerRoom::hold("aim");
  r.run(0.4);
  ASSERT_TRUE(p.is_scoped());
  PlayerRoom::hold("sprint");
  r.run(3.95);
  EXPECT_GT(p.breath(), 0.0f);
  for (int i = 0; i < 12 && p.breath() > 0.0f; ++i) r.scene.step();
  ASSERT_EQ(p.breath(), 0.0f);
  float last = p.breath();
  for (int i = 0; i < 60; ++i) {
    r.scene.step();
    EXPECT_GT(p.breath(), last) << "frame " << i;
    last = p.breath();
  }
  EXPECT_NEAR(p.breath(), 60.0f / 120.0f / 3.0f, 1e-3f);
  PlayerRoom::let_go("sprint");
  r.scene.step();
  PlayerRoom::hold("sprint");
  last = p.breath();
  r.scene.step();
  EXPECT_LT(p.breath(), last);
  PlayerRoom::let_go("sprint");
  r.run(3.0);
  EXPECT_EQ(p.breath(), 1.0f);
  PlayerRoom::let_go("aim");
}

// Between ticks the camera sits on the line between the last two eyes; during a tick at the
// head. A model under `holder` is drawn in the camera's frame while the view turns and walks,
// and a look shows in the very next frame.
TEST(PlayerView, TheCameraBlendsTheEyeAndTheModelsMoveWithIt) {
  PlayerRoom r;
  Player& p = *r.p;
  auto* model = p.holder()->make_child<SpatialNode>("Model");
  model->set_position({0.18f, -0.17f, -0.285f});
  PlayerRoom::hold("move_forward");
  PlayerRoom::hold("sprint");
  r.run(0.5);
  for (int f = 0; f < 40; ++f) {
    const float yaw0 = p.yaw();
    r.motion({3, 0});
    r.frame(1.0 / 50.0);  // frames that fall between ticks
    const double fraction = r.scene.interpolation_fraction();
    const glm::vec3 eye = glm::mix(p.eye_prev(), p.eye_now(), float(fraction));
    EXPECT_LT(glm::distance(p.cam()->global_position(), eye), 1e-4f) << f;
    EXPECT_NEAR(p.yaw() - yaw0, -3 * Player::MOUSE_SENS, 1e-6f);
    const glm::vec3 cam_fwd = -p.cam()->global_transform().basis.z();
    EXPECT_NEAR(cam_fwd.x, -std::sin(p.yaw()) * std::cos(p.pitch()), 0.01f) << "turned in the same frame";
    const Transform3D drawn =
        p.cam()->global_transform().affine_inverse() * model->interpolated_transform(fraction);
    EXPECT_LT(glm::distance(drawn.origin, model->position()), 1e-4f) << f;
  }
  PlayerRoom::let_go("move_forward");
  PlayerRoom::let_go("sprint");
}

// A LAN client's own view only shows: its ticks move nothing, the eye comes from the host, and
// the pointer still turns it.
TEST(PlayerView, ALanClientsViewShowsTheHostsEyeAndTurnsByThePointer) {
  PlayerRoom r;
  Player& p = *r.p;
  p.set_net_view(true);
  PlayerInspector::net_eye(p) = {3, 1.5f, -2};
  const glm::vec3 at = p.global_position();
  PlayerRoom::hold("move_forward");
  r.run(0.5);
  PlayerRoom::let_go("move_forward");
  EXPECT_LT(glm::distance(p.global_position(), at), 1e-5f);
  EXPECT_LT(glm::distance(p.cam()->global_position(), p.net_eye()), 1e-4f);
  const float yaw0 = p.yaw();
  r.motion({10, 0});
  EXPECT_LT(p.yaw(), yaw0);
}

}  // namespace
