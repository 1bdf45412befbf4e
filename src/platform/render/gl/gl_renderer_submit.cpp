// A frame in two parts: what reads the worlds is drawn when the frame is submitted, what only
// reads the renderer's own targets when it is finished. On a rasteriser that draws
// asynchronously (llvmpipe queues each pass to its threads and only waits where a later pass
// reads an earlier one's image), the main thread runs the next ticks in between, while the
// scene is being rasterised; the tone mapping that would have waited for it comes after them.
#include <epoxy/gl.h>

#include <algorithm>

#include "platform/render/camera_3d.h"
#include "platform/render/environment.h"
#include "platform/render/gl/gl_canvas_2d.h"
#include "platform/render/gl/gl_compute_device.h"
#include "platform/render/gl/gl_mesh_store.h"
#include "platform/render/gl/gl_offscreen_views.h"
#include "platform/render/gl/gl_post_effect.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/gl/gl_texture_cache.h"
#include "platform/render/render_world.h"

namespace {
// Freed meshes and images give back their GPU memory this often (frames).
constexpr uint64_t kGarbageInterval = 120;

// What the post chain reads of a camera, onto a stand-in that outlives the frame's own.
void copy_view(const Camera3D& from, Camera3D& to) {
  to.fov_deg = from.fov_deg;
  to.near = from.near;
  to.far = from.far;
  to.cull_mask = from.cull_mask;
  to.dof_blur_far_enabled = from.dof_blur_far_enabled;
  to.dof_blur_far_distance = from.dof_blur_far_distance;
  to.dof_blur_far_transition = from.dof_blur_far_transition;
  to.dof_blur_amount = from.dof_blur_amount;
  to.h_offset = from.h_offset;
  to.set_transform(from.global_transform());
}
}  // namespace

void GlRenderer::start_frame() {
  stats_ = RenderStats();
  ++frame_;
  textures_->set_anisotropy(max_anisotropy);
  if (frame_ % kGarbageInterval == 0) garbage_due_ = true;
  if (!pending_.active) collect_garbage();
  glFrontFace(GL_CW);  // the game's meshes are clockwise seen from their front
  glDisable(GL_FRAMEBUFFER_SRGB);
  if (compute_) compute_->poll();
}

void GlRenderer::collect_garbage() {
  if (!garbage_due_) return;
  garbage_due_ = false;
  meshes_->collect_garbage();
  textures_->collect_garbage();
  views_->collect_garbage(frame_ - kGarbageInterval);
}

GlStillFrame::Settings GlRenderer::still_settings(const RenderWorld* world) const {
  GlStillFrame::Settings s;
  s.render_scale = render_scale_;
  s.upscaler = int(upscaler_mode_);
  s.msaa = msaa_samples_;
  s.clear_color = clear_color;
  s.sun_shadow_size = sun_shadow_size;
  s.max_anisotropy = max_anisotropy;
  s.depth_prepass = depth_prepass;
  s.level = int(features_.level);
  // A far cascade kept for some frames is drawn again within them.
  s.settle = std::max(2, far_cascade_interval);
  const Environment* env = world ? world->environment().get() : nullptr;
  if (env && env->ssil_enabled && features_.level == FeatureLevel::GL43)
    s.settle = std::max(s.settle, GlStillFrame::INDIRECT_SETTLE);
  for (const auto& effect : post_effects_) s.post_effects = s.post_effects || effect->enabled();
  return s;
}

void GlRenderer::begin(RenderWorld* world, double fraction, glm::ivec2 size) {
  if (begun_.active) return;
  fraction = still_.fraction_for(world, fraction);
  // The next frame shows the still world's kept picture: there is nothing to start.
  if (still_.would_show(world, fraction, size, still_settings(world))) return;
  start_frame();
  begun_ = {true, world, nullptr, fraction, size};
  begun_.camera = begin_world(world, fraction, size);
  glFlush();
}

