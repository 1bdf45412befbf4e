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
void rows_of(const Transform3D& xf, glm::vec4 rows[3]) {
  const glm::mat3& b = xf.basis.m;
  for (int r = 0; r < 3; ++r) rows[r] = glm::vec4(b[0][r], b[1][r], b[2][r], xf.origin[r]);
}

// World bounds of `box` under the transform given by its rows.
void bounds_of(const Aabb& box, const glm::vec4 rows[3], glm::vec3& lo, glm::vec3& hi) {
  const glm::vec3 c = box.center();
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

void GlInstancedPass::gather(const RenderWorld& world, double fraction, GlMeshStore& meshes) {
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
    if (const Mesh* coarse = mesh->coarse().get();
        coarse && coarse->surface_count() == mesh->surface_count()) {
      const GpuMesh* light = meshes.prepare(*coarse);
      if (light->surfaces.size() == gpu->surfaces.size()) {
        e.coarse = light;
        e.detail = mesh->coarse_detail();
      }
    }
    glm::vec3 lo(0.0f), hi(0.0f);
    bool any = false;
    for (int i = 0; i < n; ++i) {
      const Transform3D xf = base * node->interpolated_instance_transform(i, fraction);
      const glm::vec4& c = node->instance_color(i);
      Slot& slot = slots_.emplace_back();
      slot.drawn = xf.is_finite() && is_finite(glm::vec3(c)) && std::isfinite(c.w);
      if (!slot.drawn) continue;
      rows_of(xf, slot.rows);
      slot.rows[3] = glm::vec4(ColorSpace::to_linear(glm::vec3(c)), c.w);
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
  meshes.bind_colored(buffer_, size_t(run.first_row) * GlMeshStore::COLORED_INSTANCE_BYTES);
  const GLenum mode = surface.primitive == PrimitiveType::LINES ? GL_LINES : GL_TRIANGLES;
  glDrawElementsInstancedBaseVertex(mode, GLsizei(surface.index_count), GL_UNSIGNED_INT,
                                    reinterpret_cast<void*>(size_t(surface.first_index) * 4),
                                    GLsizei(run.count), GLint(surface.base_vertex));
}
