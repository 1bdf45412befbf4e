/*
 * Turns all that a frame reads of a still world into a flat list of words and compares it with the
 * list of the frames before, to choose between drawing and showing a stored picture.
 * `fraction_for` comes first, since the fraction is part of the record and a changing one would
 * never match. `decide` then answers, and after DRAW_KEEP the caller has to call `keep` before the
 * next decision, because the picture is counted as present from then on. `would_show` asks the
 * same question but leaves the kept record and the counters alone.
 */
#include "platform/render/gl/gl_still_frame.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/render/camera_3d.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/label_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"
#include "platform/render/particle_burst.h"
#include "platform/render/projected_decal.h"
#include "platform/render/render_world.h"
#include "platform/render/shader.h"
#include "platform/render/spot_light_3d.h"

namespace {
// Appends values to a record word by word, floats by their bits, so that any change at all
// tells.
struct Writer {
  // Refers to the caller's vector, so each write lands straight in the record.
  std::vector<uint32_t>& out;
  void u(uint32_t v) { out.push_back(v); }
  void u64(uint64_t v) {
    u(uint32_t(v));
    u(uint32_t(v >> 32));
  }
  // Bits are compared, not values: 0.0 and -0.0 count as different, while a NaN equals itself and
  // does not force a redraw for ever.
  void f(float v) {
    uint32_t w;
    std::memcpy(&w, &v, sizeof w);
    u(w);
  }
  void d(double v) {
    uint64_t w;
    std::memcpy(&w, &v, sizeof w);
    u64(w);
  }
  void p(const void* ptr) { u64(uint64_t(reinterpret_cast<uintptr_t>(ptr))); }
  void v2(const glm::vec2& v) { f(v.x), f(v.y); }
  void v3(const glm::vec3& v) { f(v.x), f(v.y), f(v.z); }
  void v4(const glm::vec4& v) { f(v.x), f(v.y), f(v.z), f(v.w); }
  void m4(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c) v4(m[c]);
  }
  void xf(const Transform3D& t) {
    for (int c = 0; c < 3; ++c) v3(t.basis.m[c]);
    v3(t.origin);
  }
  // What every visual node shares: itself, whether it shows and where it is drawn.
  void node(const SpatialNode& n, double fraction) {
    p(&n);
    u(n.is_visible_in_tree() ? 1u : 0u);
    xf(n.interpolated_transform(fraction));
  }
};
}  // namespace

// A plain text search, so a longer name or a comment containing TIME counts too; that costs a
// redraw, never a stale picture. A shader that mentions `u_camera_position` is treated the same
// way, and no shader at all passes.
bool GlStillFrame::reads_time(const Shader* shader) {
  if (!shader) return false;
  const std::string& s = shader->source();
  return s.find("TIME") != std::string::npos || s.find("u_camera_position") != std::string::npos;
}

