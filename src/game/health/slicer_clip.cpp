// Clipping one mesh by a plane: both halves with every vertex attribute, their closed volumes
// and the convex outline of the cross-section.
#include <algorithm>
#include <cmath>

#include "game/health/slicer.h"

// Tests each triangle against both sides in one pass, so the two halves, their volumes and the
// outline come from the same distances. A half stays null until a triangle lands on its side, so a
// mesh wholly on one side yields one null half, a volume of 0 there and normally an empty ring.
Slicer::ClipResult Slicer::clip(const Mesh& mesh, const Plane& plane) {
  ClipResult result;
  std::array<std::shared_ptr<Mesh>, 2> halves;
  std::vector<glm::vec3> cut_points;
  const glm::vec3 o = plane.origin();
  for (int si = 0; si < mesh.surface_count(); ++si) {
    const MeshSurface& surface = mesh.surface(si);
    const SurfaceArrays& in = surface.arrays;
    if (in.primitive != PrimitiveType::TRIANGLES || in.positions.empty()) continue;
    const size_t n = in.positions.size();
    Carried carried;
    // An attribute array whose length differs from the vertex count is treated as absent. That
    // keeps the reads below in range and each output array parallel to its positions.
    carried.normal = in.normals.size() == n;
    carried.color = in.colors.size() == n;
    carried.uv = in.uvs.size() == n;
    carried.uv2 = in.uv2s.size() == n;
    auto corner = [&](uint32_t i) {
      Corner c;
      c.pos = in.positions[i];
      if (carried.normal) c.normal = in.normals[i];
      if (carried.color) c.color = in.colors[i];
      if (carried.uv) c.uv = in.uvs[i];
      if (carried.uv2) c.uv2 = in.uv2s[i];
      return c;
    };
    // Trailing corners that fill no triangle are dropped: 8 unindexed vertices give a count of 6,
    // two triangles.
    const size_t count = in.indices.empty() ? n - n % 3 : in.indices.size() - in.indices.size() % 3;
    std::array<SurfaceArrays, 2> out;
    for (size_t t = 0; t < count; t += 3) {
      std::array<Corner, 3> tri;
      std::array<float, 3> dist;
      bool bad = false;
      for (size_t k = 0; k < 3; ++k) {
        const uint32_t i = in.indices.empty() ? uint32_t(t + k) : in.indices[t + k];
        // One index past the vertices discards the whole triangle; the rest of the surface is
        // still cut.
        if (i >= n) {
          bad = true;
          break;
        }
        tri[k] = corner(i);
        dist[k] = plane.distance(tri[k].pos);
      }
      if (bad) continue;
      // Only the positive side records crossings, since the negative side would find the same ones
      // again.
      _clip_tri(tri, dist, 0, carried, out[0], &cut_points);
      _clip_tri(tri, dist, 1, carried, out[1], nullptr);
    }
    for (size_t side = 0; side < 2; ++side) {
      if (out[side].positions.empty()) continue;
      // Must run before the arrays are moved into the mesh below.
      result.vol[side] += _volume(out[side].positions, o);
      if (!halves[side]) halves[side] = std::make_shared<Mesh>();
      halves[side]->add_surface(std::move(out[side]), surface.material);
    }
  }
  // The sign goes only after all surfaces are summed: a closed shape may be spread over several
  // surfaces whose partial sums have opposite signs and must cancel.
  for (size_t side = 0; side < 2; ++side) result.vol[side] = std::abs(result.vol[side]);
  result.halves = std::move(halves);
  result.ring = _ring(cut_points, plane);
  return result;
}

