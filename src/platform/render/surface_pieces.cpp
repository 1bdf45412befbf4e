/*
 * Buckets triangles by the grid cell of their centroid, then rewrites the index list so each
 * bucket is one contiguous run with its own bounds. Positions are only read, and the map's sorted
 * keys make the piece order repeatable.
 */
#include "platform/render/surface_pieces.h"

#include <cmath>
#include <map>
#include <tuple>

namespace {
using Cell = std::tuple<int, int, int>;

int cell_index(float v) {
  // Floor keeps cells equal across zero: -1 m gives cell -1, where a bare cast would give 0.
  return int(std::floor(v / SurfacePieces::CELL));
}
}  // namespace

bool SurfacePieces::wanted(const MeshSurface& s) {
  if (s.arrays.primitive != PrimitiveType::TRIANGLES || s.arrays.positions.empty()) return false;
  const glm::vec3& size = s.aabb.size;
  return std::max(size.x, std::max(size.y, size.z)) > MIN_LENGTH;
}

void SurfacePieces::order(std::vector<uint32_t>& indices, const std::vector<glm::vec3>& positions,
                          std::vector<Piece>& pieces) {
  std::map<Cell, std::vector<uint32_t>> cells;  // cell -> the first corners of its triangles
  // Rounds down to whole triangles: 8 indices give 6 corners.
  const uint32_t corners = uint32_t(indices.size()) / 3 * 3;
  for (uint32_t k = 0; k < corners; k += 3) {
    const glm::vec3 mid =
        (positions[indices[k]] + positions[indices[k + 1]] + positions[indices[k + 2]]) / 3.0f;
    cells[{cell_index(mid.x), cell_index(mid.y), cell_index(mid.z)}].push_back(k);
  }
  std::vector<uint32_t> ordered;
  ordered.reserve(indices.size());
  pieces.clear();
  for (const auto& [cell, triangles] : cells) {
    Piece piece;
    piece.first = uint32_t(ordered.size());
    piece.count = uint32_t(triangles.size()) * 3;
    glm::vec3 lo = positions[indices[triangles[0]]], hi = lo;
    for (uint32_t t : triangles)
      for (uint32_t k = t; k < t + 3; ++k) {
        lo = glm::min(lo, positions[indices[k]]);
        hi = glm::max(hi, positions[indices[k]]);
        ordered.push_back(indices[k]);
      }
    // Bounds cover whole triangles, so they can reach past the cell and overlap other pieces.
    piece.aabb = Aabb::from_min_max(lo, hi);
    pieces.push_back(piece);
  }
  // A last incomplete triangle draws nothing; it stays out of every piece.
  for (size_t k = corners; k < indices.size(); ++k) ordered.push_back(indices[k]);
  // Each piece's `first` indexes this new order, not the old one.
  indices.swap(ordered);
}
