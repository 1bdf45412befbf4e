#include "platform/nav/nav_map.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <type_traits>

#include "platform/math/math_util.h"
#include "platform/nav/nav_tile_builder.h"
#include "platform/random/rng.h"

namespace {
// Detour's 32-bit polygon refs keep 22 bits for the tile and the polygon within it.
constexpr int kRefBits = 22;
// At most this many tile bits, leaving 8 bits (256 polygons) per tile.
constexpr int kMaxTileBits = 14;
// m: half side of the first box searched for the closest polygon.
constexpr float kFirstReach = 1.0f;
// m from the mesh's centre beyond which a query point is pulled in.
constexpr double kFarAway = 1e4;
// Tiles are baked on up to this many threads.
constexpr unsigned kMaxBakeThreads = 8;

int bits_for(int count) {
  int bits = 0;
  while ((1 << bits) < count) ++bits;
  return bits;
}

glm::vec3 to_vec(const float* p) {
  return {p[0], p[1], p[2]};
}

// Runs job(i) for every i in [0, count), spread over worker threads.
template <class Job>
void run_parallel(int count, const Job& job) {
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const unsigned workers = std::min({hw, kMaxBakeThreads, unsigned(count)});
  if (workers <= 1) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next++; i < count; i = next++) job(i);
  };
  std::vector<std::thread> threads;
  threads.reserve(workers - 1);
  for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
}
}  // namespace

void NavMap::DetourMeshFree::operator()(dtNavMesh* mesh) const {
  dtFreeNavMesh(mesh);
}
void NavMap::DetourQueryFree::operator()(dtNavMeshQuery* query) const {
  dtFreeNavMeshQuery(query);
}

NavMap::NavMap()
    : filter_(std::make_unique<dtQueryFilter>()),
      corridor_(MAX_PATH_POLYS),
      corners_(size_t(MAX_PATH_POLYS) * 3) {
  static_assert(std::is_same_v<PolyRef, dtPolyRef>, "the header's PolyRef is Detour's dtPolyRef");
  filter_->setIncludeFlags(NavTileBuilder::WALK_FLAG);
}

NavMap::~NavMap() = default;

std::string NavMap::bake(const NavGeometry& geometry, const NavBakeSettings& settings) {
  if (std::string why = settings.check(); !why.empty()) return why;
  std::unique_ptr<dtNavMesh, DetourMeshFree> mesh;
  std::unique_ptr<dtNavMeshQuery, DetourQueryFree> query;
  if (!geometry.empty()) {
    if (std::string why = build_mesh(geometry, settings, mesh); !why.empty()) return why;
    query.reset(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(mesh.get(), MAX_SEARCH_NODES))) return "navigation query";
  }
  // The query refers to the mesh: drop the old query first.
  query_ = std::move(query);
  mesh_ = std::move(mesh);
  settings_ = settings;
  index_polygons();
  ++update_count_;
  return "";
}

std::string NavMap::build_mesh(const NavGeometry& geometry, const NavBakeSettings& settings,
                               std::unique_ptr<dtNavMesh, DetourMeshFree>& out) {
  if (std::string why = NavTileBuilder::check_extent(geometry, settings, 1 << kMaxTileBits); !why.empty()) {
    return why;
  }
  const NavTileBuilder builder(geometry, settings);
  const int tiles = builder.tiles_x() * builder.tiles_z();
  const int tile_bits = bits_for(tiles);
  if (tile_bits > kMaxTileBits) return "the geometry spans too many navigation tiles";
  dtNavMeshParams params{};
  dtVcopy(params.orig, builder.origin());
  params.tileWidth = params.tileHeight = builder.tile_size();
  params.maxTiles = 1 << tile_bits;
  params.maxPolys = 1 << (kRefBits - tile_bits);
  out.reset(dtAllocNavMesh());
  if (!out || dtStatusFailed(out->init(&params))) return "navigation mesh";

  std::vector<NavTileBuilder::Tile> built(static_cast<size_t>(tiles));
  run_parallel(
      tiles, [&](int i) { built[size_t(i)] = builder.build(i % builder.tiles_x(), i / builder.tiles_x()); });
  for (int i = 0; i < tiles; ++i) {
    NavTileBuilder::Tile& tile = built[size_t(i)];
    const std::string where = "navigation tile " + std::to_string(i % builder.tiles_x()) + "," +
                              std::to_string(i / builder.tiles_x());
    if (!tile.error.empty()) return where + ": " + tile.error;
    if (!tile.data) continue;
    if (tile.polygons > params.maxPolys) return where + ": too many polygons";
    if (dtStatusFailed(out->addTile(tile.data.get(), tile.size, DT_TILE_FREE_DATA, 0, nullptr))) {
      return where + ": not accepted";
    }
    tile.data.release();  // the mesh owns it now
  }
  return "";
}

void NavMap::index_polygons() {
  polygons_.clear();
  area_sum_.clear();
  bounds_ = Aabb();
  if (!mesh_) return;
  const dtNavMesh& mesh = *mesh_;
  float sum = 0.0f;
  bool first = true;
  for (int i = 0; i < mesh.getMaxTiles(); ++i) {
    const dtMeshTile* tile = mesh.getTile(i);
    if (!tile || !tile->header) continue;
    const Aabb tile_box = Aabb::from_min_max(to_vec(tile->header->bmin), to_vec(tile->header->bmax));
    bounds_ = first ? tile_box : bounds_.merged(tile_box);
    first = false;
    const dtPolyRef base = mesh.getPolyRefBase(tile);
    for (int j = 0; j < tile->header->polyCount; ++j) {
      const dtPoly& poly = tile->polys[j];
      if (poly.getType() != DT_POLYTYPE_GROUND) continue;
      const float* v0 = &tile->verts[poly.verts[0] * 3];
      float area = 0.0f;
      for (int k = 2; k < poly.vertCount; ++k) {
        area +=
            std::fabs(dtTriArea2D(v0, &tile->verts[poly.verts[k - 1] * 3], &tile->verts[poly.verts[k] * 3]));
      }
      sum += 0.5f * area;
      polygons_.push_back(base | dtPolyRef(j));
      area_sum_.push_back(sum);
    }
  }
}

