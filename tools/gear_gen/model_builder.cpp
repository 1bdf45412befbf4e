#include "model_builder.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "game/core/block_mesh.h"

namespace {

glm::mat3 euler_yxz(const glm::vec3& e) {
  const glm::mat3 rx = glm::mat3_cast(glm::angleAxis(e.x, glm::vec3(1, 0, 0)));
  const glm::mat3 ry = glm::mat3_cast(glm::angleAxis(e.y, glm::vec3(0, 1, 0)));
  const glm::mat3 rz = glm::mat3_cast(glm::angleAxis(e.z, glm::vec3(0, 0, 1)));
  return ry * rx * rz;
}

// Box projection: the two axes across the normal's strongest one.
glm::vec2 box_uv(const glm::vec3& p, const glm::vec3& n) {
  const glm::vec3 a = glm::abs(n);
  glm::vec2 uv;
  if (a.x >= a.y && a.x >= a.z)
    uv = {n.x > 0 ? -p.z : p.z, -p.y};
  else if (a.y >= a.z)
    uv = {p.x, n.y > 0 ? p.z : -p.z};
  else
    uv = {n.z > 0 ? p.x : -p.x, -p.y};
  return uv * ModelBuilder::UV_PER_M;
}

}  // namespace

void ModelBuilder::add(const std::vector<ModelPiece>& pieces) {
  for (const ModelPiece& p : pieces) add(p);
}

void ModelBuilder::add(const ModelPiece& piece) {
  const glm::mat3 turn = euler_yxz(piece.rotation);
  // Half a turn about the vertical: the wearer's front (-Z) becomes the file's front (+Z).
  const glm::mat3 to_file(-1, 0, 0, 0, 1, 0, 0, 0, -1);
  const auto tris = BlockMesh::block_triangles(piece.size, piece.bevel, piece.lo, piece.hi);
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    // Blocks are clockwise seen from outside; glTF's front faces are counter-clockwise.
    for (const size_t k : {i, i + 2, i + 1}) {
      const glm::vec3 worn = turn * tris[k].pos + piece.center;
      const glm::vec3 n = glm::normalize(turn * tris[k].normal);
      indices_.push_back(vertex(to_file * worn * file_scale_, to_file * n, box_uv(worn, n)));
    }
  }
  ++pieces_;
}

uint32_t ModelBuilder::vertex(const glm::vec3& pos, const glm::vec3& normal, const glm::vec2& uv) {
  // Corners of one flat face share a vertex; a face's corners never meet another face's normal.
  for (size_t i = positions_.size(); i-- > 0 && i + 64 > positions_.size();)
    if (positions_[i] == pos && normals_[i] == normal && uvs_[i] == uv) return uint32_t(i);
  positions_.push_back(pos);
  normals_.push_back(normal);
  uvs_.push_back(uv);
  return uint32_t(positions_.size() - 1);
}
