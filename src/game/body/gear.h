#pragma once
#include <vector>

#include <glm/glm.hpp>

/// What a body wears and how armour stops rounds, plus the bevelled block from which every
/// procedural model of the game is built.
class Gear {
 public:
  /// One corner of a block triangle: position and its face's outward normal.
  struct BlockVertex {
    glm::vec3 pos;
    glm::vec3 normal;
  };

  /// Faces of a block: 6 main faces, 12 edge strips, 8 corner triangles.
  static constexpr int BLOCK_FACES = 26;
  /// Triangles of a block (the strips and main faces are quads, the corners triangles).
  static constexpr int BLOCK_TRIANGLES = 44;

  /// A box of `size` centred on the origin with every edge chamfered by `bevel`, whose x and z
  /// half extents are scaled by `lo` at the bottom and `hi` at the top (linear in between).
  /// A flat-shaded triangle list (132 vertices), clockwise seen from outside.
  static std::vector<BlockVertex> block_triangles(const glm::vec3& size, float bevel,
                                                  const glm::vec2& lo = {1, 1},
                                                  const glm::vec2& hi = {1, 1});
};
