/*
 * Sets up an image without pixel memory and repoints its texture; `attach` bumps the version only
 * when the size differs.
 */
#include "platform/render/gpu_image.h"

GpuImage::GpuImage(int width, int height, ImageFormat format) : Image(width, height, format, NoPixels{}) {
  mipmaps = false;
}

void GpuImage::attach(unsigned texture, int width, int height) {
  texture_ = texture;
  if (width != this->width() || height != this->height()) set_size_without_pixels(width, height);
}
