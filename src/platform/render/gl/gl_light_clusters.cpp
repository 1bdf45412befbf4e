#include "platform/render/gl/gl_light_clusters.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/render/cluster_slices.h"

namespace {
const float kSliceScale =
    ClusterSlices::scale(GlLightClusters::SLICES, GlLightClusters::SLICE_NEAR, GlLightClusters::SLICE_FAR);
constexpr GLenum kFormats[3] = {GL_RGBA32F, GL_RG32UI, GL_R16UI};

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

void GlLightClusters::build(const glm::mat4& view, const glm::mat4& projection, glm::ivec2 size, float near) {
  size_ = glm::max(size, glm::ivec2(1));
  tiles_ = (size_ + glm::ivec2(TILE_PX - 1)) / TILE_PX;
  const size_t count = size_t(tiles_.x) * size_t(tiles_.y) * SLICES;
  clusters_.assign(count * 2, 0u);
  ranges_.resize(lights_.size());
  auto cluster = [&](int x, int y, int z) {
    return (size_t(z) * size_t(tiles_.y) + size_t(y)) * tiles_.x + x;
  };
  // First count each cluster's lights, then lay the lists out one after another and fill them.
  for (size_t i = 0; i < lights_.size(); ++i) {
    Range& r = ranges_[i];
    if (!range_of(lights_[i], view, projection, near, r)) {
      r = {0, -1, 0, -1, 0, -1};
      continue;
    }
    for (int z = r.z0; z <= r.z1; ++z)
      for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
          uint32_t& n = clusters_[cluster(x, y, z) * 2 + 1];
          if (n < uint32_t(MAX_PER_CLUSTER)) ++n;
        }
  }
  uint32_t total = 0;
  for (size_t c = 0; c < count; ++c) {
    clusters_[c * 2] = total;
    total += clusters_[c * 2 + 1];
  }
  indices_.resize(total);
  cursor_.assign(count, 0u);
  for (size_t i = 0; i < lights_.size(); ++i) {
    const Range& r = ranges_[i];
    for (int z = r.z0; z <= r.z1; ++z)
      for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
          const size_t c = cluster(x, y, z);
          uint32_t& k = cursor_[c];
          if (k < clusters_[c * 2 + 1]) indices_[clusters_[c * 2] + k++] = uint16_t(i);
        }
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
