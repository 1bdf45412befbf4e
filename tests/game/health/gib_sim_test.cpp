// Gibs simulated at the 120 Hz tick on a floor slab built as the hall builds its own (layer 1,
// mask 0): building, landings, the population cap and cuts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/health/gib.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"
#include "platform/random/rng.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"

namespace {

struct GibSim : ::testing::Test {
  Scene scene;
  Rng rng{7};
  std::shared_ptr<Material> skin = Material::lit({0.8f, 0.6f, 0.5f, 1.0f});
  std::shared_ptr<Material> flesh = Material::lit({0.45f, 0.04f, 0.05f, 1.0f});
  std::shared_ptr<Material> bone = Material::lit({0.93f, 0.89f, 0.8f, 1.0f});
  std::vector<std::pair<std::string, nlohmann::json>> fx;

  void SetUp() override {
    GameSettings::init();
    Game::get().reset();
    Game::get().net_hook = [this](const std::string& kind, const nlohmann::json& args) {
      fx.emplace_back(kind, args);
    };
    auto floor = std::make_unique<StaticBody>("Floor");
    floor->set_position({0, -0.5f, 0});
    floor->set_collision_layer(1);
    floor->set_collision_mask(0);
    floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(200, 1, 200)));
    scene.root()->add_child(std::move(floor));
  }
  void TearDown() override { Game::get().net_hook = nullptr; }

  Gib* make(const glm::vec3& at, const glm::vec3& size = glm::vec3(0.1f), bool kept = false,
            bool with_bone = false) {
    auto g = std::make_unique<Gib>();
    g->setup(size, skin, flesh, with_bone ? bone : nullptr, {0, 0, 1}, rng);
    g->set_mass(0.5f);
    g->keep = kept;
    g->set_position(at);
    return scene.root()->add_child(std::move(g));
  }
  // Lets the gib land flat on the floor at `speed` where it lies, from 5 mm above the floor.
  void land(Gib* g, float speed) {
    const float x = g->global_position().x;
    g->set_gravity_scale(0.0f);
    g->set_global_transform(Transform3D(glm::vec3(x, 1.0f, 0)));
    g->set_linear_velocity({0, 0, 0});
    g->set_angular_velocity({0, 0, 0});
    scene.step_many(3);  // off the floor: the next touch is a new contact
    g->set_global_transform(Transform3D(glm::vec3(x, 0.5f * g->_size.y + 0.005f, 0)));
    g->set_linear_velocity({0, -speed, 0});
    g->set_gravity_scale(1.0f);
    scene.step_many(60);
  }
  std::vector<float> splat_sizes() const {
    std::vector<float> out;
    for (const auto& [k, a] : fx)
      if (k == "splat") out.push_back(a[2].get<float>());
    return out;
  }
  static std::vector<MeshInstance3D*> meshes(const Node* n, bool caps) {
    std::vector<MeshInstance3D*> out;
    for (const auto& c : n->children())
      if (auto* m = dynamic_cast<MeshInstance3D*>(c.get()))
        if (m->has_meta("cap") == caps) out.push_back(m);
    return out;
  }
};

TEST_F(GibSim, SetupBuildsTheChunkItsRodAndRefusesBadSizes) {
  struct Case {
    glm::vec3 size;
    int rod_axis;  // the world axis the rod lies along
  };
  const Case cases[] = {{{0.1f, 0.3f, 0.1f}, 1}, {{0.3f, 0.1f, 0.2f}, 0}, {{0.2f, 0.2f, 0.3f}, 2}};
  for (const Case& c : cases) {
    Gib g;
    g.setup(c.size, skin, flesh, bone, {1, 0, 0}, rng);
    const auto m = meshes(&g, false);
    ASSERT_EQ(m.size(), 3u);  // skin, flesh, bone
    EXPECT_EQ(m[0]->material_override(), skin);
    // The flesh block is 0.88 of the size, shifted toward the body's inside.
    EXPECT_NEAR(m[1]->position().x, 0.14f * c.size.x, 1e-6f);
    EXPECT_NEAR(m[1]->mesh()->aabb().size.x, 0.88f * c.size.x, 1e-5f);
    const glm::vec3 rod = glm::abs(m[2]->basis().xform(m[2]->mesh()->aabb().size));
    const float longest = std::max({c.size.x, c.size.y, c.size.z});
    EXPECT_NEAR(rod[c.rod_axis], 1.15f * longest, 1e-4f);
    EXPECT_NEAR(rod[(c.rod_axis + 1) % 3], 0.022f, 1e-4f);
    const float base = std::clamp(glm::length(c.size) * 1.6f, 0.1f, 0.35f);
    EXPECT_GE(g._splat_size, 0.8f * base - 1e-6f);
    EXPECT_LE(g._splat_size, 1.2f * base + 1e-6f);
    EXPECT_EQ(g.collision_layer(), 8u);
    EXPECT_EQ(g.collision_mask(), 15u);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const glm::vec3& bad :
       {glm::vec3(0.1f, 0.0f, 0.1f), glm::vec3(-0.1f, 0.1f, 0.1f), glm::vec3(nan, 0.1f, 0.1f)}) {
    Gib g;
    g.setup(bad, skin, flesh, bone, {1, 0, 0}, rng);
    EXPECT_EQ(g.child_count(), 0u);
  }
}

