#include "platform/render/offscreen_picture.h"

#include <algorithm>

#include "platform/render/gpu_image.h"
#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"

OffscreenPicture::OffscreenPicture(ObjectId owner)
    : owner_(owner), image_(std::make_shared<GpuImage>(0, 0, ImageFormat::RGBA8)) {
  image_->set_view(this);
}

OffscreenPicture::~OffscreenPicture() {
  // The image may outlive this (a material still shows it): it is then a plain GPU image.
  image_->set_view(nullptr);
}

RenderWorld& OffscreenPicture::render_world() {
  return world_->service<RenderWorld>();
}

void OffscreenPicture::set_msaa(int samples) {
  msaa_ = samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 0;
}

void OffscreenPicture::set_render_scale(float scale) {
  render_scale_ = std::clamp(scale, 0.5f, 1.0f);
}
