#include "platform/ui/offscreen_view.h"

#include <cmath>

#include "platform/render/gpu_image.h"
#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"
#include "platform/ui/canvas.h"

OffscreenView::OffscreenView(std::string name) : Control(std::move(name)), picture_(id()) {
  set_own_world(std::make_unique<World3D>());
  picture_.set_world(world3d());
  // A picture, not a widget: the pointer goes to whatever lies under it.
  set_mouse_filter(MouseFilter::IGNORE);
}

OffscreenView::~OffscreenView() = default;

RenderWorld& OffscreenView::render_world() {
  return world3d()->service<RenderWorld>();
}

void OffscreenView::set_environment(std::shared_ptr<Environment> env) {
  render_world().set_environment(std::move(env));
}

glm::ivec2 OffscreenView::pixel_size() const {
  const glm::vec2 px = glm::round(size() * ui_scale());
  return glm::max(glm::ivec2(px), glm::ivec2(0));
}

void OffscreenView::draw(Canvas& canvas) {
  // The renderer draws the world only in frames whose interface shows the picture: what it reads
  // is brought up to date where the picture is shown.
  const glm::ivec2 px = pixel_size();
  picture_.set_world(world3d());
  picture_.set_pixel_size(px);
  if (px.x < 1 || px.y < 1) return;
  canvas.texture(*picture_.image(), Rect2({0, 0}, size()));
}
