// The "ARMS" view holding each gun by its hand pose: the built-in table's hip and aimed places,
// the AK-74's eye offset, the hands where the pose puts them, and the user's active preset in
// place of the table.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/arm_poses.h"
#include "game/player/arm_presets.h"
#include "game/player/view_arms.h"
#include "platform/render/mesh_instance_3d.h"
#include "player_fixture.h"
#include "support/temp_dir.h"

namespace {

using enum Gun::Id;
using Source = PlayerArms::PoseSource;
constexpr double FRAME = 1.0 / 60.0;

void expect_near(const glm::vec3& got, const glm::vec3& want, float tol, const char* what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

// A player as "ARMS" on a floor, with no preset stored and none to be read.
struct PoseRoom {
  TempDir data;
  PlayerRoom r{true};
  Player& p = *r.p;
  PlayerArms& a = *p.view();

  PoseRoom() { clear_presets(); }
  ~PoseRoom() {
    PlayerRoom::let_go("aim");
    clear_presets();
  }
  static void clear_presets() {
    ArmPresets::presets.clear();
    ArmPresets::active.clear();
    ArmPresets::_loaded = true;
  }
  // Settled with the gun in hand: the draw's kick gone, aimed fully or not at all.
  void hold(Gun::Id gun, bool aimed) {
    p.equip(gun);
    if (aimed)
      PlayerRoom::hold("aim");
    else
      PlayerRoom::let_go("aim");
    for (int i = 0; i < 90; ++i) r.frame(FRAME);
    ASSERT_EQ(p.ads(), aimed ? 1.0f : 0.0f);
  }
  // A hand block's place in the frame of the gun's model.
  glm::vec3 hand_in_model(int side) const {
    const SpatialNode* model = a.weapon_models[size_t(p.current())];
    return model->global_transform().affine_inverse().xform(a.arms->_hands[size_t(side)]->global_position());
  }
};

TEST(PlayerArmPose, TheAk74SitsAtItsHipSeenFromItsEyeAndAimsOnTheSightLine) {
  PoseRoom room;
  const ArmPose& pose = *ArmPoses::find(AK74);
  room.hold(AK74, false);
  // The eye 0.0875 m right moves the gun and the arms 0.0875 m left; the bob at rest lowers
  // the gun 0.012 m.
  expect_near(room.p.holder()->position(), {0.0725f, -0.142f, -0.2079f}, 1e-4f, "holder at the hip");
  EXPECT_NEAR(room.p.holder()->transform().basis.euler().y, -0.0254f, 1e-4f);
  expect_near(room.a.arms->position(), {-0.0875f, 0.0f, 0.0f}, 1e-5f, "arms at the hip");
  EXPECT_EQ(room.a.pose_from, Source::TABLE);
  EXPECT_EQ(room.a._hip, glm::vec3(pose.hip));
  for (int side = 0; side < 2; ++side) {
    EXPECT_TRUE(room.a.arms->_hands[size_t(side)]->is_visible());
    expect_near(room.hand_in_model(side), glm::vec3(pose.hands[size_t(side)].pos), 1e-4f, "hand at the hip");
  }

  room.hold(AK74, true);
  expect_near(room.p.holder()->position(), {0.0f, -0.0658f, -0.25f}, 1e-4f, "holder aimed");
  EXPECT_NEAR(room.p.holder()->transform().basis.euler().y, 0.0f, 1e-5f);
  expect_near(room.a.arms->position(), glm::vec3(0.0f), 1e-6f, "arms aimed");
  expect_near(room.hand_in_model(ArmPose::LEFT), glm::vec3(pose.aim->hands[ArmPose::LEFT].pos), 1e-4f,
              "left hand aimed");
}

TEST(PlayerArmPose, TheM4a1AimsAtItsPosesDistanceAndEveryGunHoldsByItsEntry) {
  PoseRoom room;
  room.hold(M4A1, true);
  EXPECT_NEAR(room.p.holder()->position().z, -0.292f, 1e-4f);
  for (const ArmPoses::Entry& e : ArmPoses::POSES) {
    room.hold(e.gun, false);
    EXPECT_EQ(room.a.pose_from, Source::TABLE) << Gun::name_of(e.gun);
    EXPECT_EQ(room.a._hip, glm::vec3(e.pose.hip)) << Gun::name_of(e.gun);
    expect_near(room.hand_in_model(ArmPose::RIGHT), glm::vec3(e.pose.hands[ArmPose::RIGHT].pos), 1e-4f,
                Gun::name_of(e.gun).data());
  }
}

TEST(PlayerArmPose, TheActivePresetReplacesTheTableUnlessTheArmsCalibrate) {
  PoseRoom room;
  ArmPose mine = *ArmPoses::find(M4A1);
  mine.hip = {0.1, -0.2, -0.3};
  mine.hip_rot = {0.0, 10.0, 0.0};
  mine.aim.reset();  // aimed at the record's own distance
  ASSERT_EQ(ArmPresets::save_preset("M4A1", "mine", mine), "");
  room.hold(M4A1, false);
  EXPECT_EQ(room.a.pose_from, Source::PRESET);
  expect_near(room.p.holder()->position(), {0.1f, -0.212f, -0.3f}, 1e-4f, "holder at the preset's hip");
  EXPECT_NEAR(room.p.holder()->transform().basis.euler().y, glm::radians(10.0f), 1e-4f);
  room.hold(M4A1, true);
  EXPECT_NEAR(room.p.holder()->position().z, WeaponRecord::DEFAULT_AIM_Z, 1e-4f);

  room.a.arms->calibrate = true;
  room.hold(M4A1, false);
  EXPECT_EQ(room.a.pose_from, Source::TABLE);
  EXPECT_EQ(room.a._hip, glm::vec3(ArmPoses::find(M4A1)->hip));
  room.a.arms->calibrate = false;

  // With the preset given up, the table holds the gun again.
  ASSERT_EQ(ArmPresets::use("M4A1", ""), "");
  room.hold(M4A1, false);
  EXPECT_EQ(room.a.pose_from, Source::TABLE);
}

}  // namespace
