#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "platform/render/offscreen_picture.h"
#include "platform/ui/control.h"

class Environment;
class GpuImage;
class RenderWorld;

/// An interface control that shows a 3D world of its own: the 3D nodes added below it (its
/// camera, lights, models) live in that world, not in the scene's. The renderer draws the world
/// through the view's current camera into a picture of the control's size (window pixels),
/// with the view's multisampling and render scale, every frame in which the control is drawn
/// (visible in the tree, of a size of at least one pixel), and not at all otherwise. The control
/// shows the picture over its rectangle and lets the pointer through to what lies under it.
/// Views may share one environment.
class OffscreenView : public Control {
 public:
  explicit OffscreenView(std::string name = "");
  ~OffscreenView() override;

  /// The drawing data of the view's own world.
  RenderWorld& render_world();
  /// Background, ambient light and tone mapping of the view's world (may be shared).
  void set_environment(std::shared_ptr<Environment> env);
  /// Multisampling: 0 (off), 2, 4 or 8 samples, lowered by the renderer to what the driver has.
  void set_msaa(int samples) { picture_.set_msaa(samples); }
  int msaa() const { return picture_.msaa(); }
  /// 3D resolution relative to the picture, 0.5 to 1 (scaled up bilinearly).
  void set_render_scale(float scale) { picture_.set_render_scale(scale); }
  float render_scale() const { return picture_.render_scale(); }
  /// Size of the picture in window pixels: the rectangle's size at the interface scale.
  glm::ivec2 pixel_size() const;
  /// The view's picture, which materials and texture rectangles may show as well.
  const std::shared_ptr<GpuImage>& picture() const { return picture_.image(); }
  /// Frames the renderer has drawn this view in.
  uint64_t frames_drawn() const { return picture_.frames_drawn(); }

  void draw(Canvas& canvas) override;

 private:
  // What the renderer draws; kept current with the control's world and size when it is drawn.
  OffscreenPicture picture_;
};
