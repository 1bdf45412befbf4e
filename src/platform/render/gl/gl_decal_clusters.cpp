#include "platform/render/gl/gl_decal_clusters.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/math/math_util.h"
#include "platform/render/cluster_slices.h"
#include "platform/render/color_space.h"
#include "platform/render/gl/gl_decal_atlas.h"
#include "platform/render/image.h"
#include "platform/render/projected_decal.h"
#include "platform/render/render_world.h"

namespace {
const float kSliceScale =
    ClusterSlices::scale(GlDecalClusters::SLICES, GlDecalClusters::SLICE_NEAR, GlDecalClusters::SLICE_FAR);

int slice_of(float depth) {
  return ClusterSlices::slice_of(depth, GlDecalClusters::SLICE_NEAR, kSliceScale, GlDecalClusters::SLICES);
}

// A buffer texture never gets an empty store: some drivers reject one.
void upload_buffer(unsigned buffer, const void* data, size_t bytes) {
  glBindBuffer(GL_TEXTURE_BUFFER, buffer);
  glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(std::max<size_t>(bytes, 16)), nullptr, GL_STREAM_DRAW);
  if (bytes > 0) glBufferSubData(GL_TEXTURE_BUFFER, 0, GLsizeiptr(bytes), data);
}

// Two shares of 0..1 in one float, 12 bits each (exact: below 2^24).
float pack_fades(float upper, float lower) {
  const float u = std::round(std::clamp(upper, 0.0f, 1.0f) * 4095.0f);
  const float l = std::round(std::clamp(lower, 0.0f, 1.0f) * 4095.0f);
  return u * 4096.0f + l;
}
}  // namespace

GlDecalClusters::GlDecalClusters() : atlas_(std::make_unique<GlDecalAtlas>()) {
  glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &max_texels_);
  constexpr GLenum kFormats[2] = {GL_RGBA32F, GL_R32UI};
  glGenBuffers(2, buffers_);
  glGenTextures(2, textures_);
  for (int i = 0; i < 2; ++i) {
    upload_buffer(buffers_[i], nullptr, 0);
    glBindTexture(GL_TEXTURE_BUFFER, textures_[i]);
    glTexBuffer(GL_TEXTURE_BUFFER, kFormats[i], buffers_[i]);
  }
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

GlDecalClusters::~GlDecalClusters() {
  glDeleteTextures(2, textures_);
  glDeleteBuffers(2, buffers_);
}

glm::vec4 GlDecalClusters::grid() const {
  return {float(table_tiles_.x), float(table_tiles_.y), float(SLICES), float(tile_px_)};
}

glm::vec4 GlDecalClusters::depth_params() const {
  return {1.0f / SLICE_NEAR, kSliceScale, 0.0f, 0.0f};
}

glm::vec4 GlDecalClusters::screen_reach() const {
  if (reach_.z < reach_.x) return glm::vec4(0.0f);
  return glm::vec4(reach_.x, reach_.y, reach_.z + 1, reach_.w + 1) * float(tile_px_);
}

// The tiles and slices that the box may touch: the screen rectangle of its eight corners. A box
// reaching behind the near plane takes the whole screen in its slices.
bool GlDecalClusters::range_of(const Candidate& c, const glm::mat4& view, const glm::mat4& projection,
                               float near, Range& out) const {
  const glm::mat3 to_view(view);
  const glm::vec3 centre = glm::vec3(view * glm::vec4(c.centre, 1.0f));
  const glm::mat3 axes = to_view * c.axes;
  float dmin = 1e30f, dmax = -1e30f;
  glm::vec2 lo(1e30f), hi(-1e30f);
  bool behind = false;
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 v = centre + axes[0] * (i & 1 ? 1.0f : -1.0f) + axes[1] * (i & 2 ? 1.0f : -1.0f) +
                        axes[2] * (i & 4 ? 1.0f : -1.0f);
    const float d = -v.z;
    dmin = std::min(dmin, d);
    dmax = std::max(dmax, d);
    if (d < near) {
      behind = true;
      continue;
    }
    // A perspective projection: clip w is the depth.
    const glm::vec2 ndc(projection[0][0] * v.x + projection[2][0] * v.z,
                        projection[1][1] * v.y + projection[2][1] * v.z);
    lo = glm::min(lo, ndc / d);
    hi = glm::max(hi, ndc / d);
  }
  if (dmax < near) return false;
  if (behind) lo = glm::vec2(-1.0f), hi = glm::vec2(1.0f);
  if (hi.x < -1.0f || hi.y < -1.0f || lo.x > 1.0f || lo.y > 1.0f) return false;
  const glm::vec2 p0 = (glm::clamp(lo, -1.0f, 1.0f) * 0.5f + 0.5f) * glm::vec2(size_);
  const glm::vec2 p1 = (glm::clamp(hi, -1.0f, 1.0f) * 0.5f + 0.5f) * glm::vec2(size_);
  out.x0 = std::clamp(int(p0.x) / tile_px_, 0, tiles_.x - 1);
  out.x1 = std::clamp(int(p1.x) / tile_px_, 0, tiles_.x - 1);
  out.y0 = std::clamp(int(p0.y) / tile_px_, 0, tiles_.y - 1);
  out.y1 = std::clamp(int(p1.y) / tile_px_, 0, tiles_.y - 1);
  out.z0 = slice_of(std::max(dmin, near));
  out.z1 = slice_of(dmax);
  return true;
}

