#include "game/core/block_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Which axes a block vertex is inset on: a point of an x-face is inset on y and z, and so on.
enum class FaceAxis { X, Y, Z };

struct BlockShape {
  glm::vec3 h;  // half extents
  float c;      // bevel
  glm::vec2 lo, hi;

  glm::vec3 point(FaceAxis face, float sx, float sy, float sz) const {
    const bool inset_x = face != FaceAxis::X;
    const bool inset_y = face != FaceAxis::Y;
    const bool inset_z = face != FaceAxis::Z;
    const float y = sy * (inset_y ? h.y - c : h.y);
    const glm::vec2 k = lo + (hi - lo) * ((y + h.y) / (2.0f * h.y));
    const float x = sx * (inset_x ? h.x - c : h.x) * k.x;
    const float z = sz * (inset_z ? h.z - c : h.z) * k.y;
    return {x, y, z};
  }
};

// One flat face: orient its normal outward, sort the ring clockwise from outside, fan it.
void emit_face(const std::vector<glm::vec3>& corners, std::vector<BlockMesh::BlockVertex>& out) {
  glm::vec3 mid(0.0f);
  for (const glm::vec3& p : corners) mid += p;
  mid /= float(corners.size());
  const glm::vec3& p0 = corners[0];
  // The first three corners of a quad may lie on a line (a bevel strip squeezed by a taper);
  // then the last one gives the plane. The test is relative to the face's size: a bevel of a
  // tenth of a millimetre makes corner triangles whose cross product is tiny but sound.
  const glm::vec3 e1 = corners[1] - p0, e2 = corners[2] - p0;
  glm::vec3 n = glm::cross(e1, e2);
  if (corners.size() > 3 && glm::dot(n, n) <= 1e-10f * glm::dot(e1, e1) * glm::dot(e2, e2))
    n = glm::cross(e2, corners.back() - p0);
  const float len = glm::length(n);
  n = len > 0.0f ? n / len : glm::vec3(0.0f, 1.0f, 0.0f);
  if (glm::dot(n, mid) < 0.0f) n = -n;
  const glm::vec3 u = glm::normalize(p0 - mid);
  const glm::vec3 w = glm::cross(n, u);
  std::vector<std::pair<float, glm::vec3>> ring;
  for (const glm::vec3& p : corners)
    ring.push_back({std::atan2(glm::dot(p - mid, w), glm::dot(p - mid, u)), p});
  std::stable_sort(ring.begin(), ring.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 1; i + 1 < ring.size(); ++i) {
    out.push_back({ring[0].second, n});
    out.push_back({ring[i].second, n});
    out.push_back({ring[i + 1].second, n});
  }
}

// The three main faces on side `a` of the x, y and z axes.
void emit_main_faces(const BlockShape& s, float a, std::vector<BlockMesh::BlockVertex>& out) {
  constexpr std::array<std::array<float, 2>, 4> kUv{{{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}};
  std::vector<glm::vec3> f;
  for (auto [u, v] : kUv) f.push_back(s.point(FaceAxis::X, a, u, v));
  emit_face(f, out);
  f.clear();
  for (auto [u, v] : kUv) f.push_back(s.point(FaceAxis::Y, u, a, v));
  emit_face(f, out);
  f.clear();
  for (auto [u, v] : kUv) f.push_back(s.point(FaceAxis::Z, u, v, a));
  emit_face(f, out);
}

}  // namespace

std::vector<BlockMesh::BlockVertex> BlockMesh::block_triangles(const glm::vec3& size, float bevel,
                                                               const glm::vec2& lo, const glm::vec2& hi) {
  const BlockShape s{size * 0.5f, bevel, lo, hi};
  constexpr std::array<float, 2> kSides{-1.0f, 1.0f};
  std::vector<BlockVertex> out;
  out.reserve(BLOCK_TRIANGLES * 3);
  for (const float a : kSides) {
    emit_main_faces(s, a, out);
    for (const float b : kSides) {
      emit_face({s.point(FaceAxis::X, a, b, -1), s.point(FaceAxis::X, a, b, 1),
                 s.point(FaceAxis::Y, a, b, -1), s.point(FaceAxis::Y, a, b, 1)},
                out);
      emit_face({s.point(FaceAxis::Y, -1, a, b), s.point(FaceAxis::Y, 1, a, b),
                 s.point(FaceAxis::Z, -1, a, b), s.point(FaceAxis::Z, 1, a, b)},
                out);
      emit_face({s.point(FaceAxis::X, a, -1, b), s.point(FaceAxis::X, a, 1, b),
                 s.point(FaceAxis::Z, a, -1, b), s.point(FaceAxis::Z, a, 1, b)},
                out);
    }
    for (const float b : kSides)
      for (const float d : kSides)
        emit_face(
            {s.point(FaceAxis::X, a, b, d), s.point(FaceAxis::Y, a, b, d), s.point(FaceAxis::Z, a, b, d)},
            out);
  }
  return out;
}

std::vector<BlockMesh::BlockVertex> BlockMesh::plain_block_triangles(const glm::vec3& size,
                                                                     const glm::vec2& lo,
                                                                     const glm::vec2& hi) {
  const BlockShape s{size * 0.5f, 0.0f, lo, hi};
  std::vector<BlockVertex> out;
  out.reserve(PLAIN_BLOCK_TRIANGLES * 3);
  for (const float a : {-1.0f, 1.0f}) emit_main_faces(s, a, out);
  return out;
}
