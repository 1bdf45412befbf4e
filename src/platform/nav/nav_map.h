#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/aabb.h"
#include "platform/nav/nav_bake_settings.h"
#include "platform/nav/nav_geometry.h"
#include "platform/scene/object.h"

class Rng;
class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

/// One navigation map: a tiled Detour mesh baked from solid geometry for one agent size, and the
/// questions asked of it (shortest paths, closest and random points). A map stands alone, so the
/// game can keep maps of its own beside each world's default map; it is an Object, so a freed
/// map's handle reads as gone.
///
/// Queries never fail loudly: points with non-finite coordinates, or a map without a mesh, give
/// an empty path or the point asked about. They share scratch buffers, so a map answers one
/// question at a time (the game asks from its one thread), and allocate nothing once a caller's
/// path vector has grown to its longest path.
class NavMap : public Object {
 public:
  /// Polygons a path may cross; one across the 46 m hall crosses a few dozen.
  static constexpr int MAX_PATH_POLYS = 4096;
  /// Search nodes of the path finder (Detour's limit is 65535).
  static constexpr int MAX_SEARCH_NODES = 16384;
  /// Corners a caller's path vector can hold room for from the start, so that its first paths do
  /// not grow it in play: a path across the hall bends a dozen times at most.
  static constexpr int PATH_ROOM = 64;

  NavMap();
  ~NavMap() override;

  /// Bakes a new mesh from `geometry` at once and swaps it in; "" on success. A failed bake
  /// leaves the current mesh in place and the counter unchanged. Geometry without walkable
  /// ground lands as an empty mesh.
  std::string bake(const NavGeometry& geometry, const NavBakeSettings& settings);
  /// Rises by one every time a bake lands; 0 until the first.
  uint64_t update_count() const { return update_count_; }
  /// True once a mesh with at least one polygon has landed.
  bool has_mesh() const { return !polygons_.empty(); }
  int polygon_count() const { return int(polygons_.size()); }
  /// m², walkable area of the mesh.
  float area() const { return area_sum_.empty() ? 0.0f : area_sum_.back(); }
  /// The settings of the mesh in place.
  const NavBakeSettings& settings() const { return settings_; }

  /// Shortest path as corner points, from the mesh point closest to `from` to the one closest to
  /// `to`. When `to` cannot be reached the path ends at the reachable point nearest to it.
  std::vector<glm::vec3> path(const glm::vec3& from, const glm::vec3& to) const;
  /// The same into `out`, which is cleared first and keeps its storage.
  void path(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& out) const;
  /// The point of the mesh closest to `p`, however far; `p` itself without a mesh.
  glm::vec3 closest_point(const glm::vec3& p) const;
  /// A point drawn evenly over the mesh's area; the origin without a mesh.
  glm::vec3 random_point(Rng& rng) const;

 private:
  /// Detour's polygon reference (its 32-bit form).
  using PolyRef = uint32_t;

  struct DetourMeshFree {
    void operator()(dtNavMesh* mesh) const;
  };
  struct DetourQueryFree {
    void operator()(dtNavMeshQuery* query) const;
  };

  std::string build_mesh(const NavGeometry& geometry, const NavBakeSettings& settings,
                         std::unique_ptr<dtNavMesh, DetourMeshFree>& out);
  /// Lists every polygon with its running area sum, for closest-point scans and random draws.
  void index_polygons();
  /// The closest polygon and point to `p`: a widening box search, then a scan of every polygon.
  PolyRef nearest(const glm::vec3& p, float* nearest_pt) const;
  PolyRef nearest_in_box(const glm::vec3& p, float half, float* nearest_pt) const;
  PolyRef nearest_by_scan(const glm::vec3& p, float* nearest_pt) const;

  NavBakeSettings settings_;
  uint64_t update_count_ = 0;
  std::unique_ptr<dtNavMesh, DetourMeshFree> mesh_;
  std::unique_ptr<dtNavMeshQuery, DetourQueryFree> query_;
  std::unique_ptr<dtQueryFilter> filter_;
  Aabb bounds_;
  std::vector<PolyRef> polygons_;
  std::vector<float> area_sum_;  // m², running sum over polygons_

  // Scratch of the path query, sized once.
  mutable std::vector<PolyRef> corridor_;
  mutable std::vector<float> corners_;
};
