#pragma once
#include "platform/render/image.h"

class OffscreenPicture;

/// A picture that lives only on the GPU: a storage image of the compute device or the picture
/// of an off-screen view. It is an `Image` without pixels in memory, so a material's texture, a
/// custom shader's uniform and a `TextureRect` take it as they take any image; its rows run
/// from the top like every image's. Until the GPU side holds a texture for it (or after that is
/// freed) it draws as plain white.
class GpuImage : public Image {
 public:
  GpuImage(int width, int height, ImageFormat format);

  /// The GPU texture that holds the pixels, 0 while there is none.
  unsigned texture() const { return texture_; }
  /// Used by the GPU side: points the image at `texture` of `width` x `height` (0: none).
  void attach(unsigned texture, int width, int height);
  void detach() { texture_ = 0; }

  /// The off-screen view whose picture this is, null for other images.
  OffscreenPicture* view() const { return view_; }
  /// Used by the off-screen picture that owns it.
  void set_view(OffscreenPicture* view) { view_ = view; }

 private:
  unsigned texture_ = 0;
  OffscreenPicture* view_ = nullptr;
};