// Returns false as soon as something rules the frame out, leaving the record cut short, so the
// record may be compared only after true. Each list is preceded by its length, which keeps the
// entries of one list from being read as those of the next.
bool GlStillFrame::note(const RenderWorld& world, double fraction, glm::ivec2 size, const Settings& st) {
  record_.clear();
  has_env_now_ = false;
  const Camera3D* camera = world.current_camera();
  if (!camera || world.is_covered() || size.x < 1 || size.y < 1 || st.post_effects) return false;
  Writer w{record_};
  w.p(&world);
  w.u64(world.ticks());
  w.d(fraction);
  w.u(uint32_t(size.x)), w.u(uint32_t(size.y));
  w.f(st.render_scale), w.u(uint32_t(st.upscaler)), w.u(uint32_t(st.msaa));
  w.v3(st.clear_color), w.u(uint32_t(st.sun_shadow_size)), w.f(st.max_anisotropy);
  w.u(st.depth_prepass ? 1u : 0u), w.u(uint32_t(st.level)), w.u(uint32_t(st.settle));

  // At least one texel each way keeps the aspect ratio finite: 1000 by 3 at scale 0.1 rounds to
  // 100 by 0, which becomes 100 by 1.
  const glm::vec2 render = glm::max(glm::round(glm::vec2(size) * st.render_scale), glm::vec2(1.0f));
  w.p(camera);
  w.xf(camera->view_transform());
  w.m4(camera->projection(render.x / render.y));
  w.u(camera->cull_mask);
  w.u(camera->dof_blur_far_enabled ? 1u : 0u);
  w.f(camera->dof_blur_far_distance), w.f(camera->dof_blur_far_transition), w.f(camera->dof_blur_amount);

  // The environment is copied whole and compared with its own equality instead of being written
  // out as words. The sky shader matters only when the sky is the background.
  if (const Environment* env = world.environment().get()) {
    if (env->background == Environment::Background::SKY && reads_time(env->sky_shader.get())) return false;
    env_now_ = *env;
    has_env_now_ = true;
  }
  const Material* last = nullptr;  // instances mostly share materials: each looked at once in a row
  const auto material = [&](const Material* m) {
    // The pointer is written for every use, even a repeated one; only the search through the
    // shader source is skipped.
    w.p(m);
    if (m && m != last) {
      last = m;
      if (reads_time(m->shader.get())) return false;
    }
    return true;
  };
  w.u(uint32_t(world.instances().size()));
  for (const MeshInstance3D* n : world.instances()) {
    const Mesh* mesh = n->mesh().get();
    w.p(n);
    w.u(n->is_visible_in_tree() ? 1u : 0u);
    w.p(mesh);
    // The version tells of a mesh edited in place, which its pointer alone would not show.
    w.u64(mesh ? mesh->version() : 0);
    w.u(n->layers()), w.u(n->cast_shadow() ? 1u : 0u);
    w.xf(n->interpolated_transform(fraction));
    if (!material(n->overlay_material().get())) return false;
    for (int s = 0; mesh && s < mesh->surface_count(); ++s)
      if (!material(n->material_for_surface(s))) return false;
  }
  w.u(uint32_t(world.instanced_meshes().size()));
  for (const InstancedMesh* n : world.instanced_meshes()) {
    const Mesh* mesh = n->mesh().get();
    w.node(*n, fraction);
    w.p(mesh);
    w.u64(mesh ? mesh->version() : 0);
    w.u(n->layers()), w.u(n->cast_shadow() ? 1u : 0u);
    for (int s = 0; mesh && s < mesh->surface_count(); ++s)
      if (!material(n->material_for_surface(s))) return false;
    w.u(uint32_t(n->instance_count())), w.u(uint32_t(n->visible_count()));
    // Instances past the visible count are left out, so changing a hidden one does not cause a
    // redraw.
    for (int i = 0; i < n->visible_count(); ++i) {
      w.xf(n->interpolated_instance_transform(i, fraction));
      w.v4(n->instance_color(i));
    }
  }
  w.u(uint32_t(world.lights().size()));
  for (const Light3D* n : world.lights()) {
    w.node(*n, fraction);
    w.u(uint32_t(n->kind()));
    w.v3(n->color), w.f(n->energy), w.u(n->shadow_enabled ? 1u : 0u), w.f(n->shadow_opacity);
    if (const auto* sun = dynamic_cast<const DirectionalLight3D*>(n)) {
      w.f(sun->shadow_max_distance), w.f(sun->angular_size_deg), w.u(uint32_t(sun->shadow_cascades));
    } else if (const auto* omni = dynamic_cast<const OmniLight3D*>(n)) {
      w.f(omni->range), w.f(omni->attenuation);
    } else if (const auto* spot = dynamic_cast<const SpotLight3D*>(n)) {
      w.f(spot->range), w.f(spot->attenuation), w.f(spot->spot_angle_deg), w.f(spot->spot_angle_attenuation);
    }
  }
  w.u(uint32_t(world.decals().size()));
  for (const ProjectedDecal* n : world.decals()) {
    w.node(*n, fraction);
    w.v3(n->size), w.p(n->texture.get()), w.v4(n->modulate), w.f(n->albedo_mix);
    w.f(n->normal_fade), w.f(n->upper_fade), w.f(n->lower_fade), w.u(n->cull_mask);
    w.u(uint32_t(n->sort_order));
  }
  w.u(uint32_t(world.labels().size()));
  for (const Label3D* n : world.labels()) {
    w.node(*n, fraction);
    // The hash and the length stand in for the text, so the record does not grow with long labels.
    w.u64(uint64_t(std::hash<std::string>{}(n->text)));
    w.u(uint32_t(n->text.size()));
    w.p(n->font.get()), w.u(uint32_t(n->font_size)), w.f(n->pixel_size), w.v4(n->modulate);
    w.u(uint32_t(n->outline_size)), w.v4(n->outline_modulate);
    // One bit per flag: a label that is only billboard and shaded gives 1 + 4 = 5.
    w.u((n->billboard ? 1u : 0u) | (n->no_depth_test ? 2u : 0u) | (n->shaded ? 4u : 0u) |
        (n->double_sided ? 8u : 0u) | (n->fixed_size ? 16u : 0u) | (n->one_picture ? 32u : 0u));
    w.f(n->min_screen_font_px), w.u(uint32_t(n->render_priority));
    w.u(n->layers);
  }
  w.u(uint32_t(world.particle_bursts().size()));
  for (const ParticleBurst* n : world.particle_bursts()) {
    w.node(*n, fraction);
    w.d(n->age());
  }
  return true;
}

