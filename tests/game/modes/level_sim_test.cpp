#include <gtest/gtest.h>

#include <set>

#include "game/modes/level.h"
#include "platform/nav/nav_map.h"
#include "platform/nav/nav_service.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"

namespace {
// One hall, built once for the whole suite: building bakes two navigation maps.
class HallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scene = new Scene();
    hall = scene->root()->add_child(std::make_unique<Level>());
  }
  static void TearDownTestSuite() {
    delete scene;
    scene = nullptr;
  }
  static NavMap& walk_map() { return scene->world().service<NavService>().map(); }
  // Whether a path reaches its goal (an unreachable goal ends the path at the nearest reachable point).
  static bool reaches(const NavMap& map, glm::vec3 from, glm::vec3 to) {
    const auto path = map.path(from, to);
    return !path.empty() && glm::distance(path.back(), map.closest_point(to)) < 0.3f &&
           glm::distance(map.closest_point(to), to) < 0.5f;
  }
  static Scene* scene;
  static Level* hall;
};
Scene* HallTest::scene = nullptr;
Level* HallTest::hall = nullptr;
}  // namespace

TEST_F(HallTest, RigidBodiesComeInBuildOrderCratesFirstGunsLast) {
  std::vector<std::string> names;
  for (const auto& c : hall->children())
    if (dynamic_cast<RigidBody*>(c.get())) names.push_back(c->name());
  ASSERT_EQ(names.size(), 19u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(names[size_t(i)], "Prop");
  for (int i = 5; i < 8; ++i) EXPECT_EQ(names[size_t(i)], "Barrel");
  EXPECT_EQ(names[8], "Prop");
  const char* guns[] = {"Gun0_Pistol",  "Gun1_Pistol", "Gun2_Rifle",  "Gun3_Rifle", "Gun4_Shotgun",
                        "Gun5_Shotgun", "Gun6_Sniper", "Gun7_Sniper", "Gun8_AK-74", "Gun9_AK-74"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(names[size_t(9 + i)], guns[i]);
  EXPECT_EQ(scene->group_size("weapon"), 10u);
}

TEST_F(HallTest, CoverGroupDropPointsSpawnsAndHighSpots) {
  EXPECT_EQ(scene->group_size("cover"), 10u);
  ASSERT_EQ(hall->drop_points.size(), 7u);
  EXPECT_EQ(hall->drop_points[5].pos, glm::vec3(15, 6.1f, -16.5f));
  EXPECT_EQ(hall->spawn_points.size(), 10u);
  EXPECT_NEAR(hall->spawn_points[0].y, 0.02f, 1e-6);
  const auto high = hall->high_spots();
  ASSERT_EQ(high.size(), 2u);
  EXPECT_NEAR(glm::distance(high[0], glm::vec3(15, 6.1f, -13.5f)), 0.0f, 1e-5);
  EXPECT_NEAR(glm::distance(high[1], glm::vec3(-5, 3.05f, -16.4f)), 0.0f, 1e-5);
  // The blood film is the last child, after the merged looks.
  EXPECT_EQ(hall->child(hall->child_count() - 1)->name(), "BloodFilm");
}

TEST_F(HallTest, OneMergedLookPerMaterial) {
  std::set<const Material*> mats;
  int looks = 0;
  for (const auto& c : hall->children()) {
    auto* m = dynamic_cast<MeshInstance3D*>(c.get());
    if (!m || m->name() != "Look") continue;
    ++looks;
    ASSERT_EQ(m->mesh()->surface_count(), 1);
    mats.insert(m->mesh()->surface_material(0).get());
  }
  EXPECT_EQ(looks, 6);  // floor, wall, block, dark, orange, rail
  EXPECT_EQ(mats.size(), 6u);
  // No box look is left on the static boxes themselves.
  for (const auto& c : hall->children())
    if (dynamic_cast<StaticBody*>(c.get())) {
      for (const auto& cc : c->children()) EXPECT_EQ(dynamic_cast<MeshInstance3D*>(cc.get()), nullptr);
    }
}

TEST_F(HallTest, NavigationConnectsPitAndTowerForWalkersButNotForWideGroups) {
  const NavMap& walk = walk_map();
  ASSERT_TRUE(walk.has_mesh());
  const glm::vec3 pit_floor(11, -3, 3), floor(-6, 0, 6), tower_deck(15, 6, -15);
  EXPECT_TRUE(reaches(walk, pit_floor, floor));  // up the pit ramp
  EXPECT_TRUE(reaches(walk, floor, pit_floor));
  EXPECT_TRUE(reaches(walk, hall->spawn_points[1], tower_deck));
  ASSERT_TRUE(Level::wide_map);
  const NavMap& wide = *Level::wide_map.get();
  // The 1.2 m pit ramp and the 1.4 m tower ramp and bridge are too narrow at 1 m radius.
  EXPECT_FALSE(reaches(wide, pit_floor, floor));
  EXPECT_FALSE(reaches(wide, hall->spawn_points[1], tower_deck));
  EXPECT_TRUE(reaches(wide, {-6, 0, 6}, {4, 0, 8}));
}

TEST(LevelCover, AutomaticCoverRule) {
  // A bare arena: the hall's geometry replaced by the boxes under test.
  struct Bare : Level {
    void _build_geometry() override {
      box({4, 1.5f, 4}, {0, 0.75f, 0}, _block_mat);                // cover
      box({4, 1.0f, 4}, {8, 0.5f, 0}, _block_mat);                 // too low
      box({3, 1.5f, 0.6f}, {-8, 0.75f, 0}, _block_mat);            // too thin
      box({3, 1.2f, 0.6f}, {-8, 0.6f, 8}, _block_mat, {}, true);   // thin, built as cover
      box({4, 1.5f, 4}, {0, 0.75f, 8}, _block_mat, {0.3f, 0, 0});  // sloped
    }
    void _fill_spawn_points() override {}
  };
  Scene scene;
  Handle<NavMap> old_wide;
  auto* level = scene.root()->add_child(std::make_unique<Bare>());
  std::vector<bool> cover;
  for (const auto& c : level->children())
    if (dynamic_cast<StaticBody*>(c.get())) cover.push_back(c->is_in_group("cover"));
  EXPECT_EQ(cover, (std::vector<bool>{true, false, false, true, false}));
  EXPECT_TRUE(level->high_spots().empty());  // fewer than 6 drop points
  // Leaving the tree frees the wide map.
  ASSERT_TRUE(Level::wide_map);
  scene.root()->remove_child(level);
  EXPECT_FALSE(Level::wide_map);
}

TEST(LevelWeapons, PointsNamingNoGunPlaceNothing) {
  struct Armed : Level {
    void _build_geometry() override {
      box({20, 1, 20}, {0, -0.5f, 0}, _floor_mat);
      weapon_points = {
          {{0, 0, 0}, -1, 0.0f}, {{1, 0, 0}, 1, 0.0f}, {{2, 0, 0}, 6, 0.0f}, {{3, 0, 0}, 99, 0.0f}};
    }
    void _fill_spawn_points() override {}
  };
  Scene scene;
  auto* level = scene.root()->add_child(std::make_unique<Armed>());
  std::vector<std::string> guns;
  for (const auto& c : level->children())
    if (dynamic_cast<RigidBody*>(c.get())) guns.push_back(c->name());
  EXPECT_EQ(guns, std::vector<std::string>{"Gun1_Rifle"});
}
