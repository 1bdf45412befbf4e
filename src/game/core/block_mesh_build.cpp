/*
 * Turns block triangle lists into one-surface meshes whose corners stay unshared, so each face
 * keeps its flat normal.
 */
#include "game/core/block_mesh.h"
#include "platform/render/mesh.h"

namespace {
std::shared_ptr<Mesh> mesh_of(const std::vector<BlockMesh::BlockVertex>& triangles) {
  SurfaceArrays arrays;
  arrays.positions.reserve(triangles.size());
  arrays.normals.reserve(triangles.size());
  for (const BlockMesh::BlockVertex& v : triangles) {
    arrays.positions.push_back(v.pos);
    arrays.normals.push_back(v.normal);
  }
  auto mesh = std::make_shared<Mesh>();
  mesh->add_surface(std::move(arrays));
  return mesh;
}
}  // namespace

std::shared_ptr<Mesh> BlockMesh::block(const glm::vec3& size, float bevel, const glm::vec2& lo,
                                       const glm::vec2& hi) {
  std::shared_ptr<Mesh> mesh = mesh_of(block_triangles(size, bevel, lo, hi));
  if (bevel > 0.0f) mesh->set_coarse(mesh_of(plain_block_triangles(size, lo, hi)), bevel);
  return mesh;
}
