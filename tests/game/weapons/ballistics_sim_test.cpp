// The bullet ray through standing bodies, walls, props and gibs, and its tracer, at the 120 Hz tick.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/health/gib.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/ragdoll/ragdoll_inspector.h"
#include "game/weapons/ballistics.h"
#include "game/weapons/bullet_target.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/random/rng.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"
#include "support/floor_slab.h"

namespace {

using R = RagdollBody;
using What = TraceResult::What;
constexpr uint32_t NPC_MASK = 1 | 2 | 4 | 8;

// A capsule stand-in that takes player hits and remembers them.
struct Target : StaticBody, BulletTarget {
  Target() : StaticBody("Player") {}
  std::vector<float> damage;
  // Keeps one entry per hit, so comparing the whole list also proves that the round struck once.
  void bullet_hit_player(const glm::vec3&, const glm::vec3&, const CaliberRecord& cal) override {
    damage.push_back(cal.damage);
  }
};

// A flat floor, one standing ragdoll at the origin facing -Z, and whatever a case adds.
struct Hall {
  Scene scene;
  std::vector<std::pair<std::string, nlohmann::json>> fx;
  // Owned by the scene, like the other raw pointers handed out here; valid as long as the Hall.
  ActiveRagdoll* body = nullptr;
  Hall() {
    // The game state is shared by the whole process, so each Hall starts it afresh, with a fixed
    // seed to make the random parts repeat.
    Game::get().reset();
    Game::get().test_seed = 1;
    Blood::get().clear(false);
    // Every effect announced lands in fx with its arguments in order, which is how the cases see
    // holes, sparks, sounds and splats.
    Game::get().net_hook = [this](const std::string& kind, const nlohmann::json& args) {
      fx.emplace_back(kind, args);
    };
    add_floor_slab(*scene.root(), {80, 80});
    body = scene.root()->add_child(std::make_unique<ActiveRagdoll>());
    step(0.25);
    // In the cases below, a body with this health survives the round through arm and chest, but
    // dies from one through the head.
    body->set_health(280.0f);
    fx.clear();
  }
  // The hook holds a pointer to this Hall and would outlive it. It goes first, because fx is
  // destroyed before scene, and an effect announced while the scene is torn down would be written
  // to a dead vector.
  ~Hall() { Game::get().net_hook = nullptr; }
  void step(double s) {
    // Rounded, not truncated, so that a product a hair under a whole number does not lose a tick:
    // 0.25 s is 30 ticks, 1/120 s is one.
    for (int i = 0; i < int(std::lround(s * 120.0)); ++i) scene.step();
  }
  // z is the near face: the box is 0.5 deep and centred 0.25 further on, so wall(5) fills z from 5
  // to 5.5. It reaches 5 m to either side, enough for the shots along x = 3.
  StaticBody* wall(float z) {
    auto w = std::make_unique<StaticBody>("Wall");
    w->set_position({0, 1, z + 0.25f});
    w->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(10, 4, 0.5f)));
    return scene.root()->add_child(std::move(w));
  }
  RigidBody* crate(const glm::vec3& at) {
    auto c = std::make_unique<RigidBody>("Crate");
    c->set_position(at);
    c->set_collision_layer(8);
    // Without gravity it stays at the height of the shot while the scene steps.
    c->set_gravity_scale(0.0f);
    c->set_mass(10.0f);
    c->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.6f)));
    return scene.root()->add_child(std::move(c));
  }
  glm::vec3 at(int part) const { return body->part(part)->global_position(); }
  PhysicsWorld& space() { return scene.root()->world3d()->service<PhysicsWorld>(); }
  // Normalizes dir, so callers may pass any length except zero, which would become NaN. Nothing is
  // excluded from the ray, and the steps passed go into log.
  TraceResult fire(const glm::vec3& from, const glm::vec3& dir, std::vector<TraceResult::Step>& log,
                   const CaliberRecord& cal = Calibers::RIFLE) {
    std::vector<const PhysicsBody*> exclude;
    return Ballistics::trace(space(), from, glm::normalize(dir), cal, exclude, NPC_MASK, &log);
  }
  size_t count(const std::string& kind) const {
    size_t n = 0;
    for (const auto& [k, a] : fx) n += k == kind;
    return n;
  }
  std::vector<float> splats_on(const Object* o) const {
    std::vector<float> out;
    // The kind is tested first because other effects carry fewer arguments; a tracer has two, and
    // reading a[4] there would be out of bounds. a[2] is the size and a[4] the object hit.
    for (const auto& [k, a] : fx)
      if (k == "splat" && a[4] == Blood::object_arg(o)) out.push_back(a[2].get<float>());
    return out;
  }
};

