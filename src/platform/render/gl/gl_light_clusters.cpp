#include "platform/render/gl/gl_light_clusters.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/render/cluster_slices.h"

namespace {
const float kSliceScale =
    ClusterSlices::scale(GlLightClusters::SLICES, GlLightClusters::SLICE_NEAR, GlLightClusters::SLICE_FAR);
constexpr GLenum kFormats[3] = {GL_RGBA32F, GL_RG32UI, GL_R16UI};
// Widens each slice's depth bounds a little: the programs and the CPU round the same steps the
// same way, but a light should never miss a cluster by a rounding of the bounds themselves.
constexpr float kSliceSlack = 1e-3f;

// The inverse of ClusterSlices::log2_approx: exact, since that is straight between powers of two.
float exp2_approx(float l) {
  const float e = std::floor(l);
  return std::ldexp(1.0f + (l - e), int(e));
}

// The view depths slice `s` holds (the first from the camera, the last to infinity).
glm::vec2 slice_depths(int s) {
  const float n = GlLightClusters::SLICE_NEAR;
  if (s == 0) return {0.0f, n * (1.0f + kSliceSlack)};
  const float lo = n * exp2_approx(float(s - 1) / kSliceScale) * (1.0f - kSliceSlack);
  const float hi = s == GlLightClusters::SLICES - 1
                       ? INFINITY
                       : n * exp2_approx(float(s) / kSliceScale) * (1.0f + kSliceSlack);
  return {lo, hi};
}

// How far `v` lies outside lo..hi.
float outside(float v, float lo, float hi) {
  return v < lo ? lo - v : (v > hi ? v - hi : 0.0f);
}

// A buffer texture never gets an empty store: some drivers reject one.
void upload_buffer(unsigned buffer, const void* data, size_t bytes) {
  glBindBuffer(GL_TEXTURE_BUFFER, buffer);
  glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(std::max<size_t>(bytes, 16)), nullptr, GL_STREAM_DRAW);
  if (bytes > 0) glBufferSubData(GL_TEXTURE_BUFFER, 0, GLsizeiptr(bytes), data);
}
}  // namespace

GlLightClusters::GlLightClusters() {
  glGenBuffers(3, buffers_);
  glGenTextures(3, textures_);
  for (int i = 0; i < 3; ++i) {
    upload_buffer(buffers_[i], nullptr, 0);
    glBindTexture(GL_TEXTURE_BUFFER, textures_[i]);
    glTexBuffer(GL_TEXTURE_BUFFER, kFormats[i], buffers_[i]);
  }
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
  lights_.reserve(MAX_LIGHTS);
}

GlLightClusters::~GlLightClusters() {
  glDeleteTextures(3, textures_);
  glDeleteBuffers(3, buffers_);
}

void GlLightClusters::add(const Light& light) {
  if (int(lights_.size()) < MAX_LIGHTS) lights_.push_back(light);
}

int GlLightClusters::slice_of(float depth) {
  return ClusterSlices::slice_of(depth, SLICE_NEAR, kSliceScale, SLICES);
}

std::vector<int> GlLightClusters::lights_at(glm::vec2 pixel, float depth) const {
  const glm::ivec2 tile = glm::clamp(glm::ivec2(pixel * (1.0f / float(TILE_PX))), glm::ivec2(0), tiles_ - 1);
  const size_t c =
      (size_t(slice_of(depth)) * size_t(tiles_.y) + size_t(tile.y)) * size_t(tiles_.x) + size_t(tile.x);
  std::vector<int> out;
  if (c * 2 + 1 >= clusters_.size()) return out;
  for (uint32_t k = 0; k < clusters_[c * 2 + 1]; ++k) out.push_back(int(indices_[clusters_[c * 2] + k]));
  return out;
}

glm::vec4 GlLightClusters::grid() const {
  return {float(tiles_.x), float(tiles_.y), float(SLICES), float(TILE_PX)};
}

glm::vec4 GlLightClusters::depth_params() const {
  return {1.0f / SLICE_NEAR, kSliceScale, 0.0f, 0.0f};
}

// The tiles and slices that the light's sphere may touch: the screen box of the sphere's
// view-space box, which is conservative and cheap.
bool GlLightClusters::range_of(const Light& light, const glm::mat4& view, const glm::mat4& projection,
                               float near, Range& out) const {
  const glm::vec3 c = glm::vec3(view * glm::vec4(glm::vec3(light.position), 1.0f));
  const float r = light.position.w;
  const float d = -c.z;  // depth in front of the camera
  if (d + r < near) return false;
  const float dmin = std::max(d - r, near), dmax = d + r;
  auto screen = [&](float lo, float hi, float scale, int pixels, int tiles, int& t0, int& t1) {
    const float a = scale * lo / (lo < 0.0f ? dmin : dmax);
    const float b = scale * hi / (hi > 0.0f ? dmin : dmax);
    const float p0 = (a * 0.5f + 0.5f) * float(pixels), p1 = (b * 0.5f + 0.5f) * float(pixels);
    if (p1 < 0.0f || p0 >= float(pixels)) return false;
    t0 = std::clamp(int(p0) / TILE_PX, 0, tiles - 1);
    t1 = std::clamp(int(p1) / TILE_PX, 0, tiles - 1);
    return true;
  };
  if (!screen(c.x - r, c.x + r, projection[0][0], size_.x, tiles_.x, out.x0, out.x1)) return false;
  if (!screen(c.y - r, c.y + r, projection[1][1], size_.y, tiles_.y, out.y0, out.y1)) return false;
  out.z0 = slice_of(dmin);
  out.z1 = slice_of(dmax);
  return true;
}

