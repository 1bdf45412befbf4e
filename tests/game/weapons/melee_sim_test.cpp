// The katana's sweep at the 120 Hz tick: a standing ragdoll, a wall, loose bodies and a held
// katana that lags its pose.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/katana_model.h"
#include "game/weapons/melee.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"
#include "platform/scene/spatial_node.h"
#include "support/floor_slab.h"

namespace {

using Swing = Melee::Swing;
using Event = MeleeWielder::SwingEvent;
using What = TraceResult::What;

// A wielder standing in the world with its eye 1.45 m up, looking along -Z; it ticks its katana
// every physics tick and keeps what the katana told it.
struct Wielder : SpatialNode, MeleeWielder {
  SpatialNode* cam = nullptr;
  std::unique_ptr<Melee> melee;
  glm::vec2 recoil{0.0f};
  Handle<RagdollPhysiology> last_target;
  float last_target_t = 99.0f;
  Signal<bool> hit_confirmed;
  std::vector<float> shakes;
  std::vector<std::pair<int, SwingReport>> events;  // (tick, event)
  std::vector<bool> confirmed;
  std::vector<const PhysicsBody*> own;
  std::function<void(int)> before_tick;  // moves a held katana
  int ticks = 0;

  Wielder() : SpatialNode("Wielder") {
    cam = make_child<SpatialNode>("Cam");
    cam->set_position({0.0f, 1.45f, 0.0f});
    melee = std::make_unique<Melee>(*this);
    hit_confirmed.connect([this](bool killed) { confirmed.push_back(killed); });
    set_ticking(true);
  }
  void tick(double dt) override {
    ++ticks;
    if (before_tick) before_tick(ticks);
    melee->physics(float(dt));
  }
  Fields melee_fields() override { return {this, cam, recoil, last_target, last_target_t, hit_confirmed}; }
  const std::vector<const PhysicsBody*>& own_rids() const override { return own; }
  void _sound(const std::string&, float, float) override {}
  void add_shake(float amount) override { shakes.push_back(amount); }
  void _swing_event(const SwingReport& r) override { events.emplace_back(ticks, r); }

  std::vector<SwingReport> of(Event e) const {
    std::vector<SwingReport> out;
    for (const auto& [tick, r] : events)
      if (r.event == e) out.push_back(r);
    return out;
  }
  int tick_of(Event e) const {
    for (const auto& [tick, r] : events)
      if (r.event == e) return tick;
    return -1;
  }
};

// A flat floor, the wielder at z = 0.8 looking along -Z, and what a case adds in front of it.
struct Hall {
  Scene scene;
  Wielder* w = nullptr;
  ActiveRagdoll* body = nullptr;
  std::vector<std::pair<std::string, nlohmann::json>> fx;

  Hall() {
    Game::get().reset();
    Game::get().test_seed = 1;
    Blood::get().clear(false);
    Game::get().net_hook = [this](const std::string& kind, const nlohmann::json& args) {
      fx.emplace_back(kind, args);
    };
    add_floor_slab(*scene.root(), {80, 80});
    w = scene.root()->add_child(std::make_unique<Wielder>());
    w->set_position({0.0f, 0.0f, 0.8f});
  }
  ~Hall() { Game::get().net_hook = nullptr; }
  // A ragdoll standing at the origin, facing the wielder.
  void ragdoll() {
    body = scene.root()->add_child(std::make_unique<ActiveRagdoll>());
    run(30);
    body->set_health(400.0f);  // it lives through a swing's cuts
    fx.clear();
  }
  void wall(float ahead) {
    auto wall = std::make_unique<StaticBody>("Wall");
    wall->set_position({0, 1.5f, 0.8f - ahead - 0.25f});
    wall->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(6, 3, 0.5f)));
    scene.root()->add_child(std::move(wall));
  }
  RigidBody* crate(const std::string& name, const glm::vec3& at) {
    auto c = std::make_unique<RigidBody>(name);
    c->set_position(at);
    c->set_collision_layer(8);
    c->set_gravity_scale(0.0f);
    c->set_mass(5.0f);
    c->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.3f)));
    return scene.root()->add_child(std::move(c));
  }
  void run(int ticks) {
    for (int i = 0; i < ticks; ++i) scene.step();
  }
  // Runs until the katana is at rest again (at most 2 s).
  void finish() {
    for (int i = 0; i < 240 && w->melee->busy(); ++i) scene.step();
  }
  int count(const std::string& kind) const {
    int n = 0;
    for (const auto& [k, a] : fx) n += k == kind;
    return n;
  }
};

bool flesh(const MeleeWielder::SwingReport& r) {
  return r.what == What::PART || r.what == What::STUMP;
}