int GlDecalClusters::build(const RenderWorld& world, double fraction, const glm::mat4& view,
                           const glm::mat4& projection, glm::ivec2 size, float near, uint64_t frame) {
  size_ = glm::max(size, glm::ivec2(1));
  // Larger tiles where the driver's buffer textures cannot hold the cluster table of this size
  // with room for the lists.
  const size_t room = size_t(std::min(max_texels_, 1 << 24));
  tile_px_ = TILE_PX;
  for (;;) {
    tiles_ = (size_ + glm::ivec2(tile_px_ - 1)) / tile_px_;
    cluster_count_ = size_t(tiles_.x) * size_t(tiles_.y) * SLICES;
    if (cluster_count_ * 4 <= room || tile_px_ >= 1024) break;
    tile_px_ *= 2;
  }
  candidates_.clear();
  for (const ProjectedDecal* d : world.decals()) {
    if (!d->is_drawable() || !d->is_visible_in_tree()) continue;
    const Transform3D xf = d->interpolated_transform(fraction);
    if (!xf.is_finite()) continue;  // skipped for this frame only
    const glm::vec3 half = d->size * 0.5f;
    const glm::mat3& b = xf.basis.m;
    candidates_.push_back({d, glm::mat3(b[0] * half.x, b[1] * half.y, b[2] * half.z), xf.origin});
  }
  // Applied in list order, so the lists keep this order: sort order, then creation.
  std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
    if (a.decal->sort_order != b.decal->sort_order) return a.decal->sort_order < b.decal->sort_order;
    return a.decal->serial() < b.decal->serial();
  });
  data_.clear();
  bounds_.clear();
  ranges_.clear();
  count_ = 0;
  layers_reached_ = 0;
  const bool fits = cluster_count_ < room;
  for (const Candidate& c : candidates_) {
    if (!fits || count_ >= MAX_DECALS || size_t(count_ + 1) * TEXELS > size_t(max_texels_)) break;
    Range r;
    if (!range_of(c, view, projection, near, r)) continue;
    // World space into the unit box: the inverse of the axes, then the centre moved to 0.
    const glm::mat3 inv = glm::inverse(c.axes);
    const glm::vec3 shift = -(inv * c.centre);
    if (!is_finite(inv[0]) || !is_finite(inv[1]) || !is_finite(inv[2]) || !is_finite(shift))
      continue;  // a box flattened to nothing
    const int layer = atlas_->layer_of(*c.decal->texture, frame);
    if (layer < 0) continue;
    const ProjectedDecal& d = *c.decal;
    for (int row = 0; row < 3; ++row) data_.emplace_back(inv[0][row], inv[1][row], inv[2][row], shift[row]);
    const float mix = std::clamp(d.albedo_mix, 0.0f, 1.0f);
    const float alpha = std::clamp(d.modulate.w, 0.0f, 1.0f);
    data_.emplace_back(ColorSpace::to_linear(glm::clamp(glm::vec3(d.modulate), 0.0f, 1.0f)), alpha * mix);
    data_.emplace_back(float(layer), std::clamp(d.normal_fade, 0.0f, 1.0f),
                       pack_fades(d.upper_fade, d.lower_fade), float(d.cull_mask & LAYER_BITS));
    ranges_.push_back(r);
    if (count_ < MAX_TESTED) {
      const glm::vec3 half = glm::abs(c.axes[0]) + glm::abs(c.axes[1]) + glm::abs(c.axes[2]);
      bounds_.emplace_back(c.centre, float(d.cull_mask & LAYER_BITS));
      bounds_.emplace_back(half, 0.0f);
    }
    layers_reached_ |= d.cull_mask;
    ++count_;
  }

  // The tiles of every cluster some decal reaches: the programs look nothing up outside them.
  reach_ = glm::ivec4(tiles_.x, tiles_.y, -1, -1);
  for (const Range& r : ranges_)
    reach_ = glm::ivec4(std::min(reach_.x, r.x0), std::min(reach_.y, r.y0), std::max(reach_.z, r.x1),
                        std::max(reach_.w, r.y1));
  // The table covers the clusters of that rectangle only (no pixel outside it looks one up), so
  // a frame's few marks clear, fill and upload a small table rather than one for the screen.
  table_tiles_ = count_ > 0 ? glm::ivec2(reach_.z - reach_.x + 1, reach_.w - reach_.y + 1) : glm::ivec2(1);
  const size_t table = count_ > 0 ? size_t(table_tiles_.x) * size_t(table_tiles_.y) * SLICES : 0;
  // First count the decals of each cluster they touch, then lay those clusters' lists out one
  // after another behind the table and fill them. Untouched clusters stay 0: no decals. Only the
  // touched clusters are visited after the count, and a frame without decals does no table work.
  cells_.assign(table, 0u);
  touched_.clear();
  auto cluster = [&](int x, int y, int z) {
    return (size_t(z) * size_t(table_tiles_.y) + size_t(y - reach_.y)) * table_tiles_.x +
           size_t(x - reach_.x);
  };
  for (const Range& r : ranges_)
    for (int z = r.z0; z <= r.z1; ++z)
      for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
          const size_t c = cluster(x, y, z);
          uint32_t& n = cells_[c];
          if (n == 0u) touched_.push_back(uint32_t(c));
          if (n < uint32_t(MAX_PER_CLUSTER)) ++n;
        }
  size_t total = cells_.size();
  for (const uint32_t c : touched_) {
    size_t n = cells_[c];
    if (total + n > room) n = room > total ? room - total : 0;
    cells_[c] = uint32_t(total << 8) | uint32_t(n);
    total += n;
  }
  cells_.resize(total);
  cursor_.assign(table, 0u);
  for (size_t i = 0; i < ranges_.size(); ++i) {
    const Range& r = ranges_[i];
    for (int z = r.z0; z <= r.z1; ++z)
      for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
          const size_t c = cluster(x, y, z);
          uint32_t& k = cursor_[c];
          if (k < (cells_[c] & 255u)) cells_[(cells_[c] >> 8) + k++] = uint32_t(i);
        }
  }
  upload();
  return count_;
}