TEST(BallisticsSim, ThroughArmAndChestTheRoundWeakensAndEndsAtTheLastEntry) {
  Hall h;
  // From the right side at the upper arm's height: arm, chest, the other arm, then nothing.
  const glm::vec3 arm = h.at(R::R_UPPERARM);
  // Points from the chest out through the arm. Its height is dropped below, so the shot is level
  // and passes the arm before the chest.
  const glm::vec3 side = glm::normalize(arm - h.at(R::CHEST));
  std::vector<TraceResult::Step> log;
  const TraceResult r =
      h.fire(arm + glm::vec3(side.x, 0, side.z) * 10.0f, -glm::vec3(side.x, 0, side.z), log);
  // The steps read below need two entries; whether the far arm is met as well is left open.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].part, int(R::R_UPPERARM));
  EXPECT_TRUE(log[0].exited);
  EXPECT_FLOAT_EQ(log[0].damage, 38.0f);
  EXPECT_EQ(log[1].part, int(R::CHEST));
  // A step records the round as it enters: the arm still sees the full 38, the chest 38 x 0.6 =
  // 22.8.
  EXPECT_NEAR(log[1].damage, 22.8f, 1e-4f);
  EXPECT_NEAR(log[1].impulse, 8.4f, 1e-4f);
  EXPECT_LT(log[1].pen, 1.6f);
  EXPECT_GT(log[1].pen, 1.4f);
  EXPECT_EQ(r.ragdoll.get(), h.body);
  EXPECT_FALSE(r.killed);
  // Nothing behind the body: the bullet ends where it entered the last part it passed.
  EXPECT_TRUE(log.back().exited);
  EXPECT_LT(glm::length(r.pos - log.back().point), 1e-4f);
}

TEST(BallisticsSim, WhatEachKindOfObjectReceives) {
  struct Case {
    const char* name;
    int target;  // 0: miss, 1: wall, 2: crate, 3: player stand-in
  };
  for (const Case& c : std::vector<Case>{{"miss", 0}, {"wall", 1}, {"crate", 2}, {"player", 3}}) {
    SCOPED_TRACE(c.name);
    // A new Hall per case, so that effects and bodies of one cannot count in the next.
    Hall h;
    const glm::vec3 from{3, 1, 0};  // beside the ragdoll, shooting +Z
    Object* thing = nullptr;
    RigidBody* crate = nullptr;
    Target* player = nullptr;
    if (c.target == 1) thing = h.wall(5);
    if (c.target == 2) thing = crate = h.crate({3, 1, 5});
    if (c.target == 3) {
      auto t = std::make_unique<Target>();
      t->set_position({3, 1, 5});
      t->set_collision_layer(2);
      t->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.6f, 1.8f, 0.6f)));
      thing = player = h.scene.root()->add_child(std::move(t));
    }
    h.step(1.0 / 120.0);
    // Cleared after the tick, so that only effects of the shot are counted.
    h.fx.clear();
    std::vector<TraceResult::Step> log;
    const TraceResult r = h.fire(from, {0, 0, 1}, log);
    EXPECT_FALSE(r.ragdoll);
    EXPECT_FALSE(r.killed);
    if (c.target == 0) {
      EXPECT_TRUE(log.empty());
      // A round that meets nothing ends 300 m out along its direction.
      EXPECT_LT(glm::length(r.pos - (from + glm::vec3(0, 0, 300))), 1e-3f);
      EXPECT_EQ(h.count("hole"), 0u);
      continue;
    }
    ASSERT_EQ(log.size(), 1u);
    if (c.target == 3) {
      EXPECT_EQ(r.player.get(), static_cast<Node*>(player));
      // The whole 38 arrives in a single hit, and a player gets no bullet hole.
      EXPECT_EQ(player->damage, std::vector<float>{38.0f});
      EXPECT_EQ(h.count("hole"), 0u);
      continue;
    }
    EXPECT_FALSE(r.player);
    // The wall's face is at 5; the crate is 0.6 deep around 5, so its face is at 5 - 0.3 = 4.7.
    EXPECT_NEAR(r.pos.z, c.target == 1 ? 5.0f : 4.7f, 1e-3f);
    EXPECT_EQ(h.count("hole"), 1u);
    EXPECT_EQ(h.count("sparks"), 1u);
    EXPECT_TRUE(h.splats_on(thing).empty());  // no body was pierced before
    const std::string sound = c.target == 1 ? "concrete" : "hit";
    EXPECT_EQ(log[0].sound, sound);
    if (crate) {
      // The synthesized "hit" is heard through the effect hook at -8 dB.
      bool heard = false;
      // a[2] is the volume, so adding 8 gives about 0 at -8 dB. With several sounds of this name
      // the last one decides.
      for (const auto& [k, a] : h.fx)
        if (k == "sfx" && a[0] == sound) heard = std::abs(a[2].get<float>() + 8.0f) < 1e-4f;
      EXPECT_TRUE(heard);
      // Read with no tick after the shot, so this is the bare push: 1.12 m/s at 10 kg makes 11.2
      // kg m/s.
      EXPECT_NEAR(crate->linear_velocity().z, 1.12f, 1e-3f);
    }
  }
}

