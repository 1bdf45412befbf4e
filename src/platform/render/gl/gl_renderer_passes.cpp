// Gathering the visible instances, sorting their surfaces into batches and drawing them.
#include <epoxy/gl.h>

#include <algorithm>

#include "platform/render/camera_3d.h"
#include "platform/render/gl/gl_decal_clusters.h"
#include "platform/render/gl/gl_merged_casters.h"
#include "platform/render/gl/gl_mesh_store.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/render_world.h"
#include "platform/render/shader.h"

namespace {
Aabb transformed(const Aabb& box, const glm::vec4 rows[3]) {
  const glm::vec3 c = box.center();
  const glm::vec3 e = box.size * 0.5f;
  glm::vec3 wc, we;
  for (int i = 0; i < 3; ++i) {
    const glm::vec3 r(rows[i]);
    wc[i] = glm::dot(r, c) + rows[i].w;
    we[i] = glm::dot(glm::abs(r), e);
  }
  return {wc - we, we * 2.0f};
}
}  // namespace

GlRenderer::Frustum GlRenderer::frustum_of(const glm::mat4& m) {
  Frustum f;
  const glm::vec4 row0(m[0][0], m[1][0], m[2][0], m[3][0]);
  const glm::vec4 row1(m[0][1], m[1][1], m[2][1], m[3][1]);
  const glm::vec4 row2(m[0][2], m[1][2], m[2][2], m[3][2]);
  const glm::vec4 row3(m[0][3], m[1][3], m[2][3], m[3][3]);
  f.planes[0] = row3 + row0;
  f.planes[1] = row3 - row0;
  f.planes[2] = row3 + row1;
  f.planes[3] = row3 - row1;
  f.planes[4] = row3 + row2;
  f.planes[5] = row3 - row2;
  return f;
}

bool GlRenderer::Frustum::sees(const Aabb& box) const {
  const glm::vec3 lo = box.position, hi = box.end();
  for (const glm::vec4& p : planes) {
    // The corner furthest along the plane's normal.
    const glm::vec3 v{p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z};
    if (p.x * v.x + p.y * v.y + p.z * v.z + p.w < 0) return false;
  }
  return true;
}

void GlRenderer::gather(const RenderWorld& world, double fraction) {
  frame_instances_.clear();
  for (const MeshInstance3D* node : world.instances()) {
    // Visibility first: most hidden instances (a body's organs, kept for its wounds) are then
    // passed over without reading their meshes.
    if (!node->is_visible_in_tree()) continue;
    const Mesh* mesh = node->mesh().get();
    if (!mesh || mesh->surface_count() == 0) continue;
    const GpuMesh* gpu = meshes_->prepare(*mesh);
    if (gpu->surfaces.empty()) continue;
    const Transform3D xf = node->interpolated_transform(fraction);
    FrameInstance fi;
    fi.node = node;
    fi.gpu = gpu;
    const glm::mat3& b = xf.basis.m;
    for (int r = 0; r < 3; ++r) fi.rows[r] = glm::vec4(b[0][r], b[1][r], b[2][r], xf.origin[r]);
    fi.aabb = transformed(mesh->aabb(), fi.rows);
    const Mesh* coarse = mesh->coarse().get();
    if (coarse && coarse->surface_count() == mesh->surface_count()) {
      fi.coarse = coarse;
      fi.detail = mesh->coarse_detail();
      fi.pixels = mesh->coarse_pixels();
    }
    frame_instances_.push_back(fi);
  }
  twins_.clear();
  commands_.clear();
  command_surfaces_.clear();
  batches_.clear();
  instance_rows_.clear();
  shadow_passes_.clear();
}

void GlRenderer::collect_camera_items(const Camera3D& camera, const Frustum& frustum) {
  opaque_items_.clear();
  blended_items_.clear();
  overlay_items_.clear();
  seen_any_ = false;
  const glm::vec3 eye(uniforms_.camera_position);
  for (uint32_t i = 0; i < frame_instances_.size(); ++i) {
    FrameInstance& fi = frame_instances_[i];
    if ((fi.node->layers() & camera.cull_mask) == 0 || !frustum.sees(fi.aabb)) continue;
    add_seen(fi.aabb);
    ++stats_.instances;
    const uint32_t extra = unreached_bits(fi.aabb, fi.node->layers());
    if (takes_lights(extra)) ++stats_.lit_instances;
    const float depth = glm::length(fi.aabb.center() - eye);
    fi.drawn = mesh_at(fi, pixel_size_at(fi.aabb) * (fi.pixels > 0.0f ? fi.pixels : STAND_IN_PIXELS));
    if (fi.drawn != fi.gpu) ++stats_.stand_ins;
    for (size_t s = 0; s < fi.drawn->surfaces.size(); ++s) collect_surface(i, int(s), extra, depth, frustum);
  }
  opaque_pass_ = build_pass(opaque_items_, false);
  if (!depth_prepass) order_nearest_first(opaque_pass_);
  blended_pass_ = build_pass(blended_items_, true);
  overlay_pass_ = build_pass(overlay_items_, false);
}