void GlDecalClusters::prepare(const Image& image, uint64_t frame) {
  atlas_->layer_of(image, frame);
}

bool GlDecalClusters::reaches(const glm::vec3& lo, const glm::vec3& hi, uint32_t layers) const {
  if (count_ > MAX_TESTED) return true;
  for (size_t i = 0; i + 1 < bounds_.size(); i += 2) {
    const glm::vec4& c = bounds_[i];
    if ((uint32_t(c.w) & layers) == 0u) continue;
    const glm::vec3 half(bounds_[i + 1]);
    const glm::vec3 centre(c);
    if (glm::all(glm::lessThanEqual(centre - half, hi)) && glm::all(glm::lessThanEqual(lo, centre + half)))
      return true;
  }
  return false;
}

void GlDecalClusters::upload() {
  upload_buffer(buffers_[0], data_.data(), data_.size() * sizeof(glm::vec4));
  upload_buffer(buffers_[1], cells_.data(), cells_.size() * sizeof(uint32_t));
  glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

void GlDecalClusters::bind(int data_unit, int cluster_unit, int atlas_unit) const {
  glActiveTexture(GL_TEXTURE0 + data_unit);
  glBindTexture(GL_TEXTURE_BUFFER, textures_[0]);
  glActiveTexture(GL_TEXTURE0 + cluster_unit);
  glBindTexture(GL_TEXTURE_BUFFER, textures_[1]);
  glActiveTexture(GL_TEXTURE0 + atlas_unit);
  glBindTexture(GL_TEXTURE_2D_ARRAY, atlas_->texture());
  glActiveTexture(GL_TEXTURE0);
}
