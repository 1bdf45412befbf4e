// The pose rig: table poses laid onto the handles and read back in both stances, the elbow
// handles, the aimed gun held on the sight line, the memory of guns left, laying by contact.
#include "game/player/arm_pose_editor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/core/game.h"
#include "game/core/weapon_record.h"
#include "game/player/arm_poses.h"
#include "game/player/view_arms.h"
#include "game/weapons/guns.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"

namespace {

using enum Gun::Id;

// Compares the axes one by one with EXPECT, so a failure tells which axis is off and the test
// still goes on to its later checks.
void expect_near(const glm::vec3& got, const glm::vec3& want, float tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

struct Rig;
bool near_identity_eye(const Rig& r);

// Walks the node tree depth first and stops at the first transform that is not finite. A node
// without a transform passes by itself, but its children are still looked at.
bool all_finite(const Node& n) {
  if (const auto* s = dynamic_cast<const SpatialNode*>(&n); s && !s->transform().is_finite()) return false;
  for (const auto& c : n.children())
    if (!all_finite(*c)) return false;
  return true;
}

// A rig of its own in a scene, showing one gun.
struct Rig {
  Scene scene;
  ArmPoseEditor* e = nullptr;
  std::vector<std::string> printed;

  explicit Rig(Gun::Id gun) {
    // The hook captures this rig, so the destructor has to clear it before `printed` is gone. A
    // second rig in the same test takes the hook over from the first.
    Game::get().console_hook = [this](const std::string& t) { printed.push_back(t); };
    auto root = ArmPoseEditor::scene();
    root->set_gun(int(gun));
    // The scene owns the editor from here on; `e` is a borrowed pointer that stays good as long as
    // `scene` lives.
    e = scene.root()->add_child(std::move(root));
  }
  ~Rig() { Game::get().console_hook = nullptr; }
  void frames(int n = 1) {
    for (int k = 0; k < n; ++k) scene.step();
  }
  // Gives the pose as the text of a table entry. Its numbers are rounded to their printed step, so
  // two equal texts mean equal poses to that step and not equal to the last bit.
  std::string text() const { return ArmPoses::entry(Gun::name_of(Gun::Id(e->gun())), e->_values()); }
  SpatialNode& node(const std::string& path) const { return *e->get_node_as<SpatialNode>(path); }
};

bool near_identity_eye(const Rig& r) {
  const Transform3D t = r.node("Eye").transform();
  return glm::length(t.origin) < 1e-6f && std::abs(t.basis.m[0][0] - 1.0f) < 1e-6f;
}

TEST(ArmPoseEditor, TablePosesGoThroughTheHandlesAndBackInBothStances) {
  for (Gun::Id gun : {PISTOL, RIFLE, SHOTGUN, SNIPER, AK74, M4A1}) {
    Rig r(gun);
    const std::string name(Gun::name_of(gun));
    const ArmPose& table = *ArmPoses::find(gun);
    ASSERT_TRUE(r.e->_model) << name;
    EXPECT_EQ(r.e->_posed, int(gun));
    r.frames();
    // `_start` holds entry texts keyed by the gun's name, as `text()` would give them. It is
    // copied here because the later steps compare against what the rig showed before any change of
    // stance.
    const std::string start = r.e->_start.at(name);
    EXPECT_EQ(r.text(), start) << name << ": read back at the hip";
    // Aimed, the gun goes onto the sight line (the table's aim height is not the gun's) and the
    // poles read from the handles come out unit long; the hands stay as the table has them.
    r.e->set_aimed(true);
    r.frames();
    const std::string aimed = r.text();
    const ArmPose v = r.e->_values();
    ASSERT_TRUE(v.aim && table.aim) << name;
    // The handles work in floats while the table holds doubles, so distances and angles are
    // compared after rounding to four places. The curls further down are compared exactly.
    EXPECT_EQ(ArmPoses::number(v.aim->gun.z, 4), ArmPoses::number(table.aim->gun.z, 4)) << name;
    EXPECT_FLOAT_EQ(float(v.aim->gun.y), Guns::weapon(int(gun)).aim_y) << name;
    // Side 0 is the right hand and side 1 the left, the order in which both stances store their
    // hands.
    for (int side = 0; side < 2; ++side) {
      const ArmPose::Hand& want = table.aim->hands[size_t(side)];
      const ArmPose::Hand& got = v.aim->hands[size_t(side)];
      EXPECT_EQ(ArmPoses::number(got.pos.x, 4), ArmPoses::number(want.pos.x, 4)) << name;
      EXPECT_EQ(ArmPoses::number(got.rot.y, 4), ArmPoses::number(want.rot.y, 4)) << name;
      EXPECT_EQ(got.curl, want.curl) << name;
    }
    // Through the handles once, a pose is the same text in either stance.
    r.e->set_aimed(false);
    r.frames();
    // The text covers both stances at once, so the aimed block read a moment ago must also survive
    // while the hip stance is on show.
    EXPECT_EQ(r.text(), aimed) << name << ": back at the hip";
    r.e->set_aimed(true);
    r.frames();
    EXPECT_EQ(r.text(), aimed) << name << ": aimed again";
    EXPECT_TRUE(all_finite(*r.e)) << name;
  }
}

TEST(ArmPoseEditor, ElbowHandleStandsOnThePoleAndMovingAlongItChangesNothing) {
  Rig r(PISTOL);
  const SpatialNode& elbow = r.node("RightElbow");
  // The pistol's right pole in the table is (0.3686, -0.9234, 0.1066). Times 0.25 it is (0.0922,
  // -0.2309, 0.0267), and added to a shoulder at about (0.2, -0.22, 0.06) it gives this handle
  // place.
  expect_near(elbow.position(), {0.2922f, -0.4509f, 0.0867f}, 1e-4f, "right elbow handle");
  EXPECT_NEAR(glm::length(elbow.position() - ViewArms::SHOULDER), 0.25f, 1e-5f);
  const std::string before = r.text();
  const glm::vec3 dir = glm::normalize(elbow.position() - ViewArms::SHOULDER);
  // The handle goes from 0.25 to 0.6 away from the shoulder along the same line. The pole is a
  // direction, so the distance must not show in the text.
  r.node("RightElbow").set_position(ViewArms::SHOULDER + dir * 0.6f);
  r.frames();
  EXPECT_EQ(r.text(), before);
}

TEST(ArmPoseEditor, ElbowHandleOnItsShoulderKeepsTheLastPole) {
  Rig r(PISTOL);
  r.frames();
  const std::string before = r.text();
  const glm::dvec3 pole = r.e->_values().hands[0].pole;
  // Dragged exactly onto the shoulder the handle gives no direction; nothing turns to NaN.
  r.node("RightElbow").set_position(ViewArms::SHOULDER);
  r.frames();
  // Exact equality is right here: with no direction to read, the old pole is kept as it is and not
  // worked out again.
  EXPECT_EQ(r.e->_values().hands[0].pole, pole);
  EXPECT_EQ(r.text(), before);
  EXPECT_TRUE(all_finite(*r.e));
  // A fresh rig whose handle starts on the shoulder reads the default pole.
  Rig fresh(PISTOL);
  // `SHOULDER` is the right one; turning the sign of x mirrors it to the left side. The handle is
  // moved before the first frame of this rig.
  fresh.node("LeftElbow").set_position(ViewArms::SHOULDER * glm::vec3(-1.0f, 1.0f, 1.0f));
  fresh.frames();
  EXPECT_TRUE(all_finite(*fresh.e));
}

TEST(ArmPoseEditor, AimedGunStaysOnTheSightLine) {
  Rig r(AK74);
  r.e->set_aimed(true);
  r.frames();
  const WeaponRecord& w = Guns::weapon(int(AK74));
  SpatialNode& gun = r.node("Gun");
  // The gun is pushed 0.05 sideways and 0.03 up and is turned about two axes. One frame must undo
  // all of that and leave z at -0.4, the one value a user may set while aiming.
  gun.set_transform(Transform3D(Basis::from_euler({0.1f, 0.2f, 0.0f}), {0.05f, w.aim_y + 0.03f, -0.4f}));
  r.frames();
  expect_near(gun.position(), {0.0f, w.aim_y, -0.4f}, 1e-6f, "gun back on the sight line, distance kept");
  expect_near(gun.rotation(), glm::vec3(0.0f), 1e-6f, "no turn");
  EXPECT_NEAR(r.e->_values().aim->gun.z, -0.4, 1e-6);
}

TEST(ArmPoseEditor, EmptyAimIsShownFromTheHipHands) {
  Rig r(RIFLE);
  ArmPose p = *ArmPoses::find(RIFLE);
  // `p` is a copy, so taking its aim away leaves the built-in table whole for the other tests.
  p.aim.reset();
  r.e->_apply(p);
  r.e->set_aimed(true);
  r.frames();
  const WeaponRecord& w = Guns::weapon(int(RIFLE));
  // The record may lack its own aim distance, in which case the default one counts.
  expect_near(r.node("Gun").position(), {0.0f, w.aim_y, w.aim_z.value_or(WeaponRecord::DEFAULT_AIM_Z)}, 1e-6f,
              "gun at the aim place");
  const ArmPose v = r.e->_values();
  ASSERT_TRUE(v.aim);
  for (int side = 0; side < 2; ++side) {
    const auto& want = p.hands[size_t(side)];
    const auto& got = v.aim->hands[size_t(side)];
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(got.pos[k], want.pos[k], 1e-6) << side;
      // Angles are in degrees and pass through a float rotation and back, which costs more digits
      // than a position loses; hence the looser tolerance.
      EXPECT_NEAR(got.rot[k], want.rot[k], 1e-3) << side;
    }
    EXPECT_EQ(got.curl, want.curl);
  }
  EXPECT_TRUE(near_identity_eye(r));
}

TEST(ArmPoseEditor, GunsLeftAreKeptAsLeft) {
  Rig r(PISTOL);
  r.e->set_setting("right_index", 0.95);
  // One change goes in through a setting and one through a handle, so both ways of editing have to
  // be remembered when the gun is switched.
  r.node("Gun/LeftHand").set_position({0.01f, -0.02f, -0.1f});
  r.frames();
  const std::string left = r.text();
  r.e->set_gun(int(SHOTGUN));
  r.frames();
  // The shotgun must come up with its own start pose, with nothing of the pistol's edits in it.
  EXPECT_EQ(r.text(), r.e->_start.at("Shotgun"));
  r.e->set_gun(int(PISTOL));
  r.frames();
  EXPECT_EQ(r.text(), left);
  // Makes sure that the edits did change the text; otherwise the comparison above would hold even
  // if nothing were remembered.
  EXPECT_NE(left, ArmPoses::entry("Pistol", *ArmPoses::find(PISTOL)));
  // Loading forgets it.
  r.e->_load();
  r.frames();
  EXPECT_EQ(r.e->setting("right_index"), ArmPoses::find(PISTOL)->hands[0].curl[0]);
}

TEST(ArmPoseEditor, LaysByContactThenReadsTheHandsBack) {
  Rig r(SNIPER);
  r.e->set_aimed(true);
  // Laying is started from the aimed stance on purpose: it has to switch back to the hip by
  // itself, drop `_other` and start the frame count.
  r.e->_lay();
  EXPECT_FALSE(r.e->aimed());
  EXPECT_FALSE(r.e->_other);
  EXPECT_EQ(r.e->_laying, ArmPoseEditor::LAY_FRAMES);
  const WeaponRecord& w = Guns::weapon(int(SNIPER));
  // The count falls by one a frame, so after one frame fewer than `LAY_FRAMES` it stands at 1, and
  // the next frame ends the laying.
  r.frames(ArmPoseEditor::LAY_FRAMES - 1);
  EXPECT_EQ(r.e->_laying, 1);
  r.frames();
  EXPECT_EQ(r.e->_laying, 0);
  const ArmPose v = r.e->_values();
  const glm::vec3 hip = w.hip.value_or(WeaponRecord::DEFAULT_HIP);
  EXPECT_NEAR(v.hip.x, hip.x, 1e-6);
  // The weapon record gives its hip turn in radians and the pose holds degrees.
  EXPECT_NEAR(v.hip_rot.y, glm::degrees(w.hip_turn.value_or(0.0f)), 1e-3);
  // After the last laying frame the start text is that of the laid pose, and a further frame must
  // not make the two drift apart.
  EXPECT_EQ(r.text(), r.e->_start.at("Sniper"));
  EXPECT_TRUE(r.e->_values().hands[0].palm);
  r.frames();
  EXPECT_EQ(r.text(), r.e->_start.at("Sniper"));
}

TEST(ArmPoseEditor, OptionalKeysAndUnknownSightsHaveTheirDefaults) {
  Rig r(M4A1);
  ArmPose p = *ArmPoses::find(M4A1);
  for (auto& h : p.hands) {
    h.thumb_pos.reset();
    h.palm.reset();
    // The four curls are set alike, so the palm value checked below comes from known curls and not
    // from the table.
    h.curl = {0.4, 0.4, 0.4, 0.4};
  }
  p.aim.reset();
  r.e->_apply(p);
  EXPECT_NEAR(*r.e->setting("left_palm"), 0.2, 1e-12);
  const ArmPose v = r.e->_values();
  expect_near(glm::vec3(*v.hands[1].thumb_pos), glm::vec3(-0.0198f, 0.0306f, 0.027f), 1e-6f,
              "left thumb root");
  // A sight the gun does not have builds it as it comes.
  r.e->set_sight("no-such-sight");
  // Compares addresses: with an unknown sight the editor must use the very record of the plain
  // gun, not a built variant with the same numbers.
  EXPECT_EQ(&r.e->_weapon(), &Guns::weapon(int(M4A1)));
  EXPECT_TRUE(r.e->_model);
  // `set_setting` returns an error text, or an empty one when it took the value. NaN is refused,
  // while 3.0 is taken and held to the top of the range, 1.0.
  EXPECT_NE(r.e->set_setting("right_ring", std::nan("")), "");
  EXPECT_EQ(r.e->set_setting("right_ring", 3.0), "");
  EXPECT_EQ(r.e->setting("right_ring"), 1.0);
}

}  // namespace
