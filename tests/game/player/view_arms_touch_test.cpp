// The arm rig's contact fit: the box geometry, the bend search, the katana's and the pistol's
// right hands as fitted, and when fits run.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/weapon_record.h"
#include "game/player/view_arms.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"

namespace {

using enum Gun::Id;

// A rig at the origin of its own tree and a model where the view holds it.
struct Fixture {
  SpatialNode root{"Root"};
  ViewArms* arms = root.make_child<ViewArms>();
  SpatialNode* model = nullptr;
  std::string name;

  explicit Fixture(Gun::Id gun) {
    const WeaponRecord& w = Guns::weapon(int(gun));
    name = w.name;
    model = root.add_child(Guns::build_model(w, true));
    model->set_transform(Transform3D(Basis::from_euler({0.0f, w.hip_turn.value_or(0.0f), 0.0f}),
                                     w.hip.value_or(WeaponRecord::DEFAULT_HIP)));
  }
  Fixture() : name("Katana") {
    model = root.add_child(Melee::build_model(0, true));
    model->set_transform(Melee::idle(Melee::IDLE_ARMS));
  }
  void frames(int n) {
    for (int k = 0; k < n; ++k) arms->pose(model, 0.0f, 1.0f, 0.0f, name, nullptr);
  }
  // The hand's placement in the model's frame.
  Transform3D hand_in_model(int i) const {
    return model->global_transform().affine_inverse() * arms->_hands[size_t(i)]->global_transform();
  }
  const ViewArms::FitStats& stats(int i) const { return arms->fit_stats(i); }
};

MeshInstance3D* box(Node& parent, const glm::vec3& size, const glm::vec3& at) {
  auto* m = parent.make_child<MeshInstance3D>("Box", PrimitiveMesh::make(PrimitiveMesh::box(size), nullptr));
  m->set_position(at);
  return m;
}

bool on_grid(float a) {
  return std::abs(a * 10.0f - std::round(a * 10.0f)) < 1e-3f;
}

TEST(ArmTouchGeometry, BoxesGapsAndTheStoredList) {
  SpatialNode model("Model");
  box(model, {0.02f, 0.04f, 0.1f}, {0.0f, 0.0f, 0.0f});
  auto* far = box(model, {0.02f, 0.02f, 0.02f}, {1.0f, 0.0f, 0.0f});
  auto* flat = box(model, {0.02f, 0.02f, 0.02f}, {0.0f, 0.1f, 0.0f});
  flat->set_basis(Basis::from_scale({1.0f, 0.0f, 1.0f}));
  auto* broken = box(model, {0.02f, 0.02f, 0.02f}, {0.0f, -0.1f, 0.0f});
  broken->set_basis(Basis::from_scale({1.0f, std::nanf(""), 1.0f}));
  const ViewArms::Blocks b = ViewArms::_blocks(model, glm::vec3(0.0f));
  // The far box lies out of reach, the flattened and the broken one have no inside: only the
  // first is kept, but all four are stored.
  ASSERT_EQ(b.size(), 1u);
  const auto* stored = std::get_if<std::vector<ObjectId>>(&model.get_meta("blocks"));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->size(), 4u);
  EXPECT_NE(std::find(stored->begin(), stored->end(), far->id()), stored->end());
  struct Case {
    glm::vec3 p;
    float gap;
  };
  for (const Case& c : {Case{{0.0f, 0.0f, 0.0f}, -0.01f}, Case{{0.03f, 0.0f, 0.0f}, 0.02f},
                        Case{{0.0f, 0.0f, 0.06f}, 0.01f}, Case{{0.013f, 0.024f, 0.0f}, 0.005f}})
    EXPECT_NEAR(ViewArms::_gap(b, c.p), c.gap, 1e-5f) << c.p.x << " " << c.p.y << " " << c.p.z;
  EXPECT_TRUE(std::isinf(ViewArms::_gap({}, glm::vec3(0.0f))));
  // A section hanging along -Z from just beside the box: its nearest corner decides.
  const Transform3D beside(Basis(), {0.02f, 0.0f, 0.0f});
  EXPECT_NEAR(ViewArms::_bone_gap(b, beside, 0.0f, {0.005f, 0.005f}), 0.005f, 1e-5f);
  EXPECT_NEAR(ViewArms::_bone_gap(b, Transform3D(Basis(), {0.02f, 0.0f, 0.1f}), 0.08f, {0.005f, 0.005f}),
              0.005f, 1e-5f);
}

