// The model-file looks of the vest and the helmet, built from the gear models the build writes.
#include <gtest/gtest.h>

#include "game/body/gear.h"
#include "game/body/ragdoll_body.h"
#include "game/core/block_mesh.h"
#include "platform/render/gltf_loader.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"

namespace {

const Gear::PartCenters BODY_CENTERS = {{"chest", {0, 1.39f, 0}}, {"abdomen", {0, 1.17f, 0}}};

size_t triangles(const Mesh& m) {
  return m.surface(0).arrays.indices.size() / 3;
}

// The corners of a half's triangles, moved back into the build frame.
std::vector<glm::vec3> used_corners(const Mesh& half, const glm::vec3& center) {
  std::vector<glm::vec3> out;
  const SurfaceArrays& s = half.surface(0).arrays;
  for (const uint32_t i : s.indices) out.push_back(s.positions[i] + center);
  return out;
}

}  // namespace

TEST(GearModels, ModelVestIsFittedToTheBodyTurnedToItsFrontAndCutAtTheSeam) {
  const Gear::VestHalves& halves = Gear::vest(BODY_CENTERS);
  ASSERT_EQ(halves.size(), 2u);
  const Mesh& chest = *halves.at("chest");
  const Mesh& abdomen = *halves.at("abdomen");
  EXPECT_EQ(&Gear::vest(BODY_CENTERS), &halves);  // built once
  EXPECT_EQ(chest.surface_material(0), abdomen.surface_material(0));

  const std::vector<glm::vec3> up = used_corners(chest, {0, 1.39f, 0});
  const std::vector<glm::vec3> down = used_corners(abdomen, {0, 1.17f, 0});
  for (size_t k = 0; k < up.size(); k += 3)
    EXPECT_GT(std::max({up[k].y, up[k + 1].y, up[k + 2].y}), Gear::VEST_SEAM - Gear::VEST_OVERLAP);
  for (size_t k = 0; k < down.size(); k += 3)
    EXPECT_LT(std::min({down[k].y, down[k + 1].y, down[k + 2].y}), Gear::VEST_SEAM + Gear::VEST_OVERLAP);

  // Every triangle of the model is in a half; those across the seam are in both.
  const auto model = BlockMesh::hard_edges(*Gear::first_mesh(GltfLoader::load(Gear::VEST_SCENE)), 50.0f);
  EXPECT_GT(triangles(chest) + triangles(abdomen), triangles(*model));
  EXPECT_LT(triangles(chest), triangles(*model));
  EXPECT_LT(triangles(abdomen), triangles(*model));

  // Together the halves fill the vest's box about its centre.
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const auto* corners : {&up, &down})
    for (const glm::vec3& p : *corners) lo = glm::min(lo, p), hi = glm::max(hi, p);
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(hi[a] - lo[a], Gear::VEST_SIZE[a], 1e-4f) << a;
    EXPECT_NEAR((hi[a] + lo[a]) * 0.5f, Gear::VEST_CENTER[a], 1e-4f) << a;
  }
  // The magazine pouches stand out at the wearer's front (-Z); the back is flat at that height.
  float front = 0.0f, back = 0.0f;
  for (const glm::vec3& p : up)
    if (p.y > 1.28f && p.y < 1.36f) front = std::min(front, p.z), back = std::max(back, p.z);
  EXPECT_LT(front, -0.2f);
  EXPECT_LT(back, 0.17f);

  for (const Mesh* half : {&chest, &abdomen}) {
    const SurfaceArrays& s = half->surface(0).arrays;
    ASSERT_EQ(s.tangents.size(), s.positions.size());
    for (size_t i = 0; i < s.positions.size(); ++i) {
      EXPECT_NEAR(glm::length(s.normals[i]), 1.0f, 1e-4f);
      EXPECT_NEAR(glm::length(glm::vec3(s.tangents[i])), 1.0f, 1e-4f);
      EXPECT_NEAR(glm::dot(glm::vec3(s.tangents[i]), s.normals[i]), 0.0f, 0.05f);  // scaled unevenly
    }
    ASSERT_NE(half->surface_material(0), nullptr);
    EXPECT_EQ(half->surface_material(0)->albedo, model->surface_material(0)->albedo);  // the file's own
  }
}