// The light loop costs every pixel its cluster lookup even where no light reaches, so a surface
// out of every light's range takes the program without it: the same picture. The same for the
// decal lookup and the decals' boxes.
uint32_t GlRenderer::unreached_bits(const Aabb& box, uint32_t layers) const {
  uint32_t bits = 0;
  if (!(frame_bits_ & NO_LOCAL_LIGHTS) && !reached_by_light(box)) bits |= NO_LOCAL_LIGHTS;
  if (!(frame_bits_ & NO_DECALS) && !decals_->reaches(box.position, box.end(), layers)) bits |= NO_DECALS;
  return bits;
}

void GlRenderer::collect_surface(uint32_t i, int s, uint32_t extra, float depth, const Frustum& frustum) {
  const FrameInstance& fi = frame_instances_[i];
  const GpuSurface& gs = fi.drawn->surfaces[size_t(s)];
  if (gs.index_count == 0) return;
  if (gs.pieces.empty()) {
    add_camera_item(i, s, extra, depth, nullptr);
    return;
  }
  const glm::vec3 eye(uniforms_.camera_position);
  // A piece is inside its instance's box: what misses the instance misses every piece.
  constexpr uint32_t kReachBits = NO_LOCAL_LIGHTS | NO_DECALS;
  const bool whole = ((extra | frame_bits_) & kReachBits) == kReachBits;
  for (const SurfacePieces::Piece& piece : gs.pieces) {
    const Aabb box = transformed(piece.aabb, fi.rows);
    if (!frustum.sees(box)) continue;
    const uint32_t bits = whole ? extra : extra | unreached_bits(box, fi.node->layers());
    ++stats_.pieces;
    if (takes_lights(bits)) ++stats_.lit_pieces;
    add_camera_item(i, s, bits, glm::length(box.center() - eye), &piece);
  }
}

void GlRenderer::add_camera_item(uint32_t i, int s, uint32_t extra, float depth,
                                 const SurfacePieces::Piece* piece) {
  const FrameInstance& fi = frame_instances_[i];
  const GpuSurface& gs = fi.drawn->surfaces[size_t(s)];
  const Material* m = twins_.of(fi.node->material_for_surface(s));
  if (!m) m = default_material_.get();
  const bool lines = gs.primitive == PrimitiveType::LINES;
  const Material* o = twins_.of(fi.node->overlay_material().get());
  const bool flat = !piece && draws_flat(gs, *m, o);
  const uint32_t bits = flat ? extra | FLAT_NORMAL : extra;
  DrawItem item{m->render_priority, program_for(*m, lines, bits), m, &gs, i, depth, piece, false, flat};
  const bool after = m->transparency == Transparency::ALPHA || m->no_depth_test;
  (after ? blended_items_ : opaque_items_).push_back(item);
  if (o)
    overlay_items_.push_back(
        {o->render_priority, program_for(*o, lines, bits), o, &gs, i, depth, piece, false, flat});
}

bool GlRenderer::draws_flat(const GpuSurface& gs, const Material& material, const Material* overlay) {
  const auto moves_vertices = [](const Material* m) { return m && m->shader && m->shader->has_vertex(); };
  return gs.flat_first_index != gs.first_index && !moves_vertices(&material) && !moves_vertices(overlay);
}

const GpuMesh* GlRenderer::mesh_at(const FrameInstance& fi, float finest) const {
  return fi.coarse && fi.detail < finest ? meshes_->prepare(*fi.coarse) : fi.gpu;
}

// Pixels per metre fall with the distance under a perspective and not at all under an
// orthographic projection (whose w row is constant).
float GlRenderer::pixel_size_at(const Aabb& box) const {
  const float per_metre = std::abs(uniforms_.projection[1][1]) * float(render_size_.y) * 0.5f;
  if (per_metre <= 0.0f) return 0.0f;
  if (uniforms_.projection[2][3] == 0.0f) return 1.0f / per_metre;
  const glm::vec3 eye(uniforms_.camera_position);
  const glm::vec3 nearest = glm::clamp(eye, box.position, box.end());
  return glm::length(nearest - eye) / per_metre;
}

