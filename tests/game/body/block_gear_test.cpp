#include "game/body/block_gear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "game/core/block_mesh.h"
#include "platform/math/math_util.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace {

using Piece = BlockGear::GearPiece;
using Pieces = std::vector<Piece>;

int count_tag(const Pieces& pieces, std::string_view tag) {
  return int(std::count_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.tag == tag; }));
}

int count_material(const Pieces& pieces, std::string_view mat) {
  return int(std::count_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.material == mat; }));
}

// Materials in the order the merged mesh makes its surfaces: by first use.
std::vector<std::string_view> materials_by_first_use(const Pieces& pieces) {
  std::vector<std::string_view> order;
  for (const Piece& p : pieces)
    if (std::find(order.begin(), order.end(), p.material) == order.end()) order.push_back(p.material);
  return order;
}

void expect_near(const glm::vec3& a, const glm::vec3& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST(GearNewPieces, EveryItemHasItsBlockCountAndOnlyKnownMaterials) {
  struct Item {
    const char* name;
    Pieces pieces;
    int count;
  };
  const Item items[] = {
      {"plate carrier", BlockGear::plate_carrier_pieces(), 105},
      {"helmet", BlockGear::helmet_pieces(), 75},
      {"belt", BlockGear::warbelt_pieces(true), 72},
      {"belt_light", BlockGear::warbelt_pieces(false), 64},
      {"backpack", BlockGear::backpack_pieces(""), 29},
      {"backpack_new", BlockGear::backpack_pieces("new"), 29},
      {"backpack_old", BlockGear::backpack_pieces("old"), 29},
      {"knee_pad", BlockGear::knee_pad_pieces(), 20},
      {"elbow_pad", BlockGear::elbow_pad_pieces(), 20},
      {"c4", BlockGear::c4_pieces(), 71},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(int(item.pieces.size()), item.count);
    for (const Piece& p : item.pieces) {
      EXPECT_NE(BlockGear::material_spec(p.material), nullptr) << p.material;
      EXPECT_GT(std::min({p.size.x, p.size.y, p.size.z}), 0.0f);
      // A bevel must leave every face of its block some flat area.
      EXPECT_GT(p.bevel, 0.0f);
      EXPECT_LT(2.0f * p.bevel, std::min({p.size.x, p.size.y, p.size.z})) << p.material;
    }
  }
}

// The carrier's pieces are split between the two part meshes: every chest piece sits above the
// seam between chest and abdomen (1.26 m, -0.06 in the carrier's frame); the abdomen's pieces sit
// in the lower half, though the magazines stand up out of their pouches across the seam.
TEST(GearNewPieces, PlateCarrierSplitsAtTheSeam) {
  const Pieces pieces = BlockGear::plate_carrier_pieces();
  EXPECT_EQ(count_tag(pieces, "chest"), 78);
  EXPECT_EQ(count_tag(pieces, "abdomen"), 27);
  const float seam = 1.26f - BlockGear::VEST_CENTER.y;
  for (const Piece& p : pieces) {
    if (p.tag == "chest") {
      EXPECT_GT(p.transform.origin.y, seam) << p.material;
    } else {
      EXPECT_LT(p.transform.origin.y, 0.0f) << p.material;
    }
  }
  // Three magazines across the front, and only the plum one has the groove rib.
  EXPECT_EQ(count_material(pieces, "tan_mag"), 1);
  EXPECT_EQ(count_material(pieces, "tan"), 1);
  EXPECT_EQ(count_material(pieces, "plum"), 1);
  EXPECT_EQ(count_material(pieces, "groove"), 1);
}

TEST(GearNewPieces, HelmetMaterialsInOrderOfFirstUse) {
  const std::vector<std::string_view> want = {"gray",  "olive", "cavity",    "tan_olive",
                                              "optic", "steel", "dark_olive"};
  EXPECT_EQ(materials_by_first_use(BlockGear::helmet_pieces()), want);
}

TEST(GearNewPieces, LightBeltHasNoHipPouchAndAGrayMagazine) {
  const Pieces full = BlockGear::warbelt_pieces(true), light = BlockGear::warbelt_pieces(false);
  auto on_right_hip = [](const Piece& p) { return p.transform.origin.x > 0.19f; };
  EXPECT_GT(std::count_if(full.begin(), full.end(), on_right_hip), 0);
  EXPECT_EQ(std::count_if(light.begin(), light.end(), on_right_hip), 0);
  EXPECT_EQ(count_material(full, "plum"), 2);  // magazine and its base plate
  EXPECT_EQ(count_material(full, "gray"), 0);
  EXPECT_EQ(count_material(light, "gray"), 1);
  EXPECT_EQ(count_material(light, "plum"), 0);
  // The buckle's gap: no belt segment within 0.22 rad of the front.
  for (const Piece& p : light) {
    if (p.material != "olive" || p.size != glm::vec3(0.046f, 0.054f, 0.015f)) continue;
    const float angle = std::atan2(p.transform.origin.x / 0.172f, p.transform.origin.z / 0.112f);
    EXPECT_GT(std::abs(std::abs(angle) - kPi), 0.22f);
  }
}

TEST(GearNewPieces, BackpackFits) {
  struct Case {
    std::string_view fit;
    glm::vec3 at;
  };
  const Case cases[] = {
      {"", {0, 0.01f, 0.17f}},
      {"new", {0, 0.01f, 0.198f}},
      {"old", {0, 0.01f, 0.245f}},
      {"made-up", {0, 0.01f, 0.17f}},  // an unknown fit sits as over no vest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fit));
    EXPECT_EQ(BlockGear::backpack_at(c.fit), c.at);
  }
  // The straps run down the chest at the fit's front, whatever the pack's offset.
  for (const BlockGear::BackpackFit& fit : BlockGear::BACKPACK_FITS) {
    SCOPED_TRACE(std::string(fit.fit));
    const Pieces pieces = BlockGear::backpack_pieces(fit.fit);
    const int runs = int(std::count_if(pieces.begin(), pieces.end(), [&](const Piece& p) {
      return p.material == "olive" && p.size.x == 0.042f &&
             std::abs(p.transform.origin.z + fit.offset.z - fit.front) < 1e-5f;
    }));
    EXPECT_EQ(runs, 2);
  }
}

// The pad straps wrap round the limb without cutting into it, for the knee (full size) and the
// scaled-down elbow alike.
TEST(GearNewPieces, PadStrapsClearTheLimb) {
  struct Case {
    const char* name;
    Pieces pieces;
    float half_w, depth;
  };
  const Case cases[] = {
      {"knee", BlockGear::knee_pad_pieces(), 0.052f, 0.11f},
      {"elbow", BlockGear::elbow_pad_pieces(), 0.042f, 0.091f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int bands = 0;
    for (const Piece& p : c.pieces) {
      const glm::vec3 o = p.transform.origin, h = p.size * 0.5f;
      if (p.material != "dark_olive" || o.z <= 0.02f) continue;
      ++bands;
      if (p.size.z > p.size.x) {
        EXPECT_GE(std::abs(o.x) - h.x, c.half_w);  // a side band
      } else {
        EXPECT_GE(o.z - h.z, c.depth);  // the back band
      }
    }
    EXPECT_EQ(bands, 6);
  }
  const Pieces knee = BlockGear::knee_pad_pieces(), elbow = BlockGear::elbow_pad_pieces();
  expect_near(elbow[0].size, knee[0].size * 0.78f);
  EXPECT_FLOAT_EQ(elbow[0].bevel, 0.00078f);
}

TEST(GearNewPieces, C4ReadOutGlowsAndNothingElseDoes) {
  const Pieces pieces = BlockGear::c4_pieces();
  EXPECT_EQ(count_material(pieces, "c4_digit"), 6 + 6 + 2 + 4 + 5);  // 0, 0, colon, 4, 5
  EXPECT_EQ(count_material(pieces, "c4_led"), 1);
  for (const BlockGear::MaterialSpec& m : BlockGear::MATERIALS)
    EXPECT_EQ(m.emission_energy > 0.0f, m.key == "c4_digit" || m.key == "c4_led") << m.key;
  for (const Piece& p : pieces) {
    EXPECT_EQ(p.material.substr(0, 3), "c4_");
    EXPECT_GE(p.bevel, 0.0001f);
    EXPECT_LE(p.bevel, 0.001f);
  }
}

// The piece's linear part is rotation times shear, the rotation about Y after X after Z.
TEST(GearNewPieces, PieceTransformIsRotationTimesShear) {
  const float q = kHalfPi;
  struct Case {
    glm::vec3 rotation;
    glm::vec2 shear;
    glm::vec3 point, want;
  };
  const Case cases[] = {
      {{q, 0, q}, {0, 0}, {1, 0, 0}, {0, 0, 1}},              // z turns first, then x
      {{q, q, 0}, {0, 0}, {0, 1, 0}, {1, 0, 0}},              // y turns last
      {{0, 0, 0}, {0.5f, -0.25f}, {0, 2, 0}, {1, 2, -0.5f}},  // the top slides by shear x height
      {{0, q, 0}, {0.5f, 0}, {0, 1, 0}, {0, 1, -0.5f}},       // sheared, then turned
  };
  for (const Case& c : cases) {
    const Piece p = BlockGear::_piece({1, 1, 1}, {1, 2, 3}, "gray", c.rotation, {1, 1}, {1, 1}, c.shear);
    expect_near(p.transform.xform(c.point), c.want + glm::vec3(1, 2, 3));
  }
  const Piece d = BlockGear::_piece({1, 1, 1}, {0, 0, 0}, "gray");
  EXPECT_FLOAT_EQ(d.bevel, 0.0012f);
  EXPECT_EQ(d.tag, "");
}

TEST(GearNewPieces, StrapRunsFromEndToEndAcrossItsHint) {
  const glm::vec3 a{0.1f, 0.2f, -0.1f}, b{0.1f, -0.1f, -0.14f};
  const Piece s = BlockGear::_strap(a, b, 0.04f, 0.01f, "olive", {0, 0, -1});
  const float len = glm::length(b - a);
  EXPECT_NEAR(s.size.z, len + 0.01f, 1e-6f);
  EXPECT_EQ(glm::vec2(s.size.x, s.size.y), glm::vec2(0.04f, 0.01f));
  EXPECT_FLOAT_EQ(s.bevel, 0.0012f);
  // Its long axis reaches t / 2 past both ends; its thickness faces the hint.
  expect_near(s.transform.xform({0, 0, -s.size.z / 2}), a - glm::normalize(b - a) * 0.005f);
  expect_near(s.transform.xform({0, 0, s.size.z / 2}), b + glm::normalize(b - a) * 0.005f);
  const glm::vec3 y = s.transform.basis.y();
  EXPECT_NEAR(glm::dot(y, b - a), 0.0f, 1e-6f);
  EXPECT_GT(glm::dot(y, glm::vec3(0, 0, -1)), 0.9f);
  EXPECT_NEAR(glm::determinant(s.transform.basis.m), 1.0f, 1e-5f);
}

// ---------------------------------------------------------------- merged meshes

namespace {
int vertex_count(const Mesh& mesh) {
  int n = 0;
  for (int i = 0; i < mesh.surface_count(); ++i) n += int(mesh.surface(i).arrays.positions.size());
  return n;
}
}  // namespace

TEST(GearNewMeshes, ItemsMergeIntoOneSurfacePerMaterialAndAreCached) {
  struct Item {
    const char* name;
    Pieces pieces;
  };
  const Item items[] = {
      {"helmet", BlockGear::helmet_pieces()},
      {"belt", BlockGear::warbelt_pieces(true)},
      {"belt_light", BlockGear::warbelt_pieces(false)},
      {"backpack", BlockGear::backpack_pieces("")},
      {"backpack_new", BlockGear::backpack_pieces("new")},
      {"backpack_old", BlockGear::backpack_pieces("old")},
      {"knee_pad", BlockGear::knee_pad_pieces()},
      {"elbow_pad", BlockGear::elbow_pad_pieces()},
      {"c4", BlockGear::c4_pieces()},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.name);
    const std::shared_ptr<Mesh> mesh = BlockGear::mesh(item.name);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(BlockGear::mesh(item.name), mesh);
    const std::vector<std::string_view> mats = materials_by_first_use(item.pieces);
    ASSERT_EQ(mesh->surface_count(), int(mats.size()));
    for (int i = 0; i < mesh->surface_count(); ++i) {
      EXPECT_EQ(mesh->surface_material(i), BlockGear::materials().at(mats[size_t(i)])) << mats[size_t(i)];
      EXPECT_EQ(mesh->surface(i).arrays.normals.size(), mesh->surface(i).arrays.positions.size());
    }
    EXPECT_EQ(vertex_count(*mesh), int(item.pieces.size()) * BlockMesh::BLOCK_TRIANGLES * 3);
  }
  EXPECT_EQ(BlockGear::mesh("helmet")->surface_count(), 7);
  EXPECT_EQ(BlockGear::mesh("cape"), nullptr);
  EXPECT_EQ(BlockGear::mesh(""), nullptr);
}

// Asking for the lower half first builds both; each half is its pieces moved into its part's
// frame, and in the body's frame the two halves overlap.
TEST(GearNewMeshes, VestHalvesAreBuiltTogetherInTheirPartsFrames) {
  const std::shared_ptr<Mesh> abdomen = BlockGear::mesh("vest_abdomen");
  const std::shared_ptr<Mesh> chest = BlockGear::mesh("vest_chest");
  ASSERT_NE(abdomen, nullptr);
  ASSERT_NE(chest, nullptr);
  EXPECT_NE(chest, abdomen);
  EXPECT_EQ(BlockGear::mesh("vest_abdomen"), abdomen);
  EXPECT_EQ(vertex_count(*chest), 78 * BlockMesh::BLOCK_TRIANGLES * 3);
  EXPECT_EQ(vertex_count(*abdomen), 27 * BlockMesh::BLOCK_TRIANGLES * 3);

  const Pieces pieces = BlockGear::plate_carrier_pieces();
  const Aabb chest_in_vest = BlockGear::build_merged_mesh(pieces, {}, "chest")->aabb();
  const Aabb abdomen_in_vest = BlockGear::build_merged_mesh(pieces, {}, "abdomen")->aabb();
  expect_near(chest->aabb().position, chest_in_vest.position + glm::vec3(0, 1.32f - 1.39f, 0));
  expect_near(abdomen->aabb().position, abdomen_in_vest.position + glm::vec3(0, 1.32f - 1.17f, 0));
  const float chest_bottom = chest->aabb().position.y + BlockGear::CHEST_CENTER.y;
  const float abdomen_top = abdomen->aabb().end().y + BlockGear::ABDOMEN_CENTER.y;
  EXPECT_LT(chest_bottom, abdomen_top);  // no gap opens at the seam
}

TEST(GearNewMeshes, EqualBlocksAreBuiltOnce) {
  const Piece a = BlockGear::_piece({0.1f, 0.2f, 0.3f}, {1, 0, 0}, "gray", {0.3f, 0, 0});
  const Piece b = BlockGear::_piece({0.1f, 0.2f, 0.3f}, {0, 5, 0}, "olive");
  const Piece tapered = BlockGear::_piece({0.1f, 0.2f, 0.3f}, {0, 5, 0}, "olive", {}, {0.9f, 1});
  EXPECT_EQ(&BlockGear::_mesh_for(a), &BlockGear::_mesh_for(b));
  EXPECT_NE(&BlockGear::_mesh_for(a), &BlockGear::_mesh_for(tapered));
}

// Each block lands where its piece and the offset put it, and its normals stay perpendicular to
// its faces even when the block is sheared.
TEST(GearNewMeshes, MergedBlocksFollowTheirPieces) {
  const Pieces pieces = {
      BlockGear::_piece({0.2f, 0.4f, 0.6f}, {1, 0, 0}, "gray", {0, kHalfPi, 0}),
      BlockGear::_piece({0.1f, 0.1f, 0.1f}, {0, 0, 0}, "olive", {0.2f, 0, 0}, {1, 1}, {0.8f, 0.8f},
                        {0.3f, -0.5f}, 0.01f, "x"),
  };
  const std::shared_ptr<Mesh> turned = BlockGear::build_merged_mesh({pieces[0]}, {0, 1, 0});
  ASSERT_EQ(turned->surface_count(), 1);
  expect_near(turned->aabb().position, {0.7f, 0.8f, -0.1f});
  expect_near(turned->aabb().size, {0.6f, 0.4f, 0.2f});

  const std::shared_ptr<Mesh> only_x = BlockGear::build_merged_mesh(pieces, {}, "x");
  ASSERT_EQ(only_x->surface_count(), 1);
  EXPECT_EQ(only_x->surface_material(0), BlockGear::materials().at("olive"));
  const SurfaceArrays& s = only_x->surface(0).arrays;
  for (size_t i = 0; i < s.positions.size(); i += 3) {
    const glm::vec3 n = s.normals[i];
    EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(n, glm::normalize(s.positions[i + 1] - s.positions[i])), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::dot(n, glm::normalize(s.positions[i + 2] - s.positions[i])), 0.0f, 1e-3f);
  }
  EXPECT_EQ(BlockGear::build_merged_mesh(pieces)->surface_count(), 2);
}

