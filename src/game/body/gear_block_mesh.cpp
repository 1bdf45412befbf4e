/*
 * Turns the triangle list of a bevelled block into a mesh of one unindexed surface, three vertices
 * to a triangle, so that each corner carries its own normal.
 */
#include "game/body/gear.h"
#include "platform/render/mesh.h"

std::shared_ptr<Mesh> Gear::block(const glm::vec3& size, float bevel, const glm::vec2& lo,
                                  const glm::vec2& hi) {
  SurfaceArrays arrays;
  arrays.positions.reserve(BLOCK_TRIANGLES * 3);
  arrays.normals.reserve(BLOCK_TRIANGLES * 3);
  for (const BlockVertex& v : block_triangles(size, bevel, lo, hi)) {
    arrays.positions.push_back(v.pos);
    arrays.normals.push_back(v.normal);
  }
  auto mesh = std::make_shared<Mesh>();
  mesh->add_surface(std::move(arrays));
  return mesh;
}
