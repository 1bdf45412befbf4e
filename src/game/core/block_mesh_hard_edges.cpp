// Crease-angle normals for imported models. Each triangle is taken on its own, so the input's
// sharing of vertices (and its normals, apart from which side they face) does not matter: a
// corner blends the faces that touch its position and lie within the crease angle of its own.

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "game/core/block_mesh.h"
#include "platform/math/math_util.h"
#include "platform/render/mesh.h"

namespace {

// Corners closer than this are one point (1e-5 m grid).
constexpr float WELD_GRID = 100000.0f;

struct GridKey {
  int64_t x, y, z;
  bool operator==(const GridKey&) const = default;
};
struct GridHash {
  size_t operator()(const GridKey& k) const {
    return size_t(k.x * 73856093) ^ size_t(k.y * 19349663) ^ size_t(k.z * 83492791);
  }
};
GridKey grid_key(const glm::vec3& p) {
  return {std::llround(double(p.x) * WELD_GRID), std::llround(double(p.y) * WELD_GRID),
          std::llround(double(p.z) * WELD_GRID)};
}

std::vector<uint32_t> corner_order(const SurfaceArrays& a) {
  std::vector<uint32_t> order = a.indices;
  if (order.empty())
    for (uint32_t i = 0; i < uint32_t(a.positions.size()); ++i) order.push_back(i);
  order.resize(order.size() - order.size() % 3);
  return order;
}

// Outward face normals, one per triangle, turned to the side most input normals take.
std::vector<glm::vec3> face_normals(const SurfaceArrays& a, const std::vector<uint32_t>& order) {
  std::vector<glm::vec3> f(order.size() / 3);
  int vote = 0;
  for (size_t t = 0; t < f.size(); ++t) {
    const uint32_t i0 = order[3 * t], i1 = order[3 * t + 1], i2 = order[3 * t + 2];
    const glm::vec3 &p0 = a.positions[i0], &p1 = a.positions[i1], &p2 = a.positions[i2];
    f[t] = safe_normalized(glm::cross(p2 - p0, p1 - p0), glm::vec3(0.0f));  // clockwise front
    glm::vec3 given(0.0f);
    if (!a.normals.empty()) given = a.normals[i0] + a.normals[i1] + a.normals[i2];
    vote += glm::dot(f[t], given) >= 0.0f ? 1 : -1;
  }
  if (vote < 0)
    for (glm::vec3& n : f) n = -n;
  return f;
}

// The creased normal of every corner of the expanded triangle list.
std::vector<glm::vec3> corner_normals(const SurfaceArrays& a, const std::vector<uint32_t>& order,
                                      const std::vector<glm::vec3>& f, float cos_angle) {
  std::unordered_map<GridKey, std::vector<uint32_t>, GridHash> at;
  for (uint32_t c = 0; c < uint32_t(order.size()); ++c) at[grid_key(a.positions[order[c]])].push_back(c);
  std::vector<glm::vec3> out(order.size());
  for (uint32_t c = 0; c < uint32_t(order.size()); ++c) {
    const glm::vec3& own = f[c / 3];
    glm::vec3 sum(0.0f);
    for (const uint32_t other : at[grid_key(a.positions[order[c]])])
      if (glm::dot(f[other / 3], own) >= cos_angle) sum += f[other / 3];
    out[c] = safe_normalized(sum, own);
  }
  return out;
}

// Appends one vertex's attributes as raw bytes, the key under which equal vertices weld.
template <typename T>
void append_bytes(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

// Per-vertex tangents from the UV derivatives of the triangles that share the vertex,
// made perpendicular to its normal; w is the bitangent's side (bitangent = w * normal x tangent).
void rebuild_tangents(SurfaceArrays& s) {
  const size_t n = s.positions.size();
  std::vector<glm::vec3> tan(n, glm::vec3(0.0f)), bit(n, glm::vec3(0.0f));
  if (!s.uvs.empty()) {
    for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
      const uint32_t a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
      const glm::vec3 e1 = s.positions[b] - s.positions[a], e2 = s.positions[c] - s.positions[a];
      const glm::vec2 d1 = s.uvs[b] - s.uvs[a], d2 = s.uvs[c] - s.uvs[a];
      const float det = d1.x * d2.y - d2.x * d1.y;
      if (std::abs(det) < 1e-12f) continue;
      const glm::vec3 t = (e1 * d2.y - e2 * d1.y) / det;
      const glm::vec3 bt = (e2 * d1.x - e1 * d2.x) / det;
      for (const uint32_t v : {a, b, c}) {
        tan[v] += t;
        bit[v] += bt;
      }
    }
  }
  s.tangents.resize(n);
  for (size_t v = 0; v < n; ++v) {
    const glm::vec3& nrm = s.normals[v];
    // Without UVs any direction across the normal serves.
    const glm::vec3 across = std::abs(nrm.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    const glm::vec3 fallback = glm::normalize(glm::cross(glm::cross(nrm, across), nrm));
    const glm::vec3 t = safe_normalized(tan[v] - nrm * glm::dot(nrm, tan[v]), fallback);
    const float w = glm::dot(glm::cross(nrm, t), bit[v]) < 0.0f ? -1.0f : 1.0f;
    s.tangents[v] = glm::vec4(t, w);
  }
}

SurfaceArrays hard_surface(const SurfaceArrays& a, float cos_angle) {
  const std::vector<uint32_t> order = corner_order(a);
  const std::vector<glm::vec3> f = face_normals(a, order);
  const std::vector<glm::vec3> normals = corner_normals(a, order, f, cos_angle);
  SurfaceArrays out;
  std::unordered_map<std::string, uint32_t> welded;
  std::string key;
  for (size_t c = 0; c < order.size(); ++c) {
    const uint32_t i = order[c];
    key.clear();
    append_bytes(key, a.positions[i]);
    append_bytes(key, normals[c]);
    if (!a.colors.empty()) append_bytes(key, a.colors[i]);
    if (!a.uvs.empty()) append_bytes(key, a.uvs[i]);
    if (!a.uv2s.empty()) append_bytes(key, a.uv2s[i]);
    const auto [it, fresh] = welded.try_emplace(key, uint32_t(out.positions.size()));
    if (fresh) {
      out.positions.push_back(a.positions[i]);
      out.normals.push_back(normals[c]);
      if (!a.colors.empty()) out.colors.push_back(a.colors[i]);
      if (!a.uvs.empty()) out.uvs.push_back(a.uvs[i]);
      if (!a.uv2s.empty()) out.uv2s.push_back(a.uv2s[i]);
    }
    out.indices.push_back(it->second);
  }
  rebuild_tangents(out);
  return out;
}

}  // namespace

std::shared_ptr<Mesh> BlockMesh::hard_edges(const Mesh& mesh, float angle_deg) {
  const float cos_angle = std::cos(glm::radians(angle_deg));
  auto out = std::make_shared<Mesh>();
  for (int i = 0; i < mesh.surface_count(); ++i) {
    const MeshSurface& s = mesh.surface(i);
    if (s.arrays.primitive != PrimitiveType::TRIANGLES) {
      out->add_surface(s.arrays, s.material);  // lines have no faces to crease
      continue;
    }
    out->add_surface(hard_surface(s.arrays, cos_angle), s.material);
  }
  return out;
}
