#pragma once
#include <cstdint>
#include <unordered_map>

#include "platform/scene/object.h"

class Image;

/// GPU textures for `Image`s: uploaded on first use and again when the image's version changes,
/// freed once the image is gone. RGBA8 images read as sRGB colour in 3D surfaces and as display
/// values in the interface, so one image may have one texture for each use.
class GlTextureCache {
 public:
  /// `device_anisotropy`: the most the driver allows.
  explicit GlTextureCache(float device_anisotropy) : device_anisotropy_(device_anisotropy) {}
  ~GlTextureCache();
  GlTextureCache(const GlTextureCache&) = delete;
  GlTextureCache& operator=(const GlTextureCache&) = delete;

  /// The texture of `image` for 3D surfaces (`srgb`) or for the interface.
  unsigned texture(const Image& image, bool srgb);
  /// The anisotropic filtering of images that ask for it, clamped to the device (1: off).
  /// Textures already made take it on their next upload.
  void set_anisotropy(float a) { anisotropy_ = a; }
  /// A 1x1 opaque white texture, for drawing without one.
  unsigned white();
  void collect_garbage();
  size_t size() const { return textures_.size(); }

 private:
  struct Entry {
    unsigned id = 0;
    uint64_t version = 0;
  };
  void upload(const Image& image, bool srgb, Entry& e);

  float device_anisotropy_;
  float anisotropy_ = 1.0f;
  unsigned white_ = 0;
  std::unordered_map<uint64_t, Entry> textures_;  // image id * 2 + srgb
  std::unordered_map<uint64_t, ObjectId> owners_;
};
