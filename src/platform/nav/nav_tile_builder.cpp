#include "platform/nav/nav_tile_builder.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>

namespace {
// Recast's recommended simplification for walkable outlines, in cells.
constexpr float kMaxEdgeError = 1.3f;
// m: longest outline edge; long edges make thin polygons that path badly.
constexpr float kMaxEdgeLength = 12.0f;
// Regions of fewer cells are dropped (tops of small boxes), of fewer than the merge size merged.
constexpr int kMinRegionCells = 8 * 8;
constexpr int kMergeRegionCells = 20 * 20;
// Height detail: sampled every 6 cells, kept within one cell height of the voxels.
constexpr float kDetailSampleCells = 6.0f;
constexpr float kDetailErrorCells = 1.0f;
// Margin beyond the agent radius that Recast needs to see the neighbour's walls.
constexpr int kBorderMarginCells = 3;
// Cells: how far voxel boundaries are lifted above whole multiples of the cell height.
constexpr float kVoxelLift = 0.02f;
// Guards the cell counts against float round-off (0.2 / 0.1 is 1.9999999).
constexpr float kCellRound = 1e-3f;

// Keeps the first error Recast reports, for the bake's message.
class ErrorContext : public rcContext {
 public:
  ErrorContext() : rcContext(true) { enableTimer(false); }
  std::string error;

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category == RC_LOG_ERROR && error.empty()) error.assign(msg, size_t(len));
  }
};

struct RecastFree {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RecastPtr = std::unique_ptr<T, RecastFree>;

NavTileBuilder::Tile failed(const ErrorContext& ctx, const char* step) {
  NavTileBuilder::Tile tile;
  tile.error = std::string(step) + (ctx.error.empty() ? "" : ": " + ctx.error);
  return tile;
}
}  // namespace

void NavTileBuilder::DetourFree::operator()(unsigned char* data) const {
  dtFree(data);
}

std::string NavTileBuilder::check_extent(const NavGeometry& geometry, const NavBakeSettings& settings,
                                         int max_tiles) {
  const glm::dvec3 size(geometry.bounds().size);
  const double tile = double(TILE_CELLS) * settings.cell_size;
  const double tiles = std::ceil(size.x / tile + 1e-9) * std::ceil(size.z / tile + 1e-9);
  if (!(tiles <= double(max_tiles))) return "the geometry spans too many navigation tiles";
  // Two cells of room below and above the geometry, plus the agent's clearance on top.
  const double cells_high = size.y / settings.cell_height + 4.0;
  if (!(cells_high < double(RC_SPAN_MAX_HEIGHT))) return "the geometry is too tall for its cell height";
  return "";
}

NavTileBuilder::NavTileBuilder(const NavGeometry& geometry, const NavBakeSettings& settings)
    : geometry_(geometry), settings_(settings) {
  const NavBakeSettings& s = settings_;
  walkable_height_ = int(std::ceil(s.agent_height / s.cell_height - kCellRound));
  walkable_climb_ = int(std::floor(s.max_climb / s.cell_height + kCellRound));
  walkable_radius_ = int(std::ceil(s.agent_radius / s.cell_size - kCellRound));
  border_ = walkable_radius_ + kBorderMarginCells;

  const Aabb& b = geometry_.bounds();
  for (int i = 0; i < 3; ++i) {
    bmin_[i] = b.position[i];
    bmax_[i] = b.end()[i];
  }
  // Recast rounds a surface up to the next voxel boundary. Boundaries sit a hair above whole
  // multiples of the cell height, so the usual authored heights (0, 0.3, 7) land on a boundary
  // instead of one cell too high through round-off. One cell of room below and above.
  bmin_[1] = (std::floor(bmin_[1] / s.cell_height) - 1.0f + kVoxelLift) * s.cell_height;
  bmax_[1] += s.cell_height;
  int cells_x = 0, cells_z = 0;
  rcCalcGridSize(bmin_, bmax_, s.cell_size, &cells_x, &cells_z);
  tiles_x_ = std::max(1, (cells_x + TILE_CELLS - 1) / TILE_CELLS);
  tiles_z_ = std::max(1, (cells_z + TILE_CELLS - 1) / TILE_CELLS);

  areas_.assign(size_t(geometry_.triangle_count()), 0);
  ErrorContext ctx;
  rcMarkWalkableTriangles(&ctx, s.max_slope_deg, geometry_.vertices().data(), geometry_.vertex_count(),
                          geometry_.triangles().data(), geometry_.triangle_count(), areas_.data());
  sort_triangles_into_tiles();
}

float NavTileBuilder::tile_size() const {
  return float(TILE_CELLS) * settings_.cell_size;
}

void NavTileBuilder::sort_triangles_into_tiles() {
  tile_triangles_.assign(size_t(tiles_x_) * size_t(tiles_z_), {});
  const std::vector<float>& v = geometry_.vertices();
  const std::vector<int>& t = geometry_.triangles();
  const float size = tile_size();
  const float pad = float(border_) * settings_.cell_size;
  auto tile_of = [&](float w, int axis, int count) {
    return std::clamp(int(std::floor((w - bmin_[axis]) / size)), 0, count - 1);
  };
  for (int tri = 0; tri < geometry_.triangle_count(); ++tri) {
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = hi[k] = v[size_t(t[size_t(tri) * 3]) * 3 + size_t(k)];
    }
    for (int c = 1; c < 3; ++c) {
      const float* p = &v[size_t(t[size_t(tri) * 3 + size_t(c)]) * 3];
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
    const int x0 = tile_of(lo[0] - pad, 0, tiles_x_), x1 = tile_of(hi[0] + pad, 0, tiles_x_);
    const int z0 = tile_of(lo[2] - pad, 2, tiles_z_), z1 = tile_of(hi[2] + pad, 2, tiles_z_);
    for (int z = z0; z <= z1; ++z) {
      for (int x = x0; x <= x1; ++x) tile_triangles_[size_t(z) * size_t(tiles_x_) + size_t(x)].push_back(tri);
    }
  }
}

