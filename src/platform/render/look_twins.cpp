#include "platform/render/look_twins.h"

#include <functional>

#include "platform/render/material.h"

namespace {
void mix(size_t& h, size_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}
void mix(size_t& h, float v) {
  mix(h, std::hash<float>()(v));
}
}  // namespace

namespace {
// The tables start with room for a typical frame's materials and double when half full, so a
// probe sequence stays short.
constexpr size_t FIRST_CAPACITY = 256;
constexpr size_t MAX_LOAD_DIVISOR = 2;

size_t slot_of(size_t h, size_t capacity) {
  return (h * 0x9e3779b97f4a7c15ull >> 7) & (capacity - 1);
}
}  // namespace

void LookTwins::clear() {
  looks_.clear();
  seen_count_ = 0;
  if (++stamp_ != 0) return;
  // The stamp wrapped: old entries could pass as this frame's, so wipe them once.
  for (Seen& s : seen_) s.stamp = 0;
  for (HashHead& h : heads_) h.stamp = 0;
  stamp_ = 1;
}

const Material* LookTwins::of(const Material* m) {
  if (!m) return m;
  if ((seen_count_ + 1) * MAX_LOAD_DIVISOR > seen_.size()) _grow();
  Seen& seen = _seen_slot(m);
  if (seen.stamp == stamp_) return seen.twin;
  seen = Seen{m, m, stamp_};
  ++seen_count_;
  const size_t h = hash(*m);
  HashHead& head = _head_slot(h);
  if (head.stamp != stamp_) head = HashHead{h, -1, stamp_};
  int* link = &head.first;
  for (int i = head.first; i >= 0; i = looks_[size_t(i)].next) {
    if (same(*looks_[size_t(i)].material, *m)) return seen.twin = looks_[size_t(i)].material;
    link = &looks_[size_t(i)].next;
  }
  *link = int(looks_.size());
  looks_.push_back(Look{m, h, -1});
  return m;
}

LookTwins::Seen& LookTwins::_seen_slot(const Material* m) {
  const size_t mask = seen_.size() - 1;
  for (size_t i = slot_of(reinterpret_cast<uintptr_t>(m), seen_.size());; i = (i + 1) & mask) {
    Seen& s = seen_[i];
    if (s.stamp != stamp_ || s.material == m) return s;
  }
}

LookTwins::HashHead& LookTwins::_head_slot(size_t h) {
  const size_t mask = heads_.size() - 1;
  for (size_t i = slot_of(h, heads_.size());; i = (i + 1) & mask) {
    HashHead& s = heads_[i];
    if (s.stamp != stamp_ || s.hash == h) return s;
  }
}

// Doubles both tables and puts this frame's entries back (heads hold at most one entry per
// seen material, so they share the size).
void LookTwins::_grow() {
  const size_t capacity = seen_.empty() ? FIRST_CAPACITY : seen_.size() * 2;
  std::vector<Seen> old_seen(capacity);
  std::vector<HashHead> old_heads(capacity);
  old_seen.swap(seen_);
  old_heads.swap(heads_);
  for (const Seen& s : old_seen)
    if (s.stamp == stamp_) _seen_slot(s.material) = s;
  for (const HashHead& h : old_heads)
    if (h.stamp == stamp_) _head_slot(h.hash) = h;
}

bool LookTwins::same(const Material& a, const Material& b) {
  return a.shading == b.shading && a.transparency == b.transparency && a.cull == b.cull &&
         a.no_depth_test == b.no_depth_test && a.render_priority == b.render_priority &&
         a.albedo == b.albedo && a.vertex_color == b.vertex_color && a.albedo_texture == b.albedo_texture &&
         a.triplanar == b.triplanar && a.uv_scale == b.uv_scale && a.roughness == b.roughness &&
         a.metallic == b.metallic && a.emission == b.emission && a.emission_energy == b.emission_energy &&
         a.shader == b.shader && a.uniforms() == b.uniforms();
}

// Over the plain settings only: equal hashes are then told apart by `same`.
size_t LookTwins::hash(const Material& m) {
  size_t h = size_t(m.shading) | size_t(m.transparency) << 2 | size_t(m.cull) << 4 |
             size_t(m.no_depth_test) << 6 | size_t(m.vertex_color) << 7 | size_t(m.triplanar) << 8;
  mix(h, size_t(m.render_priority));
  for (int i = 0; i < 4; ++i) mix(h, m.albedo[i]);
  mix(h, m.roughness);
  mix(h, m.metallic);
  mix(h, std::hash<const void*>()(m.albedo_texture.get()));
  mix(h, std::hash<const void*>()(m.shader.get()));
  mix(h, m.uniforms().size());
  return h;
}
