// A frame in two parts: what reads the worlds is drawn when the frame is submitted, what only
// reads the renderer's own targets when it is finished. On a rasteriser that draws
// asynchronously (llvmpipe queues each pass to its threads and only waits where a later pass
// reads an earlier one's image), the main thread runs the next ticks in between, while the
// scene is being rasterised; the tone mapping that would have waited for it comes after them.
#include <epoxy/gl.h>

#include "platform/render/camera_3d.h"
#include "platform/render/environment.h"
#include "platform/render/gl_canvas_2d.h"
#include "platform/render/gl_compute_device.h"
#include "platform/render/gl_mesh_store.h"
#include "platform/render/gl_offscreen_views.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/gl_texture_cache.h"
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

void GlRenderer::submit(RenderWorld* world, double fraction, const DrawList2D* ui, glm::ivec2 size,
                        unsigned framebuffer) {
  finish();
  stats_ = RenderStats();
  ++frame_;
  textures_->set_anisotropy(max_anisotropy);
  if (frame_ % kGarbageInterval == 0) {
    meshes_->collect_garbage();
    textures_->collect_garbage();
    views_->collect_garbage(frame_ - kGarbageInterval);
  }
  glFrontFace(GL_CW);  // the game's meshes are clockwise seen from their front
  glDisable(GL_FRAMEBUFFER_SRGB);
  if (compute_) compute_->poll();
  if (ui) draw_offscreen_views(*ui, fraction);
  PendingFrame p;
  p.active = true;
  p.framebuffer = framebuffer;
  p.size = size;
  p.render_scale = render_scale_;
  p.upscaler = upscaler_mode_;
  if (const Camera3D* camera = draw_world_scene(world, fraction, size, framebuffer)) {
    p.scene = true;
    if (!pending_camera_) pending_camera_ = std::make_unique<Camera3D>("SubmittedView");
    copy_view(*camera, *pending_camera_);
    if (const Environment* env = world->environment().get()) {
      p.environment = true;
      if (!pending_environment_) pending_environment_ = std::make_unique<Environment>();
      *pending_environment_ = *env;
    }
  }
  // The interface's images are uploaded and picked now: the controls that own them may be gone
  // by the time it is drawn.
  p.ui = ui && canvas_->prepare(*ui, *textures_);
  pending_ = p;
  glBindVertexArray(0);
  glUseProgram(0);
  // Hands the frame to the driver now, so that a driver that draws asynchronously works on it
  // while the caller goes on with the next frame's ticks.
  glFlush();
}

void GlRenderer::finish() {
  if (!pending_.active) return;
  const PendingFrame p = pending_;
  pending_ = PendingFrame();
  // Work done since the frame was submitted (the ticks' compute lists) leaves its own bindings.
  glActiveTexture(GL_TEXTURE0);
  glFrontFace(GL_CW);
  glDisable(GL_FRAMEBUFFER_SRGB);
  if (p.scene) {
    // The settings the frame was submitted with, whatever was asked for since.
    const float scale = render_scale_;
    const Upscaler upscaler = upscaler_mode_;
    render_scale_ = p.render_scale;
    upscaler_mode_ = p.upscaler;
    glBindVertexArray(empty_vao_);
    finish_world(*pending_camera_, p.environment ? pending_environment_.get() : nullptr, p.framebuffer,
                 p.size);
    render_scale_ = scale;
    upscaler_mode_ = upscaler;
  }
  if (p.ui) {
    glBindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
    stats_.canvas_draw_calls = canvas_->draw(p.size);
    stats_.draw_calls += stats_.canvas_draw_calls;
  }
  glBindVertexArray(0);
  glUseProgram(0);
  glFlush();
}
