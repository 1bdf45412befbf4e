// Arenas built from custom maps: the shell and the pieces, the points laid out in play, and the
// frozen, marked arena of edit mode.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/modes/custom_level.h"
#include "game/modes/map_pieces.h"
#include "game/modes/map_store.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"
#include "platform/nav/nav_service.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/cylinder_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/label_3d.h"
#include "platform/scene/scene.h"

namespace {
PieceRecord piece(const char* t, double x, double z, int r = 0, double y = 0.0, std::optional<int> k = {}) {
  return {t, {x, y, z}, r, k};
}

MapRecord map_of(int size, std::vector<PieceRecord> pieces) {
  MapRecord m = MapPieces::blank("TEST");
  m.size = size;
  m.pieces = std::move(pieces);
  return m;
}

// One arena in a scene of its own.
struct Built {
  Scene scene;
  CustomLevel* level = nullptr;

  explicit Built(const MapRecord& map, bool editing = false, bool shell = true) {
    auto l = std::make_unique<CustomLevel>(map, editing);
    l->shell = shell;
    level = scene.root()->add_child(std::move(l));
  }
  template <class T>
  std::vector<T*> children() const {
    std::vector<T*> out;
    for (const auto& c : level->children())
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  const NavMap& walk() { return scene.world().service<NavService>().map(); }
  bool reaches(const glm::vec3& from, const glm::vec3& to) {
    const auto path = walk().path(from, to);
    return !path.empty() && glm::distance(path.back(), to) < 0.5f;
  }
  void run(double seconds) {
    for (int i = 0; i < int(seconds * Scene::TICKS_PER_SECOND); ++i) scene.step();
  }
};

void expect_near(const glm::vec3& got, const glm::vec3& want, const char* what) {
  EXPECT_LT(glm::distance(got, want), 1e-4f)
      << what << ": (" << got.x << ", " << got.y << ", " << got.z << ")";
}
}  // namespace

TEST(CustomLevel, ArenaInPlay) {
  const MapRecord arena = *MapStore::load_map("builtin:arena");
  Built a(arena);
  CustomLevel& l = *a.level;
  EXPECT_EQ(l.half_size(), 15.0f);
  expect_near(l.player_spawn, {0, 0.1f, 12}, "player spawn");
  expect_near(l.battle_point(), {-3, 0, 0}, "battle point");
  ASSERT_EQ(l.high_spots().size(), 1u);
  expect_near(l.high_spots()[0], {0, 2.52f, 0}, "high spot");
  // Both ramps' ends close the +z and -z edges; the pillar leaves the -x one open.
  ASSERT_EQ(l.drop_points.size(), 1u);
  expect_near(l.drop_points[0].pos, {-1.4f, 2.55f, 0}, "drop point");
  expect_near(l.drop_points[0].dir, {-1, 0, 0}, "drop direction");
  ASSERT_FALSE(l.spawn_points.empty());
  for (const glm::vec3& p : l.spawn_points) {
    EXPECT_GT(glm::distance(p - glm::vec3(0, 0.02f, 0), glm::vec3(0, 0, 12)), CustomLevel::PLAYER_CLEAR);
    EXPECT_FLOAT_EQ(p.y, 0.02f);
  }
  // Six guns, one of each, and the same six on a second build.
  ASSERT_EQ(l.weapon_points.size(), 6u);
  Built again(arena);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(l.weapon_points[i].gun, int(i));
    EXPECT_EQ(l.weapon_points[i].pos, again.level->weapon_points[i].pos);
    EXPECT_EQ(l.weapon_points[i].yaw, again.level->weapon_points[i].yaw);
  }
  // Rigid bodies: the crates and barrels in piece order, then the guns.
  std::vector<std::string> rigid;
  for (RigidBody* b : a.children<RigidBody>()) rigid.push_back(b->name());
  EXPECT_EQ(rigid,
            (std::vector<std::string>{"Prop", "Prop", "Prop", "Barrel", "Barrel", "Gun0_Pistol", "Gun1_Rifle",
                                      "Gun2_Shotgun", "Gun3_Sniper", "Gun4_AK-74", "Gun5_M4A1"}));
  // Six low walls, four blocks and the platform; not the ramps, pillars or shell.
  EXPECT_EQ(a.scene.group_size("cover"), 11u);
  EXPECT_EQ(l.child(l.child_count() - 1)->name(), "BloodFilm");
  // The platform is walked onto up either ramp.
  EXPECT_TRUE(a.reaches({0, 0, 12}, {0, 2.5f, 0}));
  EXPECT_TRUE(a.reaches({0, 0, -12}, {0, 2.5f, 0.5f}));
}