bool GlRenderer::reached_by_light(const Aabb& box) const {
  const glm::vec3 lo = box.position, hi = box.end();
  for (const glm::vec4& s : light_spheres_) {
    const glm::vec3 c(s);
    const glm::vec3 d = c - glm::clamp(c, lo, hi);
    if (glm::dot(d, d) < s.w * s.w) return true;
  }
  return false;
}

uint32_t GlRenderer::DrawItem::first_index() const {
  if (piece) return piece->first;
  if (positions_only) return surface->positions_first_index;
  return flat_normals ? surface->flat_first_index : surface->first_index;
}

uint32_t GlRenderer::DrawItem::index_count() const {
  return piece ? piece->count : surface->index_count;
}

GlRenderer::Pass GlRenderer::build_pass(std::vector<DrawItem>& items, bool sort_by_depth) {
  if (sort_by_depth) {
    // Blended surfaces go back to front within each priority.
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
      if (a.priority != b.priority) return a.priority < b.priority;
      return a.depth > b.depth;
    });
  } else {
    // Opaque surfaces group by program, then material, then render layers (which decals they
    // take), then mesh surface, so that each material on each set of layers becomes one batch
    // and each surface one command of it.
    std::sort(items.begin(), items.end(), [this](const DrawItem& a, const DrawItem& b) {
      if (a.priority != b.priority) return a.priority < b.priority;
      if (a.program != b.program) return a.program < b.program;
      if (a.material != b.material) return a.material < b.material;
      const uint32_t la = layers_of(a), lb = layers_of(b);
      if (la != lb) return la < lb;
      if (a.surface->serial != b.surface->serial) return a.surface->serial < b.surface->serial;
      return a.first_index() < b.first_index();
    });
  }
  Pass pass;
  pass.first_batch = uint32_t(batches_.size());
  uint32_t last_instance = ~0u;
  for (const DrawItem& item : items) {
    const bool lines = item.surface->primitive == PrimitiveType::LINES;
    const uint32_t layers = layers_of(item);
    Batch* batch = batches_.size() > pass.first_batch ? &batches_.back() : nullptr;
    if (!batch || batch->program != item.program || batch->material != item.material ||
        batch->lines != lines || batch->layers != layers) {
      const bool prepass = item.material && !lines && item.material->transparency == Transparency::OPAQUE &&
                           !item.material->no_depth_test &&
                           !(item.material->shader && item.material->shader->has_vertex());
      batches_.push_back({item.program, item.material, uint32_t(commands_.size()), 0, lines, prepass, layers,
                          item.priority, item.depth});
      batch = &batches_.back();
    }
    batch->nearest = std::min(batch->nearest, item.depth);
    Command* last = batch->command_count > 0 ? &commands_.back() : nullptr;
    // The next piece of the same instance's surface, right after the last one: one longer command.
    if (last && item.piece && item.instance == last_instance && last->instance_count == 1 &&
        last->first_index + last->count == item.first_index() &&
        last->base_vertex == int32_t(item.surface->base_vertex)) {
      last->count += item.index_count();
      continue;
    }
    last_instance = item.instance;
    const FrameInstance& fi = frame_instances_[item.instance];
    const uint32_t row = uint32_t(instance_rows_.size() / 3);
    instance_rows_.insert(instance_rows_.end(), fi.rows, fi.rows + 3);
    if (last && last->first_index == item.first_index() &&
        last->base_vertex == int32_t(item.surface->base_vertex) &&
        last->base_instance + last->instance_count == row) {
      ++last->instance_count;
    } else {
      commands_.push_back(
          {item.index_count(), 1, item.first_index(), int32_t(item.surface->base_vertex), row});
      command_surfaces_.push_back(item.surface);
      ++batch->command_count;
    }
  }
  pass.batch_count = uint32_t(batches_.size()) - pass.first_batch;
  return pass;
}

// Without a depth pre-pass every fragment that passes the depth test at its draw is shaded, and
// a software rasteriser skips a block of pixels only once they all fail it: drawn nearest first,
// the gun and the hands in front of the eye hide what lies behind them before it is shaded
// (and lit by the flash at their muzzle). Opaque batches of one priority cover one another by
// depth alone, so their order changes no pixel but where two surfaces lie at the very same
// depth, whose order was the programs' places in memory before.
void GlRenderer::order_nearest_first(const Pass& pass) {
  const auto first = batches_.begin() + pass.first_batch;
  // The first command breaks ties in the order the batches were built, as a stable sort would,
  // without the buffer a stable sort allocates every frame.
  std::sort(first, first + pass.batch_count, [](const Batch& a, const Batch& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.nearest != b.nearest) return a.nearest < b.nearest;
    return a.first_command < b.first_command;
  });
}

