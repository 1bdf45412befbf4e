#pragma once
#include <cstdint>
#include <vector>

#include "platform/scene/object.h"

/// Pixel layouts of a CPU-side image.
enum class ImageFormat { RGBA8, R8, RF, RGBAF };

/// A picture kept in memory (font atlases, generated textures). The GPU side uploads it on first
/// use and again whenever `version` changes, so producers never talk to the GPU themselves.
class Image : public Object {
 public:
  Image(int width, int height, ImageFormat format);

  int width() const { return width_; }
  int height() const { return height_; }
  ImageFormat format() const { return format_; }
  int bytes_per_pixel() const;
  uint8_t* data() { return pixels_.data(); }
  const uint8_t* data() const { return pixels_.data(); }
  size_t byte_size() const { return pixels_.size(); }
  /// Changes size (contents cleared) or marks a change of contents; both bump the version.
  void resize(int width, int height);
  void mark_changed() { ++version_; }
  uint64_t version() const { return version_; }
  bool mipmaps = true;       ///< build mipmaps and sample with trilinear filtering
  bool filter = true;        ///< bilinear filtering (off: nearest)
  bool repeat = false;       ///< wrap instead of clamping at the edges
  bool anisotropic = false;  ///< anisotropic filtering (surfaces seen at grazing angles stay sharp)
  /// Decals only: each coarser mipmap level keeps the strongest opacity of the texels it covers
  /// (its colour their opacity-weighted mean), so a small dark mark stays a dark dot as it
  /// shrinks to a pixel instead of fading into the surface.
  bool mips_keep_peak = false;

 protected:
  /// An image whose pixels live elsewhere (on the GPU): no memory is kept for them.
  struct NoPixels {};
  Image(int width, int height, ImageFormat format, NoPixels);
  /// Changes the size of an image without pixels (bumps the version).
  void set_size_without_pixels(int width, int height);

 private:
  int width_;
  int height_;
  ImageFormat format_;
  std::vector<uint8_t> pixels_;
  uint64_t version_ = 1;
};