// A cluster's view-space box: the tile's edges at the nearest and farthest depth of its slice,
// that slice cut to the depths the sphere spans (which keeps every point they share).
template <typename Hit>
void GlLightClusters::for_each_touched(const Light& light, const Range& r, const glm::mat4& view,
                                       const glm::mat4& projection, Hit&& hit) const {
  const glm::vec3 c = glm::vec3(view * glm::vec4(glm::vec3(light.position), 1.0f));
  const float radius = light.position.w, d = -c.z, r2 = radius * radius;
  // View x at depth 1 of a pixel edge: (ndc + offset) / scale, the projection's own terms.
  auto edge = [&](int pixel, int pixels, int axis) {
    const float ndc = std::min(float(pixel) / float(pixels), 1.0f) * 2.0f - 1.0f;
    return (ndc + projection[2][axis]) / projection[axis][axis];
  };
  // The extent along one screen axis of the tile at depths a..b, as a distance from the centre.
  auto across = [&](float e0, float e1, float a, float b, float centre) {
    const float lo = std::min(e0 * a, e0 * b), hi = std::max(e1 * a, e1 * b);
    return outside(centre, lo, hi);
  };
  auto cluster = [&](int x, int y, int z) {
    return (size_t(z) * size_t(tiles_.y) + size_t(y)) * tiles_.x + x;
  };
  for (int z = r.z0; z <= r.z1; ++z) {
    const glm::vec2 sd = slice_depths(z);
    const float a = std::max(sd.x, d - radius), b = std::min(sd.y, d + radius);
    if (a > b) continue;
    const float dz = outside(d, a, b);
    const float left_z = r2 - dz * dz;
    if (left_z < 0.0f) continue;
    for (int y = r.y0; y <= r.y1; ++y) {
      const float dy = across(edge(y * TILE_PX, size_.y, 1), edge((y + 1) * TILE_PX, size_.y, 1), a, b, c.y);
      const float left_y = left_z - dy * dy;
      if (left_y < 0.0f) continue;
      for (int x = r.x0; x <= r.x1; ++x) {
        const float dx =
            across(edge(x * TILE_PX, size_.x, 0), edge((x + 1) * TILE_PX, size_.x, 0), a, b, c.x);
        if (dx * dx <= left_y) hit(cluster(x, y, z));
      }
    }
  }
}

void GlLightClusters::build(const glm::mat4& view, const glm::mat4& projection, glm::ivec2 size, float near) {
  size_ = glm::max(size, glm::ivec2(1));
  tiles_ = (size_ + glm::ivec2(TILE_PX - 1)) / TILE_PX;
  const size_t count = size_t(tiles_.x) * size_t(tiles_.y) * SLICES;
  clusters_.assign(count * 2, 0u);
  ranges_.resize(lights_.size());
  // First count each cluster's lights, then lay the lists out one after another and fill them.
  for (size_t i = 0; i < lights_.size(); ++i) {
    Range& r = ranges_[i];
    if (!range_of(lights_[i], view, projection, near, r)) {
      r = {0, -1, 0, -1, 0, -1};
      continue;
    }
    for_each_touched(lights_[i], r, view, projection, [&](size_t c) {
      uint32_t& n = clusters_[c * 2 + 1];
      if (n < uint32_t(MAX_PER_CLUSTER)) ++n;
    });
  }
  uint32_t total = 0;
  for (size_t c = 0; c < count; ++c) {
    clusters_[c * 2] = total;
    total += clusters_[c * 2 + 1];
  }
  indices_.resize(total);
  cursor_.assign(count, 0u);
  for (size_t i = 0; i < lights_.size(); ++i) {
    for_each_touched(lights_[i], ranges_[i], view, projection, [&](size_t c) {
      uint32_t& k = cursor_[c];
      if (k < clusters_[c * 2 + 1]) indices_[clusters_[c * 2] + k++] = uint16_t(i);
    });
  }
  upload();
}

void GlLightClusters::upload() {
  upload_buffer(buffers_[0], lights_.data(), lights_.size() * sizeof(Light));
  upload_buffer(buffers_[1], clusters_.data(), clusters_.size() * sizeof(uint32_t));
  upload_buffer(buffers_[2], indices_.data(), indices_.size() * sizeof(uint16_t));
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

void GlLightClusters::bind(int data_unit, int cluster_unit, int index_unit) const {
  const int units[3] = {data_unit, cluster_unit, index_unit};
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + units[i]);
    glBindTexture(GL_TEXTURE_BUFFER, textures_[i]);
  }
  glActiveTexture(GL_TEXTURE0);
}