void GlRenderer::upload_frame_buffers() {
  glBindBuffer(GL_UNIFORM_BUFFER, frame_ubo_);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(GlFrameUniforms), &uniforms_, GL_STREAM_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  const size_t rows_bytes = std::max<size_t>(instance_rows_.size() * sizeof(glm::vec4), 48);
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  // A fresh store every frame: the driver need not wait for last frame's draws to finish.
  instance_capacity_ = std::max(instance_capacity_, rows_bytes);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instance_capacity_), nullptr, GL_STREAM_DRAW);
  if (!instance_rows_.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(instance_rows_.size() * sizeof(glm::vec4)),
                    instance_rows_.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (features_.multi_draw_indirect) {
    const size_t bytes = std::max<size_t>(commands_.size() * sizeof(Command), sizeof(Command));
    indirect_capacity_ = std::max(indirect_capacity_, bytes);
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirect_buffer_);
    glBufferData(GL_DRAW_INDIRECT_BUFFER, GLsizeiptr(indirect_capacity_), nullptr, GL_STREAM_DRAW);
    if (!commands_.empty())
      glBufferSubData(GL_DRAW_INDIRECT_BUFFER, 0, GLsizeiptr(commands_.size() * sizeof(Command)),
                      commands_.data());
  }
}

int GlRenderer::issue(const Batch& b) {
  const GLenum mode = b.lines ? GL_LINES : GL_TRIANGLES;
  if (!b.lines)
    for (uint32_t c = 0; c < b.command_count; ++c) {
      const Command& cmd = commands_[b.first_command + c];
      stats_.triangles += int64_t(cmd.count / 3) * cmd.instance_count;
    }
  if (features_.multi_draw_indirect) {
    meshes_->bind(instance_vbo_, 0);
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirect_buffer_);
    glMultiDrawElementsIndirect(mode, GL_UNSIGNED_INT,
                                reinterpret_cast<void*>(size_t(b.first_command) * sizeof(Command)),
                                GLsizei(b.command_count), sizeof(Command));
    return 1;
  }
  // Without base instances the instance rows are re-pointed for every command.
  for (uint32_t c = 0; c < b.command_count; ++c) {
    const Command& cmd = commands_[b.first_command + c];
    meshes_->bind(instance_vbo_, size_t(cmd.base_instance) * GlMeshStore::INSTANCE_BYTES);
    glDrawElementsInstancedBaseVertex(mode, GLsizei(cmd.count), GL_UNSIGNED_INT,
                                      reinterpret_cast<void*>(size_t(cmd.first_index) * 4),
                                      GLsizei(cmd.instance_count), cmd.base_vertex);
  }
  return int(b.command_count);
}

