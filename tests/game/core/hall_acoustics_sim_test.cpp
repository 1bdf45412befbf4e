#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/core/hall_acoustics.h"
#include "game/core/sfx.h"
#include "game/modes/level.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_player_3d.h"
#include "platform/audio/audio_server.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"

namespace {
int64_t g_now_usec = 1'000'000;
int64_t fake_clock() {
  return g_now_usec;
}

// The default hall with the sound service in it and a camera as the ear. Built once: building
// the hall bakes two navigation maps.
class AcousticsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    AudioServer::get().shutdown();
    AudioServer::get().start_offline();
    if (Sfx::asset_dir.empty()) {
      const std::string build = System::env("ZEMRO_BUILD_DIR");
      Sfx::asset_dir = (build.empty() ? System::executable_dir() + "/.." : build) + "/assets";
    }
    scene = new Scene();
    Sfx::install(*scene);
    scene->root()->add_child(std::make_unique<Level>());
    camera = scene->root()->make_child<Camera3D>("Ear");
    camera->make_current();
    hall = Sfx::get().hall();
    hall->clock_usec = &fake_clock;
    scene->step();
  }
  static void TearDownTestSuite() {
    delete scene;
    scene = nullptr;
    HallAcoustics::outdoors = false;
    AudioServer::get().shutdown();
  }
  void SetUp() override {
    HallAcoustics::outdoors = false;
    camera->make_current();
    drain();
    // Offline nothing pulls the mix, so players never finish on their own: stop them, and mix
    // a block so that the server gets their voices back.
    for (int i = 0; i < HallAcoustics::POOL_SIZE; ++i) hall->pool(i)->stop();
    for (int i = 0; i < Sfx::POOL_3D_SIZE; ++i) Sfx::get().pool_3d(i)->stop();
    for (int i = 0; i < Sfx::POOL_2D_SIZE; ++i) Sfx::get().pool_2d(i)->stop();
    float block[2 * 256];
    AudioServer::get().render(block, 256);
    scene->step();
  }

  // Plays every waiting echo.
  static void drain() {
    g_now_usec += 10'000'000;
    scene->step();
  }
  static void ear_at(const glm::vec3& p) { camera->set_global_transform(Transform3D(p)); }
  static const std::shared_ptr<const AudioStream>& flesh() { return Sfx::get().streams.at("flesh"); }
  // The waiting echo heard from `image`, or null.
  static const HallAcoustics::Echo* echo_from(const glm::vec3& image) {
    for (const auto& e : hall->pending())
      if (glm::distance(e.position, image) < 1e-3f) return &e;
    return nullptr;
  }

  static Scene* scene;
  static Camera3D* camera;
  static HallAcoustics* hall;
};
Scene* AcousticsTest::scene = nullptr;
Camera3D* AcousticsTest::camera = nullptr;
HallAcoustics* AcousticsTest::hall = nullptr;

// The pillar at (4, -12), 0.7 m square and as high as the walls, stands between these two.
const glm::vec3 BEHIND_PILLAR{4, 1.5f, -16};
const glm::vec3 PILLAR_EAR{4, 1.5f, -8};
// 4 m and 1 m from the inner face of the north wall (z = -22.75), in the open.
const glm::vec3 FOUR_FROM_NORTH{0, 1.7f, -18.75f};
const glm::vec3 ONE_FROM_NORTH{0, 1.7f, -21.75f};

