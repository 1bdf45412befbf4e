/*
 * Turns instanced mesh nodes into per-instance rows and draws runs of them. A frame goes through
 * gather, then the selections of its views, then upload, then the draws: a run is just a range in
 * the shared rows, so those must be complete before they are sent. Entries borrow their nodes and
 * meshes and index into the slot list, so entries and runs lose their meaning at the next gather.
 */
#include "platform/render/gl/gl_instanced_pass.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/math/math_util.h"
#include "platform/math/transform3d.h"
#include "platform/render/color_space.h"
#include "platform/render/gl/gl_mesh_store.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/render_world.h"

namespace {
// GLM indexes a matrix by column first, so each row takes one component from all three axes. A
// point p then maps to dot(row, p) + w.
void rows_of(const Transform3D& xf, glm::vec4 rows[3]) {
  const glm::mat3& b = xf.basis.m;
  for (int r = 0; r < 3; ++r) rows[r] = glm::vec4(b[0][r], b[1][r], b[2][r], xf.origin[r]);
}

// World bounds of `box` under the transform given by its rows.
void bounds_of(const Aabb& box, const glm::vec4 rows[3], glm::vec3& lo, glm::vec3& hi) {
  const glm::vec3 c = box.center();
  // Absolute row values give the box's reach along a world axis without visiting its eight
  // corners: a row (0.6, -0.8, 0) and half extents (1, 2, 1) reach 0.6 + 1.6 = 2.2 either side of
  // the centre.
  const glm::vec3 e = box.size * 0.5f;
  for (int i = 0; i < 3; ++i) {
    const glm::vec3 r(rows[i]);
    const float wc = glm::dot(r, c) + rows[i].w;
    const float we = glm::dot(glm::abs(r), e);
    lo[i] = wc - we;
    hi[i] = wc + we;
  }
}
}  // namespace

GlInstancedPass::GlInstancedPass() {
  glGenBuffers(1, &buffer_);
}

GlInstancedPass::~GlInstancedPass() {
  glDeleteBuffers(1, &buffer_);
}

int GlInstancedPass::Entry::coarsest_below(float extent) const {
  // With details of 0.05, 0.2 and 0.8 m at levels 1 to 3, an extent of 0.3 m picks level 2.
  for (int k = levels - 1; k > 0; --k)
    if (detail[k] < extent) return k;
  return 0;
}

// The chain of stand-ins, as far as each has the mesh's surfaces.
void GlInstancedPass::add_stand_ins(Entry& e, const Mesh& mesh, GlMeshStore& meshes) {
  const Mesh* finer = &mesh;
  while (e.levels < LEVELS) {
    const Mesh* coarse = finer->coarse().get();
    // Surface counts must agree so that one surface index serves all levels. The chain ends at the
    // first mismatch.
    if (!coarse || coarse->surface_count() != mesh.surface_count()) return;
    const GpuMesh* light = meshes.prepare(*coarse);
    if (light->surfaces.size() != e.gpu->surfaces.size()) return;
    e.level[e.levels] = light;
    e.detail[e.levels] = finer->coarse_detail();
    e.pixels[e.levels] = finer->coarse_pixels();
    ++e.levels;
    finer = coarse;
  }
}

// A fixed share in [0, 1) for each slot, well spread over neighbouring slots: the slot is left
// out where the fade has gone past this share of its way.
float GlInstancedPass::fade_share(uint32_t slot) {
  uint32_t h = slot * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  // 24 bits fit a float exactly, so the result cannot round up to 1.
  return float(h >> 8) * (1.0f / 16777216.0f);
}