NavTileBuilder::Tile NavTileBuilder::build(int tx, int tz) const {
  const NavBakeSettings& s = settings_;
  ErrorContext ctx;
  rcConfig cfg{};
  cfg.cs = s.cell_size;
  cfg.ch = s.cell_height;
  cfg.walkableSlopeAngle = s.max_slope_deg;
  cfg.walkableHeight = walkable_height_;
  cfg.walkableClimb = walkable_climb_;
  cfg.walkableRadius = walkable_radius_;
  cfg.maxEdgeLen = int(kMaxEdgeLength / s.cell_size);
  cfg.maxSimplificationError = kMaxEdgeError;
  cfg.minRegionArea = kMinRegionCells;
  cfg.mergeRegionArea = kMergeRegionCells;
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  cfg.tileSize = TILE_CELLS;
  cfg.borderSize = border_;
  cfg.width = cfg.height = TILE_CELLS + 2 * border_;
  cfg.detailSampleDist = kDetailSampleCells * s.cell_size;
  cfg.detailSampleMaxError = kDetailErrorCells * s.cell_height;

  // The tile's own square, then widened by the border on every side.
  const float size = tile_size();
  const float pad = float(border_) * s.cell_size;
  float tile_min[3] = {bmin_[0] + float(tx) * size, bmin_[1], bmin_[2] + float(tz) * size};
  float tile_max[3] = {tile_min[0] + size, bmax_[1], tile_min[2] + size};
  rcVcopy(cfg.bmin, tile_min);
  rcVcopy(cfg.bmax, tile_max);
  cfg.bmin[0] -= pad;
  cfg.bmin[2] -= pad;
  cfg.bmax[0] += pad;
  cfg.bmax[2] += pad;

  RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
  if (!solid ||
      !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    return failed(ctx, "heightfield");
  }
  const std::vector<float>& v = geometry_.vertices();
  const std::vector<int>& t = geometry_.triangles();
  for (int tri : tile_triangles_[size_t(tz) * size_t(tiles_x_) + size_t(tx)]) {
    const int* idx = &t[size_t(tri) * 3];
    if (!rcRasterizeTriangle(&ctx, &v[size_t(idx[0]) * 3], &v[size_t(idx[1]) * 3], &v[size_t(idx[2]) * 3],
                             areas_[size_t(tri)], *solid, cfg.walkableClimb)) {
      return failed(ctx, "rasterising");
    }
  }
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  RecastPtr<rcCompactHeightfield> compact(rcAllocCompactHeightfield());
  if (!compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact)) {
    return failed(ctx, "compact heightfield");
  }
  solid.reset();
  if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *compact)) {
    return failed(ctx, "erosion");
  }
  // Watershed regions give the best polygons for wide open floors; tiles keep them cheap.
  if (!rcBuildDistanceField(&ctx, *compact) ||
      !rcBuildRegions(&ctx, *compact, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
    return failed(ctx, "regions");
  }
  RecastPtr<rcContourSet> contours(rcAllocContourSet());
  if (!contours || !rcBuildContours(&ctx, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours)) {
    return failed(ctx, "contours");
  }
  Tile tile;
  if (contours->nconts == 0) return tile;
  RecastPtr<rcPolyMesh> polys(rcAllocPolyMesh());
  if (!polys || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *polys))
    return failed(ctx, "polygons");
  RecastPtr<rcPolyMeshDetail> detail(rcAllocPolyMeshDetail());
  if (!detail || !rcBuildPolyMeshDetail(&ctx, *polys, *compact, cfg.detailSampleDist,
                                        cfg.detailSampleMaxError, *detail)) {
    return failed(ctx, "height detail");
  }
  if (polys->npolys == 0) return tile;
  // Recast lifts the height detail one cell above the voxel tops that its polygons' corners lie
  // on; put it back so that heights agree wherever a point lies on a polygon.
  for (int i = 0; i < detail->nverts; ++i) detail->verts[i * 3 + 1] -= cfg.ch;
  for (int i = 0; i < polys->npolys; ++i) {
    polys->flags[i] = polys->areas[i] == RC_WALKABLE_AREA ? WALK_FLAG : 0;
  }

  dtNavMeshCreateParams params{};
  params.verts = polys->verts;
  params.vertCount = polys->nverts;
  params.polys = polys->polys;
  params.polyAreas = polys->areas;
  params.polyFlags = polys->flags;
  params.polyCount = polys->npolys;
  params.nvp = polys->nvp;
  params.detailMeshes = detail->meshes;
  params.detailVerts = detail->verts;
  params.detailVertsCount = detail->nverts;
  params.detailTris = detail->tris;
  params.detailTriCount = detail->ntris;
  params.walkableHeight = s.agent_height;
  params.walkableRadius = s.agent_radius;
  params.walkableClimb = s.max_climb;
  params.tileX = tx;
  params.tileY = tz;
  params.tileLayer = 0;
  rcVcopy(params.bmin, polys->bmin);
  rcVcopy(params.bmax, polys->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int data_size = 0;
  if (!dtCreateNavMeshData(&params, &data, &data_size)) {
    tile.error = "tile data (too many vertices in one tile?)";
    return tile;
  }
  tile.data.reset(data);
  tile.size = data_size;
  tile.polygons = polys->npolys;
  return tile;
}
