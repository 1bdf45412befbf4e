#include "platform/ui/offscreen_view.h"

#include <algorithm>
#include <cmath>

#include "platform/render/gpu_image.h"
#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"
#include "platform/ui/canvas.h"

OffscreenView::OffscreenView(std::string name)
    : Control(std::move(name)), picture_(std::make_shared<GpuImage>(0, 0, ImageFormat::RGBA8)) {
  set_own_world(std::make_unique<World3D>());
  picture_->set_view(this);
  // A picture, not a widget: the pointer goes to whatever lies under it.
  set_mouse_filter(MouseFilter::IGNORE);
}

OffscreenView::~OffscreenView() {
  picture_->set_view(nullptr);
}

RenderWorld& OffscreenView::render_world() {
  return world3d()->service<RenderWorld>();
}

void OffscreenView::set_environment(std::shared_ptr<Environment> env) {
  render_world().set_environment(std::move(env));
}

void OffscreenView::set_msaa(int samples) {
  msaa_ = samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 0;
}

void OffscreenView::set_render_scale(float scale) {
  render_scale_ = std::clamp(scale, 0.5f, 1.0f);
}

glm::ivec2 OffscreenView::pixel_size() const {
  const glm::vec2 px = glm::round(size() * ui_scale());
  return glm::max(glm::ivec2(px), glm::ivec2(0));
}

void OffscreenView::draw(Canvas& canvas) {
  const glm::ivec2 px = pixel_size();
  if (px.x < 1 || px.y < 1) return;
  canvas.texture(*picture_, Rect2({0, 0}, size()));
}
