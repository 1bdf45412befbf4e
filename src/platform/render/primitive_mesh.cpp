#include "platform/render/primitive_mesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/math/math_util.h"

namespace {
// One quad with outward normal n = u x v, as two clockwise triangles.
void add_quad(SurfaceArrays& a, const glm::vec3& c, const glm::vec3& u, const glm::vec3& v) {
  const glm::vec3 n = glm::normalize(glm::cross(u, v));
  const uint32_t base = uint32_t(a.positions.size());
  const glm::vec3 corners[4] = {c - u - v, c + u - v, c + u + v, c - u + v};
  const glm::vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    a.positions.push_back(corners[i]);
    a.normals.push_back(n);
    a.tangents.push_back(glm::vec4(glm::normalize(u), 1.0f));
    a.uvs.push_back(uvs[i]);
  }
  const uint32_t idx[6] = {0, 2, 1, 0, 3, 2};
  for (uint32_t i : idx) a.indices.push_back(base + i);
}
}  // namespace

SurfaceArrays PrimitiveMesh::box(const glm::vec3& size) {
  SurfaceArrays a;
  const glm::vec3 h = size * 0.5f;
  const glm::vec3 X{h.x, 0, 0}, Y{0, h.y, 0}, Z{0, 0, h.z};
  add_quad(a, X, -Z, Y);   // +X
  add_quad(a, -X, Z, Y);   // -X
  add_quad(a, Y, X, -Z);   // +Y
  add_quad(a, -Y, X, Z);   // -Y
  add_quad(a, Z, X, Y);    // +Z
  add_quad(a, -Z, -X, Y);  // -Z
  return a;
}

SurfaceArrays PrimitiveMesh::plane(const glm::vec2& size) {
  SurfaceArrays a;
  add_quad(a, {0, 0, 0}, {size.x * 0.5f, 0, 0}, {0, 0, -size.y * 0.5f});
  return a;
}

SurfaceArrays PrimitiveMesh::cylinder(float radius, float height, int segments) {
  SurfaceArrays a;
  segments = std::max(segments, 3);
  const float hy = height * 0.5f;
  auto ring = [&](int i) {
    const float t = kTau * float(i) / float(segments);
    return glm::vec3(std::cos(t), 0.0f, std::sin(t));
  };
  // Side: a quad strip, each vertex with its outward radial normal.
  for (int i = 0; i < segments; ++i) {
    const glm::vec3 d0 = ring(i), d1 = ring(i + 1);
    const uint32_t base = uint32_t(a.positions.size());
    const glm::vec3 p[4] = {d0 * radius + glm::vec3(0, -hy, 0), d1 * radius + glm::vec3(0, -hy, 0),
                            d1 * radius + glm::vec3(0, hy, 0), d0 * radius + glm::vec3(0, hy, 0)};
    const glm::vec3 n[4] = {d0, d1, d1, d0};
    for (int k = 0; k < 4; ++k) {
      a.positions.push_back(p[k]);
      a.normals.push_back(n[k]);
      a.tangents.push_back({-glm::cross(n[k], glm::vec3(0, 1, 0)), 1.0f});
      a.uvs.push_back({float(i + (k == 1 || k == 2)) / float(segments), k < 2 ? 1.0f : 0.0f});
    }
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t k : idx) a.indices.push_back(base + k);
  }
  // Caps: fans around a centre vertex.
  for (int side = 0; side < 2; ++side) {
    const float y = side == 0 ? hy : -hy;
    const glm::vec3 n{0, side == 0 ? 1.0f : -1.0f, 0};
    const uint32_t centre = uint32_t(a.positions.size());
    a.positions.push_back({0, y, 0});
    a.normals.push_back(n);
    a.tangents.push_back({1, 0, 0, 1});
    a.uvs.push_back({0.5f, 0.5f});
    for (int i = 0; i <= segments; ++i) {
      const glm::vec3 d = ring(i);
      a.positions.push_back(d * radius + glm::vec3(0, y, 0));
      a.normals.push_back(n);
      a.tangents.push_back({1, 0, 0, 1});
      a.uvs.push_back({0.5f + 0.5f * d.x, 0.5f + 0.5f * d.z});
    }
    for (int i = 0; i < segments; ++i) {
      const uint32_t p0 = centre + 1 + uint32_t(i), p1 = p0 + 1;
      if (side == 0) {
        a.indices.insert(a.indices.end(), {centre, p0, p1});
      } else {
        a.indices.insert(a.indices.end(), {centre, p1, p0});
      }
    }
  }
  return a;
}

std::shared_ptr<Mesh> PrimitiveMesh::make(SurfaceArrays arrays, std::shared_ptr<Material> material) {
  auto m = std::make_shared<Mesh>();
  m->add_surface(std::move(arrays), std::move(material));
  return m;
}