float angle_deg(const glm::vec3& a, const glm::vec3& b) {
  return glm::degrees(std::acos(glm::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}
}  // namespace

TEST_F(AcousticsTest, ClearBlockedAndNoCameraRoutes) {
  struct Case {
    const char* what;
    glm::vec3 ear, src;
    float gain_db;
    const char* bus;
  };
  const Case cases[] = {
      {"a clear line", {0, 1.7f, 10}, {0, 1.7f, 15}, 0.0f, "Sfx"},
      // Under the floor: every bend point lies in it.
      {"sealed off", {0, 1.7f, 0}, {0, -5, 0}, -20.0f, "SfxMuffled"},
      // The wall is as high as the ceiling: indoors nothing bends over it, and its ends are
      // further off than the widest ring.
      {"behind the north wall", {0, 6.5f, -20}, {0, 6.5f, -25}, -20.0f, "SfxMuffled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ear_at(c.ear);
    const HallAcoustics::SoundRoute route = hall->direct(c.src);
    EXPECT_EQ(route.position, c.src);
    EXPECT_FLOAT_EQ(route.gain_db, c.gain_db);
    EXPECT_STREQ(route.bus, c.bus);
  }

  // Without a camera there is no ear: the sound is put where it is, and has no echoes.
  ear_at(PILLAR_EAR);
  camera->clear_current();
  const HallAcoustics::SoundRoute route = hall->direct(BEHIND_PILLAR);
  EXPECT_EQ(route.position, BEHIND_PILLAR);
  EXPECT_FLOAT_EQ(route.gain_db, 0.0f);
  EXPECT_STREQ(route.bus, "Sfx");
  hall->reflect(flesh(), BEHIND_PILLAR, 0.0f, 1.0f);
  EXPECT_TRUE(hall->pending().empty());
}

TEST_F(AcousticsTest, BehindAPillarTheSoundBendsAroundIt) {
  ear_at(PILLAR_EAR);
  const HallAcoustics::SoundRoute route = hall->direct(BEHIND_PILLAR);
  // The 0.6 m ring clears the pillar's 0.35 m half width at either face; every clear bend of
  // that ring is sqrt(0.36 + 3.65^2) + sqrt(0.36 + 4.35^2) = 8.090 m long, 0.090 m more
  // than the straight 8 m.
  const float bent = std::sqrt(0.36f + 3.65f * 3.65f) + std::sqrt(0.36f + 4.35f * 4.35f);
  EXPECT_STREQ(route.bus, "SfxShaded");
  EXPECT_NEAR(route.gain_db, -4.0f - 2.0f * (bent - 8.0f), 1e-3f);
  // Heard from the bend, 0.6 m off the axis at 3.65 or 4.35 m from the ear, at the length of
  // the whole bent path.
  EXPECT_NEAR(glm::distance(route.position, PILLAR_EAR), bent, 1e-3f);
  const float off_axis = angle_deg(route.position - PILLAR_EAR, BEHIND_PILLAR - PILLAR_EAR);
  EXPECT_GT(off_axis, 7.8f);  // atan(0.6 / 4.35)
  EXPECT_LT(off_axis, 9.4f);  // atan(0.6 / 3.65)
}

TEST_F(AcousticsTest, OutdoorsSoundBendsOverTheWallTopAndHasNoEchoes) {
  HallAcoustics::outdoors = true;
  const glm::vec3 ear{0, 6.5f, -20}, src{0, 6.5f, -25};
  ear_at(ear);
  const HallAcoustics::SoundRoute route = hall->direct(src);
  // Straight up from the axis by 0.6 m at the wall's outer face: 7.1 m, above the 7 m top.
  const glm::vec3 bend{0, 7.1f, -23.25f};
  const float bent = glm::distance(src, bend) + glm::distance(bend, ear);
  EXPECT_STREQ(route.bus, "SfxShaded");
  EXPECT_NEAR(route.gain_db, -4.0f - 2.0f * (bent - 5.0f), 1e-3f);
  EXPECT_LT(glm::distance(route.position, ear + glm::normalize(bend - ear) * bent), 1e-3f);

  ear_at(FOUR_FROM_NORTH);
  hall->reflect(flesh(), FOUR_FROM_NORTH, 0.0f, 1.0f);
  Sfx::get().play_at("pistol", FOUR_FROM_NORTH);
  Sfx::get().play("shotgun");
  EXPECT_TRUE(hall->pending().empty());
}

TEST_F(AcousticsTest, MirrorImagesAreLateByTheirExtraPath) {
  ear_at(FOUR_FROM_NORTH);
  hall->reflect(flesh(), FOUR_FROM_NORTH, 0.0f, 1.25f);
  // The north wall: 8 m more, 23.3 ms, one reflection.
  const HallAcoustics::Echo* wall = echo_from({0, 1.7f, -26.75f});
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->due_usec - g_now_usec, 23323);  // whole part of 8 / 343 s
  EXPECT_FLOAT_EQ(wall->volume_db, -2.0f);
  EXPECT_FLOAT_EQ(wall->pitch, 1.25f);
  EXPECT_EQ(wall->sound, flesh());
  // The hall has no roof: the ceiling at the wall height still reflects (10.6 m more).
  const HallAcoustics::Echo* ceiling = echo_from({0, 12.3f, -18.75f});
  ASSERT_NE(ceiling, nullptr);
  EXPECT_NEAR(double(ceiling->due_usec - g_now_usec), 10.6 / 343.0 * 1e6, 2.0);
  // The floor (3.4 m more, 9.9 ms) merges with the direct sound.
  EXPECT_EQ(echo_from({0, -1.7f, -18.75f}), nullptr);

  drain();
  // With the ear 2 m back from the source, north wall then ceiling: twice the loss, from the
  // image of the image, 14.573 m off against 2 m straight.
  ear_at(FOUR_FROM_NORTH + glm::vec3(0, 0, 2));
  hall->reflect(flesh(), FOUR_FROM_NORTH, 0.0f, 1.0f);
  const HallAcoustics::Echo* pair = echo_from({0, 12.3f, -26.75f});
  ASSERT_NE(pair, nullptr);
  EXPECT_FLOAT_EQ(pair->volume_db, -4.0f);
  EXPECT_NEAR(double(pair->due_usec - g_now_usec), (std::sqrt(10.6 * 10.6 + 100.0) - 2.0) / 343.0 * 1e6, 2.0);

  drain();
  // 1 m from the wall its echo is 2 m / 343 m/s = 5.8 ms late: dropped.
  ear_at(ONE_FROM_NORTH);
  hall->reflect(flesh(), ONE_FROM_NORTH, 0.0f, 1.0f);
  EXPECT_FALSE(hall->pending().empty());
  EXPECT_EQ(echo_from({0, 1.7f, -23.75f}), nullptr);
}

TEST_F(AcousticsTest, EchoesPlayWhenDueOnTheClockAndWaitOutAPause) {
  ear_at(FOUR_FROM_NORTH);
  const int64_t t0 = g_now_usec;
  hall->reflect(flesh(), FOUR_FROM_NORTH, -6.0f, 1.0f);
  const glm::vec3 image{0, 1.7f, -26.75f};
  auto playing_from = [&](const glm::vec3& p) {
    for (int i = 0; i < HallAcoustics::POOL_SIZE; ++i) {
      AudioPlayer3D* e = hall->pool(i);
      if (e->is_playing() && glm::distance(e->global_position(), p) < 1e-3f) return e;
    }
    return static_cast<AudioPlayer3D*>(nullptr);
  };

  g_now_usec = t0 + 23'000;
  scene->step();
  EXPECT_NE(echo_from(image), nullptr);
  EXPECT_EQ(playing_from(image), nullptr);

  // Falls due during a pause: waits for play to resume.
  scene->set_paused(true);
  g_now_usec = t0 + 23'400;
  scene->step_many(3);
  EXPECT_NE(echo_from(image), nullptr);
  scene->set_paused(false);
  scene->step();
  EXPECT_EQ(echo_from(image), nullptr);
  AudioPlayer3D* player = playing_from(image);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->stream(), flesh());
  EXPECT_FLOAT_EQ(player->volume_db(), -8.0f);
  EXPECT_EQ(player->bus(), "Sfx");
  EXPECT_FLOAT_EQ(player->reference_distance(), 6.0f);
  EXPECT_FLOAT_EQ(player->air_absorption_db(), -4.0f);
}

