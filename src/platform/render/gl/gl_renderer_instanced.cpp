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
  camera_runs_.assign(2 * entries.size(), GlInstancedPass::Run{});
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const GlInstancedPass::Entry& e = entries[i];
    if ((e.node->layers() & camera.cull_mask) == 0 || !frustum.sees(e.aabb)) continue;
    // As for plain instances, a slot takes the stand-in where what it leaves out is too fine to show
    // (slots under one custom box have no bounds of their own and keep the mesh).
    const bool split = e.coarse && e.own_bounds;
    const auto stand_in = [this, &e](const Aabb& box) {
      return e.detail < pixel_size_at(box) * STAND_IN_PIXELS;
    };
    camera_runs_[2 * i] = instanced_->select(
        e, [&](const Aabb& box) { return frustum.sees(box) && !(split && stand_in(box)); });
    if (split)
      camera_runs_[2 * i + 1] =
          instanced_->select(e, [&](const Aabb& box) { return frustum.sees(box) && stand_in(box); });
    const float depth = glm::length(e.aabb.center() - eye);
    for (uint32_t k = 0; k < 2; ++k) {
      const uint32_t r = 2 * i + k;
      if (camera_runs_[r].count == 0) continue;
      add_seen(e.aabb);
      stats_.instances += int(camera_runs_[r].count);
      if (k == 1) stats_.stand_ins += int(camera_runs_[r].count);
      collect_instanced_surfaces(k == 1 ? *e.coarse : *e.gpu, *e.node, r, depth);
    }
  }
  std::stable_sort(instanced_blended_.begin(), instanced_blended_.end(),
                   [](const DrawItem& a, const DrawItem& b) {
                     if (a.priority != b.priority) return a.priority < b.priority;
                     return a.depth > b.depth;
                   });
  prepare_shadow_casters(world);
  instanced_->upload();
}

void GlRenderer::collect_instanced_surfaces(const GpuMesh& gpu, const InstancedMesh& node, uint32_t run,
                                            float depth) {
  for (size_t s = 0; s < gpu.surfaces.size(); ++s) {
    const GpuSurface& gs = gpu.surfaces[s];
    if (gs.index_count == 0) continue;
    const Material* m = node.material_for_surface(int(s));
    if (!m) m = default_material_.get();
    DrawItem item{
        m->render_priority, program_for(*m, gs.primitive == PrimitiveType::LINES), m, &gs, run, depth};
    const bool after = m->transparency == Transparency::ALPHA || m->no_depth_test;
    (after ? instanced_blended_ : instanced_opaque_).push_back(item);
  }
}

// The slots each shadow map draws: as for plain instances, those in its view that may shade what
// the camera sees, and for the sun none smaller than a texel of its cascade; the sun's maps draw
// the stand-in of a mesh whose left-out details are finer than a texel.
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
      const bool coarse = e.coarse && e.detail < min_extent;
      if (run.count > 0) runs.push_back({2 * i + (coarse ? 1 : 0), run});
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
    item.program->program.set("u_layers", int(entries[item.instance / 2].node->layers()));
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
  for (const auto& [as, run] : shadow_runs_[k]) {
    const GlInstancedPass::Entry& e = entries[as / 2];
    const GpuMesh& gpu = as % 2 ? *e.coarse : *e.gpu;
    for (size_t s = 0; s < gpu.surfaces.size(); ++s) {
      const GpuSurface& gs = gpu.surfaces[s];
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