void GlInstancedPass::gather(const RenderWorld& world, double fraction, GlMeshStore& meshes,
                             const glm::vec3& eye) {
  entries_.clear();
  slots_.clear();
  rows_.clear();
  for (const InstancedMesh* node : world.instanced_meshes()) {
    const int n = node->visible_count();
    const Mesh* mesh = node->mesh().get();
    if (n == 0 || !mesh || mesh->surface_count() == 0 || !node->is_visible_in_tree()) continue;
    const Transform3D base = node->interpolated_transform(fraction);
    if (!base.is_finite()) continue;
    const GpuMesh* gpu = meshes.prepare(*mesh);
    if (gpu->surfaces.empty()) continue;
    const bool custom = node->has_custom_aabb();
    Entry e{node, gpu, uint32_t(slots_.size()), uint32_t(n), !custom, Aabb()};
    e.level[0] = gpu;
    add_stand_ins(e, *mesh, meshes);
    const float fade_begin = node->density_fade_begin(), fade_end = node->density_fade_end();
    const bool fades = fade_end > fade_begin;
    glm::vec3 lo(0.0f), hi(0.0f);
    bool any = false;
    for (int i = 0; i < n; ++i) {
      const Transform3D xf = base * node->interpolated_instance_transform(i, fraction);
      const glm::vec4& c = node->instance_color(i);
      // The slot is added before the checks, so slot i of an entry stays instance i even when it
      // is not drawn.
      Slot& slot = slots_.emplace_back();
      slot.drawn = xf.is_finite() && is_finite(glm::vec3(c)) && std::isfinite(c.w);
      if (!slot.drawn) continue;
      rows_of(xf, slot.rows);
      slot.rows[3] = glm::vec4(ColorSpace::to_linear(glm::vec3(c)), c.w);
      if (fades) {
        const float d = glm::length(glm::vec3(slot.rows[0].w, slot.rows[1].w, slot.rows[2].w) - eye);
        // With a fade from 20 to 40 m, a slot at 25 m is dropped if its share is below 0.25. Up to
        // 20 m none drops, and from 40 m on all do.
        if ((d - fade_begin) / (fade_end - fade_begin) > fade_share(uint32_t(i))) {
          slot.drawn = false;
          continue;
        }
      }
      if (custom) continue;
      glm::vec3 slo, shi;
      bounds_of(mesh->aabb(), slot.rows, slo, shi);
      slot.box = Aabb::from_min_max(slo, shi);
      lo = any ? glm::min(lo, slo) : slo;
      hi = any ? glm::max(hi, shi) : shi;
      any = true;
    }
    if (custom) {
      glm::vec4 r[3];
      rows_of(base, r);
      bounds_of(node->custom_aabb(), r, lo, hi);
    } else if (!any) {
      // Nothing is left to draw, so the entry's slots are given back.
      slots_.resize(e.first_slot);
      continue;
    }
    e.aabb = Aabb::from_min_max(lo, hi);
    entries_.push_back(e);
  }
}

void GlInstancedPass::upload() {
  if (rows_.empty()) return;
  const size_t bytes = rows_.size() * sizeof(glm::vec4);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  // A fresh store every frame: the driver need not wait for last frame's draws to finish.
  capacity_ = std::max(capacity_, bytes);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), rows_.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GlInstancedPass::draw(const Run& run, const GpuSurface& surface, GlMeshStore& meshes) const {
  draw(run, surface, meshes, surface.first_index);
}

void GlInstancedPass::draw(const Run& run, const GpuSurface& surface, GlMeshStore& meshes,
                           uint32_t first_index) const {
  // The run's start goes into the attribute offset because OpenGL 3.3 has no base-instance draw.
  // first_row counts whole slots, not single vec4 rows.
  meshes.bind_colored(buffer_, size_t(run.first_row) * GlMeshStore::COLORED_INSTANCE_BYTES);
  const GLenum mode = surface.primitive == PrimitiveType::LINES ? GL_LINES : GL_TRIANGLES;
  glDrawElementsInstancedBaseVertex(mode, GLsizei(surface.index_count), GL_UNSIGNED_INT,
                                    reinterpret_cast<void*>(size_t(first_index) * 4), GLsizei(run.count),
                                    GLint(surface.base_vertex));
}