TEST(BallisticsSim, ThePlayersCapsuleTakesTheRoundsWorkingDamage) {
  Hall h;
  auto p = std::make_unique<Player>();
  p->start_as_arms(true);  // the capsule takes hits only as "ARMS"
  p->set_position({3, 0, 5});
  Player* player = h.scene.root()->add_child(std::move(p));
  h.step(1.0 / 120.0);
  // Taken after the tick and right before the shot, so the difference is the bullet's alone.
  const float before = player->health();
  std::vector<TraceResult::Step> log;
  const TraceResult r = h.fire({3, 1, 0}, {0, 0, 1}, log);
  EXPECT_EQ(r.player.get(), static_cast<Node*>(player));
  EXPECT_NEAR(before - player->health(), 38.0f, 1e-4f);
}

TEST(BallisticsSim, SpatterOnlyOnAWallCloseBehindAPiercedBody) {
  for (float behind : {3.0f, 6.5f}) {
    SCOPED_TRACE(behind);
    Hall h;
    const glm::vec3 chest = h.at(R::CHEST);
    // The 0.15 allows for the chest's depth, so behind is counted roughly from its back. The two
    // distances lie on either side of 6 m.
    StaticBody* w = h.wall(chest.z + 0.15f + behind);
    h.step(1.0 / 120.0);
    h.fx.clear();
    std::vector<TraceResult::Step> log;
    h.fire(chest - glm::vec3(0, 0, 10), {0, 0, 1}, log);
    ASSERT_FALSE(log.empty());
    // Shows that the round got through the body to the wall; otherwise a missing splat would prove
    // nothing.
    EXPECT_EQ(log.back().what, What::STATIC);
    const std::vector<float> sizes = h.splats_on(w);
    if (behind < 6.0f) {
      ASSERT_EQ(sizes.size(), 1u);
      // The size varies at random around 0.48 by 20 % either way: 0.384 to 0.576.
      EXPECT_GE(sizes[0], 0.384f - 1e-4f);
      EXPECT_LE(sizes[0], 0.576f + 1e-4f);
    } else {
      EXPECT_TRUE(sizes.empty());
      EXPECT_EQ(h.count("sparks"), 1u);
    }
  }
}

