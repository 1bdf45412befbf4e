#include <gtest/gtest.h>

#include <cmath>

#include "game/body/gear.h"
#include "game/core/block_mesh.h"
#include "platform/math/math_util.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/primitive_mesh.h"

namespace {

// A unit sphere of flat-shaded triangles, clockwise seen from outside.
SurfaceArrays faceted_sphere(int stacks, int slices) {
  auto at = [&](int i, int j) {
    const float th = kPi * float(i) / float(stacks), ph = 2.0f * kPi * float(j) / float(slices);
    return glm::vec3(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
  };
  SurfaceArrays a;
  auto tri = [&](glm::vec3 p0, glm::vec3 p1, glm::vec3 p2) {
    glm::vec3 n = glm::cross(p2 - p0, p1 - p0);
    if (glm::dot(n, n) < 1e-14f) return;
    n = glm::normalize(n);
    if (glm::dot(n, p0 + p1 + p2) < 0.0f) std::swap(p1, p2), n = -n;
    for (const glm::vec3& p : {p0, p1, p2}) {
      a.positions.push_back(p);
      a.normals.push_back(n);
    }
  };
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      tri(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  return a;
}

// The largest angle (degrees) between a vertex normal and the outward direction from the centre.
float worst_radial_angle(const SurfaceArrays& s) {
  float worst = 0.0f;
  for (size_t i = 0; i < s.positions.size(); ++i) {
    const float c = glm::dot(s.normals[i], glm::normalize(s.positions[i]));
    worst = std::max(worst, glm::degrees(std::acos(std::clamp(c, -1.0f, 1.0f))));
  }
  return worst;
}

// Tangents are unit, across the normal, follow the UVs' u direction, and carry a sign.
void expect_sound_tangents(const SurfaceArrays& s) {
  ASSERT_EQ(s.tangents.size(), s.positions.size());
  for (size_t i = 0; i < s.tangents.size(); ++i) {
    const glm::vec3 t(s.tangents[i]);
    EXPECT_NEAR(glm::length(t), 1.0f, 1e-4f) << i;
    EXPECT_NEAR(glm::dot(t, s.normals[i]), 0.0f, 1e-4f) << i;
    EXPECT_EQ(std::abs(s.tangents[i].w), 1.0f) << i;
  }
}

}  // namespace

TEST(GearHardEdges, CubeKeepsItsSixFlatFacesWithTangentsAlongTheUvs) {
  auto mat = Material::lit({0.3f, 0.4f, 0.2f, 1});
  SurfaceArrays box = PrimitiveMesh::box({1, 1, 1});
  const std::vector<glm::vec4> given_tangents = box.tangents;
  auto cube = std::make_shared<Mesh>();
  cube->add_surface(box, mat);
  cube->add_surface(PrimitiveMesh::box({2, 2, 2}));

  const auto hard = BlockMesh::hard_edges(*cube, 50.0f);
  ASSERT_EQ(hard->surface_count(), 2);
  EXPECT_EQ(hard->surface_material(0), mat);
  EXPECT_EQ(hard->surface_material(1), nullptr);
  const SurfaceArrays& s = hard->surface(0).arrays;
  EXPECT_EQ(s.positions.size(), 24u);  // 8 corners on 3 faces each: no welding across a crease
  ASSERT_EQ(s.indices.size(), 36u);
  for (size_t k = 0; k < s.indices.size(); k += 3) {
    const uint32_t a = s.indices[k], b = s.indices[k + 1], c = s.indices[k + 2];
    const glm::vec3 face =
        glm::normalize(glm::cross(s.positions[c] - s.positions[a], s.positions[b] - s.positions[a]));
    for (uint32_t v : {a, b, c}) EXPECT_NEAR(glm::dot(s.normals[v], face), 1.0f, 1e-5f);  // flat and outward
  }
  expect_sound_tangents(s);
  // The input's tangents ran along each face's u direction; the rebuilt ones do too.
  for (size_t i = 0; i < s.positions.size(); ++i)
    for (size_t j = 0; j < box.positions.size(); ++j) {
      if (box.positions[j] == s.positions[i] && box.normals[j] == s.normals[i]) {
        EXPECT_NEAR(glm::dot(glm::vec3(s.tangents[i]), glm::vec3(given_tangents[j])), 1.0f, 1e-4f);
      }
    }
}

TEST(GearHardEdges, WideCreaseAngleSmoothsTheCubeAndAFineSphereComesOutSmooth) {
  SurfaceArrays box = PrimitiveMesh::box({1, 1, 1});
  box.uvs.clear();  // no UVs: nothing keeps the faces' corners apart once the normals agree
  box.tangents.clear();
  const auto soft = BlockMesh::hard_edges(*PrimitiveMesh::make(box), 100.0f);
  const SurfaceArrays& s = soft->surface(0).arrays;
  EXPECT_EQ(s.positions.size(), 8u);
  // Each corner blends its three faces (a face counts once per triangle that touches the corner,
  // so the blend leans towards the faces split there): every component takes the corner's side.
  for (size_t i = 0; i < s.positions.size(); ++i)
    for (int axis = 0; axis < 3; ++axis) EXPECT_GT(s.normals[i][axis] * s.positions[i][axis], 0.15f) << i;
  EXPECT_LT(worst_radial_angle(s), 20.0f);
  expect_sound_tangents(s);

  const auto sphere = BlockMesh::hard_edges(*PrimitiveMesh::make(faceted_sphere(24, 48)), 50.0f);
  const SurfaceArrays& round = sphere->surface(0).arrays;
  EXPECT_LT(worst_radial_angle(round), 5.0f);  // flat facets span up to 7.5 degrees
  EXPECT_LT(round.positions.size(), faceted_sphere(24, 48).positions.size() / 4);  // welded
}

TEST(GearHardEdges, InsideOutWindingStillTakesTheSideOfTheInputNormals) {
  // Wound counter-clockwise from outside, normals outward: the faces' own normals point in,
  // and the vote turns them to the side the input normals take.
  SurfaceArrays box = PrimitiveMesh::box({1, 1, 1});
  for (size_t k = 0; k < box.indices.size(); k += 3) std::swap(box.indices[k + 1], box.indices[k + 2]);
  const SurfaceArrays out = BlockMesh::hard_edges(*PrimitiveMesh::make(box), 50.0f)->surface(0).arrays;
  for (size_t i = 0; i < out.positions.size(); ++i)
    EXPECT_GT(glm::dot(out.normals[i], out.positions[i]), 0.0f);

  // With inward input normals as well, the new normals follow them inward.
  for (glm::vec3& n : box.normals) n = -n;
  const SurfaceArrays in = BlockMesh::hard_edges(*PrimitiveMesh::make(box), 50.0f)->surface(0).arrays;
  for (size_t i = 0; i < in.positions.size(); ++i) EXPECT_LT(glm::dot(in.normals[i], in.positions[i]), 0.0f);
}
