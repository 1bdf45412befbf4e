/*
 * Builds cemeteries in scenes and checks what the build left there: points, prop counts, rigid
 * bodies, flames, clear sight lines and the night environment. The fixture's cases share one
 * cemetery and read it without stepping its scene, so bodies are still where the build put them.
 * The repeat-build test instead makes its own through build_one and compares them as the text and
 * counts that layout_of gathers. The flicker and environment tests call static functions and need
 * no scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "game/core/game_settings.h"
#include "game/core/hall_acoustics.h"
#include "game/core/sfx.h"
#include "game/modes/cemetery.h"
#include "platform/nav/nav_map.h"
#include "platform/nav/nav_service.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/environment.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/omni_light_3d.h"
#include "platform/scene/scene.h"

namespace {
// Everything of a built cemetery that must come out the same on every peer, as text.
struct Layout {
  // Entries are joined in the order they are visited, so the same graves in another order also
  // count as a difference.
  std::string graves, lights, bodies;
  // Prop name to number of instances; where the instances stand is not recorded here.
  std::map<std::string, size_t> props;
};

std::string fmt(const glm::vec3& p) {
  char b[64];
  // Five decimals hide differences too small to show in the text: 1.6f gives "1.60000".
  std::snprintf(b, sizeof b, "%.5f %.5f %.5f;", p.x, p.y, p.z);
  return b;
}

Layout layout_of(const Cemetery& c) {
  Layout out;
  for (const glm::vec3& p : c.rise_points) out.graves += fmt(p);
  for (const auto& f : c.flames()) out.lights += fmt(f.light->global_position()) + std::to_string(f.phase);
  for (const auto& child : c.children()) {
    // Looks at direct children alone; a child that is no RigidBody gives null and is passed over.
    if (auto* b = dynamic_cast<RigidBody*>(child.get()))
      out.bodies += b->name() + " " + fmt(b->global_position());
  }
  for (const auto& [name, list] : c.props()) out.props[name] = list.size();
  return out;
}

// One cemetery, built once for the suite (building bakes two navigation maps).
class CemeteryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scene = new Scene();
    // The scene's root takes ownership, so cemetery is a borrowed pointer that lives as long as
    // scene.
    cemetery = scene->root()->add_child(std::make_unique<Cemetery>());
  }
  static void TearDownTestSuite() {
    delete scene;
    scene = nullptr;
  }
  static Scene* scene;
  static Cemetery* cemetery;
};
Scene* CemeteryTest::scene = nullptr;
Cemetery* CemeteryTest::cemetery = nullptr;

Layout build_one(bool phone) {
  // The flag is global and the build depends on it, so it is set before the Cemetery is made and
  // put back for the tests that follow.
  const bool was = GameSettings::phone;
  GameSettings::phone = phone;
  Scene scene;
  auto* c = scene.root()->add_child(std::make_unique<Cemetery>());
  // The layout holds text and counts but no pointers, so it outlives the local scene.
  Layout out = layout_of(*c);
  GameSettings::phone = was;
  return out;
}
}  // namespace

TEST_F(CemeteryTest, PointsAndSizes) {
  EXPECT_EQ(cemetery->player_spawn, glm::vec3(0, 0.1f, 23));
  EXPECT_FLOAT_EQ(cemetery->half_size(), 26.5f);
  EXPECT_TRUE(cemetery->high_spots().empty());
  ASSERT_EQ(cemetery->weapon_points.size(), 6u);
  EXPECT_EQ(cemetery->weapon_points[3].gun, 4);  // the AK-74 by the east path
  ASSERT_EQ(cemetery->drop_points.size(), 3u);
  EXPECT_EQ(cemetery->drop_points[2].pos, glm::vec3(0, 4.05f, -21.4f));
  EXPECT_EQ(cemetery->spawn_points, cemetery->rise_points);
  EXPECT_EQ(cemetery->film_materials().size(), 2u);
  EXPECT_TRUE(Sfx::get().hall()->outdoors);
  EXPECT_EQ(scene->group_size("cover"), 5u);  // the mausoleum and the four crypts
  const NavMap& walk = scene->world().service<NavService>().map();
  EXPECT_GT(walk.update_count(), 0u);
  // The path from the gate reaches the mausoleum's steps.
  const auto path = walk.path(cemetery->player_spawn, {0, 0, -12.5f});
  ASSERT_FALSE(path.empty());
  // A path that is not empty could still end short of the steps, so its last point is measured
  // too.
  EXPECT_LT(glm::distance(path.back(), glm::vec3(0, 0, -12.5f)), 0.5f);
}

TEST_F(CemeteryTest, PropCountsAndInstancedNodes) {
  const std::map<std::string, size_t> fixed = {
      {"fence_iron", 78}, {"fence_iron_pillar", 4}, {"gate", 1},    {"fence_wood", 14}, {"lamp", 4},
      {"tree_0", 13},     {"tree_1", 14},           {"tree_2", 13}, {"tree_3", 13}};
  const Layout l = layout_of(*cemetery);
  for (const auto& [name, n] : fixed) EXPECT_EQ(l.props.at(name), n) << name;
  EXPECT_EQ(cemetery->props().front().first, "fence_iron");  // in order of first use
  size_t stones = 0;
  // A kind that was never placed has no entry and counts as 0, where at() alone would throw. The
  // sum must match the rise points: one stone to a grave.
  for (const char* s : {"headstone", "headstone_broken", "cross", "cross_broken"})
    stones += l.props.count(s) ? l.props.at(s) : 0;
  EXPECT_EQ(stones, cemetery->rise_points.size());
  // 6 plot graves and at most the 160 free grid spots.
  EXPECT_GT(cemetery->rise_points.size(), 6u + 120u);
  // Together with the line above this allows 127 to 166 graves.
  EXPECT_LE(cemetery->rise_points.size(), 6u + 160u);
  for (const auto& [name, list] : cemetery->props()) {
    // A prop's instances share one node named after it: the four lamps are four instances of
    // "Props_lamp".
    auto* node = dynamic_cast<InstancedMesh*>(cemetery->find_child("Props_" + name));
    ASSERT_NE(node, nullptr) << name;
    EXPECT_EQ(node->instance_count(), int(list.size()));
    EXPECT_EQ(node->cast_shadow(), name != "grass");
    // Only the grass thins out with distance.
    EXPECT_EQ(node->density_fade_end() > node->density_fade_begin(), name == "grass") << name;
  }
}

TEST_F(CemeteryTest, RigidBodiesPumpkinsFirstGunsLast) {
  std::vector<RigidBody*> bodies;
  for (const auto& c : cemetery->children())
    if (auto* b = dynamic_cast<RigidBody*>(c.get())) bodies.push_back(b);
  ASSERT_GE(bodies.size(), 2u + 6u + 6u);
  EXPECT_NEAR(bodies[0]->global_position().x, -1.5f, 1e-5);
  EXPECT_NEAR(bodies[1]->global_position().x, 1.6f, 1e-5);
  // The digit is the place among the weapon points, not the gun's index: weapon_points[3].gun is
  // 4, yet its body is "Gun3_AK-74".
  const char* guns[] = {"Gun0_Pistol", "Gun1_Rifle",  "Gun2_Shotgun",
                        "Gun3_AK-74",  "Gun4_Sniper", "Gun5_M4A1"};
  // Adding 6 to i avoids subtracting from an unsigned size. With 14 bodies i runs from 0 to 7, and
  // the guns are bodies 8 to 13.
  for (size_t i = 0; i + 6 < bodies.size(); ++i) {
    EXPECT_EQ(bodies[i]->name(), "Pumpkin");
    EXPECT_EQ(bodies[i]->collision_layer(), Level::L_PROPS);
    EXPECT_EQ(bodies[i]->collision_mask(), 1u | 2u | 4u | 8u);
  }
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(bodies[bodies.size() - 6 + i]->name(), guns[i]);
}

TEST_F(CemeteryTest, NoGraveOnTheCrossPathAndPlotMiddlesAreHeadstones) {
  for (const glm::vec3& r : cemetery->rise_points) {
    // A rise point lies 1.3 toward +z of its grave, so one at z 1.3 gives z 0 and fails below.
    const float z = r.z - 1.3f;  // the grave's own spot
    EXPECT_FALSE(std::abs(z + 3.0f) < 0.2f || std::abs(z) < 0.2f) << "grave at z " << z;
  }
  const auto& props = cemetery->props();
  // props() is a sequence of name and list pairs in order of first use, so a kind is found by
  // searching.
  auto headstones =
      std::find_if(props.begin(), props.end(), [](const auto& p) { return p.first == "headstone"; });
  ASSERT_NE(headstones, props.end());
  for (float x : {-19.0f, 19.0f}) {
    const bool found = std::any_of(
        headstones->second.begin(), headstones->second.end(),
        [x](const Transform3D& t) { return glm::distance(t.origin, glm::vec3(x, 0, -20.9f)) < 1e-4f; });
    EXPECT_TRUE(found) << "plot middle at x " << x;
  }
}

TEST_F(CemeteryTest, CryptCandlesLitGridCandlesNot) {
  const glm::vec3 crypt_candles[] = {
      {-12.8f, 0.3f, -14.95f}, {14.2f, 0.3f, -14.95f}, {-19.95f, 0.3f, 8.8f}, {19.95f, 0.3f, 16.2f}};
  int candles = 0;
  for (const auto& f : cemetery->flames()) {
    // Flames are told apart by their base value; those not at 0.55 are skipped.
    if (std::abs(f.base - 0.55f) > 1e-6f) continue;
    ++candles;
    const glm::vec3 p = f.light->global_position();
    const bool crypt = std::any_of(std::begin(crypt_candles), std::end(crypt_candles),
                                   [&p](const glm::vec3& c) { return glm::distance(c, p) < 1e-3f; });
    // A candle passes within 1e-3 of a listed crypt spot, or anywhere with z below -17.
    EXPECT_TRUE(crypt || p.z < -17.0f)
        << "a lit candle outside the crypts and plots at " << p.x << " " << p.z;
  }
  // Without this the loop would also pass if no flame had a base of 0.55.
  EXPECT_GE(candles, 4);
}

TEST_F(CemeteryTest, TheWayFromTheGateToTheStepsIsClear) {
  PhysicsWorld& physics = scene->world().service<PhysicsWorld>();
  for (float x : {-1.0f, 0.0f, 1.0f}) {
    for (float y : {0.3f, 1.0f, 1.7f}) {
      RayQuery q;
      q.from = {x, y, 25.6f};
      // Ends 0.025 beyond the face that the lower ray meets at z -12.725, so even the ray at y 0.3
      // must pass over it.
      q.to = {x, y, -12.75f};
      // Bodies on other layers do not count as blocking the way.
      q.mask = Level::L_WORLD;
      RayHit hit;
      EXPECT_FALSE(physics.intersect_ray(q, hit))
          << "blocked at x " << x << " y " << y << " z " << hit.position.z;
    }
  }
  // The same ray run on meets the steps and the mausoleum.
  RayQuery on;
  on.from = {0, 0.1f, 25.6f};
  on.to = {0, 0.1f, -20.0f};
  on.mask = Level::L_WORLD;
  RayHit hit;
  // A hit here also shows that the nine misses above do not come from a world without bodies.
  ASSERT_TRUE(physics.intersect_ray(on, hit));
  EXPECT_NEAR(hit.position.z, -12.725f, 0.01f);
}

TEST(Cemetery, TwoBuildsAlikeAndAPhoneOneDiffersOnlyInGrass) {
  const Layout a = build_one(false), b = build_one(false), phone = build_one(true);
  EXPECT_EQ(a.graves, b.graves);
  EXPECT_EQ(a.lights, b.lights);
  EXPECT_EQ(a.bodies, b.bodies);
  EXPECT_EQ(a.props, b.props);
  EXPECT_EQ(phone.graves, a.graves);
  EXPECT_EQ(phone.lights, a.lights);
  EXPECT_EQ(phone.bodies, a.bodies);
  // Takes the map by value, so the erase leaves the layout itself whole.
  auto without_grass = [](std::map<std::string, size_t> m) {
    m.erase("grass");
    return m;
  };
  EXPECT_EQ(without_grass(phone.props), without_grass(a.props));
  // at() throws on a missing name, so the phone build must still have an entry for grass.
  EXPECT_LT(phone.props.at("grass"), a.props.at("grass"));
}

TEST(Cemetery, FlickerStaysWithinEighteenPercent) {
  // Both start outside the expected range, so the first sample replaces them.
  float lo = 2, hi = 0;
  for (int i = 0; i < 20000; ++i) {
    // The first argument runs from 0 to about 274 and the second cycles from 0 to 6.24, just under
    // a full turn in radians.
    const float f = Cemetery::flicker(i * 0.0137, float(i % 97) * 0.065f);
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  EXPECT_GE(lo, 0.82f);
  EXPECT_LE(hi, 1.18f);
  // The limits above would also hold for a constant 1, so the samples must come near both ends as
  // well.
  EXPECT_LT(lo, 0.9f);  // it does flicker
  EXPECT_GT(hi, 1.1f);
}

TEST(Cemetery, NightEnvironmentByPlatform) {
  const auto desk = Cemetery::night_sky_environment(false, false);
  const auto gl = Cemetery::night_sky_environment(false, true);
  const auto phone = Cemetery::night_sky_environment(true, false);
  EXPECT_FLOAT_EQ(desk->exposure, 1.15f);
  EXPECT_FLOAT_EQ(gl->exposure, 0.8f);
  ASSERT_NE(desk->sky_shader, nullptr);
  ASSERT_NE(phone->sky_shader, nullptr);
  EXPECT_NE(desk->sky_shader, phone->sky_shader);
  EXPECT_TRUE(desk->fog_enabled);
  EXPECT_FLOAT_EQ(desk->fog_density, 0.032f);
  EXPECT_EQ(desk->ambient_source, Environment::AmbientSource::COLOR);
}