int GlRenderer::draw_depth_prepass(const Pass& pass) {
  shadow_program_.use();
  shadow_program_.set("u_light_view_projection", uniforms_.view_projection);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  int calls = 0;
  for (uint32_t i = 0; i < pass.batch_count; ++i) {
    const Batch& b = batches_[pass.first_batch + i];
    if (!b.prepass) continue;
    // The same culling as the surface itself: an open mesh must not hide what is behind it.
    apply_culling(b.material->cull, b.lines);
    calls += issue(b);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  return calls;
}

int GlRenderer::draw_pass(const Pass& pass, bool after_prepass) {
  int calls = 0;
  for (uint32_t i = 0; i < pass.batch_count; ++i) {
    const Batch& b = batches_[pass.first_batch + i];
    b.program->program.use();
    apply_material(*b.program, *b.material, b.lines);
    // Only what the pre-pass laid down matches the depth the screen-space effects saw.
    b.program->program.set("u_screen_fx", after_prepass && b.prepass ? 1.0f : 0.0f);
    b.program->program.set("u_layers", int(b.layers));
    // After the pre-pass only the nearest surface of each pixel is shaded.
    glDepthFunc(after_prepass && b.prepass ? GL_LEQUAL : GL_LESS);
    if (after_prepass && b.prepass) glDepthMask(GL_FALSE);
    calls += issue(b);
    warm_variants(b);
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  return calls;
}

// A software rasteriser builds a program's code at its first draw, taking a tenth of a second
// and more, so the variants a batch takes once a plain light (the muzzle flash, alone or with
// others) or a decal (the first bullet hole) reaches it are drawn here the first time the batch
// is: in the state it was drawn with, under an empty scissor, which rasterises nothing.
void GlRenderer::warm_variants(const Batch& b) {
  const uint32_t bits = b.program->bits;
  const bool lit = (bits & NO_LOCAL_LIGHTS) && !(bits & UNSHADED);
  const bool marked = bits & NO_DECALS;
  if (!lit && !marked) return;
  // One look-up a batch a frame; the driver itself skips code it has already built.
  if (!warmed_.insert({b.program, b.material, msaa_samples_}).second) return;
  // Each form as the bits to drop and those to add: one light alone, several, a decal, both.
  struct Form {
    uint32_t drop, add;
  };
  const uint32_t plain = NO_LOCAL_SHADOWS | NO_SPOT_LIGHTS;
  const Form forms[5] = {
      {lit ? uint32_t(NO_LOCAL_LIGHTS) : 0u, plain | ONE_LOCAL_LIGHT},
      {lit ? uint32_t(NO_LOCAL_LIGHTS) : 0u, plain},
      {marked ? uint32_t(NO_DECALS) : 0u, 0u},
      {lit && marked ? uint32_t(NO_LOCAL_LIGHTS | NO_DECALS) : 0u, plain | ONE_LOCAL_LIGHT},
      {lit && marked ? uint32_t(NO_LOCAL_LIGHTS | NO_DECALS) : 0u, plain}};
  const Command& cmd = commands_[b.first_command];
  const GLenum mode = b.lines ? GL_LINES : GL_TRIANGLES;
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 0, 0);
  for (const Form& form : forms) {
    if (form.drop == 0) continue;
    const uint32_t v = (bits & ~form.drop) | form.add;
    SceneProgram* p = program_variant(v, b.program->custom);
    if (!p->ok) continue;
    p->program.use();
    apply_material(*p, *b.material, b.lines);
    p->program.set("u_layers", int(b.layers));
    meshes_->bind(instance_vbo_, size_t(cmd.base_instance) * GlMeshStore::INSTANCE_BYTES);
    glDrawElementsInstancedBaseVertex(mode, GLsizei(std::min<uint32_t>(cmd.count, b.lines ? 2u : 3u)),
                                      GL_UNSIGNED_INT, reinterpret_cast<void*>(size_t(cmd.first_index) * 4),
                                      1, cmd.base_vertex);
  }
  glDisable(GL_SCISSOR_TEST);
}

// Overlays cover their instance's own surfaces: blended over them at the very depth those laid
// down (the same vertex placement gives the same depths), writing none of their own.
int GlRenderer::draw_overlay_pass(const Pass& pass, bool after_prepass) {
  int calls = 0;
  for (uint32_t i = 0; i < pass.batch_count; ++i) {
    const Batch& b = batches_[pass.first_batch + i];
    b.program->program.use();
    apply_material(*b.program, *b.material, b.lines);
    b.program->program.set("u_screen_fx", after_prepass ? 1.0f : 0.0f);
    b.program->program.set("u_layers", int(b.layers));
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    calls += issue(b);
    warm_variants(b);
    for (uint32_t c = 0; c < b.command_count; ++c)
      stats_.overlays += int(commands_[b.first_command + c].instance_count);
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  return calls;
}

int GlRenderer::draw_shadow_pass(const Pass& pass, const glm::mat4& view_projection) {
  shadow_program_.use();
  shadow_program_.set("u_light_view_projection", view_projection);
  int calls = 0;
  for (uint32_t i = 0; i < pass.batch_count; ++i) {
    const Batch& b = batches_[pass.first_batch + i];
    apply_culling(b.material->cull, false);
    // Small casters batch apart from the rest (see collect_shadow_casters): the first says.
    const bool merged = merge_small_casters && b.command_count > 0 &&
                        !command_surfaces_[b.first_command]->caster_corners.empty();
    calls += merged ? draw_merged_casters(b) : issue(b);
  }
  glDisable(GL_CULL_FACE);
  return calls;
}

int GlRenderer::draw_merged_casters(const Batch& b) {
  merged_casters_->clear();
  for (uint32_t c = 0; c < b.command_count; ++c) {
    const Command& cmd = commands_[b.first_command + c];
    const GpuSurface& surface = *command_surfaces_[b.first_command + c];
    stats_.triangles += int64_t(cmd.count / 3) * cmd.instance_count;
    for (uint32_t j = 0; j < cmd.instance_count; ++j)
      merged_casters_->add(surface, &instance_rows_[size_t(cmd.base_instance + j) * 3]);
  }
  return merged_casters_->draw();
}

uint32_t GlRenderer::layers_of(const DrawItem& item) const {
  return item.program ? frame_instances_[item.instance].node->layers() : 0u;
}