// If the first still frame at tick 50 has fraction 0.3, a later one at 0.7 still gets 0.3. A new
// tick or another world pins afresh, and a world that is not still clears the pin.
double GlStillFrame::fraction_for(const RenderWorld* world, double fraction) {
  if (!world || !world->is_still()) {
    pinned_world_ = nullptr;
    return fraction;
  }
  if (pinned_world_ != world || pinned_ticks_ != world->ticks()) {
    pinned_world_ = world;
    pinned_ticks_ = world->ticks();
    pinned_fraction_ = fraction;
  }
  return pinned_fraction_;
}

bool GlStillFrame::same_as_kept() const {
  // Environments are compared only when both frames have one; what `env_now_` holds otherwise is
  // left over from an earlier frame.
  return record_ == kept_ && has_env_now_ == has_env_kept_ && (!has_env_now_ || env_now_ == env_kept_);
}

bool GlStillFrame::would_show(const RenderWorld* world, double fraction, glm::ivec2 size,
                              const Settings& settings) {
  // Uses the `settle_` of the last `decide`, not the one in `settings`. The cheap tests come
  // first, as `note` walks the whole world.
  if (!world || !world->is_still() || !has_picture_ || alike_ < settle_) return false;
  return note(*world, fraction, size, settings) && same_as_kept();
}

// With settle 2, the first two frames alike return DRAW_KEEP and the third SHOW. A changed record
// starts the count again at that frame, which is itself the first of the new run.
GlStillFrame::Use GlStillFrame::decide(const RenderWorld* world, double fraction, glm::ivec2 size,
                                       const Settings& settings) {
  if (!world || !world->is_still() || !note(*world, fraction, size, settings)) {
    drop();
    return Use::DRAW;
  }
  if (!same_as_kept()) {
    // `drop` has to come before the swap, or it would wipe the record just taken over. The swap
    // also hands the old buffer to `record_`, sparing an allocation on the next frame.
    drop();
    std::swap(kept_, record_);
    std::swap(env_kept_, env_now_);
    has_env_kept_ = has_env_now_;
  }
  settle_ = std::max(settings.settle, 1);
  if (has_picture_ && alike_ >= settle_) {
    ++shown_;
    return Use::SHOW;
  }
  ++alike_;
  // The picture is copied when the frame is finished, before any later frame is decided.
  has_picture_ = true;
  return Use::DRAW_KEEP;
}

void GlStillFrame::keep(unsigned framebuffer, glm::ivec2 size) {
  // A non-empty result is taken as failure. Dropping here undoes the picture that `decide` has
  // already counted, so the next frame is drawn and starts a new run.
  if (!picture_.ensure(size, GlRenderTarget::Format::RGBA8, false).empty()) {
    drop();
    return;
  }
  // The scissor test also cuts blits, so one left on by an earlier pass would copy only part of
  // the picture. It is not turned back on afterwards.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, picture_.framebuffer());
  glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void GlStillFrame::show(unsigned framebuffer, glm::ivec2 size) const {
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, picture_.framebuffer());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Leaves the target bound for both reading and drawing, so that what follows is drawn over the
  // picture.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

// The texture stays allocated for the next `keep`, and the pinned fraction and the `shown_` count
// are untouched. An empty `kept_` matches no noted frame, since a record always has words in it.
void GlStillFrame::drop() {
  kept_.clear();
  has_env_kept_ = false;
  alike_ = 0;
  has_picture_ = false;
}
