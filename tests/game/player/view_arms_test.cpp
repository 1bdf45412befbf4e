// The first-person arm rig on its own: a rig at the origin and a gun or katana model at its hip
// place, laid from the built-in hand poses and from the hold table.
#include "game/player/view_arms.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/core/weapon_record.h"
#include "game/player/arm_poses.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "platform/render/mesh_instance_3d.h"

namespace {

using enum Gun::Id;
constexpr float FRAME = 1.0f / 60.0f;

void expect_near(const glm::vec3& got, const glm::vec3& want, float tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

bool finite(const Transform3D& t) {
  return t.is_finite();
}

// Every placement under a node is a number.
bool all_finite(const Node& n) {
  if (const auto* s = dynamic_cast<const SpatialNode*>(&n); s && !finite(s->transform())) return false;
  for (const auto& c : n.children())
    if (!all_finite(*c)) return false;
  return true;
}

int blocks_under(const Node& n) {
  int count = dynamic_cast<const MeshInstance3D*>(&n) ? 1 : 0;
  for (const auto& c : n.children()) count += blocks_under(*c);
  return count;
}

// A rig at the origin of its own tree and a model placed as the view holds it.
struct Rig {
  SpatialNode root{"Root"};
  ViewArms* arms = root.make_child<ViewArms>();
  SpatialNode* model = nullptr;
  std::string name;

  explicit Rig(Gun::Id gun) {
    const WeaponRecord& w = Guns::weapon(int(gun));
    name = w.name;
    model = root.add_child(Guns::build_model(w, true));
    model->set_transform(Transform3D(Basis::from_euler({0.0f, w.hip_turn.value_or(0.0f), 0.0f}),
                                     w.hip.value_or(WeaponRecord::DEFAULT_HIP)));
  }
  Rig() : name("Katana") {
    model = root.add_child(Melee::build_model(0, true));
    model->set_transform(Melee::idle(Melee::IDLE_ARMS));
  }
  // A model of hand markers alone, one per kind given.
  explicit Rig(const std::vector<std::string>& kinds) : name("Odd") {
    model = root.make_child<SpatialNode>("Odd");
    model->set_position({0.1f, -0.15f, -0.35f});
    std::vector<ObjectId> ids;
    for (const std::string& k : kinds) {
      auto* m = model->make_child<SpatialNode>("Hand");
      m->set_meta("kind", k);
      ids.push_back(m->id());
    }
    model->set_meta("hands", ids);
  }

  void table(float aim = 0.0f, float mag_k = 0.0f, float delta = 1.0f) {
    arms->pose(model, mag_k, delta, aim, name, ArmPoses::find(*Gun::parse(name)));
  }
  void holds(float aim = 0.0f, float mag_k = 0.0f, float delta = 1.0f) {
    arms->pose(model, mag_k, delta, aim, name, nullptr);
  }
  // Hand i's frame in the model's frame.
  Transform3D in_model(int i) const {
    return model->global_transform().affine_inverse() * arms->laid(i).frame;
  }
  Transform3D marker(const std::string& path) const {
    return dynamic_cast<const SpatialNode*>(model->get_node(path))->global_transform();
  }
  // The first hand marker of a kind (the rig's frame is its tree's).
  Transform3D marker_of_kind(const std::string& kind) const {
    for (ObjectId id : std::get<std::vector<ObjectId>>(model->get_meta("hands"))) {
      const auto* m = dynamic_cast<const SpatialNode*>(Object::from_id(id));
      if (std::get<std::string>(m->get_meta("kind")) == kind) return m->global_transform();
    }
    ADD_FAILURE() << "no marker " << kind;
    return {};
  }
};

TEST(ViewArms, ThePistolsTablePoseAtRestAtTheHip) {
  Rig r(PISTOL);
  r.table();
  const ViewArms& a = *r.arms;
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(a.laid(i).shown) << i;
    EXPECT_TRUE(a._hands[size_t(i)]->is_visible() && a._upper[size_t(i)]->is_visible() &&
                a._fore[size_t(i)]->is_visible())
        << i;
    EXPECT_EQ(blocks_under(*a._hands[size_t(i)]), 17) << i;
    // The hand node is drawn at 0.9 of its sizes.
    EXPECT_NEAR(glm::length(a._hands[size_t(i)]->transform().basis.x()), ViewArms::HAND_SCALE, 1e-5f);
  }
  expect_near(r.in_model(0).origin, {0.001f, -0.072f, -0.0244f}, 1e-5f, "right hand");
  const auto& index = a.laid(0).joints.angles[0];
  EXPECT_NEAR(index[0], 0.288f, 1e-5f);
  EXPECT_NEAR(index[1], 0.306f, 1e-5f);
  EXPECT_NEAR(index[2], 0.252f, 1e-5f);
  EXPECT_NEAR(a.laid(1).joints.folds[0], 0.399f, 1e-5f);
  EXPECT_NEAR(a.laid(1).joints.folds[1], 0.399f, 1e-5f);
  // The left half turns the mirrored way.
  EXPECT_NEAR(a._halves[1][0]->transform().basis.euler().y, -0.399f, 1e-5f);
  EXPECT_NEAR(a._thumb_parts[0].tip->transform().basis.euler().y, -0.684f, 1e-5f);
  EXPECT_NEAR(a._thumb_parts[1].tip->transform().basis.euler().y, -0.936f, 1e-5f);
  // The thumb root stands at the pose's place, unscaled.
  expect_near(a._thumbs[0]->position(), glm::vec3(0.0166f, 0.031f, 0.044f) / 0.9f, 1e-6f, "right thumb");
  const ViewArms::Laid& right = a.laid(0);
  EXPECT_NEAR(glm::distance(right.elbow, right.shoulder), 0.36f, 1e-4f);
  EXPECT_NEAR(glm::distance(right.elbow, right.wrist), 0.36f, 1e-4f);
  expect_near(right.shoulder, ViewArms::SHOULDER, 1e-6f, "right shoulder in place");
  // The upper arm runs from the elbow to the shoulder, centred between them.
  const Transform3D up = a._upper[0]->transform();
  expect_near(up.origin, (right.elbow + right.shoulder) * 0.5f, 1e-5f, "upper arm");
  expect_near(up.basis.y(), glm::normalize(right.shoulder - right.elbow), 1e-5f, "upper arm axis");
  EXPECT_TRUE(all_finite(r.root));
}

TEST(ViewArms, TheRiflesLeftWristOutOfReachPullsItsShoulder) {
  Rig r(RIFLE);
  // At rest in the view the bob holds the gun 0.012 m below its hip place.
  r.model->set_position(r.model->position() - glm::vec3(0.0f, 0.012f, 0.0f));
  r.table();
  const ViewArms::Laid& left = r.arms->laid(1);
  expect_near(left.shoulder, {-0.189f, -0.221f, 0.039f}, 5e-4f, "left shoulder");
  EXPECT_NEAR(glm::distance(left.shoulder, left.wrist), 0.684f, 1e-4f);
  EXPECT_NEAR(glm::distance(left.elbow, left.wrist), 0.36f, 1e-4f);
}

TEST(ViewArms, TheAimBlendsTheHipRecordTowardTheAimedOne) {
  Rig r(PISTOL);
  const ArmPose& table = *ArmPoses::find(PISTOL);
  r.table(0.5f);
  for (size_t j = 0; j < 3; ++j)
    EXPECT_NEAR(r.arms->laid(0).joints.angles[0][j], 0.5f * ViewArms::CURL_MAX[j], 1e-4f) << j;
  r.table(1.0f);
  expect_near(r.in_model(0).origin, glm::vec3(table.aim->hands[0].pos), 1e-5f, "right hand aimed");
  expect_near(r.in_model(1).origin, glm::vec3(table.aim->hands[1].pos), 1e-5f, "left hand aimed");

  // Without an aimed stance every aim weight lays the hip record.
  ArmPose hip_only = table;
  hip_only.aim.reset();
  for (float aim : {0.0f, 0.5f, 1.0f}) {
    r.arms->pose(r.model, 0.0f, 1.0f, aim, r.name, &hip_only);
    expect_near(r.in_model(1).origin, glm::vec3(table.hands[1].pos), 1e-5f,
                "left hand at aim " + std::to_string(aim));
    EXPECT_NEAR(r.arms->laid(0).joints.angles[0][1], 0.18f * 1.7f, 1e-5f) << aim;
  }
}

TEST(ViewArms, APalmWithoutItsFoldFoldsByTheCurls) {
  ArmPose::Hand h;
  h.curl = {1.0, 1.0, 1.0, 1.0};
  EXPECT_DOUBLE_EQ(ViewArms::palm(h), 0.5);
  h.palm = 0.2;
  EXPECT_DOUBLE_EQ(ViewArms::palm(h), 0.2);

  Rig r(PISTOL);
  ArmPose p = *ArmPoses::find(PISTOL);
  p.aim.reset();
  p.hands[1].curl = {1.0, 1.0, 1.0, 1.0};
  p.hands[1].palm.reset();
  r.arms->pose(r.model, 0.0f, 1.0f, 0.0f, r.name, &p);
  EXPECT_NEAR(r.arms->laid(1).joints.folds[0], 0.35f, 1e-6f);
}

TEST(ViewArms, TheKatanaOnTheHoldTableAndTheStanceHysteresis) {
  Rig r;
  r.holds();
  const ViewArms& a = *r.arms;
  for (int i = 0; i < 2; ++i) {
    const ViewArms::Laid& l = a.laid(i);
    EXPECT_TRUE(l.shown) << i;
    // Each hand sits on its hilt point, curled "tight" with the waiting palm folds.
    const glm::vec3 grip = r.model->global_transform().xform({0.0f, 0.0f, Melee::HILT_HANDS[size_t(i)]});
    expect_near(l.frame.origin, grip, 1e-5f, "hand on the hilt " + std::to_string(i));
    for (size_t f = 0; f < 4; ++f)
      for (size_t j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(l.joints.angles[f][j], ViewArms::CURL[0][j]);
    EXPECT_FLOAT_EQ(l.joints.folds[0], 0.2f);
    EXPECT_FLOAT_EQ(l.joints.folds[1], 0.3f);
    // The thumb points "over", mirrored for the left.
    const glm::vec3 way = glm::normalize(glm::vec3(-0.75f * (i == 0 ? 1.0f : -1.0f), -0.15f, -0.65f));
    expect_near(glm::mat3_cast(l.joints.thumb) * glm::vec3(0.0f, 0.0f, -1.0f), way, 1e-5f, "thumb way");
  }
  EXPECT_TRUE(all_finite(r.root));

  struct Step {
    float aim;
    int stance;
  };
  for (const Step s :
       {Step{1.0f, 1}, Step{0.5f, 1}, Step{0.96f, 1}, Step{0.04f, 0}, Step{0.5f, 0}, Step{0.95f, 0}}) {
    r.holds(s.aim);
    EXPECT_EQ(r.arms->_stance, s.stance) << "aim " << s.aim;
  }
}

TEST(ViewArms, TheHeldStateEasesAFrameAtATimeAndTheHandGoesToTheMagazine) {
  Rig r(RIFLE);
  r.holds();
  const ViewArms& a = *r.arms;
  const float cup = ViewArms::CURL[2][0], loose = ViewArms::CURL[1][0];
  EXPECT_FLOAT_EQ(a.laid(1).joints.angles[0][0], cup);
  // The under hold keeps the forearm's line within its swing limits.
  const Transform3D hold =
      r.marker_of_kind("under") * Transform3D(Basis(ViewArms::HOLDS[1].rot), ViewArms::HOLDS[1].offset);
  const glm::vec3 swing = (hold.basis.inverse() * a.laid(1).frame.basis).euler(EulerOrder::XYZ);
  EXPECT_GE(swing.x, 0.5f - 1e-4f);
  EXPECT_LE(swing.x, 1.05f + 1e-4f);
  EXPECT_LE(std::abs(swing.y), 0.35f + 1e-4f);

  // All the way to the magazine the left hand lies on its marker at once and its fingers
  // start closing toward the magazine hold: 1 - exp(-18 / 60) of the way in one frame.
  r.holds(0.0f, 1.0f, FRAME);
  const float k = 1.0f - std::exp(-18.0f * FRAME);
  EXPECT_NEAR(k, 0.259f, 1e-3f);
  EXPECT_NEAR(a.laid(1).joints.angles[0][0], cup + (loose - cup) * k, 1e-5f);
  expect_near(a.laid(1).frame.origin, r.marker("Mag/MagHold").origin, 1e-5f, "on the magazine");
  r.holds(0.0f, 1.0f, FRAME);
  EXPECT_NEAR(a.laid(1).joints.angles[0][0], cup + (loose - cup) * (1.0f - (1.0f - k) * (1.0f - k)), 1e-5f);
  // A settling call lays the rest at once.
  r.holds(0.0f, 1.0f, 1.0f);
  EXPECT_NEAR(a.laid(1).joints.angles[0][0], loose, 1e-5f);
}

TEST(ViewArms, TheExplicitWayTakesTheLeftHandToTheMagazine) {
  Rig r(RIFLE);
  const ArmPose& p = *ArmPoses::find(RIFLE);
  r.table(0.0f, 0.5f);
  const Transform3D at_hip =
      r.model->global_transform() *
      Transform3D(Basis::from_euler(glm::radians(glm::vec3(p.hands[1].rot))), glm::vec3(p.hands[1].pos));
  expect_near(r.arms->laid(1).frame.origin, glm::mix(at_hip.origin, r.marker("Mag/MagHold").origin, 0.5f),
              1e-5f, "halfway");
  EXPECT_NEAR(r.arms->laid(1).joints.angles[0][1], float(glm::mix(p.hands[1].curl[0], 0.55, 0.5)) * 1.7f,
              1e-5f);
  // The pistol has no magazine marker: its left hand stays where the pose puts it.
  Rig pistol(PISTOL);
  pistol.table(0.0f, 1.0f);
  expect_near(pistol.in_model(1).origin, glm::vec3(ArmPoses::find(PISTOL)->hands[1].pos), 1e-5f,
              "pistol left");
}

TEST(ViewArms, TheSeedReadsTheLaidPistolBack) {
  Rig r(PISTOL);
  r.table();
  const ArmPose& p = *ArmPoses::find(PISTOL);
  const ArmPose seed = r.arms->_seed(glm::vec3(p.hip), glm::vec3(p.hip_rot));
  expect_near(glm::vec3(seed.hip), glm::vec3(p.hip), 1e-7f, "hip");
  EXPECT_FALSE(seed.aim.has_value());
  EXPECT_FALSE(seed.eye.has_value());
  const auto snap = [](double x, double step) { return std::floor(x / step + 0.5) * step; };
  for (int i = 0; i < 2; ++i) {
    const ArmPose::Hand& want = p.hands[size_t(i)];
    const ArmPose::Hand& got = seed.hands[size_t(i)];
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(got.pos[c], snap(want.pos[c], 0.001), 1e-9) << i << c;
      EXPECT_NEAR(got.rot[c], snap(want.rot[c], 0.1), 1e-6) << i << c;
      EXPECT_NEAR(got.thumb[c], snap(want.thumb[c], 0.1), 1e-6) << i << c;
      EXPECT_NEAR((*got.thumb_pos)[c], snap((*want.thumb_pos)[c], 0.001), 1e-9) << i << c;
    }
    for (size_t f = 0; f < 4; ++f) EXPECT_NEAR(got.curl[f], want.curl[f], 1e-9) << i << f;
    EXPECT_NEAR(*got.palm, *want.palm, 1e-9) << i;
    EXPECT_NEAR(got.thumb_bend, want.thumb_bend, 1e-9) << i;
  }

  // A hand that no hold lays is read at its default place; its joints are read all the same.
  Rig grip_only(std::vector<std::string>{"grip"});
  grip_only.holds();
  EXPECT_TRUE(grip_only.arms->laid(0).shown);
  EXPECT_FALSE(grip_only.arms->laid(1).shown);
  EXPECT_FALSE(grip_only.arms->_hands[1]->is_visible());
  const ArmPose lone = grip_only.arms->_seed({}, {});
  EXPECT_EQ(lone.hands[1].pos, glm::dvec3(0.0, 0.0, -0.25));
  EXPECT_EQ(lone.hands[1].rot, glm::dvec3(0.0));
  EXPECT_NEAR(lone.hands[0].curl[0], 0.13, 1e-9);     // "trigger": (0.25 / 1.7 + 0.15 / 1.4) / 2
  EXPECT_NEAR(lone.hands[0].curl[1], 0.64, 1e-9);     // "tight": (1.1 / 1.7 + 0.9 / 1.4) / 2
  EXPECT_NEAR(*lone.hands[0].palm, 0.36, 1e-9);       // folds 0.2 and 0.3
  EXPECT_NEAR(lone.hands[0].thumb_bend, 0.42, 1e-9);  // the tip's rest turn, 0.5 rad
}

TEST(ViewArms, NothingTheRigLaysIsEverNaN) {
  const glm::vec3 shoulder = ViewArms::SHOULDER;
  const glm::vec3 wrist = shoulder + glm::vec3(0.0f, 0.0f, -0.4f);
  const glm::vec3 line = glm::normalize(wrist - shoulder);
  struct Case {
    const char* what;
    glm::vec3 at;
    std::optional<glm::vec3> pole;
  };
  const std::vector<Case> cases{
      {"wrist at the shoulder", shoulder, std::nullopt},
      {"wrist at the shoulder, posed", shoulder, glm::vec3(0.3f, -0.9f, 0.1f)},
      {"pole along the line", wrist, line},
      {"pole zero", wrist, glm::vec3(0.0f)},
      {"two opposite poles blended", wrist,
       glm::mix(glm::vec3(0.4f, -1.0f, 0.0f), glm::vec3(-0.4f, 1.0f, 0.0f), 0.5f)},
      {"wrist along the default pole", shoulder + glm::normalize(ViewArms::POLE) * 0.5f, std::nullopt},
  };
  for (const Case& c : cases) {
    const ViewArms::Arm arm = ViewArms::_reach(0, c.at, 0.3f, c.pole);
    EXPECT_TRUE(std::isfinite(arm.elbow.x) && std::isfinite(arm.elbow.y) && std::isfinite(arm.elbow.z))
        << c.what;
    EXPECT_NEAR(glm::distance(arm.elbow, arm.shoulder), ViewArms::UPPER, 1e-4f) << c.what;
    EXPECT_TRUE(finite(ViewArms::_bone(0, c.at, arm.elbow))) << c.what;
    EXPECT_TRUE(finite(ViewArms::_bone(0, arm.elbow, arm.shoulder))) << c.what;
    // A pole with no direction across the line bends the elbow the default way.
    if (c.at == wrist && c.pole) {
      const ViewArms::Arm turned = ViewArms::_reach(0, wrist, 0.3f);
      expect_near(arm.elbow, turned.elbow, 1e-5f, c.what);
    }
  }

  // A pose whose hand handles sit on the shoulders with zero poles lays nothing broken.
  Rig r(PISTOL);
  ArmPose p = *ArmPoses::find(PISTOL);
  p.aim.reset();
  const Transform3D to_model = r.model->global_transform().affine_inverse();
  for (int i = 0; i < 2; ++i) {
    const glm::vec3 s{ViewArms::SHOULDER.x * (i == 0 ? 1.0f : -1.0f), ViewArms::SHOULDER.y,
                      ViewArms::SHOULDER.z};
    p.hands[size_t(i)].rot = glm::dvec3(0.0);
    p.hands[size_t(i)].pos = glm::dvec3(to_model.xform(s - ViewArms::_wrist_of(i, Transform3D())));
    p.hands[size_t(i)].pole = glm::dvec3(0.0);
  }
  r.arms->pose(r.model, 0.0f, 1.0f, 0.0f, r.name, &p);
  EXPECT_LT(glm::distance(r.arms->laid(0).wrist, ViewArms::SHOULDER), 1e-5f);
  EXPECT_TRUE(all_finite(r.root));
}

TEST(ViewArms, BadHoldInputShowsNoHandsItCannotHold) {
  // A model without hand markers on the hold table: no hands, no arms.
  Rig r(PISTOL);
  r.table();
  auto* bare = r.root.make_child<SpatialNode>("Bare");
  r.arms->pose(bare);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(r.arms->_hands[size_t(i)]->is_visible()) << i;
    EXPECT_FALSE(r.arms->_upper[size_t(i)]->is_visible()) << i;
  }
  // A kind the table lacks lays no hand and is said once.
  Rig odd(std::vector<std::string>{"claw", "grip"});
  testing::internal::CaptureStderr();
  odd.holds();
  odd.holds();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("\"claw\""), std::string::npos);
  EXPECT_EQ(said.find("\"claw\""), said.rfind("\"claw\""));
  EXPECT_TRUE(odd.arms->laid(0).shown);
  EXPECT_FALSE(odd.arms->laid(1).shown);
}

TEST(ViewArms, RigsShareTheirBlockMeshes) {
  SpatialNode root("Root");
  auto* a = root.make_child<ViewArms>();
  auto* b = root.make_child<ViewArms>();
  EXPECT_EQ(a->name(), "Arms");
  const auto* heel_a = dynamic_cast<MeshInstance3D*>(a->_hands[0]->find_child("Heel"));
  const auto* heel_b = dynamic_cast<MeshInstance3D*>(b->_hands[0]->find_child("Heel"));
  ASSERT_TRUE(heel_a && heel_b);
  EXPECT_EQ(heel_a->mesh(), heel_b->mesh());
  EXPECT_FALSE(heel_a->cast_shadow());
  EXPECT_EQ(heel_a->material_override(), a->_upper[0]->material_override());
  EXPECT_NE(heel_a->material_override(), heel_b->material_override());
  // Both hands and arms are hidden until laid.
  EXPECT_FALSE(a->_hands[0]->is_visible());
  EXPECT_FALSE(a->_fore[1]->is_visible());
}

}  // namespace