TEST(CustomLevel, ShellWallsPostsAndNames) {
  Built a(map_of(1, {}));
  const std::vector<StaticBody*> bodies = a.children<StaticBody>();
  ASSERT_EQ(bodies.size(), 9u);
  const glm::vec3 centres[] = {{0, -0.5f, 0},         {0, 3.5f, -23},        {0, 3.5f, 23},
                               {-23, 3.5f, 0},        {23, 3.5f, 0},         {-22.7f, 3.5f, -22.7f},
                               {-22.7f, 3.5f, 22.7f}, {22.7f, 3.5f, -22.7f}, {22.7f, 3.5f, 22.7f}};
  for (size_t i = 0; i < 9; ++i) expect_near(bodies[i]->global_position(), centres[i], "shell box");
  std::vector<std::string> texts;
  for (Label3D* l : a.children<Label3D>()) texts.push_back(l->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"TEST", "ZEMRO SANDBOX"}));
  expect_near(a.children<Label3D>()[0]->global_position(), {0, 5.4f, 22.74f}, "name");
}

TEST(CustomLevel, MarkersSetSpotsGunsAndThePoint) {
  Built a(map_of(1, {
                        piece("platform", 10, 10),
                        piece("zemro", -5, 5),
                        piece("zemro", 5, -5, 2),
                        piece("gun", 3, 3, 1, 0.0, 2),
                        piece("gun", 10, 10, 0, 2.5, 3),
                        piece("point", 7, -7),
                        piece("player", -8, 8),
                    }));
  CustomLevel& l = *a.level;
  ASSERT_EQ(l.spawn_points.size(), 2u) << "two ragdoll markers, two spots, whatever the open floor";
  expect_near(l.spawn_points[0], {-5, 0.02f, 5}, "first spot");
  expect_near(l.spawn_points[1], {5, 0.02f, -5}, "second spot");
  expect_near(l.battle_point(), {7, 0, -7}, "battle point");
  expect_near(l.player_spawn, {-8, 0.1f, 8}, "player spawn");
  ASSERT_EQ(l.weapon_points.size(), 2u);
  EXPECT_FLOAT_EQ(l.weapon_points[0].yaw, kHalfPi);
  const std::vector<WeaponPickup*> guns = a.children<WeaponPickup>();
  ASSERT_EQ(guns.size(), 2u);
  EXPECT_EQ(guns[0]->gun_index(), 2);
  // Turned a quarter about the vertical, lying on its side: its length (-z) now runs along -x.
  const Basis lying = guns[0]->global_transform().basis;
  const Basis want = Basis::from_axis_angle({0, 1, 0}, kHalfPi) * Basis::from_axis_angle({0, 0, 1}, kHalfPi);
  for (int c = 0; c < 3; ++c) expect_near(lying.m[c], want.m[c], "gun basis column");
  expect_near(guns[1]->global_position(), {10, 2.56f, 10}, "the gun on the platform");
  a.run(1.0);
  EXPECT_NEAR(guns[1]->global_position().y, 2.5f, 0.15f) << "it lies on the platform";
}

TEST(CustomLevel, OpenFloorClosesLowEdgesOnly) {
  // A crate at x = 0 closes the 1 m cells x = -1 and 0 but not x = 1, so the nearest open cell
  // to the centre, first in order, is (1, 0).
  Built a(map_of(0, {piece("crate", 0, 0)}));
  expect_near(a.level->battle_point(), {1, 0, 0}, "battle point beside the crate");
  expect_near(a.level->player_spawn, {0, 0.1f, 12}, "the open cell nearest to 3 m from the +z wall");
}

TEST(CustomLevel, AMapWithoutOpenFloorStillHasASpot) {
  // Blocks on every 3 m cell: no open cell of either grid.
  std::vector<PieceRecord> blocks;
  for (int j = -4; j <= 4; ++j)
    for (int i = -4; i <= 4; ++i) blocks.push_back(piece("block", 3.0 * i, 3.0 * j));
  Built a(map_of(0, blocks));
  CustomLevel& l = *a.level;
  expect_near(l.player_spawn, {0, 0.1f, 12}, "player spawn");
  ASSERT_EQ(l.spawn_points.size(), 1u);
  expect_near(l.spawn_points[0], {0, 0.02f, 10}, "the spot 2 m toward -z of the start");
  EXPECT_TRUE(l.weapon_points.empty());
  expect_near(l.battle_point(), {0, 0, 0}, "the centre");
}