std::vector<glm::vec3> NavMap::path(const glm::vec3& from, const glm::vec3& to) const {
  std::vector<glm::vec3> out;
  path(from, to, out);
  return out;
}

void NavMap::path(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& out) const {
  out.clear();
  if (!has_mesh() || !is_finite(from) || !is_finite(to)) return;
  float start[3], goal[3];
  const dtPolyRef start_ref = nearest(from, start);
  const dtPolyRef goal_ref = nearest(to, goal);
  if (!start_ref || !goal_ref) return;
  int polys = 0;
  query_->findPath(start_ref, goal_ref, start, goal, filter_.get(), corridor_.data(), &polys, MAX_PATH_POLYS);
  if (polys == 0) return;
  // Out of reach: end at the point of the last polygon reached that is closest to the target.
  if (corridor_[size_t(polys) - 1] != goal_ref) {
    const float target[3] = {to.x, to.y, to.z};
    query_->closestPointOnPoly(corridor_[size_t(polys) - 1], target, goal, nullptr);
  }
  int corners = 0;
  query_->findStraightPath(start, goal, corridor_.data(), polys, corners_.data(), nullptr, nullptr, &corners,
                           MAX_PATH_POLYS);
  for (int i = 0; i < corners; ++i) out.push_back(to_vec(&corners_[size_t(i) * 3]));
}

glm::vec3 NavMap::closest_point(const glm::vec3& p) const {
  if (!has_mesh() || !is_finite(p)) return p;
  float pt[3];
  return nearest(p, pt) ? to_vec(pt) : p;
}

glm::vec3 NavMap::random_point(Rng& rng) const {
  if (!has_mesh()) return glm::vec3(0.0f);
  const float pick = rng.randf() * area();
  const size_t i =
      std::min(size_t(std::upper_bound(area_sum_.begin(), area_sum_.end(), pick) - area_sum_.begin()),
               polygons_.size() - 1);
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  mesh_->getTileAndPolyByRefUnsafe(polygons_[i], &tile, &poly);
  float corners[DT_VERTS_PER_POLYGON * 3];
  float areas[DT_VERTS_PER_POLYGON];
  for (int k = 0; k < poly->vertCount; ++k) dtVcopy(&corners[k * 3], &tile->verts[poly->verts[k] * 3]);
  const float s = rng.randf();
  const float t = rng.randf();
  float pt[3];
  dtRandomPointInConvexPoly(corners, poly->vertCount, areas, s, t, pt);
  float height = 0.0f;
  if (dtStatusSucceed(query_->getPolyHeight(polygons_[i], pt, &height))) pt[1] = height;
  return to_vec(pt);
}

NavMap::PolyRef NavMap::nearest(const glm::vec3& point, float* nearest_pt) const {
  // Detour's float geometry overflows on points absurdly far away. From far off, the nearest
  // point is the mesh's extreme point toward the query, which a point pulled in along the same
  // line still sees.
  const glm::dvec3 centre(bounds_.center());
  const glm::dvec3 offset = glm::dvec3(point) - centre;
  const double far = glm::length(offset);
  const glm::vec3 p = far > kFarAway ? glm::vec3(centre + offset * (kFarAway / far)) : point;
  // A cube of half side h holds every point within h of p, so a polygon found at distance d <= h
  // is the nearest; one found farther is checked against a cube of half side d. Boxes never grow
  // past the mesh's own size (Detour walks every tile cell a box covers); beyond, every polygon
  // is measured.
  const glm::vec3 lo = bounds_.position, hi = bounds_.end();
  const glm::vec3 gap = glm::max(glm::max(lo - p, p - hi), glm::vec3(0.0f));
  const float start = std::max({kFirstReach, gap.x, gap.y, gap.z});
  const float limit = std::max(glm::length(bounds_.size), kFirstReach);
  for (float half = start; half <= limit; half *= 4.0f) {
    dtPolyRef ref = nearest_in_box(p, half, nearest_pt);
    if (!ref) continue;
    const float d = glm::distance(p, to_vec(nearest_pt));
    if (d <= half) return ref;
    const float wider = d * 1.001f + 1e-3f;
    if (wider > limit) break;
    ref = nearest_in_box(p, wider, nearest_pt);
    if (ref) return ref;
    break;
  }
  return nearest_by_scan(p, nearest_pt);
}

NavMap::PolyRef NavMap::nearest_in_box(const glm::vec3& p, float half, float* nearest_pt) const {
  const float centre[3] = {p.x, p.y, p.z};
  const float extents[3] = {half, half, half};
  dtPolyRef ref = 0;
  query_->findNearestPoly(centre, extents, filter_.get(), &ref, nearest_pt);
  return ref;
}

NavMap::PolyRef NavMap::nearest_by_scan(const glm::vec3& p, float* nearest_pt) const {
  const float target[3] = {p.x, p.y, p.z};
  dtPolyRef best = 0;
  float best_d2 = 0.0f;
  for (dtPolyRef ref : polygons_) {
    float pt[3];
    if (dtStatusFailed(query_->closestPointOnPoly(ref, target, pt, nullptr))) continue;
    const float d2 = dtVdistSqr(pt, target);
    if (!best || d2 < best_d2) {
      best = ref;
      best_d2 = d2;
      dtVcopy(nearest_pt, pt);
    }
  }
  return best;
}