TEST(BallisticsSim, KilledOnlyFromAliveToDead) {
  Hall h;
  const glm::vec3 head = h.at(R::HEAD);
  std::vector<TraceResult::Step> log;
  const TraceResult first = h.fire(head - glm::vec3(0, 0, 10), {0, 0, 1}, log);
  ASSERT_TRUE(h.body->is_dead());
  EXPECT_TRUE(first.killed);
  EXPECT_EQ(first.ragdoll.get(), h.body);
  // Emptied so that the check below speaks for the second shot alone.
  log.clear();
  const TraceResult again = h.fire(h.at(R::CHEST) - glm::vec3(0, 0, 10), {0, 0, 1}, log);
  // The second round did meet something, so killed is false because the body was already dead, not
  // because of a miss.
  EXPECT_FALSE(log.empty());
  EXPECT_FALSE(again.killed);
}

TEST(BallisticsSim, FiveGibsInARowStopTheRoundAtTheFifth) {
  Hall h;
  Rng rng{7};
  auto skin = Material::lit({0.8f, 0.6f, 0.5f, 1.0f});
  auto flesh = Material::lit({0.45f, 0.04f, 0.05f, 1.0f});
  std::vector<Gib*> gibs;
  // Six in a row, 1 m apart from z = 2 to 7; the sixth is there to show that the round does not
  // reach it.
  for (int i = 0; i < 6; ++i) {
    auto g = std::make_unique<Gib>();
    g->setup(glm::vec3(0.1f), skin, flesh, nullptr, {0, 0, 1}, rng);
    g->set_mass(0.5f);
    // Keeps them in line with the shot during the tick.
    g->set_gravity_scale(0.0f);
    g->set_position({3, 1, 2.0f + float(i)});
    gibs.push_back(h.scene.root()->add_child(std::move(g)));
  }
  h.step(1.0 / 120.0);
  std::vector<TraceResult::Step> log;
  const TraceResult r = h.fire({3, 1, 0}, {0, 0, 1}, log);
  ASSERT_EQ(log.size(), 5u);
  for (const auto& s : log) {
    EXPECT_EQ(s.what, What::GIB);
    EXPECT_FLOAT_EQ(s.damage, 38.0f);  // gibs take nothing off the round
  }
  // The fifth stands at z = 6 and is 0.1 deep, so its near face is at 5.95.
  EXPECT_NEAR(r.pos.z, 5.95f, 1e-3f);  // the fifth gib's entry
  for (int i = 0; i < 5; ++i) EXPECT_GT(gibs[size_t(i)]->linear_velocity().z, 0.0f);
  EXPECT_NEAR(glm::length(gibs[5]->linear_velocity()), 0.0f, 1e-4f);
}

TEST(BallisticsSim, BadInputCastsNothing) {
  Hall h;
  const float inf = std::numeric_limits<float>::infinity();
  for (const auto& [from, dir] : std::vector<std::pair<glm::vec3, glm::vec3>>{
           {{0, 1, -5}, {0, 0, 0}}, {{0, 1, -5}, {0, std::nanf(""), 1}}, {{inf, 1, -5}, {0, 0, 1}}}) {
    std::vector<const PhysicsBody*> exclude;
    std::vector<TraceResult::Step> log;
    // Calls trace() directly, since fire() would normalize the zero direction into NaN and that
    // case would no longer be tested.
    const TraceResult r = Ballistics::trace(h.space(), from, dir, Calibers::RIFLE, exclude, NPC_MASK, &log);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(r.ragdoll);
  }
}

