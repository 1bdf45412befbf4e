#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <vector>

class Mesh;

/// The bevelled block from which every procedural model of the game is built (gear, guns, the
/// katana, explosives, gibs, the view arms), and the hard-crease copy of imported meshes that
/// lets them sit among the blocks.
class BlockMesh {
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
                                                  const glm::vec2& lo = {1, 1}, const glm::vec2& hi = {1, 1});
  /// Triangles of a block without its chamfers.
  static constexpr int PLAIN_BLOCK_TRIANGLES = 12;
  /// The same block with sharp edges: its six faces alone (36 vertices), the lighter stand-in
  /// drawn where the chamfers are too small to see.
  static std::vector<BlockVertex> plain_block_triangles(const glm::vec3& size, const glm::vec2& lo = {1, 1},
                                                        const glm::vec2& hi = {1, 1});
  /// The same block as a new mesh of one surface (positions and normals, no material), with the
  /// plain block as its stand-in for where the bevel is too small to see; it keeps no cache, so
  /// callers share one mesh between equal blocks.
  static std::shared_ptr<Mesh> block(const glm::vec3& size, float bevel, const glm::vec2& lo = {1, 1},
                                     const glm::vec2& hi = {1, 1});
  /// A copy of an imported mesh that shades with hard creases like the blocks around it: a
  /// corner's normal blends the faces that meet at its position within `angle_deg` of its own
  /// face and no others; equal vertices are welded into an index and the tangents rebuilt from
  /// the UVs. Surfaces keep their order and materials.
  static std::shared_ptr<Mesh> hard_edges(const Mesh& mesh, float angle_deg);
};
