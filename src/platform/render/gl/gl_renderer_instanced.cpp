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
  const glm::vec3 eye(uniforms_.camera_position);
  instanced_->gather(world, fraction, *meshes_, eye);
  instanced_opaque_.clear();
  instanced_blended_.clear();
  const auto& entries = instanced_->entries();
  camera_runs_.assign(kRunsPerEntry * entries.size(), GlInstancedPass::Run{});
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const GlInstancedPass::Entry& e = entries[i];
    if ((e.node->layers() & camera.cull_mask) == 0 || !frustum.sees(e.aabb)) continue;
    // As for plain instances, a slot takes the lightest stand-in whose left-out detail is too
    // fine to show where it stands, and the program without the light loop or the decals where
    // none reaches it (slots under one custom box have no bounds of their own: they keep the
    // mesh, and the entry's box decides).
    slot_runs_.assign(e.count, -1);
    const uint32_t whole = unreached_bits(e.aabb, e.node->layers());
    if (e.own_bounds) {
      for (uint32_t j = 0; j < e.count; ++j) {
        const Aabb& box = instanced_->slot_box(e, j);
        if (!instanced_->slot_drawn(e, j) || !frustum.sees(box)) continue;
        const uint32_t bits = whole | unreached_bits(box, e.node->layers());
        slot_runs_[j] = int8_t(run_of(level_for(e, box), bits));
      }
    }
    const float depth = glm::length(e.aabb.center() - eye);
    for (int r = 0; r < (e.own_bounds ? kRunsPerEntry : 1); ++r) {
      const int k = r / kReachVariants;
      if (k >= e.levels) break;
      const uint32_t run = kRunsPerEntry * i + uint32_t(e.own_bounds ? r : run_of(0, whole));
      camera_runs_[run] =
          instanced_->select_slots(e, [&](uint32_t j, const Aabb&) { return slot_runs_[j] == r; });
      if (camera_runs_[run].count == 0) continue;
      add_seen(e.aabb);
      const int count = int(camera_runs_[run].count);
      stats_.instances += count;
      if (k > 0) stats_.stand_ins += count;
      const uint32_t extra = bits_of_run(int(run % kRunsPerEntry));
      if (takes_lights(extra)) stats_.lit_instances += count;
      collect_instanced_surfaces(*e.level[k], *e.node, run, depth, extra);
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

int GlRenderer::run_of(int level, uint32_t bits) {
  return level * kReachVariants + ((bits & NO_LOCAL_LIGHTS) ? 1 : 0) + ((bits & NO_DECALS) ? 2 : 0);
}

uint32_t GlRenderer::bits_of_run(int r) {
  const int v = r % kReachVariants;
  return ((v & 1) ? uint32_t(NO_LOCAL_LIGHTS) : 0u) | ((v & 2) ? uint32_t(NO_DECALS) : 0u);
}

int GlRenderer::level_for(const GlInstancedPass::Entry& e, const Aabb& box) const {
  const float pixel = pixel_size_at(box);
  for (int k = e.levels - 1; k > 0; --k)
    if (e.detail[k] < pixel * (e.pixels[k] > 0.0f ? e.pixels[k] : STAND_IN_PIXELS)) return k;
  return 0;
}

void GlRenderer::collect_instanced_surfaces(const GpuMesh& gpu, const InstancedMesh& node, uint32_t run,
                                            float depth, uint32_t extra) {
  for (size_t s = 0; s < gpu.surfaces.size(); ++s) {
    const GpuSurface& gs = gpu.surfaces[s];
    if (gs.index_count == 0) continue;
    const Material* m = node.material_for_surface(int(s));
    if (!m) m = default_material_.get();
    const bool flat = draws_flat(gs, *m, nullptr);
    const uint32_t bits = flat ? extra | FLAT_NORMAL : extra;
    const bool lines = gs.primitive == PrimitiveType::LINES;
    DrawItem item{m->render_priority, program_for(*m, lines, bits), m, &gs, run, depth, nullptr, false, flat};
    const bool after = m->transparency == Transparency::ALPHA || m->no_depth_test;
    (after ? instanced_blended_ : instanced_opaque_).push_back(item);
  }
}

// The slots each shadow map draws: as for plain instances, those in its view that may shade what
// the camera sees, and for the sun none smaller than a texel of its cascade; the sun's maps draw
// the lightest stand-in of a mesh whose left-out details are finer than a texel.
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
      const int level = view.local ? 0 : e.coarsest_below(min_extent);
      if (run.count > 0) runs.push_back({GlInstancedPass::LEVELS * i + uint32_t(level), run});
    }
  }
}

// Each item is one draw of all of its mesh's slots the camera sees. They stay out of the depth
// pre-pass: what they cover is shaded as it is drawn, and their depth is written as they go.
// Every `flush_triangles_` of their triangles the draws so far are handed to the driver.
int GlRenderer::draw_instanced(const std::vector<DrawItem>& items) {
  const auto& entries = instanced_->entries();
  int64_t since_flush = 0;
  for (const DrawItem& item : items) {
    const bool lines = item.surface->primitive == PrimitiveType::LINES;
    item.program->program.use();
    apply_material(*item.program, *item.material, lines);
    item.program->program.set("u_screen_fx", 0.0f);
    // Decals land on the slots by the mesh's own render layers, like on any instance.
    item.program->program.set("u_layers", int(entries[item.instance / kRunsPerEntry].node->layers()));
    glDepthFunc(GL_LESS);
    const GlInstancedPass::Run& run = camera_runs_[item.instance];
    const int64_t triangles = lines ? 0 : int64_t(item.surface->index_count / 3) * run.count;
    stats_.triangles += triangles;
    instanced_->draw(run, *item.surface, *meshes_, item.first_index());
    since_flush += triangles;
    if (flush_triangles_ > 0 && since_flush >= flush_triangles_) {
      glFlush();
      since_flush = 0;
    }
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  return int(items.size());
}

void GlRenderer::for_instanced_casters(
    const std::vector<std::pair<uint32_t, GlInstancedPass::Run>>& runs,
    const std::function<void(const GlInstancedPass::Run&, const GpuSurface&)>& each) const {
  const auto& entries = instanced_->entries();
  for (const auto& [as, run] : runs) {
    const GlInstancedPass::Entry& e = entries[as / GlInstancedPass::LEVELS];
    const GpuMesh& gpu = *e.level[as % GlInstancedPass::LEVELS];
    for (size_t s = 0; s < gpu.surfaces.size(); ++s) {
      const GpuSurface& gs = gpu.surfaces[s];
      if (gs.primitive != PrimitiveType::TRIANGLES || gs.index_count == 0) continue;
      const Material* m = e.node->material_for_surface(int(s));
      if (m && m->no_depth_test) continue;  // overlays cast nothing
      each(run, gs);
    }
  }
}

int GlRenderer::draw_instanced_shadows(const std::vector<std::pair<uint32_t, GlInstancedPass::Run>>& runs) {
  int calls = 0;
  for_instanced_casters(runs, [&](const GlInstancedPass::Run& run, const GpuSurface& gs) {
    instanced_->draw(run, gs, *meshes_);
    stats_.shadow_casters += int(run.count);
    stats_.triangles += int64_t(gs.index_count / 3) * run.count;
    ++calls;
  });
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
