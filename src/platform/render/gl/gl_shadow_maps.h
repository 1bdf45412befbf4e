#pragma once
#include <glm/glm.hpp>

/// Depth maps for shadows: one array for the sun's cascades and one for spot and omni lights
/// (a spot light takes one layer, an omni light six, one per cube face). Each array is read
/// through two samplers: a comparing one for filtered lookups and a plain one for the depth
/// itself (the blocker search that widens soft shadows). Beside the sun's array a second one of
/// the same layers holds, for each cascade, the depth of the casters that stay put, which is
/// copied into the cascade's map before the others are drawn over it (see GlShadowCache).
class GlShadowMaps {
 public:
  GlShadowMaps();
  ~GlShadowMaps();
  GlShadowMaps(const GlShadowMaps&) = delete;
  GlShadowMaps& operator=(const GlShadowMaps&) = delete;

  /// Makes sure the sun array has `layers` layers of `size` squared texels.
  void ensure_sun(int layers, int size);
  void ensure_local(int layers, int size);
  /// Binds a layer as the depth target, sets the viewport and clears it.
  void begin_sun_layer(int layer);
  void begin_local_layer(int layer);
  /// Binds the kept layer of the sun's cascade `layer` as the depth target, sets the viewport
  /// and clears it.
  void begin_sun_kept_layer(int layer);
  /// Copies the kept layer of cascade `layer` into its map and leaves the map bound as the depth
  /// target, as `begin_sun_layer` does.
  void copy_kept_to_sun_layer(int layer);
  /// Counts the times the sun's arrays were made anew: what their layers held is gone then.
  uint64_t sun_generation() const { return sun_generation_; }
  int sun_size() const { return sun_.size; }
  int local_size() const { return local_.size; }
  /// Binds the maps for reading: sun to units `sun_compare` and `sun_depth`, local to `local_compare`.
  void bind_for_reading(int sun_compare, int sun_depth, int local_compare) const;

 private:
  struct Array {
    unsigned texture = 0;
    int layers = 0;
    int size = 0;
    unsigned format = 0;
  };
  /// Whether it made the array anew.
  bool ensure(Array& a, int layers, int size);
  void begin(const Array& a, int layer);

  Array sun_;
  Array sun_kept_;  // made with `sun_` whenever it is
  Array local_;
  uint64_t sun_generation_ = 0;
  unsigned fbo_ = 0;
  unsigned copy_fbo_ = 0;  // reads the kept layer being copied
  unsigned compare_sampler_ = 0;
  unsigned depth_sampler_ = 0;
};
