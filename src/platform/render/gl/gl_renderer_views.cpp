// Drawing the off-screen views: each view's world goes down the same path as the window's
// frame, through the view's own targets, before the interface that shows the pictures.
#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

#include "platform/render/draw_list_2d.h"
#include "platform/render/gl/gl_offscreen_views.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/gpu_image.h"
#include "platform/render/offscreen_picture.h"
#include "platform/render/render_world.h"

bool GlRenderer::shows_offscreen_views(const DrawList2D& ui) {
  for (const DrawCommand2D& command : ui.commands) {
    const auto* image = dynamic_cast<const GpuImage*>(command.texture);
    if (image && image->view()) return true;
  }
  return false;
}

namespace {
// The views' shared target stacks their frames up to this height (pixels).
constexpr int kSharedTargetMaxHeight = 4096;
}  // namespace

void GlRenderer::draw_offscreen_views(const DrawList2D& ui, double fraction) {
  // The window's settings and targets step aside for each view's.
  const int samples = msaa_samples_;
  const float scale = render_scale_;
  const Upscaler upscaler = upscaler_mode_;
  const auto swap_targets = [&](GlOffscreenViews::Targets& t) {
    hdr_.swap(t.hdr);
    hdr_multisample_.swap(t.hdr_multisample);
    hdr_spare_.swap(t.hdr_spare);
    display_.swap(t.display);
  };
  // Every view's scene first, then every tone mapping: a rasteriser that draws asynchronously
  // works on the scenes while the next ones are gathered, and the first tone mapping waits for
  // them once rather than each for its own.
  std::vector<OffscreenPicture*> shown;
  for (const DrawCommand2D& command : ui.commands) {
    const auto* image = dynamic_cast<const GpuImage*>(command.texture);
    OffscreenPicture* view = image ? image->view() : nullptr;
    if (!view) continue;
    const glm::ivec2 size = view->pixel_size();
    if (size.x < 1 || size.y < 1) continue;
    GlOffscreenViews::Targets& t = views_->targets_for(*view);
    if (t.drawn_frame == frame_) continue;  // shown twice, drawn once
    t.drawn_frame = frame_;
    shown.push_back(view);
  }
  // Multisampled views at full scale draw their scenes one above the other into one shared
  // target: one pass over it instead of one each. A view that needs its frame where nothing
  // else lies (post effects, glow, lights placed by screen position) keeps its own targets.
  std::vector<glm::ivec2> origins(shown.size(), glm::ivec2(-1));
  int shared_samples = 0, shared_count = 0;
  glm::ivec2 shared_size(0);
  for (size_t i = 0; i < shown.size(); ++i) {
    set_msaa(shown[i]->msaa());
    const glm::ivec2 size = shown[i]->pixel_size();
    if (msaa_samples_ < 2 || shown[i]->render_scale() < 1.0f) continue;
    if (shared_samples == 0) shared_samples = msaa_samples_;
    if (msaa_samples_ != shared_samples || shared_size.y + size.y > kSharedTargetMaxHeight) continue;
    origins[i] = {0, shared_size.y};
    shared_size = {std::max(shared_size.x, size.x), shared_size.y + size.y};
    ++shared_count;
  }
  if (shared_count > 1) {
    views_->shared.ensure(shared_size, GlRenderTarget::Format::RGBA16F, true, shared_samples);
  } else {
    views_->shared.release();
    std::fill(origins.begin(), origins.end(), glm::ivec2(-1));
  }
  std::vector<GlOffscreenViews::Drawn>& drawn = views_->drawn;
  drawn.clear();
  view_pass_ = true;
  for (size_t i = 0; i < shown.size(); ++i) {
    OffscreenPicture* view = shown[i];
    const glm::ivec2 size = view->pixel_size();
    GlOffscreenViews::Targets& t = views_->targets_for(*view);
    set_msaa(view->msaa());
    set_render_scale(view->render_scale(), Upscaler::BILINEAR);
    view_shared_ = origins[i].x >= 0 ? &views_->shared : nullptr;
    view_origin_ = glm::max(origins[i], glm::ivec2(0));
    swap_targets(t);
    // The tone mapping writes the picture itself, rows from the top as every image has them.
    t.picture.ensure(size, GlRenderTarget::Format::RGBA8, false);
    GlOffscreenViews::Drawn d;
    d.view = view;
    d.targets = &t;
    d.size = size;
    d.camera = draw_world_scene(&view->render_world(), fraction, size, t.picture.framebuffer());
    d.render_size = render_size_;
    d.view_matrix = uniforms_.view;
    d.projection = uniforms_.projection;
    d.render_scale = render_scale_;
    d.resolve = resolve_in_tonemap_;
    d.resolve_source = resolve_source_;
    d.resolve_origin = resolve_origin_;
    resolve_in_tonemap_ = false;
    view_shared_ = nullptr;
    swap_targets(t);
    drawn.push_back(d);
  }
  view_pass_ = false;
  msaa_samples_ = samples;
  render_scale_ = scale;
  upscaler_mode_ = upscaler;
}