TEST_F(GibSim, LandingsWobbleDentAndSplatTwiceAtMost) {
  // Below 1 m/s a landing does nothing at all.
  Gib* soft = make({-2, 1, 0});
  land(soft, 0.8f);
  EXPECT_EQ(soft->_dented, 0.0f);
  EXPECT_EQ(soft->_wob_amp, 0.0f);
  // Slow: a wobble and a dent, no blood.
  Gib* slow = make({0, 1, 0});
  land(slow, 1.2f);
  EXPECT_GT(slow->_dented, 0.0f);
  EXPECT_TRUE(splat_sizes().empty());
  slow->_wob_amp = 0.0f;  // let the dent show alone
  scene.step();
  const Transform3D rest = slow->_rest[0].second;
  EXPECT_FALSE(slow->_rest[0].first->transform() == rest);

  // Fast: a full splat, a 0.6 one, then none; dents add up to 0.15 and no further.
  fx.clear();
  Gib* fast = make({2, 1, 0});
  const float full = fast->_splat_size;
  for (int i = 0; i < 5; ++i) land(fast, 3.0f);
  const std::vector<float> sizes = splat_sizes();
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_FLOAT_EQ(sizes[0], full);
  EXPECT_FLOAT_EQ(sizes[1], 0.6f * full);
  EXPECT_NEAR(fast->_dented, Gib::DENT_MOST, 1e-6f);
  // The chunk is shorter along the landing axis (its y) by the dents.
  fast->_wob_amp = 0.0f;
  scene.step();
  const glm::vec3 y_axis = fast->_rest[0].first->basis().y();
  EXPECT_LT(glm::length(y_axis), 0.9f);

  // After 6 s it settles: no per-tick work and no reaction to landings.
  scene.step_many(int(6.5 * 120));
  EXPECT_FALSE(slow->is_ticking());
  EXPECT_FALSE(slow->contact_monitor());
  fx.clear();
  land(slow, 3.0f);
  EXPECT_TRUE(splat_sizes().empty());
}

TEST_F(GibSim, AtLowTheSixtyFirstLooseGibStartsTheOldestVanishing) {
  GameSettings::blood = 0;  // "LOW": 60 loose gibs
  ASSERT_EQ(GameSettings::gibs_max(), 60);
  std::vector<Gib*> gibs;
  for (int i = 0; i < 60; ++i) gibs.push_back(make({0.15f * float(i), 0.05f, 0}, glm::vec3(0.05f)));
  Gib* link = make({0, 0.05f, 2}, glm::vec3(0.05f), true);  // a gut link: never counted
  scene.step();
  for (Gib* g : gibs) ASSERT_FALSE(g->_vanishing);
  EXPECT_EQ(Gib::loose().size(), 60u);

  Gib* last = make({0, 0.05f, -2}, glm::vec3(0.05f));
  EXPECT_TRUE(gibs[0]->_vanishing);
  EXPECT_FALSE(gibs[1]->_vanishing);
  EXPECT_FALSE(last->_vanishing);
  EXPECT_FALSE(link->_vanishing);
  EXPECT_EQ(gibs[0]->collision_layer(), 0u);
  EXPECT_EQ(gibs[0]->collision_mask(), 0u);
  EXPECT_TRUE(gibs[0]->is_frozen());
  EXPECT_EQ(Gib::loose().size(), 60u);

  Handle<Gib> oldest(gibs[0]);
  MeshInstance3D* mesh = meshes(gibs[0], false)[0];
  scene.step_many(30);  // a quarter of a second: half-way down
  const float scale = glm::length(mesh->basis().x());
  EXPECT_LT(scale, 0.9f);
  EXPECT_GT(scale, 0.1f);
  scene.step_many(40);
  EXPECT_FALSE(oldest);
  EXPECT_TRUE(Handle<Gib>(link));
}

