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

void LookTwins::clear() {
  twin_.clear();
  by_hash_.clear();
}

const Material* LookTwins::of(const Material* m) {
  if (!m) return m;
  auto [it, fresh] = twin_.try_emplace(m, m);
  if (!fresh) return it->second;
  std::vector<const Material*>& same_hash = by_hash_[hash(*m)];
  for (const Material* other : same_hash)
    if (same(*other, *m)) return it->second = other;
  same_hash.push_back(m);
  return m;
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