TEST_F(AcousticsTest, TheQueueKeepsOnlyTheNewestEchoes) {
  ear_at(FOUR_FROM_NORTH);
  const int64_t t0 = g_now_usec;
  hall->reflect(flesh(), FOUR_FROM_NORTH, 0.0f, 1.0f);
  const std::vector<HallAcoustics::Echo> one_call = hall->pending();
  const size_t per_call = one_call.size();
  ASSERT_GT(per_call, 0u);

  const int calls = 100;
  for (int call = 1; call < calls; ++call) {
    g_now_usec = t0 + call * 1000;
    hall->reflect(flesh(), FOUR_FROM_NORTH, 0.0f, 1.0f);
  }
  const size_t total = per_call * calls, cap = 4 * HallAcoustics::POOL_SIZE;
  ASSERT_GT(total, cap);
  ASSERT_EQ(hall->pending().size(), cap);
  // The oldest were dropped: the first left is echo number total - cap of all scheduled.
  const size_t first = total - cap;
  const HallAcoustics::Echo& front = hall->pending().front();
  const HallAcoustics::Echo& same = one_call[first % per_call];
  EXPECT_EQ(front.position, same.position);
  EXPECT_EQ(front.due_usec, same.due_usec + int64_t(first / per_call) * 1000);
  EXPECT_EQ(hall->pending().back().due_usec, one_call.back().due_usec + (calls - 1) * 1000);

  // A resumed game after a long pause releases them all at once on the 96 players.
  drain();
  EXPECT_TRUE(hall->pending().empty());
}

