#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <utility>
#include <vector>

/// What each sun cascade's map was made of, so that the casters that stay put are drawn once.
/// While a cascade's view holds still (its snapped box and the sun unchanged), the casters that
/// stood still since the last frame are drawn into a kept layer of their own; from then on that
/// layer is copied into the map every frame and only the casters that moved or came are drawn
/// over the copy, until one of the kept casters moves or goes, or the view moves. A caster is
/// known by a key of all its depth depends on (its mesh surface, culling and placement), so the
/// map comes out as drawing every caster would make it.
///
/// A software rasteriser spends on every map the vertex work of its casters on the calling
/// thread and the rasterising of their triangles over the whole map: in a yard of props and
/// graves seen from a player standing still, most of the shadows' cost.
class GlShadowCache {
 public:
  /// How one map is made this frame.
  enum class Plan {
    DRAW_ALL,  ///< the view moved: every caster drawn into the map, nothing kept
    REBUILD,   ///< the view held still: the casters that did too go into the kept layer first
    REUSE,     ///< the kept layer holds casters that all stayed put: only the others are drawn
    KEEP,      ///< REUSE with no others, and the map holds the kept layer's copy already
  };

  /// Plans cascade `layer` of the maps of generation `generation` (see
  /// GlShadowMaps::sun_generation), seen through `view_projection`, with one key per caster in
  /// `keys`. Sets `kept[i]` to 1 for each caster that the kept layer holds (REUSE) or is to hold
  /// (REBUILD), 0 for those drawn into the map itself.
  Plan plan(int layer, uint64_t generation, const glm::mat4& view_projection,
            const std::vector<uint64_t>& keys, std::vector<uint8_t>& kept);
  /// Forgets every layer (the maps were written by other means).
  void clear() { layers_.clear(); }

 private:
  struct Layer {
    uint64_t generation = 0;
    // What the map held after the last frame that drew it: its view and its casters (sorted).
    bool drawn = false;
    glm::mat4 drawn_view{1.0f};
    std::vector<uint64_t> drawn_keys;
    // What the kept layer holds.
    bool kept = false;
    glm::mat4 kept_view{1.0f};
    std::vector<uint64_t> kept_keys;
    bool map_is_kept = false;  // the map holds a copy of the kept layer and nothing else
  };
  /// Marks in `kept` the casters of `keys` found in the sorted `held`, each held key matching
  /// one caster; returns how many of `held` were found.
  size_t match(const std::vector<uint64_t>& keys, const std::vector<uint64_t>& held,
               std::vector<uint8_t>& kept);

  std::vector<Layer> layers_;
  std::vector<std::pair<uint64_t, uint32_t>> order_;  // the keys of one map sorted, with their caster
};