TEST(MeleeSim, EachSwingCutsEveryBodyOnceAndStandsStillAfterEachCut) {
  for (const Swing kind : {Swing::SIDE, Swing::OVER}) {
    SCOPED_TRACE(std::string(Melee::swing_name(kind)));
    Hall h;
    h.ragdoll();
    h.w->melee->attack(kind);
    const int start = h.w->ticks;
    h.finish();
    const std::vector<MeleeWielder::SwingReport> strikes = h.w->of(Event::STRIKE);
    ASSERT_FALSE(strikes.empty());
    EXPECT_TRUE(h.w->of(Event::STOPPED).empty());
    // Each part once; the stumps and gibs the cuts made are not struck again.
    std::set<int> parts;
    std::set<int> flesh_ticks;
    int cuts = 0;
    for (const auto& [tick, r] : h.w->events) {
      if (r.event != Event::STRIKE) continue;
      EXPECT_EQ(r.what, What::PART) << r.name;
      EXPECT_TRUE(parts.insert(r.part).second) << "struck twice: " << r.name;
      if (flesh(r)) {
        ++cuts;
        flesh_ticks.insert(tick);
      }
    }
    // Per cut: a shake of 0.18, a kick of (0.006, 0.01) toward the blade's travel, a confirmation.
    EXPECT_EQ(h.w->shakes, std::vector<float>(size_t(cuts), 0.18f));
    EXPECT_NEAR(h.w->recoil.x, 0.006f * float(cuts), 1e-6f);
    EXPECT_LE(std::abs(h.w->recoil.y), 0.01f * float(cuts) + 1e-6f);
    if (kind == Swing::SIDE) {
      EXPECT_NEAR(h.w->recoil.y, 0.01f * float(cuts), 1e-6f);  // the blade travels to the left
    }
    EXPECT_EQ(h.w->confirmed.size(), size_t(cuts));
    // Once a cut has killed, every later cut of the body confirms a kill too.
    const auto first_kill = std::find(h.w->confirmed.begin(), h.w->confirmed.end(), true);
    EXPECT_TRUE(std::all_of(first_kill, h.w->confirmed.end(), [](bool k) { return k; }));
    EXPECT_EQ(h.w->confirmed.back(), h.body->is_dead());
    EXPECT_EQ(h.w->last_target.get(), h.body);
    EXPECT_EQ(h.w->last_target_t, 0.0f);
    // The blade is bloody where it cut.
    EXPECT_GT(*std::max_element(h.w->melee->blood.begin(), h.w->melee->blood.end()), 0.5f);
    // Every tick that cut flesh stood the swing still for 8 more ticks.
    const int length = h.w->tick_of(Event::END) - start;
    EXPECT_EQ(length - 8 * int(flesh_ticks.size()), kind == Swing::SIDE ? 77 : 96);
  }
}

TEST(MeleeSim, DuringAHitStopTheClockAndThePoseStandStill) {
  Hall h;
  h.ragdoll();
  h.w->melee->attack(Swing::SIDE);
  Melee& m = *h.w->melee;
  while (m.busy() && h.w->of(Event::STRIKE).empty()) h.run(1);
  ASSERT_FALSE(h.w->of(Event::STRIKE).empty());
  const float t = m.t;
  const Transform3D held_pose = m.pose(0.004f);
  EXPECT_EQ(held_pose.origin, m.pose(0.0f).origin);
  const Melee::Bins before = m.blood_wet;
  // 0.06 s: eight ticks stand still (the one in which the stop runs out too), then it goes on.
  h.run(8);
  EXPECT_EQ(m.t, t);
  EXPECT_EQ(m.pose().origin, held_pose.origin);
  const auto sum = [](const Melee::Bins& b) {
    float total = 0.0f;
    for (float v : b) total += v;
    return total;
  };
  EXPECT_LT(sum(m.blood_wet), sum(before));  // the blood dries meanwhile
  h.run(1);
  EXPECT_GT(m.t, t);
}

TEST(MeleeSim, AWallStopsTheBladeAndTheRecoilSwallowsPresses) {
  for (const Swing kind : {Swing::SIDE, Swing::OVER}) {
    SCOPED_TRACE(std::string(Melee::swing_name(kind)));
    Hall h;
    h.wall(0.7f);
    Melee& m = *h.w->melee;
    m.attack(kind);
    while (m.swing != Swing::NONE) h.run(1);
    const std::vector<MeleeWielder::SwingReport> stops = h.w->of(Event::STOPPED);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].what, What::STATIC);
    EXPECT_TRUE(h.w->of(Event::END).empty());
    EXPECT_EQ(h.w->shakes, std::vector<float>{0.35f});
    EXPECT_EQ(h.count("sparks"), 1);
    ASSERT_EQ(Game::get().danger_zones.size(), 1u);
    EXPECT_EQ(Game::get().danger_zones[0].type, DangerZone::Type::BULLET_IMPACT);
    EXPECT_FLOAT_EQ(Game::get().danger_zones[0].radius, 2.0f);
    // The recoil starts thrown back 6 cm from the swing's pose and blends to the rest in 0.45 s.
    EXPECT_NEAR(glm::length(m.pose().origin - Melee::pose_at(kind, m.t).origin), Melee::BOUNCE_BACK, 1e-4f);
    h.run(10);
    m.attack(Swing::SIDE);  // lost
    EXPECT_EQ(m.swing, Swing::NONE);
    h.run(43);  // 0.45 s is 54 ticks
    EXPECT_TRUE(m.busy());
    h.run(1);
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(m.pose().origin, Melee::idle().origin);
    h.run(60);
    EXPECT_EQ(h.w->of(Event::START).size(), 1u);
  }
}