namespace {
// A surface of revolution about Y: latitude lines from the top down, each a height and a polar
// angle from +Y (the normal's tilt), joined into bands of `segments` quads. A band whose upper
// or lower line is a pole gives one triangle per segment.
struct Latitude {
  float y;
  float theta;
  float radius;
};

SurfaceArrays revolve(const std::vector<Latitude>& lines, int segments, float height) {
  SurfaceArrays a;
  const int cols = segments + 1;  // the seam repeats for its UVs
  for (const Latitude& l : lines) {
    for (int i = 0; i < cols; ++i) {
      const float phi = kTau * float(i) / float(segments);
      const glm::vec3 around{std::cos(phi), 0.0f, std::sin(phi)};
      const glm::vec3 n{std::sin(l.theta) * around.x, std::cos(l.theta), std::sin(l.theta) * around.z};
      a.positions.push_back(around * l.radius + glm::vec3(0, l.y, 0));
      a.normals.push_back(n);
      a.tangents.push_back({around.z, 0.0f, -around.x, 1.0f});
      a.uvs.push_back({float(i) / float(segments), (lines.front().y - l.y) / height});
    }
  }
  for (size_t j = 0; j + 1 < lines.size(); ++j) {
    const bool top_pole = lines[j].radius <= 0.0f, bottom_pole = lines[j + 1].radius <= 0.0f;
    for (int i = 0; i < segments; ++i) {
      const uint32_t t0 = uint32_t(j * cols + i), t1 = t0 + 1;
      const uint32_t b0 = t0 + uint32_t(cols), b1 = b0 + 1;
      // Clockwise seen from outside, as the cylinder's side.
      if (!bottom_pole) a.indices.insert(a.indices.end(), {b0, b1, t1});
      if (!top_pole) a.indices.insert(a.indices.end(), {b0, t1, t0});
    }
  }
  return a;
}

bool positive(float v) {
  return std::isfinite(v) && v > 0.0f;
}
}  // namespace

SurfaceArrays PrimitiveMesh::sphere(float radius, int segments, int rings) {
  if (!positive(radius) || segments < 3 || rings < 2) return {};
  std::vector<Latitude> lines;
  for (int j = 0; j <= rings; ++j) {
    const float theta = kPi * float(j) / float(rings);
    const bool pole = j == 0 || j == rings;
    lines.push_back({radius * std::cos(theta), theta, pole ? 0.0f : radius * std::sin(theta)});
  }
  return revolve(lines, segments, 2.0f * radius);
}

SurfaceArrays PrimitiveMesh::frustum(float top_radius, float bottom_radius, float height, int segments) {
  const bool radii_ok = std::isfinite(top_radius) && std::isfinite(bottom_radius) && top_radius >= 0.0f &&
                        bottom_radius >= 0.0f && (top_radius > 0.0f || bottom_radius > 0.0f);
  if (!radii_ok || !positive(height) || segments < 3) return {};
  const float hy = height * 0.5f;
  // The side's normal leans up by the slope; each rim is listed twice, once for its cap's flat
  // normal and once for the side's.
  const float tilt = std::atan2(height, bottom_radius - top_radius);
  const std::vector<Latitude> lines = {
      {hy, 0.0f, 0.0f},           {hy, 0.0f, top_radius},    {hy, tilt, top_radius},
      {-hy, tilt, bottom_radius}, {-hy, kPi, bottom_radius}, {-hy, kPi, 0.0f},
  };
  return revolve(lines, segments, height);
}

SurfaceArrays PrimitiveMesh::torus(float inner_radius, float outer_radius, float height, int segments,
                                   int tube_segments) {
  if (!positive(inner_radius) || !positive(outer_radius) || !positive(height) ||
      inner_radius >= outer_radius || segments < 3 || tube_segments < 3)
    return {};
  const float ring = 0.5f * (inner_radius + outer_radius);
  const float a = 0.5f * (outer_radius - inner_radius), b = 0.5f * height;  // the ellipse's half axes
  // Around the tube from its top, outward first, back to the top.
  std::vector<Latitude> lines;
  for (int j = 0; j <= tube_segments; ++j) {
    const float psi = kHalfPi - kTau * float(j) / float(tube_segments);
    const float c = std::cos(psi), s = std::sin(psi);
    lines.push_back({b * s, std::atan2(b * c, a * s), ring + a * c});
  }
  return revolve(lines, segments, height);
}

SurfaceArrays PrimitiveMesh::capsule(float radius, float height, int segments) {
  if (!positive(radius) || !positive(height) || segments < 3) return {};
  const float half_cylinder = std::max(height * 0.5f - radius, 0.0f);
  // Each cap is a quarter circle in as many steps as a quarter of the way around.
  const int cap_rings = std::max(2, segments / 4);
  std::vector<Latitude> lines;
  for (int cap = 0; cap < 2; ++cap) {
    // The equator of each cap is drawn for both, so the side between them keeps flat normals.
    if (cap == 1 && half_cylinder <= 0.0f) lines.pop_back();
    const float centre = cap == 0 ? half_cylinder : -half_cylinder;
    for (int j = 0; j <= cap_rings; ++j) {
      const float theta = kHalfPi * (float(cap) + float(j) / float(cap_rings));
      const bool pole = (cap == 0 && j == 0) || (cap == 1 && j == cap_rings);
      lines.push_back({centre + radius * std::cos(theta), theta, pole ? 0.0f : radius * std::sin(theta)});
    }
  }
  return revolve(lines, segments, 2.0f * (half_cylinder + radius));
}
