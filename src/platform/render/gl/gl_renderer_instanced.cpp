// Instanced meshes and particle bursts: culled and ordered here, drawn with the scene programs
// (instanced meshes) or the particle program, after the batches of plain mesh instances.
#include <epoxy/gl.h>

#include <algorithm>

#include "platform/render/camera_3d.h"
#include "platform/render/gl/gl_instanced_pass.h"
#include "platform/render/gl/gl_mesh_store.h"
#include "platform/render/gl/gl_particle_pass.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/material.h"

void GlRenderer::prepare_instanced(const RenderWorld& world, const Camera3D& camera, const Frustum& frustum,
                                   double fraction) {
  instanced_->gather(world, fraction, *meshes_);
  instanced_opaque_.clear();
  instanced_blended_.clear();
  const glm::vec3 eye(uniforms_.camera_position);
  const auto& entries = instanced_->entries();
  camera_runs_.assign(entries.size(), GlInstancedPass::Run{});
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const GlInstancedPass::Entry& e = entries[i];
    if ((e.node->layers() & camera.cull_mask) == 0 || !frustum.sees(e.aabb)) continue;
    camera_runs_[i] = instanced_->select(e, [&frustum](const Aabb& box) { return frustum.sees(box); });
    if (camera_runs_[i].count == 0) continue;
    stats_.instances += int(camera_runs_[i].count);
    const float depth = glm::length(e.aabb.center() - eye);
    for (size_t s = 0; s < e.gpu->surfaces.size(); ++s) {
      const GpuSurface& gs = e.gpu->surfaces[s];
      if (gs.index_count == 0) continue;
      const Material* m = e.node->material_for_surface(int(s));
      if (!m) m = default_material_.get();
      DrawItem item{
          m->render_priority, program_for(*m, gs.primitive == PrimitiveType::LINES), m, &gs, i, depth};
      const bool after = m->transparency == Transparency::ALPHA || m->no_depth_test;
      (after ? instanced_blended_ : instanced_opaque_).push_back(item);
    }
  }
  std::stable_sort(instanced_blended_.begin(), instanced_blended_.end(),
                   [](const DrawItem& a, const DrawItem& b) {
                     if (a.priority != b.priority) return a.priority < b.priority;
                     return a.depth > b.depth;
                   });
  select_instanced_casters();
  instanced_->upload();
}

// The slots each shadow map draws: as for plain instances, those in its view that may shade what
// the camera sees, and for the sun none smaller than a texel of its cascade.
void GlRenderer::select_instanced_casters() {
  if (shadow_runs_.size() < shadow_views_.size()) shadow_runs_.resize(shadow_views_.size());
  const auto& entries = instanced_->entries();
  for (size_t k = 0; k < shadow_views_.size(); ++k) {
    const ShadowView& view = shadow_views_[k];
    const float min_extent = view.local ? 0.0f : uniforms_.cascade_texel[view.layer].x;
    const auto casts = [&view, min_extent](const Aabb& box) {
      if (!view.frustum.sees(box) || (!view.local && !shades_receivers(view, box))) return false;
      return std::max(box.size.x, std::max(box.size.y, box.size.z)) >= min_extent;
    };
    std::vector<std::pair<uint32_t, GlInstancedPass::Run>>& runs = shadow_runs_[k];
    runs.clear();
    for (uint32_t i = 0; i < entries.size(); ++i) {
      const GlInstancedPass::Entry& e = entries[i];
      if (!e.node->cast_shadow() || !view.frustum.sees(e.aabb)) continue;
      const GlInstancedPass::Run run = instanced_->select(e, casts);
      if (run.count > 0) runs.push_back({i, run});
    }
  }
}

// Each item is one draw of all of its mesh's slots the camera sees. They stay out of the depth
// pre-pass: what they cover is shaded as it is drawn, and their depth is written as they go.
int GlRenderer::draw_instanced(const std::vector<DrawItem>& items) {
  const auto& entries = instanced_->entries();
  for (const DrawItem& item : items) {
    const bool lines = item.surface->primitive == PrimitiveType::LINES;
    item.program->program.use();
    apply_material(*item.program, *item.material, lines);
    item.program->program.set("u_screen_fx", 0.0f);
    // Decals land on the slots by the mesh's own render layers, like on any instance.
    item.program->program.set("u_layers", int(entries[item.instance].node->layers()));
    glDepthFunc(GL_LESS);
    const GlInstancedPass::Run& run = camera_runs_[item.instance];
    if (!lines) stats_.triangles += int64_t(item.surface->index_count / 3) * run.count;
    instanced_->draw(run, *item.surface, *meshes_);
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  return int(items.size());
}

// With the shadow program in use for shadow view `k`.
int GlRenderer::draw_instanced_shadows(size_t k) {
  int calls = 0;
  const auto& entries = instanced_->entries();
  for (const auto& [i, run] : shadow_runs_[k]) {
    const GlInstancedPass::Entry& e = entries[i];
    for (size_t s = 0; s < e.gpu->surfaces.size(); ++s) {
      const GpuSurface& gs = e.gpu->surfaces[s];
      if (gs.primitive != PrimitiveType::TRIANGLES || gs.index_count == 0) continue;
      const Material* m = e.node->material_for_surface(int(s));
      if (m && m->no_depth_test) continue;  // overlays cast nothing
      instanced_->draw(run, gs, *meshes_);
      stats_.shadow_casters += int(run.count);
      stats_.triangles += int64_t(gs.index_count / 3) * run.count;
      ++calls;
    }
  }
  return calls;
}

int GlRenderer::draw_particles(const RenderWorld& world, const Camera3D& camera) {
  const Frustum frustum = frustum_of(uniforms_.view_projection);
  const int calls = particles_->draw(
      world, glm::vec3(uniforms_.camera_position), camera.cull_mask,
      [&](const Aabb& box) { return frustum.sees(box); }, *textures_);
  stats_.particles += particles_->particles_drawn();
  return calls;
}
