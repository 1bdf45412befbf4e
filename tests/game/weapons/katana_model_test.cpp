// The katana mesh: its pieces, its two surfaces and the blade geometry.

#include "game/weapons/katana_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/body/gear.h"
#include "game/core/block_mesh.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace {

TEST(KatanaModel, PiecesSplitIntoSteelThenWrapSurfaces) {
  const std::vector<KatanaModel::Piece> pieces = KatanaModel::pieces();
  ASSERT_EQ(pieces.size(), 157u);
  int steel = 0, wrap = 0;
  for (const KatanaModel::Piece& p : pieces) {
    const KatanaModel::ColorRow* row = KatanaModel::color(p.color);
    ASSERT_NE(row, nullptr) << p.color;
    (row->steel ? steel : wrap) += 1;
  }
  EXPECT_EQ(steel, 108);
  EXPECT_EQ(wrap, 49);
  // Drawing order: the blade first, the pommel cap last.
  EXPECT_EQ(pieces.front().color, "blade_bevel");
  EXPECT_EQ(pieces.back().color, "kashira");

  const std::shared_ptr<Mesh> mesh = KatanaModel::mesh();
  EXPECT_EQ(KatanaModel::mesh(), mesh);  // built once
  ASSERT_EQ(mesh->surface_count(), 2);
  const int per_block = int(BlockMesh::BLOCK_TRIANGLES) * 3;
  EXPECT_EQ(mesh->surface(0).arrays.positions.size(), size_t(108 * per_block));
  EXPECT_EQ(mesh->surface(1).arrays.positions.size(), size_t(49 * per_block));
  // Its stand-in: the same two surfaces of plain blocks, for where the bevels do not show.
  ASSERT_TRUE(mesh->coarse());
  ASSERT_EQ(mesh->coarse()->surface_count(), 2);
  EXPECT_EQ(mesh->coarse()->surface(0).arrays.positions.size(),
            size_t(108 * BlockMesh::PLAIN_BLOCK_TRIANGLES * 3));
  EXPECT_EQ(mesh->coarse()->surface(1).arrays.positions.size(),
            size_t(49 * BlockMesh::PLAIN_BLOCK_TRIANGLES * 3));
  EXPECT_GT(mesh->coarse_detail(), 0.0f);
  EXPECT_LT(mesh->coarse_detail(), 0.002f);
  // Each surface carries only its own palette's colours, as sRGB vertex colours.
  for (int s = 0; s < 2; ++s) {
    const SurfaceArrays& a = mesh->surface(s).arrays;
    ASSERT_EQ(a.colors.size(), a.positions.size());
    ASSERT_EQ(a.indices.size(), a.positions.size());
    for (size_t i = 0; i < a.colors.size(); i += size_t(per_block)) {
      bool found = false;
      for (const KatanaModel::ColorRow& row : KatanaModel::COLORS)
        if (glm::length(glm::vec3(a.colors[i]) - row.rgb / 255.0f) < 1e-6f) found = row.steel == (s == 0);
      EXPECT_TRUE(found) << "surface " << s << " vertex " << i;
    }
    const Material& m = *mesh->surface(s).material;
    EXPECT_TRUE(m.vertex_color);
    const glm::vec2 look = s == 0 ? KatanaModel::STEEL : KatanaModel::WRAP;
    EXPECT_FLOAT_EQ(m.roughness, look.x);
    EXPECT_FLOAT_EQ(m.metallic, look.y);
  }
  const SurfaceArrays& steel_arrays = mesh->surface(0).arrays;
  EXPECT_NEAR(steel_arrays.colors[0].x, 152.0f / 255.0f, 1e-6f);  // the core, "blade_bevel"
  // The model's extent: the faceted tip just past -0.68, the pommel cap to 0.319.
  EXPECT_NEAR(mesh->aabb().position.z, -0.68f, 0.003f);
  EXPECT_NEAR(mesh->aabb().end().z, 0.319f, 1e-4f);
}

TEST(KatanaModel, NormalsStaySquareToShearedFaces) {
  // Blade pieces and ornaments are sheared: a normal turned by the basis alone would tilt off
  // its face. Every triangle's normal must stand square to its edges and point out of it.
  for (int s = 0; s < 2; ++s) {
    const SurfaceArrays& a = KatanaModel::mesh()->surface(s).arrays;
    int bad = 0;
    for (size_t i = 0; i + 2 < a.indices.size(); i += 3) {
      const glm::vec3 p0 = a.positions[a.indices[i]], p1 = a.positions[a.indices[i + 1]];
      const glm::vec3 p2 = a.positions[a.indices[i + 2]];
      const glm::vec3 n = a.normals[a.indices[i]];
      EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
      // Bevel strips and corners are too small for their float corners to give a direction.
      const float shortest = std::min({glm::length(p1 - p0), glm::length(p2 - p1), glm::length(p0 - p2)});
      if (shortest < 0.001f) continue;
      const glm::vec3 face = glm::cross(p1 - p0, p2 - p0);
      // Clockwise from the front: the cross product of a front face points inward.
      if (std::abs(glm::dot(glm::normalize(face), n)) < 0.999f) ++bad;
    }
    EXPECT_EQ(bad, 0) << "surface " << s;
  }
}

TEST(KatanaModel, BladeCentreLineAndWidth) {
  EXPECT_NEAR(KatanaModel::yc(-0.68f), 0.0396f, 0.0001f);
  EXPECT_NEAR(KatanaModel::yc(-0.2f), 0.00096f, 0.00001f);
  EXPECT_EQ(KatanaModel::yc(0.0f), 0.0f);
  EXPECT_EQ(KatanaModel::yc(0.2f), 0.0f);
  EXPECT_LT(KatanaModel::yc(-0.001f), 1e-5f);  // continuous at the guard
  EXPECT_NEAR(KatanaModel::w_blade_at(0.0f), 0.04296f, 1e-6f);
  EXPECT_NEAR(KatanaModel::w_blade_at(-0.3f), (0.04296f + 0.05061f) / 2.0f, 1e-6f);
  for (const float z : {-0.6f, -0.64f, -0.68f, -0.9f}) EXPECT_FLOAT_EQ(KatanaModel::w_blade_at(z), 0.05061f);
}

}  // namespace
