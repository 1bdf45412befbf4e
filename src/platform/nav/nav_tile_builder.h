#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/nav/nav_bake_settings.h"
#include "platform/nav/nav_geometry.h"

/// Bakes the tiles of one navigation mesh with Recast. The geometry's footprint is cut into a
/// grid of square tiles; each is voxelised on its own with a border as wide as the agent plus a
/// margin, so that neighbouring tiles' polygons meet edge to edge. Building a tile only reads the
/// builder, so tiles may be built on several threads at once.
class NavTileBuilder {
 public:
  /// Cells along a tile's side: 12.8 m at 0.1 m cells, so a 46 m hall is 4 x 4 tiles.
  static constexpr int TILE_CELLS = 128;
  /// Poly flag set on every walkable polygon (Detour's default filter needs a flag to pass).
  static constexpr unsigned short WALK_FLAG = 1;

  struct DetourFree {
    void operator()(unsigned char* data) const;
  };
  /// One tile's Detour data, ready for dtNavMesh::addTile; null data when the tile holds no
  /// walkable ground.
  struct Tile {
    std::unique_ptr<unsigned char, DetourFree> data;
    int size = 0;
    int polygons = 0;
    std::string error;  ///< "" on success
  };

  /// "" when the geometry fits a grid of at most `max_tiles` tiles and Recast's height range,
  /// else why not. Call before building a builder.
  static std::string check_extent(const NavGeometry& geometry, const NavBakeSettings& settings,
                                  int max_tiles);

  /// Keeps references to both arguments: they must outlive the builder.
  NavTileBuilder(const NavGeometry& geometry, const NavBakeSettings& settings);

  int tiles_x() const { return tiles_x_; }
  int tiles_z() const { return tiles_z_; }
  /// m, side of a tile.
  float tile_size() const;
  /// Corner of tile (0, 0) with the geometry's lowest height.
  const float* origin() const { return bmin_; }
  Tile build(int tx, int tz) const;

 private:
  void sort_triangles_into_tiles();

  const NavGeometry& geometry_;
  const NavBakeSettings& settings_;
  int walkable_height_ = 0;  // cells
  int walkable_climb_ = 0;   // cells
  int walkable_radius_ = 0;  // cells
  int border_ = 0;           // cells around a tile that are voxelised but not kept
  float bmin_[3] = {0, 0, 0};
  float bmax_[3] = {0, 0, 0};
  int tiles_x_ = 0;
  int tiles_z_ = 0;
  std::vector<unsigned char> areas_;              // walkable or not, per triangle
  std::vector<std::vector<int>> tile_triangles_;  // triangles touching each tile with its border
};