void Slicer::_clip_tri(const std::array<Corner, 3>& tri, const std::array<float, 3>& dist, int side,
                       const Carried& carried, SurfaceArrays& out, std::vector<glm::vec3>* cuts) {
  const float s = side == 0 ? 1.0f : -1.0f;
  // A triangle has at most four corners left after one plane.
  std::array<Corner, 4> poly;
  size_t size = 0;
  auto add = [&](const Corner& c) {
    // A corner on the plane shows up once as itself and once as a crossing at its own place.
    if (size > 0 && poly[size - 1].pos == c.pos) return;
    if (size < poly.size()) poly[size++] = c;
  };
  for (size_t i = 0; i < 3; ++i) {
    const size_t j = (i + 1) % 3;
    // Zero counts as inside for both sides. With distances 0, 0, 1 the negative side keeps just
    // the two corners on the plane, which make no triangle.
    const bool in_i = dist[i] * s >= 0.0f;
    const bool in_j = dist[j] * s >= 0.0f;
    if (in_i) add(tri[i]);
    if (in_i == in_j) continue;
    // The ends lie on different sides, so the divisor is never zero for finite distances.
    // Distances 3 and -1 give u = 0.75, three quarters of the way to corner j.
    const float u = dist[i] / (dist[i] - dist[j]);
    const Corner& a = tri[i];
    const Corner& b = tri[j];
    Corner c;
    c.pos = a.pos + (b.pos - a.pos) * u;
    c.normal = a.normal + (b.normal - a.normal) * u;  // not renormalised
    c.color = a.color + (b.color - a.color) * u;
    c.uv = a.uv + (b.uv - a.uv) * u;
    c.uv2 = a.uv2 + (b.uv2 - a.uv2) * u;
    add(c);
    if (cuts) cuts->push_back(c.pos);
  }
  // The last crossing can fall on the first corner, which the check in `add` misses because it
  // compares neighbours only.
  if (size > 1 && poly[size - 1].pos == poly[0].pos) --size;
  // Fans from corner 0, keeping the winding: four corners give 0,1,2 and 0,2,3. Fewer than three
  // give nothing.
  for (size_t k = 1; k + 1 < size; ++k) {
    for (size_t idx : {size_t(0), k, k + 1}) {
      const Corner& c = poly[idx];
      out.positions.push_back(c.pos);
      if (carried.normal) out.normals.push_back(c.normal);
      if (carried.color) out.colors.push_back(c.color);
      if (carried.uv) out.uvs.push_back(c.uv);
      if (carried.uv2) out.uv2s.push_back(c.uv2);
    }
  }
}

float Slicer::_volume(const std::vector<glm::vec3>& tris, const glm::vec3& o) {
  // Signed tetrahedra from a point of the plane: the open cut face adds nothing, so the sum is
  // the volume of the half closed by its cap. Its sign follows the winding; callers take |sum|.
  double sum = 0.0;
  for (size_t i = 0; i + 2 < tris.size(); i += 3)
    sum += double(glm::dot(tris[i] - o, glm::cross(tris[i + 1] - o, tris[i + 2] - o)));
  // Each triple product is six times the volume of its tetrahedron.
  return float(sum / 6.0);
}

std::vector<glm::vec3> Slicer::_ring(const std::vector<glm::vec3>& points, const Plane& plane) {
  if (points.size() < 3) return {};
  const glm::vec3& n = plane.normal;
  // The helper axis must not be near parallel to the normal, or the cross product would be too
  // short to normalise. With v = n × u, the outline runs counter-clockwise seen from the tip of
  // the normal.
  const glm::vec3 u = std::abs(n.y) >= 0.9f ? glm::normalize(glm::cross(n, glm::vec3(1, 0, 0)))
                                            : glm::normalize(glm::cross(n, glm::vec3(0, 1, 0)));
  const glm::vec3 v = glm::cross(n, u);
  std::vector<glm::vec2> flat;
  flat.reserve(points.size());
  for (const glm::vec3& p : points) flat.emplace_back(glm::dot(p, u), glm::dot(p, v));
  // The chain needs points ordered by x, then y; the order also puts equal points side by side,
  // where `unique` can remove them.
  std::sort(flat.begin(), flat.end(),
            [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  flat.erase(std::unique(flat.begin(), flat.end()), flat.end());
  if (flat.size() < 3) return {};
  // Monotone chain; collinear points are dropped.
  auto turn = [](const glm::vec2& o, const glm::vec2& a, const glm::vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<glm::vec2> hull(2 * flat.size());
  size_t k = 0;
  for (const glm::vec2& p : flat) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0.0f) --k;
    hull[k++] = p;
  }
  // Walks back for the upper chain. `lo` keeps it from popping the finished lower chain: for a
  // unit square the lower pass leaves k = 3, the upper one ends at k = 5, and 4 corners remain.
  for (size_t i = flat.size() - 1, lo = k + 1; i-- > 0;) {
    while (k >= lo && turn(hull[k - 2], hull[k - 1], flat[i]) <= 0.0f) --k;
    hull[k++] = flat[i];
  }
  hull.resize(k - 1);  // the first point closed the loop
  if (hull.size() < 3) return {};
  const glm::vec3 o = plane.origin();
  std::vector<glm::vec3> ring;
  ring.reserve(hull.size());
  // The flat coordinates hold no part along the normal, so adding the origin puts each corner back
  // on the plane.
  for (const glm::vec2& h : hull) ring.push_back(o + u * h.x + v * h.y);
  return ring;
}

std::vector<glm::vec3> Slicer::_points(const Mesh* mesh) {
  std::vector<glm::vec3> points;
  if (!mesh) return points;
  for (int i = 0; i < mesh->surface_count(); ++i) {
    const auto& p = mesh->surface(i).arrays.positions;
    points.insert(points.end(), p.begin(), p.end());
  }
  return points;
}
