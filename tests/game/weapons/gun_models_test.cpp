// Gun models: the node tree, its markers and metadata, shared meshes and own materials.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/weapons/guns.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/spatial_node.h"

namespace {
using enum Gun::Id;
// Expected coordinates below are written to at most four decimals, so a value that is right may
// still differ from its literal by up to 0.00005; the tolerance has to stay above that.
constexpr float kEps = 1e-4f;

void expect_near(const glm::vec3& a, const glm::vec3& b, const std::string& what = "") {
  EXPECT_NEAR(a.x, b.x, kEps) << what;
  EXPECT_NEAR(a.y, b.y, kEps) << what;
  EXPECT_NEAR(a.z, b.z, kEps) << what;
}

// Recurses depth first, each child before its own children. The node passed in is not itself
// tested, so a mesh given as the start would not be visited, while meshes nested below other
// meshes are.
void each_mesh(const Node& n, const std::function<void(const MeshInstance3D&)>& f) {
  for (const auto& c : n.children()) {
    if (auto* mi = dynamic_cast<const MeshInstance3D*>(c.get())) f(*mi);
    each_mesh(*c, f);
  }
}

// A null node counts as 0, so a node that is absent shows up as a wrong count in the test and not
// as a crash.
size_t meshes_under(const Node* n) {
  size_t count = 0;
  if (n) each_mesh(*n, [&](const MeshInstance3D&) { ++count; });
  return count;
}

// The empty string stands for "not marked": it comes back both when "slot" is absent and when it
// holds something other than a string.
std::string slot_of(const MeshInstance3D& mi) {
  const auto* s = std::get_if<std::string>(&mi.get_meta("slot"));
  return s ? *s : "";
}
}  // namespace

TEST(GunModels, AkWithHandsCarriesItsMagazineAsOneGroup) {
  const WeaponRecord& ak = Guns::weapon(AK74);
  const auto model = Guns::build_model(ak, true);
  const Node* mag = model->get_node("Mag");
  ASSERT_NE(mag, nullptr);
  EXPECT_EQ(meshes_under(mag), 3u);
  // These 24 and the 3 under Mag add up to the 27 that the plain model below keeps under Model, so
  // the magazine's meshes change parent and are not doubled.
  EXPECT_EQ(meshes_under(model->get_node("Model")), 24u);
  const auto* hold = model->get_node_as<SpatialNode>("Mag/MagHold");
  ASSERT_NE(hold, nullptr);
  // Read globally because the hold is a child of Mag and Mag's own offset must count; the trigger
  // and the muzzle are read relative to their parent.
  expect_near(hold->global_position(), {0, -0.1313f, -0.2057f});
  expect_near(model->get_node_as<SpatialNode>("Trigger")->position(), {0, -0.0407f, -0.1114f});
  expect_near(model->get_node_as<SpatialNode>("Muzzle")->position(), {0, 0.01f, -0.7626f});
  each_mesh(*model, [](const MeshInstance3D& mi) { EXPECT_FALSE(mi.cast_shadow()); });

  const auto plain = Guns::build_model(ak);
  EXPECT_EQ(plain->get_node("Mag"), nullptr);
  EXPECT_EQ(plain->get_node("Trigger"), nullptr);
  EXPECT_EQ(meshes_under(plain->get_node("Model")), 27u);
  each_mesh(*plain, [](const MeshInstance3D& mi) { EXPECT_TRUE(mi.cast_shadow()); });

  // The temporary model lives until the end of the full expression, so the raw pointer is valid
  // while its meshes are counted.
  EXPECT_EQ(meshes_under(Guns::build_model(Guns::weapon(M4A1)).get()), 51u);
}

TEST(GunModels, HandMarkersAreListedOnTheRootAndRideTheirMovingPart) {
  const auto model = Guns::build_model(Guns::weapon(SHOTGUN), true);
  const auto* pump = model->get_node_as<SpatialNode>("Pump");
  ASSERT_NE(pump, nullptr);
  expect_near(pump->position(), {0, -0.035f, -0.4f});
  // Compared as a variant, so both the stored type and the exact floats must match; the tolerance
  // of expect_near does not apply here.
  EXPECT_EQ(pump->get_meta("base"), MetaValue(glm::vec3(0, -0.035f, -0.4f)));
  // The hands are stored as object ids, not pointers, and their order matters: the grip comes
  // first, the under hand second. An id that resolves to nothing ends as a null pointer, which the
  // assertion below stops.
  const auto* hands = std::get_if<std::vector<ObjectId>>(&model->get_meta("hands"));
  ASSERT_NE(hands, nullptr);
  ASSERT_EQ(hands->size(), 2u);
  const auto* grip = dynamic_cast<SpatialNode*>(Object::from_id((*hands)[0]));
  const auto* under = dynamic_cast<SpatialNode*>(Object::from_id((*hands)[1]));
  ASSERT_TRUE(grip && under);
  EXPECT_EQ(grip->get_meta("kind"), MetaValue(std::string("grip")));
  EXPECT_EQ(under->get_meta("kind"), MetaValue(std::string("under")));
  EXPECT_EQ(under->parent(), pump);
  // That is 0.0225 below the pump's rest height of -0.035, at the same z.
  expect_near(under->global_position(), {0, -0.0575f, -0.4f});
  // The pump's box rides it too, and the frame puts it at rest.
  EXPECT_EQ(meshes_under(pump), 1u);
  // Boxes are found by index, so their order is part of what is tested; entry 2 must be centred
  // exactly where the Pump node rests.
  const auto boxes = Guns::boxes(Guns::weapon(SHOTGUN));
  ASSERT_EQ(boxes.size(), 4u);
  expect_near(boxes[2].second, {0, -0.035f, -0.4f}, "pump box");

  const auto sniper = Guns::build_model(Guns::weapon(SNIPER));
  EXPECT_NE(sniper->get_node("Bolt"), nullptr);
  // The moving part gets its node even when the model is built without hands, but the list of hand
  // markers does not appear.
  EXPECT_FALSE(sniper->has_meta("hands"));
}