TEST(ArmTouchGeometry, TheBendSearchOnItsGrid) {
  struct Case {
    const char* what;
    float low, high;
    std::function<bool(float)> clear;
    float want;
  };
  const std::vector<Case> cases{
      {"free all the way", 0.0f, 1.6f, [](float) { return true; }, 1.6f},
      {"touching past 0.75", 0.0f, 1.6f, [](float a) { return a < 0.75f; }, 0.7f},
      {"touching past 0.35: the 0.2 step stops, one 0.1 more", 0.0f, 1.6f, [](float a) { return a < 0.35f; },
       0.3f},
      {"a blocked angle between two clear ones is stepped over", 0.0f, 1.6f,
       [](float a) { return std::abs(a - 0.1f) > 0.05f && a < 0.45f; }, 0.4f},
      {"touching when straight backs off to the first clear angle", -0.5f, 1.6f,
       [](float a) { return a < -0.25f; }, -0.3f},
      {"touching all the way back stops at the limit", -0.5f, 1.6f, [](float) { return false; }, -0.5f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ViewArms::_bend(0.0f, c.low, c.high, c.clear), c.want, 1e-4f) << c.what;
}

TEST(ArmTouch, TheKatanasRightHandClosesOnTheHilt) {
  Fixture r;
  r.frames(40);
  ASSERT_EQ(r.stats(0).fits, 1);
  const auto* hilt = r.model->get_node("Hilt");
  ASSERT_NE(hilt, nullptr);
  const ViewArms::Blocks b = ViewArms::_blocks(*r.model, r.arms->_hands[0]->global_position());
  ASSERT_EQ(b.size(), 1u);
  const ViewArms::Joints& j = r.arms->laid(0).joints;
  int touching = 0;
  for (size_t f = 0; f < 4; ++f)
    for (size_t k = 0; k < 3; ++k) {
      const float a = j.angles[f][k];
      EXPECT_TRUE(on_grid(a)) << f << " " << k << " " << a;
      const float l = ViewArms::FINGER[k] * (f == 3 ? ViewArms::LITTLE : 1.0f);
      const float gap =
          ViewArms::_bone_gap(b, r.arms->_fingers[0][f][k]->global_transform(), l, ViewArms::FINGER_HALF[f]);
      const bool at_max = std::abs(a - ViewArms::CURL_MAX[k]) < 1e-4f;
      // A segment blocked even straight stays at its joint's low end; every other stops clear.
      const bool at_low = std::abs(a - (k == 0 ? ViewArms::MCP_BACK : 0.0f)) < 1e-4f;
      EXPECT_TRUE(gap >= ViewArms::TOUCH - 1e-4f || at_max || at_low) << f << " " << k << " gap " << gap;
      if (!at_max) ++touching;
    }
  // The fingers close on the hilt rather than all reaching their limits in the air.
  EXPECT_GT(touching, 0);
  // The thumb found a clear cell near "over" and keeps its default build.
  const Transform3D thumb = r.arms->_thumbs[0]->global_transform();
  EXPECT_GE(ViewArms::_bone_gap(b, thumb, ViewArms::THUMB.bone, ViewArms::THUMB_BONE),
            ViewArms::TOUCH - 1e-4f);
  EXPECT_NEAR(j.shape.bone, ViewArms::THUMB.bone, 1e-5f);
  EXPECT_NEAR(j.shape.tip_len, ViewArms::THUMB.tip, 1e-5f);
  EXPECT_FALSE(r.stats(0).wrap);
}

TEST(ArmTouch, ThePistolsRightHandWrapsTheGrip) {
  Fixture r(PISTOL);
  r.frames(40);
  const ViewArms::FitStats& st = r.stats(0);
  ASSERT_EQ(st.fits, 1);
  EXPECT_TRUE(st.wrap);
  EXPECT_LE(std::abs(st.yaw), 0.3f + 1e-4f);
  EXPECT_EQ(st.tilt, 0.0f);
  // The index knuckle is level with the trigger, or lower to let the middle finger under the
  // guard: the trigger lies at or above the raised knuckle in the hand's frame.
  const auto* trigger = dynamic_cast<const SpatialNode*>(r.model->get_node("Trigger"));
  ASSERT_NE(trigger, nullptr);
  const glm::vec3 in_hand =
      r.arms->_hands[0]->global_transform().affine_inverse().xform(trigger->global_position());
  EXPECT_GE(in_hand.y, ViewArms::KNUCKLE.y + ViewArms::TRIGGER_UP - 1e-3f);
  // The thumb wraps behind the grip, its tip 0.045 m long and pointing forward.
  const ViewArms::Joints& j = r.arms->laid(0).joints;
  EXPECT_NEAR(j.shape.tip_len, ViewArms::WRAP_TIP, 1e-5f);
  EXPECT_GT(j.shape.bone, 0.0f);
  const glm::vec3 tip = (j.thumb * j.shape.tip) * glm::vec3(0.0f, 0.0f, -1.0f);
  EXPECT_NEAR(tip.z, -1.0f, 1e-3f);
  // The thumb's root lies behind the grip: toward the wrist from the grip's back.
  EXPECT_GT(j.shape.pos.z, 0.0f);
}

TEST(ArmTouch, AStillMarkerFitsOnTheTenthStillCallAndTheLeftHandFifteenFramesLater) {
  Fixture r;
  r.frames(10);
  EXPECT_EQ(r.stats(0).fits, 0);
  r.frames(1);
  EXPECT_EQ(r.stats(0).fits, 1);
  EXPECT_EQ(r.stats(0).frame, 11);
  r.frames(14);
  EXPECT_EQ(r.stats(1).fits, 0);
  r.frames(1);
  EXPECT_EQ(r.stats(1).frame, 26);
  // The support hand closed against the gripping hand's pieces too.
  EXPECT_NE(std::get_if<std::vector<ObjectId>>(&r.arms->_hands[0]->get_meta("blocks")), nullptr);
  r.frames(40);
  EXPECT_EQ(r.stats(0).fits, 1);
  EXPECT_EQ(r.stats(1).fits, 1);
}

TEST(ArmTouch, OneFitAFrameWithBothHandsDue) {
  Fixture r;
  // The left hand's marker comes first: it fits first and the right one waits a frame.
  auto hands = std::get<std::vector<ObjectId>>(r.model->get_meta("hands"));
  std::reverse(hands.begin(), hands.end());
  r.model->set_meta("hands", hands);
  r.frames(11);
  EXPECT_EQ(r.stats(1).frame, 11);
  EXPECT_EQ(r.stats(0).fits, 0);
  r.frames(1);
  EXPECT_EQ(r.stats(0).frame, 12);
}

TEST(ArmTouch, ABobbingModelIsNeverRefitted) {
  for (const bool fitted_first : {false, true}) {
    Fixture r;
    if (fitted_first) r.frames(30);
    const int fits = r.stats(0).fits;
    const Transform3D rest = r.model->transform();
    const Transform3D held = r.hand_in_model(0);
    for (int k = 0; k < 60; ++k) {
      r.model->set_transform(rest.translated({0.0f, k % 2 ? 0.002f : 0.0f, 0.0f}));
      r.frames(1);
      // The hand rides on the model: the cached fit, or the requested frame, follows it.
      const Transform3D now = r.hand_in_model(0);
      if (fitted_first) {
        EXPECT_LT(glm::length(now.origin - held.origin), 1e-4f) << k;
      }
    }
    EXPECT_EQ(r.stats(0).fits, fits) << fitted_first;
    if (!fitted_first) {
      EXPECT_EQ(r.arms->laid(0).joints.angles[0], ViewArms::CURL[size_t(ViewArms::Curl::TIGHT)]);
    }
  }
}

TEST(ArmTouch, AMarkerMovedWithinItsToleranceKeepsItsFit) {
  struct Case {
    float moved;
    int fits;
  };
  for (const Case& c : {Case{0.03f, 1}, Case{0.05f, 2}}) {
    Fixture r;
    r.frames(30);
    ASSERT_EQ(r.stats(0).fits, 1);
    const Transform3D held = r.hand_in_model(0);
    r.model->set_transform(r.model->transform().translated({0.0f, 0.0f, c.moved}));
    r.frames(1);
    // Reused at once: the hand comes along with the marker.
    EXPECT_LT(glm::length(r.hand_in_model(0).origin - held.origin), 1e-4f) << c.moved;
    r.frames(30);
    EXPECT_EQ(r.stats(0).fits, c.fits) << c.moved;
  }
}

TEST(ArmTouch, NoMeshNearTheHandKeepsTheRequestedFrameAndItsNamedCurls) {
  SpatialNode root("Root");
  auto* arms = root.make_child<ViewArms>();
  auto* model = root.make_child<SpatialNode>("Bare");
  model->set_position({0.1f, -0.15f, -0.35f});
  auto* m = model->make_child<SpatialNode>("Hand");
  m->set_meta("kind", std::string("grip"));
  model->set_meta("hands", std::vector<ObjectId>{m->id()});
  for (int k = 0; k < 30; ++k) arms->pose(model, 0.0f, 1.0f, 0.0f, "Bare", nullptr);
  EXPECT_EQ(arms->fit_stats(0).fits, 0);
  const ViewArms::Joints& j = arms->laid(0).joints;
  EXPECT_EQ(j.angles[0], ViewArms::CURL[size_t(ViewArms::Curl::TRIGGER)]);
  EXPECT_EQ(j.angles[1], ViewArms::CURL[size_t(ViewArms::Curl::TIGHT)]);
  EXPECT_TRUE(arms->laid(0).frame.is_finite());
}

}  // namespace
