#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/scene/object.h"

class Image;

/// The decal textures of a frame in one array texture, so that every decal of a pixel is read
/// through one sampler. Each image is resampled to LAYER_PX square on the CPU and given a layer
/// of its own with full mipmaps (no bleeding between neighbours, as a packed atlas would have).
/// The game makes a couple of dozen small decal images; layers of images no decal showed in the
/// current frame are reused once the array is full.
class GlDecalAtlas {
 public:
  static constexpr int LAYER_PX = 256;
  static constexpr int FIRST_LAYERS = 8;
  static constexpr int MAX_LAYERS = 256;

  GlDecalAtlas();
  ~GlDecalAtlas();
  GlDecalAtlas(const GlDecalAtlas&) = delete;
  GlDecalAtlas& operator=(const GlDecalAtlas&) = delete;

  /// The layer holding `image` (RGBA8) in `frame`, uploaded when new or changed; -1 when every
  /// layer is taken by an image seen this frame.
  int layer_of(const Image& image, uint64_t frame);
  unsigned texture() const { return texture_; }
  int capacity() const { return capacity_; }

 private:
  struct Entry {
    int layer = 0;
    uint64_t version = 0;
    uint64_t last_frame = 0;
  };
  void allocate(int layers);
  void upload(int layer);

  unsigned texture_ = 0;
  int capacity_ = 0;
  std::unordered_map<ObjectId, Entry> entries_;
  std::vector<ObjectId> owners_;              // per layer, 0: free
  std::vector<std::vector<uint8_t>> pixels_;  // per layer, what was uploaded (for growing)
  std::vector<bool> keeps_peak_;              // per layer, its image's mips_keep_peak
};