void GlRenderer::submit(RenderWorld* world, double fraction, const DrawList2D* ui, glm::ivec2 size,
                        unsigned framebuffer) {
  finish();
  // The world's own fraction: a still world's stays as it was.
  const double at = still_.fraction_for(world, fraction);
  const BegunFrame begun = begun_;
  begun_ = BegunFrame();
  // Off-screen views go through the same targets and lists as the window's frame, so a frame
  // begun before them starts again after them.
  const bool views = ui && shows_offscreen_views(*ui);
  const GlStillFrame::Use still = still_.decide(world, at, size, still_settings(world));
  const bool show_still = still == GlStillFrame::Use::SHOW;
  const bool kept = begun.active && !views && !show_still && begun.world == world && begun.fraction == at &&
                    begun.size == size && begun.camera == (world ? world->current_camera() : nullptr);
  if (!kept) start_frame();
  if (views) draw_offscreen_views(*ui, fraction);
  PendingFrame p;
  p.active = true;
  p.framebuffer = framebuffer;
  p.size = size;
  p.render_scale = render_scale_;
  p.upscaler = upscaler_mode_;
  const Camera3D* camera = show_still ? nullptr : kept ? begun.camera : begin_world(world, at, size);
  if (show_still) {
    p.show_still = true;
  } else if (camera) {
    p.keep_still = still == GlStillFrame::Use::DRAW_KEEP;
    end_world(*world, *camera, at);
    p.scene = true;
    p.render_size = render_size_;
    p.view = uniforms_.view;
    p.projection = uniforms_.projection;
    // The off-screen views' tone mappings below set their own.
    p.resolve_source = resolve_in_tonemap_ ? resolve_source_ : nullptr;
    resolve_in_tonemap_ = false;
    if (!pending_camera_) pending_camera_ = std::make_unique<Camera3D>("SubmittedView");
    copy_view(*camera, *pending_camera_);
    if (const Environment* env = world->environment().get()) {
      p.environment = true;
      if (!pending_environment_) pending_environment_ = std::make_unique<Environment>();
      *pending_environment_ = *env;
    }
  } else {
    if (still == GlStillFrame::Use::DRAW_KEEP) still_.drop();
    clear_output(framebuffer, size);
  }
  // The views' pictures wait for their scenes, which the driver draws meanwhile.
  if (views) finish_offscreen_views();
  // The interface's images are uploaded and picked now: the controls that own them may be gone
  // by the time it is drawn.
  p.ui = ui && canvas_->prepare(*ui, *textures_);
  p.stats = stats_;
  pending_ = p;
  glBindVertexArray(0);
  glUseProgram(0);
  // Hands the frame to the driver now, so that a driver that draws asynchronously works on it
  // while the caller goes on with the next frame's ticks.
  glFlush();
}

void GlRenderer::finish() {
  if (!pending_.active) return;
  PendingFrame p = pending_;
  pending_ = PendingFrame();
  // Work done since the frame was submitted (the ticks' compute lists, a frame begun) leaves its
  // own bindings, and the next frame its own view and size.
  glActiveTexture(GL_TEXTURE0);
  glFrontFace(GL_CW);
  glDisable(GL_FRAMEBUFFER_SRGB);
  std::swap(stats_, p.stats);
  if (p.scene) {
    // The settings the frame was submitted with, whatever was asked for since.
    const float scale = render_scale_;
    const Upscaler upscaler = upscaler_mode_;
    const glm::ivec2 render_size = render_size_;
    const glm::mat4 view = uniforms_.view, projection = uniforms_.projection;
    render_scale_ = p.render_scale;
    upscaler_mode_ = p.upscaler;
    render_size_ = p.render_size;
    uniforms_.view = p.view;
    uniforms_.projection = p.projection;
    resolve_in_tonemap_ = p.resolve_source != nullptr;
    resolve_source_ = p.resolve_source;
    resolve_origin_ = glm::ivec2(0);
    glBindVertexArray(empty_vao_);
    finish_world(*pending_camera_, p.environment ? pending_environment_.get() : nullptr, p.framebuffer,
                 p.size);
    if (p.keep_still) still_.keep(p.framebuffer, p.size);
    render_scale_ = scale;
    upscaler_mode_ = upscaler;
    render_size_ = render_size;
    uniforms_.view = view;
    uniforms_.projection = projection;
  } else if (p.show_still) {
    still_.show(p.framebuffer, p.size);
    stats_.draw_calls += 1;
  }
  if (p.ui) {
    glBindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
    stats_.canvas_draw_calls = canvas_->draw(p.size);
    stats_.draw_calls += stats_.canvas_draw_calls;
  }
  shown_stats_ = stats_;
  std::swap(stats_, p.stats);
  glBindVertexArray(0);
  glUseProgram(0);
  glFlush();
  collect_garbage();
}
