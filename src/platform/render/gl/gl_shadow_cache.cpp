/*
 * Compares the view and the sorted caster keys of a map with those noted before, and from that
 * chooses how the map is made. Nothing is drawn here: `plan` notes its result as already carried
 * out, so the caller has to follow each plan before asking about that layer again.
 */
#include "platform/render/gl/gl_shadow_cache.h"

#include <algorithm>

GlShadowCache::Plan GlShadowCache::plan(int layer, uint64_t generation, const glm::mat4& view_projection,
                                        const std::vector<uint64_t>& keys, std::vector<uint8_t>& kept) {
  if (layer < 0) {
    kept.assign(keys.size(), 0);
    return Plan::DRAW_ALL;
  }
  if (layers_.size() <= size_t(layer)) layers_.resize(size_t(layer) + 1);
  Layer& l = layers_[size_t(layer)];
  if (l.generation != generation) {
    l = Layer{};
    l.generation = generation;
  }
  // With an unchanged view, keys {5,7,9} give DRAW_ALL, then {5,7,12} REBUILD with {5,7} kept,
  // then {5,7,13} REUSE. If 13 goes, the next frame is REUSE once more to wipe it from the map,
  // and the one after is KEEP.
  Plan plan = Plan::DRAW_ALL;
  if (l.kept && l.kept_view == view_projection && match(keys, l.kept_keys, kept) == l.kept_keys.size()) {
    plan = Plan::REUSE;
  } else if (l.drawn && l.drawn_view == view_projection && match(keys, l.drawn_keys, kept) > 0) {
    // What stood still since the last frame goes into the kept layer; what moved stays out.
    plan = Plan::REBUILD;
    l.kept = true;
    l.kept_view = view_projection;
    l.kept_keys.clear();
    for (size_t i = 0; i < keys.size(); ++i)
      if (kept[i]) l.kept_keys.push_back(keys[i]);
    std::sort(l.kept_keys.begin(), l.kept_keys.end());
  } else {
    kept.assign(keys.size(), 0);
  }
  // With every caster kept the map comes out as the kept layer's copy.
  const bool all_kept = plan != Plan::DRAW_ALL && std::find(kept.begin(), kept.end(), 0) == kept.end();
  if (plan == Plan::REUSE && all_kept && l.map_is_kept) plan = Plan::KEEP;
  l.map_is_kept = all_kept;
  l.drawn = true;
  l.drawn_view = view_projection;
  l.drawn_keys.assign(keys.begin(), keys.end());
  std::sort(l.drawn_keys.begin(), l.drawn_keys.end());
  return plan;
}

// Walks both sorted lists together, so duplicates pair off one to one: keys {8,3,8} against held
// {8} mark only the first 8 and return 1.
size_t GlShadowCache::match(const std::vector<uint64_t>& keys, const std::vector<uint64_t>& held,
                            std::vector<uint8_t>& kept) {
  kept.assign(keys.size(), 0);
  order_.clear();
  for (uint32_t i = 0; i < keys.size(); ++i) order_.push_back({keys[i], i});
  std::sort(order_.begin(), order_.end());
  size_t found = 0;
  for (size_t a = 0, b = 0; a < order_.size() && b < held.size();) {
    if (order_[a].first < held[b]) {
      ++a;
    } else if (held[b] < order_[a].first) {
      ++b;
    } else {
      kept[order_[a].second] = 1;
      ++found, ++a, ++b;
    }
  }
  return found;
}
