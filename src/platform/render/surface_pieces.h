#pragma once
#include <cstdint>
#include <vector>

#include "platform/math/aabb.h"
#include "platform/render/mesh.h"

/// Orders the triangles of a big surface by the grid cell their centres fall in, so the renderer
/// can cull, light and mark it piece by piece. A merged level look spans the whole hall: drawn
/// whole, one muzzle flash or one blood pool anywhere in the hall makes every pixel of every wall
/// pay for the light and decal look-ups, and on a software rasteriser every pixel of a surface
/// drawn with those loops pays for one turn of them even where its cluster is empty. Triangles
/// are kept whole: a software rasteriser fills a tile that one big triangle covers much faster
/// than the same tile split between the pieces of a cut one.
class SurfacePieces {
 public:
  /// The grid's step (m): about a muzzle flash's reach.
  static constexpr float CELL = 4.0f;
  /// A surface is grouped when its bounds are longer than this on some side (m); smaller ones
  /// gain nothing worth the extra draws.
  static constexpr float MIN_LENGTH = 2.0f * CELL;

  /// One piece: a run of corners of the grouped surface and the bounds of their positions.
  struct Piece {
    uint32_t first = 0;
    uint32_t count = 0;
    Aabb aabb;
  };

  /// Whether `s` is a triangle surface long enough to be grouped.
  static bool wanted(const MeshSurface& s);
  /// Puts the triangles of `indices` (corners into `positions`) in cell order, keeping their
  /// order within a cell; each cell's run of corners goes to `pieces`.
  static void order(std::vector<uint32_t>& indices, const std::vector<glm::vec3>& positions,
                    std::vector<Piece>& pieces);
};