TEST(BallisticsSim, TracerDrawsAFadingStreakForPathsFromHalfAMetre) {
  Hall h;
  Node* parent = h.scene.root();
  // 0.4 m is too short and gives no streak, while exactly 0.5 m below does. A refused path is not
  // announced either.
  EXPECT_EQ(Ballistics::tracer(parent, {0, 1, 0}, {0, 1, 0.4f}), nullptr);
  EXPECT_EQ(Ballistics::tracer(parent, {0, 1, 0}, {0, std::nanf(""), 2}), nullptr);
  EXPECT_EQ(h.count("tracer"), 0u);

  auto* streak = dynamic_cast<MeshInstance3D*>(Ballistics::tracer(parent, {0, 1, 0}, {0, 1, 0.5f}));
  ASSERT_NE(streak, nullptr);
  ASSERT_EQ(h.count("tracer"), 1u);
  EXPECT_EQ(h.fx.back().second, nlohmann::json::array({{0, 1, 0}, {0, 1, 0.5f}}));
  EXPECT_FALSE(streak->cast_shadow());
  // The node sits at the middle of the path: 0.5 / 2 = 0.25.
  EXPECT_LT(glm::length(streak->global_position() - glm::vec3(0, 1, 0.25f)), 1e-5f);
  // The long axis lies along the path, and the drawn streak spans it end to end.
  EXPECT_NEAR(std::abs(glm::normalize(streak->global_transform().basis.z()).z), 1.0f, 1e-5f);
  ASSERT_NE(streak->mesh(), nullptr);
  // The box is in the mesh's own units; multiplied by the length of the basis axis it gives metres
  // in the world.
  EXPECT_NEAR(streak->mesh()->aabb().size.z * glm::length(streak->global_transform().basis.z()), 0.5f, 1e-4f);
  EXPECT_NEAR(streak->mesh()->aabb().size.x * glm::length(streak->global_transform().basis.x()),
              Ballistics::TRACER_WIDTH, 1e-5f);
  Handle<MeshInstance3D> held(streak);
  h.step(0.1);
  EXPECT_FALSE(held);

  // At 20 frames a second its 0.06 s fall between two frames: the next frame still shows it,
  // at half its opacity or more, and the one after has freed it.
  auto* late = dynamic_cast<MeshInstance3D*>(Ballistics::tracer(parent, {0, 1, 0}, {0, 1, 5}));
  ASSERT_NE(late, nullptr);
  Handle<MeshInstance3D> kept(late);
  std::vector<float> drawn;
  // Samples the opacity once per drawn frame, going through the handle so that a streak already
  // gone is not touched.
  h.scene.draw_hook = [&](double) {
    if (MeshInstance3D* m = kept.get()) drawn.push_back(m->material_override()->albedo.w);
  };
  for (int i = 0; i < 3; ++i) h.scene.iterate(0.05);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_GE(drawn[0], 0.4f);
}

// A faded streak is kept and laid along a later path under the same parent, shown again at full
// colour; what held it reads it as gone. Streaks made past the cap are freed when they fade.
TEST(BallisticsSim, FadedTracersAreLaidAlongLaterPathsUpToTheCap) {
  Hall h;
  Node* parent = h.scene.root();
  auto* first = dynamic_cast<MeshInstance3D*>(Ballistics::tracer(parent, {0, 1, 0}, {0, 1, 5}));
  ASSERT_NE(first, nullptr);
  Handle<MeshInstance3D> held(first);
  h.step(0.1);
  EXPECT_FALSE(held);
  // The raw pointer may still be used although the handle is empty, because the node is hidden and
  // not freed.
  EXPECT_FALSE(first->is_visible()) << "kept hidden";
  auto* next = dynamic_cast<MeshInstance3D*>(Ballistics::tracer(parent, {2, 1, 0}, {2, 1, 8}));
  EXPECT_EQ(next, first) << "the faded streak draws the next path";
  EXPECT_TRUE(next->is_visible());
  // The fade had lowered the opacity, so reuse has to restore it.
  EXPECT_FLOAT_EQ(next->material_override()->albedo.w, Ballistics::TRACER_COLOR.w);
  EXPECT_LT(glm::length(next->global_position() - glm::vec3(2, 1, 4)), 1e-5f);
  h.step(0.1);

  // Counts by name among the children, so hidden streaks kept for later are included.
  auto streaks = [&] {
    size_t n = 0;
    for (const auto& c : parent->children()) n += c->name() == "Tracer";
    return n;
  };
  const size_t many = Ballistics::KEPT_STREAKS + 20;
  // No tick runs in between, so none of these has faded and can serve another.
  for (size_t i = 0; i < many; ++i) Ballistics::tracer(parent, {0, 1, 0}, {0.01f * float(i), 1, 5});
  // The streak kept from before is one of them; had it not been taken up again, there would be one
  // more.
  EXPECT_EQ(streaks(), many);
  h.step(0.1);
  EXPECT_EQ(streaks(), Ballistics::KEPT_STREAKS) << "the ones past the cap are freed";
}

}  // namespace