void GlRenderer::finish_offscreen_views() {
  std::vector<GlOffscreenViews::Drawn>& drawn = views_->drawn;
  if (drawn.empty()) return;
  const float scale = render_scale_;
  const glm::ivec2 render_size = render_size_;
  const glm::mat4 view_matrix = uniforms_.view, projection = uniforms_.projection;
  const auto swap_targets = [&](GlOffscreenViews::Targets& t) {
    hdr_.swap(t.hdr);
    hdr_multisample_.swap(t.hdr_multisample);
    hdr_spare_.swap(t.hdr_spare);
    display_.swap(t.display);
  };
  view_pass_ = true;
  const auto finish = [&](GlOffscreenViews::Drawn& d, unsigned framebuffer) {
    GlOffscreenViews::Targets& t = *d.targets;
    swap_targets(t);
    render_size_ = d.render_size;
    uniforms_.view = d.view_matrix;
    uniforms_.projection = d.projection;
    render_scale_ = d.render_scale;
    resolve_in_tonemap_ = d.resolve;
    resolve_source_ = d.resolve_source;
    resolve_origin_ = d.resolve_origin;
    finish_world(*d.camera, d.view->render_world().environment().get(), framebuffer, d.size);
    swap_targets(t);
  };
  // Views of one size that drew into the shared target tone map into their pictures in one pass
  // over a framebuffer that holds them all, the colour masks letting each draw reach its own.
  const auto groups = [&](const GlOffscreenViews::Drawn& d) {
    return d.camera && d.resolve_source == &views_->shared;
  };
  std::vector<bool> done(drawn.size(), false);
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (done[i] || !groups(drawn[i])) continue;
    std::vector<size_t> group{i};
    for (size_t j = i + 1; j < drawn.size() && group.size() < size_t(kPictureGroup); ++j)
      if (!done[j] && groups(drawn[j]) && drawn[j].size == drawn[i].size) group.push_back(j);
    if (group.size() < 2) continue;
    if (!pictures_fbo_) glGenFramebuffers(1, &pictures_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, pictures_fbo_);
    GLenum buffers[kPictureGroup];
    for (size_t k = 0; k < group.size(); ++k) {
      buffers[k] = GLenum(GL_COLOR_ATTACHMENT0 + k);
      glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[k], GL_TEXTURE_2D,
                             drawn[group[k]].targets->picture.color_texture(), 0);
    }
    glDrawBuffers(GLsizei(group.size()), buffers);
    picture_group_ = true;
    for (size_t k = 0; k < group.size(); ++k) {
      for (size_t m = 0; m < group.size(); ++m) {
        const GLboolean on = m == k ? GL_TRUE : GL_FALSE;
        glColorMaski(GLuint(m), on, on, on, on);
      }
      finish(drawn[group[k]], pictures_fbo_);
      done[group[k]] = true;
    }
    picture_group_ = false;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, pictures_fbo_);
    for (size_t k = 0; k < group.size(); ++k)
      glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[k], GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  for (size_t i = 0; i < drawn.size(); ++i) {
    GlOffscreenViews::Drawn& d = drawn[i];
    if (d.camera && !done[i]) finish(d, d.targets->picture.framebuffer());
    views_->publish(*d.targets);
    d.view->picture_drawn();
  }
  drawn.clear();
  view_pass_ = false;
  render_scale_ = scale;
  render_size_ = render_size;
  uniforms_.view = view_matrix;
  uniforms_.projection = projection;
}