TEST(MeleeSim, AHeldKatanaFirstRecordsThenSweepsItsRealPathLongerThanThePose) {
  Hall h;
  // The held katana: kinematic, on the layer of held things, its blade along -Z at eye height.
  auto katana = std::make_unique<RigidBody>("HeldKatana");
  katana->set_collision_layer(16);
  katana->set_collision_mask(0);
  katana->set_frozen(true);
  katana->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.03f, 0.045f, 1.0f)));
  RigidBody* held = h.scene.root()->add_child(std::move(katana));
  held->set_global_position({0.0f, 1.45f, 0.0f});
  h.w->melee->held = held;
  h.w->own = {held};
  // Crates across the blade's path: each lies between two places the test moves the katana to.
  for (int i = 1; i <= 4; ++i) h.crate("Crate" + std::to_string(i), {float(i) - 0.5f, 1.45f, -0.4f});
  // x of the katana by tick: the cut window opens in tick 21 (t = 0.175 s).
  h.w->before_tick = [held](int tick) {
    float x = 0.0f;
    if (tick >= 21) x = 1.0f;  // the first tick of the window only records
    if (tick >= 22) x = 2.0f;
    if (tick >= 48) x = 3.0f;  // t = 0.4: past the posed window, inside the held one
    if (tick >= 60) x = 4.0f;  // t = 0.5: past both
    held->set_global_position({x, 1.45f, 0.0f});
  };
  h.run(1);
  h.w->ticks = 0;
  h.w->melee->attack(Swing::SIDE);
  h.finish();
  std::vector<std::string> struck;
  for (const MeleeWielder::SwingReport& r : h.w->of(Event::STRIKE)) struck.push_back(r.name);
  EXPECT_EQ(struck, (std::vector<std::string>{"Crate2", "Crate3"}));
  EXPECT_EQ(h.count("swing"), 1);
}

TEST(MeleeSim, AThrustStraightAlongTheViewIsThrownNowhere) {
  Hall h;
  h.wall(0.8f);  // its face at z = 0
  auto katana = std::make_unique<RigidBody>("HeldKatana");
  katana->set_collision_layer(16);
  katana->set_collision_mask(0);
  katana->set_frozen(true);
  katana->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.03f, 0.045f, 1.0f)));
  RigidBody* held = h.scene.root()->add_child(std::move(katana));
  h.w->melee->held = held;
  // Straight ahead along the view (the camera's -Z): the tip reaches the wall in tick 22.
  h.w->before_tick = [held](int tick) { held->set_global_position({0.0f, 1.45f, tick >= 22 ? 0.6f : 0.8f}); };
  h.run(1);
  h.w->ticks = 0;
  h.w->melee->attack(Swing::SIDE);
  while (h.w->melee->swing != Swing::NONE) h.run(1);
  ASSERT_EQ(h.w->of(Event::STOPPED).size(), 1u);
  // Only turned back about its flat's axis: the way back has no sideways part to go along.
  const Transform3D p = h.w->melee->pose();
  EXPECT_TRUE(p.is_finite());
  EXPECT_LT(glm::length(p.origin - Melee::pose_at(Swing::SIDE, h.w->melee->t).origin), 1e-5f);
}

TEST(MeleeSim, DropsFallFromTheLowerEdgeOfAShownBlade) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    Hall h;
    Melee& m = *h.w->melee;
    SpatialNode* model = h.w->cam->add_child(Melee::build_model(0));
    model->set_transform(m.pose());
    model->set_visible(shown);
    m.model = model;
    m.bloody(-0.45f);
    h.run(240);
    std::vector<glm::vec3> drops;
    for (const auto& [k, a] : h.fx)
      if (k == "spray") drops.emplace_back(a[0][0].get<float>(), a[0][1].get<float>(), a[0][2].get<float>());
    if (!shown) {
      EXPECT_TRUE(drops.empty());
      continue;
    }
    ASSERT_GT(drops.size(), 3u);
    const Transform3D& xf = model->global_transform();
    for (const glm::vec3& d : drops) {
      const glm::vec3 local = xf.xform_inv(d);
      const float w = KatanaModel::w_blade_at(local.z);
      const glm::vec3 edge = xf.xform({0, KatanaModel::yc(local.z) - w / 2, local.z});
      const glm::vec3 spine = xf.xform({0, KatanaModel::yc(local.z) + w / 2, local.z});
      EXPECT_LT(glm::length(d - (edge.y < spine.y ? edge : spine)), 1e-4f);
    }
  }
}

}  // namespace
