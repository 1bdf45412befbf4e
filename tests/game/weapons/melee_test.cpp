// The katana held by a fake wielder at the 120 Hz tick, with no world to strike: poses, the swing
// clock and its sound, the attack queue, the blood on the blade and the trail.

#include "game/weapons/melee.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/weapons/katana_model.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/spatial_node.h"

namespace {

using Swing = Melee::Swing;
constexpr float TICK = 1.0f / 120.0f;

// A wielder outside any world: it records what the katana asks of it.
struct FakeWielder : MeleeWielder {
  SpatialNode cam{"Cam"};
  glm::vec2 recoil{0.0f};
  Handle<RagdollPhysiology> last_target;
  float last_target_t = 99.0f;
  Signal<bool> hit_confirmed;
  struct Sound {
    std::string name;
    float db, pitch;
    int tick;
  };
  std::vector<Sound> sounds;
  std::vector<SwingReport> events;
  int tick = 0;

  Fields melee_fields() override {
    return {nullptr, &cam, recoil, last_target, last_target_t, hit_confirmed};
  }
  const std::vector<const PhysicsBody*>& own_rids() const override { return none_; }
  std::vector<const PhysicsBody*> none_;
  void _sound(const std::string& name, float db, float pitch) override {
    sounds.push_back({name, db, pitch, tick});
  }
  void add_shake(float) override {}
  void _swing_event(const SwingReport& r) override { events.push_back(r); }
};

struct Katana {
  FakeWielder w;
  Melee m{w};
  std::vector<std::pair<std::string, nlohmann::json>> fx;
  Katana() {
    Game::get().reset();
    Game::get().test_seed = 1;
    Game::get().net_hook = [this](const std::string& kind, const nlohmann::json& args) {
      fx.emplace_back(kind, args);
    };
  }
  ~Katana() { Game::get().net_hook = nullptr; }
  // Ticks the katana n times; the ticks are numbered from 1.
  void run(int n) {
    for (int i = 0; i < n; ++i) {
      ++w.tick;
      m.physics(TICK);
    }
  }
  int count(const std::string& kind) const {
    int n = 0;
    for (const auto& [k, a] : fx) n += k == kind;
    return n;
  }
};

// Where the model's grip point lies and where the blade and the edge point, for a pose.
void expect_pose(const Transform3D& xf, const glm::vec3& hilt, const glm::vec3& blade,
                 const glm::vec3& edge) {
  EXPECT_LT(glm::length(xf.xform({0, 0, Melee::HILT_MID}) - hilt), 1e-4f);
  EXPECT_GT(glm::dot(-xf.basis.z(), glm::normalize(blade)), 0.9999f);
  // -Y faces the edge as far as the edge is square to the blade.
  const glm::vec3 b = glm::normalize(blade);
  const glm::vec3 e = glm::normalize(edge - glm::dot(edge, b) * b);
  EXPECT_GT(glm::dot(-xf.basis.y(), e), 0.9999f);
}

TEST(Melee, EachKeyTimeGivesItsHiltPointAndFrame) {
  for (const Swing kind : {Swing::SIDE, Swing::OVER}) {
    const Melee::SwingRecord& r = Melee::record(kind);
    SCOPED_TRACE(std::string(Melee::swing_name(kind)));
    expect_pose(Melee::pose_at(kind, 0.0f), Melee::IDLE[0], Melee::IDLE[1], Melee::IDLE[2]);
    for (const Melee::SwingKey& k : r.keys) {
      if (k.time >= r.end()) continue;  // the end is the rest, below
      expect_pose(Melee::pose_at(kind, k.time), k.hilt, k.blade, glm::cross(r.axis, k.blade));
    }
    // At and past the end: the rest; from another rest point, that point, middle keys unchanged.
    for (const float s : {r.end(), r.end() + 0.5f}) {
      EXPECT_EQ(Melee::pose_at(kind, s).origin, Melee::idle().origin);
      EXPECT_EQ(Melee::pose_at(kind, s, Melee::IDLE_ARMS).origin, Melee::idle(Melee::IDLE_ARMS).origin);
    }
    const Transform3D arms_start = Melee::pose_at(kind, 0.0f, Melee::IDLE_ARMS);
    EXPECT_LT(glm::length(arms_start.xform({0, 0, Melee::HILT_MID}) - Melee::IDLE_ARMS), 1e-5f);
    const Transform3D late = Melee::pose_at(kind, r.end() - 1e-4f, Melee::IDLE_ARMS);
    EXPECT_LT(glm::length(late.xform({0, 0, Melee::HILT_MID}) - Melee::IDLE_ARMS), 1e-3f);
    const Melee::SwingKey& mid = r.keys[1];
    EXPECT_LT(glm::length(Melee::pose_at(kind, mid.time, Melee::IDLE_ARMS).xform({0, 0, Melee::HILT_MID}) -
                          mid.hilt),
              1e-4f);
  }
}

TEST(Melee, SideSwingSoundsOnceAndEndsInTick77) {
  Katana k;
  k.m.attack(Swing::SIDE);
  EXPECT_TRUE(k.m.busy());
  k.run(76);
  EXPECT_EQ(k.m.swing, Swing::SIDE);
  k.run(1);
  EXPECT_EQ(k.m.swing, Swing::NONE);
  EXPECT_FALSE(k.m.busy());
  ASSERT_EQ(k.w.sounds.size(), 1u);
  EXPECT_EQ(k.w.sounds[0].name, "swish");
  EXPECT_EQ(k.w.sounds[0].tick, 20);
  EXPECT_FLOAT_EQ(k.w.sounds[0].db, -6.0f);
  EXPECT_GE(k.w.sounds[0].pitch, 0.92f);
  EXPECT_LE(k.w.sounds[0].pitch, 1.08f);
  ASSERT_EQ(k.w.events.size(), 2u);
  EXPECT_EQ(k.w.events[0].event, MeleeWielder::SwingEvent::START);
  EXPECT_EQ(k.w.events[1].event, MeleeWielder::SwingEvent::END);
  // A swing reset before its sound plays makes none.
  k.m.attack(Swing::OVER);
  k.run(20);
  k.m.reset();
  k.run(30);
  EXPECT_EQ(k.w.sounds.size(), 1u);
  EXPECT_FALSE(k.m.busy());
}

TEST(Melee, PressesAreQueuedOnlyLateInTheRecovery) {
  struct Case {
    const char* name;
    Swing first;
    std::vector<std::pair<int, Swing>> presses;  // (after this many ticks, kind)
    Swing next;                                  // what runs after the first swing ends
  };
  const std::vector<Case> cases = {
      {"wind-up", Swing::SIDE, {{5, Swing::OVER}}, Swing::NONE},
      {"cut", Swing::SIDE, {{30, Swing::OVER}}, Swing::NONE},
      {"early recovery", Swing::SIDE, {{56, Swing::OVER}}, Swing::NONE},
      {"at 0.475 s, not yet past it", Swing::SIDE, {{57, Swing::OVER}}, Swing::NONE},
      {"late recovery", Swing::SIDE, {{58, Swing::OVER}}, Swing::OVER},
      {"the later press wins", Swing::SIDE, {{60, Swing::OVER}, {70, Swing::SIDE}}, Swing::SIDE},
      {"over, early", Swing::OVER, {{69, Swing::SIDE}}, Swing::NONE},
      {"over, late", Swing::OVER, {{70, Swing::SIDE}}, Swing::SIDE},
      {"an unknown kind", Swing::SIDE, {{60, Melee::swing_named("thrust")}}, Swing::NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Katana k;
    k.m.attack(c.first);
    int done = 0;
    for (const auto& [at, kind] : c.presses) {
      k.run(at - done);
      done = at;
      k.m.attack(kind);
    }
    const int end_tick = c.first == Swing::SIDE ? 77 : 96;
    k.run(end_tick - 1 - done);
    EXPECT_EQ(k.m.swing, c.first);
    k.run(1);  // the first swing ends and a queued one starts in that very tick
    EXPECT_EQ(k.m.swing, c.next);
    if (c.next != Swing::NONE) {
      EXPECT_EQ(k.m.t, 0.0f);
    }
  }
  // At rest an unknown kind starts nothing.
  Katana k;
  k.m.attack(Melee::swing_named(""));
  EXPECT_FALSE(k.m.busy());
}

TEST(Melee, BloodOfAStrikeAtTheTip) {
  Katana k;
  k.m.bloody(-0.68f);
  EXPECT_NEAR(k.m.blood[23], 0.546f, 0.001f);
  EXPECT_NEAR(k.m.blood[22], 0.535f, 0.001f);
  EXPECT_EQ(k.m.blood[0], 0.0f);  // beyond the reach of one strike
  EXPECT_FLOAT_EQ(k.m.blood_wet[23], 1.0f);
  // More strikes saturate at 1 and still make the blood there fresher.
  k.run(1200);
  const float old_wet = k.m.blood_wet[23];
  EXPECT_LT(old_wet, 0.9f);
  k.m.bloody(-0.68f);
  k.m.bloody(-0.68f);
  EXPECT_FLOAT_EQ(k.m.blood[23], 1.0f);
  EXPECT_GT(k.m.blood_wet[23], old_wet + 0.05f);
  // Without a held body nothing is announced.
  EXPECT_EQ(k.count("kblood"), 0);
  k.m.clean();
  for (int i = 0; i < Melee::BLOOD_BINS; ++i)
    EXPECT_EQ(k.m.blood[size_t(i)] + k.m.blood_wet[size_t(i)], 0.0f);
}

TEST(Melee, WetnessHalvesIn35SecondsAndTheDripUrgeFadesIn7) {
  Katana k;
  k.m.bloody(-0.4f);
  k.run(int(34.7f * 120));
  EXPECT_NEAR(k.m.blood_wet[12], 0.5f, 0.01f);
  EXPECT_GT(k.m.blood[12], 0.5f);  // the amounts never dry
  Katana d;
  d.m.bloody(-0.4f);
  d.run(int(6.9f * 120));
  EXPECT_GT(d.m._drip, 0.03f);
  d.run(int(0.15f * 120));
  EXPECT_EQ(d.m._drip, 0.0f);
  // Wetness under 0.01 drops to 0.
  Melee::Bins wet{};
  wet[0] = 0.0101f;
  wet[1] = 0.009f;
  const Melee::Bins dry = Melee::dried(wet, TICK);
  EXPECT_GT(dry[0], 0.0f);
  EXPECT_EQ(dry[1], 0.0f);
}

TEST(Melee, HeldKatanaAnnouncesItsSwingsAndBlood) {
  Katana k;
  RigidBody body("HeldKatana");
  k.m.held = &body;
  k.m.attack(Swing::OVER);
  k.m.bloody(-0.3f);
  k.m.clean();
  ASSERT_EQ(k.count("swing"), 1);
  EXPECT_EQ(k.fx[0].second[1], "over");
  EXPECT_EQ(k.fx[0].second[0], Blood::object_arg(&body));
  ASSERT_EQ(k.count("kblood"), 2);
  EXPECT_EQ(k.fx[1].second[1].size(), 24u);
  EXPECT_EQ(k.fx[2].second[1][5], 0.0f);
}

TEST(Melee, OverlayTakesTwentyFourClampedValuesAndIsKeptForTheKatanasLife) {
  Katana k;
  std::unique_ptr<SpatialNode> model = Melee::build_model(0);
  k.m.model = model.get();
  k.m.bloody(-0.5f);
  auto* mesh = dynamic_cast<MeshInstance3D*>(model->find_child("Model"));
  ASSERT_NE(mesh, nullptr);
  const std::shared_ptr<Material> mat = mesh->overlay_material();
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(std::get<float>(mat->uniforms().at("z_from")), -0.03f);
  EXPECT_EQ(std::get<float>(mat->uniforms().at("z_to")), -0.69f);
  EXPECT_EQ(std::get<std::vector<float>>(mat->uniforms().at("amount"))[16], k.m.blood[16]);
  // A rebuilt model is given the same material.
  std::unique_ptr<SpatialNode> again = Melee::build_model(0);
  k.m.model = again.get();
  k.m._show_blood();
  EXPECT_EQ(dynamic_cast<MeshInstance3D*>(again->find_child("Model"))->overlay_material(), mat);

  // Lists of another length read as zeros; values are clamped.
  const std::vector<float> short_list(23, 0.5f);
  std::vector<float> wild(24, 3.0f);
  wild[1] = -2.0f;
  wild[2] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Melee::show_blood_on(model.get(), mat, short_list, wild), mat);
  const auto& amount = std::get<std::vector<float>>(mat->uniforms().at("amount"));
  const auto& wet = std::get<std::vector<float>>(mat->uniforms().at("wet"));
  ASSERT_EQ(amount.size(), 24u);
  EXPECT_EQ(amount[3], 0.0f);
  EXPECT_EQ(wet[0], 1.0f);
  EXPECT_EQ(wet[1], 0.0f);
  EXPECT_EQ(wet[2], 0.0f);
  // A node without the "Model" mesh gets nothing.
  SpatialNode bare("Bare");
  EXPECT_EQ(Melee::show_blood_on(&bare, nullptr, wild, wild), nullptr);
}

TEST(Melee, ModelWithHandsOffersTheGripAndTwoHandMarkers) {
  std::unique_ptr<SpatialNode> plain = Melee::build_model(0);
  EXPECT_EQ(plain->name(), "Katana");
  EXPECT_EQ(plain->children().size(), 1u);
  std::unique_ptr<SpatialNode> m = Melee::build_model(0, true);
  auto* hilt = dynamic_cast<SpatialNode*>(m->find_child("Hilt"));
  ASSERT_NE(hilt, nullptr);
  EXPECT_FALSE(hilt->is_visible());
  EXPECT_NEAR(hilt->transform().origin.z, (0.018f + 0.3051f) / 2.0f, 1e-6f);
  EXPECT_EQ(std::get<std::vector<ObjectId>>(m->get_meta("blocks")), std::vector<ObjectId>{hilt->id()});
  const auto hands = std::get<std::vector<ObjectId>>(m->get_meta("hands"));
  ASSERT_EQ(hands.size(), 2u);
  const float z[2] = {0.07f, 0.24f};
  const char* kinds[2] = {"hilt_r", "hilt_l"};
  for (int i = 0; i < 2; ++i) {
    auto* hand = dynamic_cast<SpatialNode*>(Object::from_id(hands[size_t(i)]));
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->name(), "Hand");
    EXPECT_FLOAT_EQ(hand->transform().origin.z, z[i]);
    EXPECT_EQ(std::get<std::string>(hand->get_meta("kind")), kinds[i]);
  }
  EXPECT_FALSE(dynamic_cast<MeshInstance3D*>(m->find_child("Model"))->cast_shadow());
}