TEST_F(AcousticsTest, SfxRoutesPositionalSoundsAndEchoesTheTake) {
  Sfx& sfx = Sfx::get();
  auto player_at = [&](const glm::vec3& p) {
    for (int i = 0; i < Sfx::POOL_3D_SIZE; ++i)
      if (glm::distance(sfx.pool_3d(i)->global_position(), p) < 1e-3f) return sfx.pool_3d(i);
    return static_cast<AudioPlayer3D*>(nullptr);
  };

  // Routed around the pillar; "hit" has no echoes.
  ear_at(PILLAR_EAR);
  const HallAcoustics::SoundRoute route = hall->direct(BEHIND_PILLAR);
  sfx.play_at("hit", BEHIND_PILLAR, -3.0f);
  AudioPlayer3D* routed = player_at(route.position);
  ASSERT_NE(routed, nullptr);
  EXPECT_EQ(routed->bus(), "SfxShaded");
  EXPECT_FLOAT_EQ(routed->volume_db(), -3.0f + route.gain_db);
  EXPECT_TRUE(hall->pending().empty());

  // Echoes of the same take and varied pitch, at the caller's volume less the loss.
  ear_at(FOUR_FROM_NORTH);
  sfx.play_at("flesh", FOUR_FROM_NORTH, -3.0f);
  AudioPlayer3D* open = player_at(FOUR_FROM_NORTH);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->bus(), "Sfx");
  const HallAcoustics::Echo* wall = echo_from({0, 1.7f, -26.75f});
  ASSERT_NE(wall, nullptr);
  EXPECT_FLOAT_EQ(wall->volume_db, -5.0f);
  EXPECT_EQ(wall->sound, open->stream());
  EXPECT_FLOAT_EQ(wall->pitch, open->pitch_scale());
  drain();

  // The player's own sound echoes from 0.5 m in front of the camera (it looks along -z):
  // 7.5 m to the image less the 0.5 m straight, 20.4 ms.
  sfx.play("shotgun", -1.0f);
  const HallAcoustics::Echo* own = echo_from({0, 1.7f, -26.25f});
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->due_usec - g_now_usec, 20408);
  EXPECT_FLOAT_EQ(own->volume_db, -3.0f);
  drain();
  sfx.play("hit");
  EXPECT_TRUE(hall->pending().empty());
}