// Every worn item stands in for itself with plain blocks where its bevels are too small to see:
// the same surfaces in the same materials, a quarter of the triangles, the same bounds within
// the largest bevel.
TEST(GearNewMeshes, ItemsStandInWithPlainBlocks) {
  for (const char* name : {"vest_chest", "belt", "helmet", "knee_pad"}) {
    const std::shared_ptr<Mesh> mesh = BlockGear::mesh(name);
    ASSERT_TRUE(mesh && mesh->coarse()) << name;
    const Mesh& coarse = *mesh->coarse();
    ASSERT_EQ(coarse.surface_count(), mesh->surface_count()) << name;
    for (int s = 0; s < mesh->surface_count(); ++s) {
      EXPECT_EQ(coarse.surface_material(s), mesh->surface_material(s)) << name;
      EXPECT_EQ(coarse.surface(s).arrays.positions.size() * BlockMesh::BLOCK_TRIANGLES,
                mesh->surface(s).arrays.positions.size() * BlockMesh::PLAIN_BLOCK_TRIANGLES)
          << name;
    }
    const float bevel = mesh->coarse_detail();
    EXPECT_GT(bevel, 0.0f) << name;
    EXPECT_LE(bevel, 0.002f) << name;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(coarse.aabb().position[k], mesh->aabb().position[k], 2.0f * bevel) << name;
      EXPECT_NEAR(coarse.aabb().end()[k], mesh->aabb().end()[k], 2.0f * bevel) << name;
    }
  }
}

TEST(GearNewMeshes, MaterialsCarryTheirTable) {
  const BlockGear::MaterialTable& mats = BlockGear::materials();
  ASSERT_EQ(mats.size(), BlockGear::MATERIALS.size());
  EXPECT_EQ(&BlockGear::materials(), &mats);
  for (const BlockGear::MaterialSpec& spec : BlockGear::MATERIALS) {
    SCOPED_TRACE(std::string(spec.key));
    const Material& m = *mats.at(spec.key);
    const glm::vec3 rgb = glm::vec3(spec.color) / 255.0f;
    expect_near(glm::vec3(m.albedo), rgb);
    EXPECT_EQ(m.albedo.w, 1.0f);
    EXPECT_EQ(m.shading, ShadingMode::LIT);
    EXPECT_EQ(m.transparency, Transparency::OPAQUE);
    EXPECT_FLOAT_EQ(m.roughness, spec.roughness);
    EXPECT_FLOAT_EQ(m.metallic, spec.metallic);
    if (spec.emission_energy > 0.0f) {
      expect_near(m.emission, rgb);
      EXPECT_FLOAT_EQ(m.emission_energy, spec.emission_energy);
    } else {
      EXPECT_EQ(m.emission, glm::vec3(0));
    }
  }
}