TEST(CustomLevel, PlatformsGiveTwoHighSpotsAndADropPointEachWithAnOpenEdge) {
  Built a(map_of(1, {
                        piece("platform", -10, 0),
                        piece("platform", 10, 0),
                        piece("block", 10, -3.5),  // closes the second platform's -z edge
                        piece("platform", 0, 20.5),
                        piece("platform", 0, 0),
                        piece("block", 0, -3.2),
                        piece("block", 0, 3.2),
                        piece("block", -3.2, 0),
                        piece("block", 3.2, 0),
                    }));
  CustomLevel& l = *a.level;
  const std::vector<glm::vec3> high = l.high_spots();
  ASSERT_EQ(high.size(), 2u);
  expect_near(high[0], {-10, 2.52f, 0}, "first high spot");
  expect_near(high[1], {10, 2.52f, 0}, "second high spot");
  ASSERT_EQ(l.drop_points.size(), 3u) << "the boxed-in platform has none";
  expect_near(l.drop_points[0].dir, {0, 0, -1}, "first platform: -z");
  expect_near(l.drop_points[1].dir, {0, 0, 1}, "second platform: +z, its -z edge closed");
  expect_near(l.drop_points[1].pos, {10, 2.55f, 1.4f}, "second platform's spot");
  expect_near(l.drop_points[2].dir, {0, 0, -1}, "third platform: -z");
}

TEST(CustomLevel, EditModeBuildsMarkersAndFreezesProps) {
  const MapRecord m = map_of(1, {
                                    piece("crate", 2, 2, 0, 2.0),
                                    piece("point", 0, 0),
                                    piece("gun", 4, 0, 1, 0.0, 4),
                                    piece("low", -4, 0),
                                });
  Built edit(m, true);
  CustomLevel& l = *edit.level;
  ASSERT_EQ(l.pieces_nodes.size(), 4u);
  // The marker: a static body on the marker layer that meets nothing, picked by a cylinder.
  ASSERT_EQ(l.pieces_nodes[1].size(), 1u);
  auto* marker = dynamic_cast<StaticBody*>(l.pieces_nodes[1][0].get());
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->collision_layer(), CustomLevel::MARKER_LAYER);
  EXPECT_EQ(marker->collision_mask(), 0u);
  ASSERT_EQ(marker->colliders().size(), 1u);
  auto* pick = dynamic_cast<const CylinderShape*>(marker->colliders()[0]->shape().get());
  ASSERT_NE(pick, nullptr);
  EXPECT_FLOAT_EQ(pick->radius(), 0.4f);
  EXPECT_FLOAT_EQ(pick->height(), 1.8f);
  EXPECT_NE(marker->find_child("Ring"), nullptr);
  auto* gun_marker = dynamic_cast<StaticBody*>(l.pieces_nodes[2][0].get());
  ASSERT_NE(gun_marker, nullptr);
  EXPECT_EQ(gun_marker->find_child("Ring"), nullptr);
  auto* gun_label = dynamic_cast<Label3D*>(gun_marker->find_child("Label"));
  ASSERT_NE(gun_label, nullptr);
  EXPECT_EQ(gun_label->text, "AK-74");
  EXPECT_TRUE(gun_label->billboard && gun_label->no_depth_test);
  expect_near(gun_marker->global_transform().basis.xform({0, 0, -1}), {-1, 0, 0}, "the nose turns with r 1");
  // Nothing of play: no guns, spots, cover, navigation, film; the battle point is unset.
  EXPECT_TRUE(edit.children<WeaponPickup>().empty());
  EXPECT_TRUE(l.spawn_points.empty() && l.weapon_points.empty() && l.drop_points.empty());
  EXPECT_EQ(edit.scene.group_size("cover"), 0u) << "not even the low wall";
  EXPECT_EQ(l.find_child("BloodFilm"), nullptr);
  EXPECT_FALSE(edit.walk().has_mesh());
  EXPECT_FALSE(Level::wide_map);
  EXPECT_FALSE(std::isfinite(l.battle_point().x));

  // A crate left in mid-air stays there while edited, and falls in play.
  Built play(m);
  auto* edited_crate = dynamic_cast<RigidBody*>(l.pieces_nodes[0][0].get());
  auto* played_crate = play.children<RigidBody>()[0];
  ASSERT_NE(edited_crate, nullptr);
  edit.run(1.5);
  play.run(1.5);
  EXPECT_NEAR(edited_crate->global_position().y, 2.3f, 1e-4f);
  EXPECT_NEAR(played_crate->global_position().y, 0.3f, 0.05f);
}

TEST(CustomLevel, BuildPieceAddsTheLastChildren) {
  Built a(map_of(1, {}), true, false);
  EXPECT_EQ(a.level->child_count(), 0u) << "no shell";
  a.level->build_piece(piece("wall", 0, 0));
  const std::vector<Handle<Node>> door = a.level->build_piece(piece("door", 4, 0, 1));
  // Two sides, a lintel and the strip under it; the sides lie along z after the turn.
  ASSERT_EQ(door.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(door[i].get(), a.level->child(1 + i));
  expect_near(dynamic_cast<StaticBody*>(door[0].get())->global_position(), {4, 1.5f, 1.35f}, "first side");
}