TEST(GearModels, ModelHelmetSitsTurnedAndScaledOnTheHead) {
  const Gear::HelmetModel& h = Gear::helmet();
  ASSERT_NE(h.mesh, nullptr);
  EXPECT_EQ(h.local.origin, Gear::HELMET_AT);
  const glm::vec3 right = h.local.basis.xform({1, 0, 0}), front = h.local.basis.xform({0, 0, 1});
  EXPECT_NEAR(right.x, -Gear::HELMET_SCALE, 1e-6f);
  EXPECT_NEAR(front.z, -Gear::HELMET_SCALE, 1e-6f);
  // Worn, it is wider than the head's look (0.18 m) and covers the crown above it.
  const Aabb box = h.mesh->aabb();
  EXPECT_GT(box.size.x * Gear::HELMET_SCALE, 0.2f);
  EXPECT_LT(box.size.x * Gear::HELMET_SCALE, 0.26f);
  EXPECT_GT(box.end().y * Gear::HELMET_SCALE + Gear::HELMET_AT.y, 0.105f);
  EXPECT_FALSE(h.mesh->surface(0).arrays.indices.empty());
}

TEST(GearModels, FirstMeshSearchesDepthFirstInChildOrder) {
  auto deep = PrimitiveMesh::make(PrimitiveMesh::box({1, 1, 1}));
  auto later = PrimitiveMesh::make(PrimitiveMesh::box({2, 2, 2}));
  auto tree = std::make_unique<SpatialNode>("Root");
  tree->make_child<SpatialNode>("Empty");
  tree->make_child<SpatialNode>("Group")->make_child<MeshInstance3D>("Deep", deep);
  tree->make_child<MeshInstance3D>("Later", later);
  EXPECT_EQ(Gear::first_mesh(*tree), deep);
  EXPECT_EQ(Gear::first_mesh(std::move(tree)), deep);  // and frees the tree
  EXPECT_EQ(Gear::first_mesh(std::make_unique<SpatialNode>("Bare")), nullptr);
  EXPECT_EQ(Gear::first_mesh(std::unique_ptr<Node>()), nullptr);
  // A model without a mesh gives no vest halves.
  EXPECT_TRUE(Gear::cut_vest(Mesh(), BODY_CENTERS).empty());
}

TEST(GearModels, PartCentersComeFromTheBodyTable) {
  // Known rows of the body table, and no centre for a name the body does not have.
  const std::pair<const char*, glm::vec3> cases[] = {
      {"chest", {0, 1.39f, 0}}, {"head", {0, 1.66f, 0}}, {"l_shin", {-0.1f, 0.27f, 0}},
      {"tail", {0, 0, 0}},      {"", {0, 0, 0}},
  };
  for (const auto& [part, centre] : cases) EXPECT_EQ(Gear::part_center(part), centre) << part;
  // Every left part is its right part mirrored across the body's middle, and the spine rises
  // from the pelvis to the head.
  int pairs = 0;
  for (const RagdollBody::BodyRow& row : RagdollBody::build_data().rows) {
    if (!row.name.starts_with("r_")) continue;
    const std::string left = "l_" + row.name.substr(2);
    const glm::vec3 r = Gear::part_center(row.name), l = Gear::part_center(left);
    EXPECT_GT(r.x, 0.0f) << row.name;
    EXPECT_EQ(l, glm::vec3(-r.x, r.y, r.z)) << left;
    ++pairs;
  }
  EXPECT_GT(pairs, 0);
  const char* spine[] = {"pelvis", "abdomen", "chest", "head"};
  for (size_t i = 1; i < std::size(spine); ++i) {
    EXPECT_GT(Gear::part_center(spine[i]).y, Gear::part_center(spine[i - 1]).y) << spine[i];
    EXPECT_EQ(Gear::part_center(spine[i]).x, 0.0f) << spine[i];
  }
}
