// The arms' calibration mode in the "ARMS" view: the developer keys, the live fields, the
// memory of each gun calibrated, the orbit camera.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/game.h"
#include "game/player/arm_calibration_panel.h"
#include "game/player/arm_poses.h"
#include "game/player/arm_presets.h"
#include "game/player/view_arms.h"
#include "game/weapons/guns.h"
#include "platform/render/camera_3d.h"
#include "platform/system/system.h"
#include "platform/ui/h_slider.h"
#include "platform/ui/line_edit.h"
#include "player_fixture.h"
#include "support/temp_dir.h"

namespace {

using enum Gun::Id;
constexpr double FRAME = 1.0 / 60.0;

// A player as "ARMS" with no preset, its console lines caught.
struct CalRoom {
  // Members are built in this order: the temporary directory comes before the room and is
  // destroyed after it, and the two references below can only bind once the room and its arms view
  // exist.
  TempDir data;
  PlayerRoom r{true};
  Player& p = *r.p;
  ViewArms& arms = *p.view()->arms;
  std::vector<std::string> printed;

  // The hook keeps a pointer to this fixture, so a CalRoom has to stay where it was built. The
  // presets are static and would otherwise carry over from an earlier test.
  CalRoom() {
    ArmPresets::presets.clear();
    ArmPresets::active.clear();
    ArmPresets::_loaded = true;
    Game::get().console_hook = [this](const std::string& t) { printed.push_back(t); };
  }
  // Drops the hook before the list it writes to is gone, and leaves no preset behind for the next
  // test.
  ~CalRoom() {
    Game::get().console_hook = nullptr;
    ArmPresets::presets.clear();
    ArmPresets::active.clear();
  }
  // Runs no frame, so whatever a test checks right after a press was done by the key event itself.
  void press(Key k) {
    r.key(k, true);
    r.key(k, false);
  }
  // Puts a gun in hand, unlike PlayerRoom::hold, which holds an input action. The frames let the
  // view and the calibration take up the gun; ten of them are 1/6 s, or 20 ticks at 120 Hz.
  void hold(Gun::Id gun, int frames = 10) {
    p.equip(gun);
    for (int i = 0; i < frames; ++i) r.frame(FRAME);
  }
  std::string last() const { return printed.empty() ? "" : printed.back(); }
};

TEST(ViewArmsCalibrate, F7TogglesAndF9PrintsTheEntry) {
  CalRoom c;
  c.hold(AK74);
  // A marker text: if F9 copied anything with calibration off, it would be overwritten.
  System::set_clipboard("kept");
  c.press(Key::F9);
  EXPECT_EQ(c.last(), "ViewArms: not calibrating a gun (F7)");
  EXPECT_EQ(System::clipboard(), "kept");

  // Captured first, so that the release by F7 can be seen.
  Input::get().set_pointer_captured(true);
  c.press(Key::F7);
  EXPECT_TRUE(c.arms.calibrate);
  EXPECT_FALSE(Input::get().is_pointer_captured());
  ASSERT_FALSE(c.printed.empty());
  const std::string on = c.last();
  EXPECT_EQ(on.rfind("ViewArms: calibration on - ", 0), 0u) << on;
  EXPECT_EQ(on.substr(on.size() - 5), "/Arms") << on;

  // The key only turns the mode on; the gun to calibrate is picked up in the frames that follow.
  c.hold(AK74, 2);
  EXPECT_EQ(c.arms._cal_gun, "AK-74");
  EXPECT_NE(std::find(c.printed.begin(), c.printed.end(), "ViewArms: calibrating AK-74"), c.printed.end());
  // The fields start from the table entry, with the eye at zero and the palms filled in.
  const ArmPose& table = *ArmPoses::find(AK74);
  EXPECT_EQ(*c.arms.cal_vector("weapon_offset"), table.hip);
  // The setters return an empty string when they accept a value and a message when they refuse it.
  ASSERT_EQ(c.arms.set_cal_number("right_index", 0.8), "");
  c.press(Key::F9);
  const std::string text = ArmPoses::entry("AK-74", c.arms._values());
  EXPECT_EQ(c.last(), text);
  EXPECT_EQ(System::clipboard(), text);
  EXPECT_NE(text.find("0.8"), std::string::npos);

  c.press(Key::F7);
  EXPECT_FALSE(c.arms.calibrate);
  EXPECT_EQ(c.last(), "ViewArms: calibration off");
  c.hold(AK74, 2);
  EXPECT_EQ(c.arms._cal_gun, "");
  // The live gun name is cleared, but the edited entry stays in memory under the gun's name.
  EXPECT_EQ(c.arms._cal.at("AK-74").hands[0].curl[0], 0.8);
}

TEST(ViewArmsCalibrate, AFieldEditLaysTheHandTheNextFrame) {
  CalRoom c;
  c.hold(PISTOL);
  c.arms.set_calibrate(true);
  c.hold(PISTOL, 2);
  ASSERT_EQ(c.arms.set_cal_number("right_index", 0.8), "");
  c.r.frame(FRAME);
  const auto& a = c.arms.laid(0).joints.angles[0];
  // A curl of 0.8 scales the full bend of each index finger joint: 0.8 x 1.6, 0.8 x 1.7 and 0.8 x
  // 1.4.
  EXPECT_NEAR(a[0], 1.28f, 1e-5f);
  EXPECT_NEAR(a[1], 1.36f, 1e-5f);
  EXPECT_NEAR(a[2], 1.12f, 1e-5f);
  // Only finite numbers within range.
  EXPECT_NE(c.arms.set_cal_number("right_index", std::nan("")), "");
  EXPECT_NE(c.arms.set_cal_vector("right_grip_pos", {0.0, INFINITY, 0.0}), "");
  EXPECT_NE(c.arms.set_cal_number("no_field", 0.5), "");
  // A finite number out of range is accepted and clamped, here from -4 to -1, while NaN and
  // infinity are refused.
  EXPECT_EQ(c.arms.set_cal_number("left_thumb_bend", -4.0), "");
  EXPECT_EQ(*c.arms.cal_number("left_thumb_bend"), -1.0);
}

TEST(ViewArmsCalibrate, ThePanelShowsTheFieldsAndTakesOnlyFiniteNumbers) {
  CalRoom c;
  c.hold(AK74);
  c.press(Key::F7);
  c.hold(AK74, 2);
  auto* panel = dynamic_cast<ArmCalibrationPanel*>(c.arms.find_child("CalibrationPanel"));
  ASSERT_TRUE(panel);
  ASSERT_EQ(panel->rows().size(), ViewArms::cal_fields().size());
  // Four fields without a hand and eleven for each hand, 26 in all.
  EXPECT_EQ(ViewArms::cal_fields().size(), 4u + 2u * 11u);
  const ArmCalibrationPanel::Row* index = nullptr;
  size_t grip = 0;
  for (size_t k = 0; k < panel->rows().size(); ++k) {
    if (panel->rows()[k].field == "right_index") index = &panel->rows()[k];
    if (panel->rows()[k].field == "left_grip_pos") grip = k;
  }
  ASSERT_TRUE(index && index->slider);
  EXPECT_EQ(index->slider->max_value(), 1.0);
  index->slider->set_value(0.25);
  EXPECT_EQ(*c.arms.cal_number("right_index"), 0.25);
  const glm::dvec3 before = *c.arms.cal_vector("left_grip_pos");
  // Besides plain text these cover words that C number parsing accepts, a value too large for a
  // double, an empty box and trailing characters.
  for (const char* bad : {"abc", "nan", "inf", "1e999", "", "0.1x"}) {
    panel->_submit(grip, 1, bad);
    EXPECT_EQ(*c.arms.cal_vector("left_grip_pos"), before) << bad;
  }
  // The middle argument is the component, so 1 edits y and leaves x and z alone.
  panel->_submit(grip, 1, "-0.05");
  EXPECT_EQ(c.arms.cal_vector("left_grip_pos")->y, -0.05);
  c.r.frame(FRAME);
  // The box is rewritten from the live field in the next frame, with four decimals.
  EXPECT_EQ(panel->rows()[grip].numbers[1]->text(), "-0.0500");
  c.press(Key::F7);
  c.r.frame(FRAME);
  EXPECT_FALSE(c.arms.find_child("CalibrationPanel"));
}

TEST(ViewArmsCalibrate, SwitchingGunsStoresAndRestores) {
  CalRoom c;
  c.arms.set_calibrate(true);
  c.hold(AK74);
  // Edits go to the gun being calibrated, so the AK-74 has to be in hand first.
  ASSERT_EQ(c.arms.set_cal_vector("left_grip_pos", {0.01, 0.02, -0.3}), "");
  c.hold(PISTOL);
  EXPECT_EQ(c.arms._cal_gun, "Pistol");
  EXPECT_EQ(*c.arms.cal_vector("left_grip_pos"), ArmPoses::find(PISTOL)->hands[1].pos);
  c.hold(AK74);
  EXPECT_EQ(*c.arms.cal_vector("left_grip_pos"), glm::dvec3(0.01, 0.02, -0.3));
}

TEST(ViewArmsCalibrate, PresetIgnoredWhileCalibrating) {
  CalRoom c;
  ArmPose mine = *ArmPoses::find(M4A1);
  // Only the hip differs from the built-in entry, so the view's hip shows which of the two is in
  // use.
  mine.hip = {0.1, -0.2, -0.3};
  ASSERT_EQ(ArmPresets::save_preset("M4A1", "mine", mine), "");
  c.hold(M4A1, 60);
  EXPECT_EQ(c.p.view()->pose_from, PlayerArms::PoseSource::PRESET);
  c.arms.set_calibrate(true);
  c.hold(M4A1, 60);
  EXPECT_EQ(c.p.view()->_hip, glm::vec3(ArmPoses::find(M4A1)->hip));
  c.arms.set_calibrate(false);
  c.hold(M4A1, 60);
  EXPECT_EQ(c.p.view()->pose_from, PlayerArms::PoseSource::PRESET);
  EXPECT_EQ(c.p.view()->_hip, glm::vec3(0.1f, -0.2f, -0.3f));
}

TEST(ViewArmsCalibrate, OrbitCameraEndsWithF7) {
  CalRoom c;
  c.hold(AK74);
  c.press(Key::F10);
  EXPECT_FALSE(c.arms.orbit_camera()) << "F10 does nothing with calibration off";
  c.press(Key::F7);
  c.hold(AK74, 2);
  c.press(Key::F10);
  Camera3D* orbit = c.arms.orbit_camera();
  ASSERT_TRUE(orbit);
  EXPECT_TRUE(orbit->is_current());
  EXPECT_EQ(orbit->fov_deg, 50.0f);
  EXPECT_EQ(c.arms.orbit().dist, 0.6f);
  const glm::vec3 centre = (c.arms._hands[0]->position() + c.arms._hands[1]->position()) / 2.0f;
  EXPECT_LT(glm::length(c.arms.orbit().centre - centre), 1e-5f);
  // Yaw pi/2 and tilt 0.15: beside the hands on +X, a little above.
  const glm::vec3 want = centre + glm::vec3(std::cos(0.15f), std::sin(0.15f), 0.0f) * 0.6f;
  EXPECT_LT(glm::length(orbit->position() - want), 1e-4f);
  // Dragging and the wheel move it, and the events stop there.
  c.r.button(1, true);
  // The drag turns 0.01 rad per pixel: 10 pixels take 0.1 off the yaw, and 500 would tilt by 5 rad
  // but stop at the 1.5 limit.
  c.r.motion({10.0f, 500.0f});
  c.r.button(1, false);
  EXPECT_NEAR(c.arms.orbit().yaw, 1.5707964f - 0.1f, 1e-5f);
  EXPECT_EQ(c.arms.orbit().tilt, 1.5f);
  c.press(Key::F7);
  EXPECT_FALSE(orbit->is_current());
  EXPECT_TRUE(c.p.cam()->is_current());
}

TEST(ViewArmsCalibrate, GunWithoutAnEntryWaitsForItsLaidHands) {
  ViewArms rig;
  rig.calibrate = true;
  WeaponRecord w = Guns::weapon(int(PISTOL));
  // An id past the last gun has no entry in the pose table, so the fields must be seeded from
  // hands already laid.
  w.id = Gun::Id(Gun::COUNT);
  w.name = "Test";
  auto model = Guns::build_model(Guns::weapon(int(PISTOL)), true);
  int waited = 0;
  // Each refusal is followed by one pose on the hold table, whose delta of 1 settles the hands at
  // once. The cap of 200 ends the loop if the seed never comes.
  while (!rig.by_hand(w, {0.1f, -0.2f, -0.3f}, {0.0f, 5.0f, 0.0f}) && waited < 200) {
    rig.pose(model.get(), 0.0f, 1.0f, 0.0f, "Test");
    ++waited;
  }
  EXPECT_EQ(waited, ViewArms::CAL_WAIT + 1);
  EXPECT_EQ(rig._cal_gun, "Test");
  // The expected value also passes through float, because 0.1f widened to double is not equal to
  // 0.1.
  EXPECT_EQ(*rig.cal_vector("weapon_offset"), glm::dvec3(glm::vec3(0.1f, -0.2f, -0.3f)));
}

}  // namespace
