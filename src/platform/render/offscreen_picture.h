#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>

#include "platform/scene/object.h"

class GpuImage;
class RenderWorld;
class World3D;

/// An off-screen view as the renderer sees it: a 3D world of its own, drawn through its current
/// camera into a picture of `pixel_size`, with its own multisampling and render scale. The
/// renderer finds it through its picture (`GpuImage::view`) and draws it in every frame whose
/// interface shows that picture. Whoever shows the picture owns this and keeps the world and the
/// size current (the interface's `OffscreenView`); the renderer only reads it and counts frames.
class OffscreenPicture {
 public:
  /// `owner` is the object that holds this: once it is gone, the renderer lets the view's
  /// targets go.
  explicit OffscreenPicture(ObjectId owner);
  ~OffscreenPicture();
  OffscreenPicture(const OffscreenPicture&) = delete;
  OffscreenPicture& operator=(const OffscreenPicture&) = delete;

  ObjectId owner() const { return owner_; }

  /// The world drawn (its render service, made on first use).
  RenderWorld& render_world();
  void set_world(World3D* world) { world_ = world; }

  /// Multisampling: 0 (off), 2, 4 or 8 samples, lowered by the renderer to what the driver has.
  void set_msaa(int samples);
  int msaa() const { return msaa_; }
  /// 3D resolution relative to the picture, 0.5 to 1 (scaled up bilinearly).
  void set_render_scale(float scale);
  float render_scale() const { return render_scale_; }
  /// Size of the picture in window pixels.
  void set_pixel_size(glm::ivec2 size) { pixel_size_ = size; }
  glm::ivec2 pixel_size() const { return pixel_size_; }

  /// The picture, which materials and texture rectangles may show as well.
  const std::shared_ptr<GpuImage>& image() const { return image_; }
  /// Frames the renderer has drawn this view in.
  uint64_t frames_drawn() const { return frames_drawn_; }
  /// Used by the renderer after it drew the world.
  void picture_drawn() { ++frames_drawn_; }

 private:
  ObjectId owner_;
  World3D* world_ = nullptr;
  std::shared_ptr<GpuImage> image_;
  int msaa_ = 0;
  float render_scale_ = 1.0f;
  glm::ivec2 pixel_size_{0};
  uint64_t frames_drawn_ = 0;
};
