/*
 * Sizes the pixel buffer from width, height and format, or records a size alone for images whose
 * pixels live elsewhere.
 */
#include "platform/render/image.h"

Image::Image(int width, int height, ImageFormat format) : width_(width), height_(height), format_(format) {
  pixels_.assign(size_t(width_) * size_t(height_) * size_t(bytes_per_pixel()), 0);
}

int Image::bytes_per_pixel() const {
  switch (format_) {
    case ImageFormat::RGBA8: return 4;
    case ImageFormat::R8: return 1;
    case ImageFormat::RF: return 4;
    case ImageFormat::RGBAF: return 16;
  }
  return 4;
}

void Image::resize(int width, int height) {
  width_ = width;
  height_ = height;
  // `assign` zeroes every byte, old ones included; `Label3D::compose_picture` depends on that,
  // since it blends glyphs into what the buffer holds.
  pixels_.assign(size_t(width_) * size_t(height_) * size_t(bytes_per_pixel()), 0);
  ++version_;
}

Image::Image(int width, int height, ImageFormat format, NoPixels)
    : width_(width), height_(height), format_(format) {}

void Image::set_size_without_pixels(int width, int height) {
  width_ = width;
  height_ = height;
  ++version_;
}
