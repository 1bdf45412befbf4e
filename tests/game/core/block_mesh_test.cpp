#include "game/core/block_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/body/gear.h"
#include "platform/render/mesh.h"

namespace {
using V = BlockMesh::BlockVertex;

// Every triangle is clockwise seen from outside and its normal points away from the centre.
void expect_outward_and_clockwise(const std::vector<V>& tris) {
  for (size_t i = 0; i < tris.size(); i += 3) {
    const glm::vec3 a = tris[i].pos, b = tris[i + 1].pos, c = tris[i + 2].pos;
    const glm::vec3 ccw_normal = glm::cross(b - a, c - a);
    const glm::vec3 centre = (a + b + c) / 3.0f;
    EXPECT_LT(glm::dot(ccw_normal, tris[i].normal), 0.0f) << "triangle " << i / 3;
    EXPECT_GT(glm::dot(tris[i].normal, centre), 0.0f) << "triangle " << i / 3;
    EXPECT_EQ(tris[i].normal, tris[i + 1].normal);
    EXPECT_EQ(tris[i].normal, tris[i + 2].normal);
  }
}
}  // namespace

TEST(GearBlock, UnitBlockWithBevelSpansItsBoxAndIsFlatShaded) {
  const auto tris = BlockMesh::block_triangles({1, 1, 1}, 0.1f);
  ASSERT_EQ(tris.size(), 132u);
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const V& v : tris) {
    lo = glm::min(lo, v.pos);
    hi = glm::max(hi, v.pos);
  }
  EXPECT_EQ(lo, glm::vec3(-0.5f));
  EXPECT_EQ(hi, glm::vec3(0.5f));
  expect_outward_and_clockwise(tris);
  // The +x main face: at x = 0.5, spanning y and z over +-0.4, normal +X.
  int on_face = 0, corners = 0;
  for (size_t i = 0; i < tris.size(); i += 3) {
    if (tris[i].normal == glm::vec3(1, 0, 0)) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(tris[i + k].pos.x, 0.5f);
        EXPECT_NEAR(std::abs(tris[i + k].pos.y), 0.4f, 1e-6);
        EXPECT_NEAR(std::abs(tris[i + k].pos.z), 0.4f, 1e-6);
      }
      ++on_face;
    }
    // A corner triangle's normal leans into all three axes equally.
    const glm::vec3 n = glm::abs(tris[i].normal);
    if (std::abs(n.x - n.y) < 1e-4f && std::abs(n.y - n.z) < 1e-4f) {
      ++corners;
      for (int k = 0; k < 3; ++k) {
        glm::vec3 p = glm::abs(tris[i + k].pos);
        std::sort(&p.x, &p.x + 3);
        EXPECT_NEAR(p.x, 0.4f, 1e-6);
        EXPECT_NEAR(p.y, 0.4f, 1e-6);
        EXPECT_NEAR(p.z, 0.5f, 1e-6);
      }
    }
  }
  EXPECT_EQ(on_face, 2);
  EXPECT_EQ(corners, 8);
}

TEST(GearBlock, TaperNarrowsTheBottomAndKeepsNormalsOutward) {
  const auto tris = BlockMesh::block_triangles({1, 2, 1}, 0.05f, {0.5f, 1.0f}, {1.0f, 1.0f});
  ASSERT_EQ(tris.size(), 132u);
  expect_outward_and_clockwise(tris);
  float bottom_x = 0, top_x = 0, bottom_z = 0, top_z = 0;
  for (const V& v : tris) {
    if (v.pos.y < -0.99f) {
      bottom_x = std::max(bottom_x, v.pos.x);
      bottom_z = std::max(bottom_z, v.pos.z);
    }
    if (v.pos.y > 0.99f) {
      top_x = std::max(top_x, v.pos.x);
      top_z = std::max(top_z, v.pos.z);
    }
  }
  EXPECT_NEAR(bottom_x, 0.5f * top_x, 1e-5);
  EXPECT_NEAR(bottom_z, top_z, 1e-5);
  // The +x main face leans outward toward the top: its normal tips down.
  bool found = false;
  for (const V& v : tris) {
    if (v.normal.x > 0.9f && v.pos.x > 0.2f) {
      EXPECT_LT(v.normal.y, 0.0f);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// The plain block is the bevelled one with sharp edges: the same box and taper, its six faces.
// A block mesh takes it as its stand-in for where the bevel is too small to see.
TEST(GearBlock, PlainBlockIsTheSameBoxWithSharpEdgesAndStandsInForTheBlockMesh) {
  const glm::vec3 size(0.3f, 0.6f, 0.2f);
  const auto plain = BlockMesh::plain_block_triangles(size, {0.8f, 0.9f}, {1, 1});
  ASSERT_EQ(plain.size(), size_t(BlockMesh::PLAIN_BLOCK_TRIANGLES * 3));
  expect_outward_and_clockwise(plain);
  glm::vec3 lo(1e9f), hi(-1e9f), blo(1e9f), bhi(-1e9f);
  for (const V& v : plain) lo = glm::min(lo, v.pos), hi = glm::max(hi, v.pos);
  for (const V& v : BlockMesh::block_triangles(size, 0.02f, {0.8f, 0.9f}, {1, 1}))
    blo = glm::min(blo, v.pos), bhi = glm::max(bhi, v.pos);
  for (int k = 0; k < 3; ++k) {  // as far apart as the taper moves the chamfers, no more
    EXPECT_NEAR(lo[k], blo[k], 0.002f);
    EXPECT_NEAR(hi[k], bhi[k], 0.002f);
  }
  const std::shared_ptr<Mesh> mesh = BlockMesh::block(size, 0.02f);
  ASSERT_TRUE(mesh->coarse());
  EXPECT_EQ(mesh->coarse_detail(), 0.02f);
  EXPECT_EQ(mesh->coarse()->surface(0).arrays.positions.size(), size_t(BlockMesh::PLAIN_BLOCK_TRIANGLES * 3));
  EXPECT_FALSE(BlockMesh::block(size, 0.0f)->coarse());  // nothing to leave out
}

TEST(GearBlock, TinyBevelsKeepSoundNormals) {
  // A katana's blade blocks are a few millimetres thick with bevels of a tenth of a millimetre:
  // their corner triangles are tiny but still face outward with unit normals.
  for (const float bevel : {0.00005f, 0.00025f, 0.001f}) {
    SCOPED_TRACE(bevel);
    const auto tris = BlockMesh::block_triangles({0.0018f, 0.19f, 0.05f}, bevel, {1.0f, 0.95f}, {1.0f, 1.0f});
    for (const V& v : tris) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    expect_outward_and_clockwise(tris);
  }
}
