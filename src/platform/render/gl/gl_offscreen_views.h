#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/render/gl/gl_render_target.h"
#include "platform/scene/object.h"

class Camera3D;
class GpuImage;
class OffscreenPicture;

/// The GPU side of the off-screen views: per view, the targets its frame is drawn through (the
/// same kinds the renderer draws the window's frame through), the tone-mapped output and the
/// picture the view shows. Targets of views that are gone, or that were not drawn for a while
/// (hidden), are let go.
class GlOffscreenViews {
 public:
  struct Targets {
    GlRenderTarget hdr;
    GlRenderTarget hdr_multisample;
    GlRenderTarget hdr_spare;
    GlRenderTarget display;
    GlRenderTarget picture;  // the tone-mapped frame with its rows from the top, as every image has them
    std::shared_ptr<GpuImage> image;
    ObjectId owner;  // whoever holds the view: once it is gone, so are these
    uint64_t drawn_frame = 0;
  };

  /// A view whose scene is drawn this frame and whose tone mapping is still to come.
  struct Drawn {
    OffscreenPicture* view = nullptr;
    Targets* targets = nullptr;
    const Camera3D* camera = nullptr;
    glm::ivec2 size{0}, render_size{0};
    glm::mat4 view_matrix{1.0f}, projection{1.0f};
    float render_scale = 1.0f;
    bool resolve = false;
    const GlRenderTarget* resolve_source = nullptr;
    glm::ivec2 resolve_origin{0};
  };

  GlOffscreenViews() = default;
  GlOffscreenViews(const GlOffscreenViews&) = delete;
  GlOffscreenViews& operator=(const GlOffscreenViews&) = delete;
  ~GlOffscreenViews();

  /// The targets of `view`, made on first use.
  Targets& targets_for(const OffscreenPicture& view);
  /// Points the view's image at the picture just drawn.
  void publish(Targets& t);
  /// Lets go of the targets of views that are gone or were last drawn before `oldest_frame`.
  void collect_garbage(uint64_t oldest_frame);
  size_t size() const { return views_.size(); }

  /// The multisampled target the frame's views draw their scenes into side by side.
  GlRenderTarget shared;
  /// The views drawn this frame, in the order they are shown.
  std::vector<Drawn> drawn;

 private:
  std::unordered_map<uint64_t, std::unique_ptr<Targets>> views_;  // by the packed id of the view's owner
};