TEST(Melee, TrailDrawsFromTwoPointsAndFades) {
  auto node = Melee::trail_mesh();
  EXPECT_EQ(node->name(), "BladeTrail");
  EXPECT_FALSE(node->cast_shadow());
  const Material& m = *node->material_override();
  EXPECT_EQ(m.shading, ShadingMode::UNSHADED);
  EXPECT_EQ(m.cull, CullMode::NONE);
  EXPECT_TRUE(m.vertex_color);
  std::vector<Melee::TrailPoint> pts;
  Melee::trail_step(*node, pts, Transform3D(), 0.01f, true);
  EXPECT_EQ(pts.size(), 1u);
  EXPECT_EQ(node->mesh()->surface_count(), 0);  // nothing below two points
  Transform3D bad;
  bad.origin.x = std::numeric_limits<float>::infinity();
  Melee::trail_step(*node, pts, bad, 0.01f, true);
  EXPECT_EQ(pts.size(), 1u);
  Melee::trail_step(*node, pts, Transform3D(glm::vec3(0.1f, 0, 0)), 0.01f, true);
  ASSERT_EQ(node->mesh()->surface_count(), 1);
  const SurfaceArrays& a = node->mesh()->surface(0).arrays;
  ASSERT_EQ(a.positions.size(), 4u);
  // Newest first: its tip at full alpha, its inner point faint.
  EXPECT_NEAR(a.colors[1].w, Melee::TRAIL_A, 1e-6f);
  EXPECT_NEAR(a.colors[0].w, Melee::TRAIL_A * 0.15f, 1e-6f);
  EXPECT_NEAR(a.positions[1].z, -0.68f, 1e-6f);
  EXPECT_NEAR(a.positions[1].y, KatanaModel::yc(-0.68f), 1e-6f);
  // Within 0.09 s of the last point it is gone.
  Melee::trail_step(*node, pts, Transform3D(), 0.05f, false);
  Melee::trail_step(*node, pts, Transform3D(), 0.05f, false);
  EXPECT_TRUE(pts.empty());
  EXPECT_EQ(node->mesh()->surface_count(), 0);
}

TEST(Melee, TrailRunsFromJustBeforeTheCutToItsEnd) {
  Katana k;
  std::vector<int> drawn;
  k.m.attack(Swing::SIDE);
  for (int i = 1; i <= 77; ++i) {
    k.run(1);
    k.m.trail(k.m.pose(), TICK);
    auto* node = dynamic_cast<MeshInstance3D*>(k.w.cam.find_child("BladeTrail"));
    ASSERT_NE(node, nullptr);
    if (node->mesh()->surface_count() > 0) drawn.push_back(i);
  }
  // Points from 0.15 s (tick 18) to 0.31 s (tick 37), drawn from the second point on and until
  // the last but one is 0.09 s old.
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front(), 19);
  EXPECT_EQ(drawn.back(), 46);
  EXPECT_EQ(int(drawn.size()), drawn.back() - drawn.front() + 1);
}

}  // namespace