TEST_F(GibSim, ACutChunkShowsThePlainMaterialOnBothFacesAndKeepsIt) {
  Gib* g = make({0, 1, 0}, {0.1f, 0.2f, 0.1f});
  g->set_gravity_scale(0.0f);
  g->set_mass(1.0f);
  g->set_linear_velocity({1, 0, 0});
  scene.step();
  const size_t before = scene.root()->child_count();
  EXPECT_EQ(g->cut(Slicer::Plane{{0, 1, 0}, 1.097f}), nullptr);  // a 3 % shave
  EXPECT_EQ(scene.root()->child_count(), before);

  Gib* piece = g->cut(Slicer::Plane{{0, 1, 0}, 0.95f});
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->parent(), g->parent());
  ASSERT_TRUE(g->_has_cut_mats);
  const std::shared_ptr<Material> plain = g->_cut_mats.first;
  EXPECT_EQ(plain->albedo, Gib::CUT_COLOR);
  for (Gib* side : {g, piece}) {
    const auto caps = meshes(side, true);
    ASSERT_FALSE(caps.empty());
    for (MeshInstance3D* c : caps) EXPECT_EQ(c->mesh()->surface_material(0), Slicer::both_sides(plain));
  }
  // Skin and flesh blocks together: about three quarters stay.
  EXPECT_NEAR(g->mass(), 0.76f, 0.03f);
  EXPECT_NEAR(g->mass() + piece->mass(), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(piece->linear_velocity().x, g->linear_velocity().x);
  EXPECT_NEAR(piece->_size.y, 0.05f, 0.01f);

  // The next cut of the same gib uses the same plain material.
  Gib* third = g->cut(Slicer::Plane{{1, 0, 0}, 0.0f});
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(g->_cut_mats.first, plain);
  for (MeshInstance3D* c : meshes(third, true))
    EXPECT_EQ(c->mesh()->surface_material(0), Slicer::both_sides(plain));
  // Pieces never fall under the least mass.
  third->set_mass(0.05f);
  Gib* tiny = third->cut(Slicer::Plane{{0, 0, 1}, 0.03f});
  ASSERT_NE(tiny, nullptr);
  EXPECT_GE(tiny->mass(), Gib::CUT_MIN_MASS);
  int sprays = 0;
  for (const auto& [k, a] : fx) sprays += k == "spray" && a[2] == 6;
  EXPECT_EQ(sprays, 3);

  // A round passing through pushes the piece with 0.8 of its impulse and sprays 4 drops.
  fx.clear();
  const glm::vec3 before_v = piece->linear_velocity();
  piece->hit(piece->global_transform().xform(piece->center_of_mass()), {0, 0, 1}, 0.5f);
  EXPECT_NEAR(piece->linear_velocity().z - before_v.z, 0.4f / piece->mass(), 1e-3f);
  ASSERT_FALSE(fx.empty());
  EXPECT_EQ(fx[0].first, "spray");
  EXPECT_EQ(fx[0].second[2], 4);
}

}  // namespace

namespace {

// Chunks of 0.1 m thrown at 8 m/s into a wall 1 m away, one per seed: the first splat is on the
// wall at the chunk's full splat size, a second (on the floor, when it lands fast enough) at 0.6
// of it, and never more. Prints the sizes per seed.
TEST_F(GibSim, ChunksThrownAtAWallSplatItAtFullSize) {
  auto wall = std::make_unique<StaticBody>("Wall");
  wall->set_position({0, 1.5f, -2.25f});
  wall->set_collision_layer(1);
  wall->set_collision_mask(0);
  wall->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(6, 3, 0.5f)));
  scene.root()->add_child(std::move(wall));
  for (int seed = 1; seed <= 10; ++seed) {
    fx.clear();
    rng.set_seed(uint64_t(seed));
    Gib* g = make({0, 1.0f, -1.0f});
    g->set_linear_velocity({0, 0, -8});
    const float full = g->_splat_size;
    scene.step_many(3 * 120);
    std::vector<std::pair<float, glm::vec3>> splats;
    for (const auto& [k, a] : fx)
      if (k == "splat") splats.emplace_back(a[2].get<float>(), glm::vec3(a[1][0], a[1][1], a[1][2]));
    std::printf("seed %2d: splat size %.4f m", seed, full);
    for (const auto& [size, n] : splats) std::printf(" | %.4f on (%.2f, %.2f, %.2f)", size, n.x, n.y, n.z);
    std::printf("\n");
    ASSERT_FALSE(splats.empty()) << "seed " << seed;
    ASSERT_LE(splats.size(), 2u);
    EXPECT_FLOAT_EQ(splats[0].first, full);
    EXPECT_NEAR(splats[0].second.z, 1.0f, 1e-3f);  // the wall's face
    if (splats.size() == 2) {
      EXPECT_FLOAT_EQ(splats[1].first, 0.6f * full);
    }
    g->free_later();
    scene.step();
  }
}

}  // namespace
