// Drawing the off-screen views: each view's world goes down the same path as the window's
// frame, through the view's own targets, before the interface that shows the pictures.
#include <epoxy/gl.h>

#include "platform/render/draw_list_2d.h"
#include "platform/render/gl_offscreen_views.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/gpu_image.h"
#include "platform/render/offscreen_view.h"
#include "platform/render/render_world.h"

bool GlRenderer::shows_offscreen_views(const DrawList2D& ui) {
  for (const DrawCommand2D& command : ui.commands) {
    const auto* image = dynamic_cast<const GpuImage*>(command.texture);
    if (image && image->view()) return true;
  }
  return false;
}

void GlRenderer::draw_offscreen_views(const DrawList2D& ui, double fraction) {
  for (const DrawCommand2D& command : ui.commands) {
    const auto* image = dynamic_cast<const GpuImage*>(command.texture);
    OffscreenView* view = image ? image->view() : nullptr;
    if (!view) continue;
    const glm::ivec2 size = view->pixel_size();
    if (size.x < 1 || size.y < 1) continue;
    GlOffscreenViews::Targets& t = views_->targets_for(*view);
    if (t.drawn_frame == frame_) continue;  // shown twice, drawn once
    t.drawn_frame = frame_;

    // The window's settings and targets step aside for the view's.
    const int samples = msaa_samples_;
    const float scale = render_scale_;
    const Upscaler upscaler = upscaler_mode_;
    set_msaa(view->msaa());
    set_render_scale(view->render_scale(), Upscaler::BILINEAR);
    hdr_.swap(t.hdr);
    hdr_multisample_.swap(t.hdr_multisample);
    hdr_spare_.swap(t.hdr_spare);
    display_.swap(t.display);
    t.output.ensure(size, GlRenderTarget::Format::RGBA8, false);
    draw_world(&view->render_world(), fraction, size, t.output.framebuffer());
    hdr_.swap(t.hdr);
    hdr_multisample_.swap(t.hdr_multisample);
    hdr_spare_.swap(t.hdr_spare);
    display_.swap(t.display);
    msaa_samples_ = samples;
    render_scale_ = scale;
    upscaler_mode_ = upscaler;

    views_->publish(t, size);
    view->picture_drawn();
  }
}