TEST(GunModels, SlotMetadataMarksEveryPartMeshAndNoBodyMesh) {
  struct Case {
    int gun;
    GunBuild build;
    size_t slotted;  // meshes that carry "slot"
  };
  // The sums are counts per slot. On the AK-74 the magazine's 3 blocks give way to the 9 of "rpk",
  // while the 11 of "kobra" replace nothing, so 9 slotted meshes become 26.
  const Case cases[] = {
      {PISTOL, {}, 2},
      {PISTOL, {{"sight", "dot"}}, 5},
      {RIFLE, {{"stock", "fold"}}, 6},
      {AK74, {}, 4 + 2 + 3},
      {AK74, {{"sight", "kobra"}, {"mag", "rpk"}}, 4 + 2 + 11 + 9},
      {M4A1, {{"muzzle", "comp"}}, 7 + 5 + 4 + 1},
  };
  for (const Case& c : cases) {
    const WeaponRecord& w = Guns::weapon(c.gun, c.build);
    const auto model = Guns::build_model(w);
    size_t slotted = 0;
    each_mesh(*model, [&](const MeshInstance3D& mi) { slotted += !slot_of(mi).empty(); });
    EXPECT_EQ(slotted, c.slotted) << w.name << " " << w.key;
  }
}

TEST(GunModels, TheRedDotIsDrawnUnlitButNeverFramed) {
  const WeaponRecord& w = Guns::weapon(PISTOL, {{"sight", "dot"}});
  const auto model = Guns::build_model(w);
  const auto* dot = model->get_node_as<MeshInstance3D>("Dot");
  ASSERT_NE(dot, nullptr);
  EXPECT_FALSE(dot->cast_shadow());
  EXPECT_EQ(slot_of(*dot), "sight");
  EXPECT_EQ(dot->material_override()->shading, ShadingMode::UNSHADED);
  // Exactly one layout part is left out of the boxes. The width check after it makes sure that no
  // box as narrow as 0.003 is still among them, with 1e-6 to stay clear of rounding.
  EXPECT_EQ(Guns::boxes(w).size(), Guns::layout(w).parts.size() - 1);
  for (const auto& [size, centre] : Guns::boxes(w)) EXPECT_GT(size.x, 0.003f + 1e-6f);
}

TEST(GunModels, ModelsShareBlockMeshesButNotMaterials) {
  const auto a = Guns::build_model(Guns::weapon(AK74));
  // Taken after the first build, when the blocks of this gun already exist. Only the difference is
  // compared, since other tests in the same process may have made blocks before.
  const size_t made = Guns::block_mesh_count();
  const auto b = Guns::build_model(Guns::weapon(AK74));
  EXPECT_EQ(Guns::block_mesh_count(), made);
  const auto* ma = a->get_node("Model");
  const auto* mb = b->get_node("Model");
  ASSERT_TRUE(ma && mb);
  // Children are paired by index, which relies on both builds adding them in the same order.
  for (size_t i = 0; i < ma->child_count(); ++i) {
    const auto* x = dynamic_cast<const MeshInstance3D*>(ma->child(i));
    const auto* y = dynamic_cast<const MeshInstance3D*>(mb->child(i));
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->mesh(), y->mesh());
    EXPECT_NE(x->material_override(), y->material_override());
  }
  // The box guns get meshes of their own.
  const auto p = Guns::build_model(Guns::weapon(RIFLE));
  const auto q = Guns::build_model(Guns::weapon(RIFLE));
  EXPECT_NE(dynamic_cast<const MeshInstance3D*>(p->child(0))->mesh(),
            dynamic_cast<const MeshInstance3D*>(q->child(0))->mesh());
}

TEST(GunModels, LookBlockPlacementTiltsAndShears) {
  // The top centre (0, h/2, 0) moves along z by shear x h/2, then the tilt turns it.
  const float tilt = 0.3f, shear = -0.4f;
  const LookBlock b = Guns::_block({0.01f, 0.1f, 0.02f}, {0, 1, 2}, "steel", tilt, 0.5f, shear, "mag");
  const glm::vec3 top = b.placement.xform({0, 0.05f, 0});
  // With half the height at 0.05, the shear moves the top to z = -0.4 x 0.05 = -0.02. Turned by
  // 0.3 rad, (0.05, -0.02) in y and z becomes about (0.0537, -0.0043), so the point ends near (0,
  // 1.0537, 1.9957).
  expect_near(top, glm::vec3(0, 1, 2) + glm::vec3(0, 0.05f * std::cos(tilt) - 0.05f * shear * std::sin(tilt),
                                                  0.05f * std::sin(tilt) + 0.05f * shear * std::cos(tilt)));
  // A positive tilt swings the lower end toward the muzzle (-Z).
  EXPECT_LT(Guns::_block({0.01f, 0.1f, 0.02f}, {0, 0, 0}, "steel", 0.2f).placement.xform({0, -0.05f, 0}).z,
            0.0f);
  // The factor 0.5 shortens only the upper face, and only along its length; its width and the
  // whole lower face keep a factor of 1.
  EXPECT_EQ(b.hi, glm::vec2(1.0f, 0.5f));
  EXPECT_EQ(b.lo, glm::vec2(1.0f, 1.0f));
  EXPECT_FLOAT_EQ(b.bevel, 0.001f);
}
