#include "platform/render/gl/gl_mesh_store.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/material.h"

namespace {
constexpr uint32_t kInitialVertices = 1 << 16;
constexpr uint32_t kInitialIndices = 1 << 17;
// A surface takes a copy of its indices by position only where that leaves at most this share of
// its vertices to transform: the copy costs index memory, and a smooth mesh would save nothing.
constexpr float kWeldedPositionsShare = 0.8f;
// How many faces one search for a flat face's corner may move aside: a block's matching needs a
// few; the bound keeps large surfaces' uploads linear.
constexpr int kMatchDepth = 8;
constexpr uint32_t kNoVertex = ~0u;

int32_t snorm10(float v) {
  return int32_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 511.0f)) & 0x3FF;
}

uint32_t pack_2_10_10_10(const glm::vec4& v) {
  const int32_t w = int32_t(std::lround(std::clamp(v.w, -1.0f, 1.0f))) & 0x3;
  return uint32_t(snorm10(v.x)) | (uint32_t(snorm10(v.y)) << 10) | (uint32_t(snorm10(v.z)) << 20) |
         (uint32_t(w) << 30);
}

uint32_t pack_color(const glm::vec4& c) {
  auto b = [](float f) { return uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
  return b(c.x) | (b(c.y) << 8) | (b(c.z) << 16) | (b(c.w) << 24);
}
}  // namespace

bool GlMeshStore::Ranges::take(uint32_t n, uint32_t& offset) {
  for (auto it = free.begin(); it != free.end(); ++it) {
    if (it->second < n) continue;
    offset = it->first;
    const uint32_t left = it->second - n;
    free.erase(it);
    if (left > 0) free.emplace(offset + n, left);
    return true;
  }
  return false;
}

void GlMeshStore::Ranges::give(uint32_t offset, uint32_t n) {
  if (n == 0) return;
  auto next = free.lower_bound(offset);
  if (next != free.end() && offset + n == next->first) {
    n += next->second;
    next = free.erase(next);
  }
  if (next != free.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      prev->second += n;
      return;
    }
  }
  free.emplace(offset, n);
}

GlMeshStore::GlMeshStore() {
  glGenVertexArrays(1, &vao_);
  glGenVertexArrays(1, &colored_vao_);
  // The plain vertex array leaves the colour attribute off, so it reads this constant.
  glVertexAttrib4f(INSTANCE_COLOR_ATTRIBUTE, 1.0f, 1.0f, 1.0f, 1.0f);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  grow(true, kInitialVertices);
  grow(false, kInitialIndices);
}

GlMeshStore::~GlMeshStore() {
  glDeleteVertexArrays(1, &vao_);
  glDeleteVertexArrays(1, &colored_vao_);
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ibo_);
}

void GlMeshStore::grow(bool vertices, uint32_t needed) {
  uint32_t& capacity = vertices ? vertex_capacity_ : index_capacity_;
  const uint32_t unit = vertices ? VERTEX_BYTES : 4;
  uint32_t next = std::max(capacity * 2, capacity + needed);
  if (capacity == 0) next = needed;
  unsigned& buffer = vertices ? vbo_ : ibo_;
  unsigned fresh = 0;
  glGenBuffers(1, &fresh);
  glBindBuffer(GL_COPY_WRITE_BUFFER, fresh);
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(next) * unit, nullptr, GL_DYNAMIC_DRAW);
  if (capacity > 0) {
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, GLsizeiptr(capacity) * unit);
  }
  glDeleteBuffers(1, &buffer);
  buffer = fresh;
  (vertices ? vertex_ranges_ : index_ranges_).give(capacity, next - capacity);
  capacity = next;
  setup_vertex_array(vao_);
  setup_vertex_array(colored_vao_);
}

void GlMeshStore::setup_vertex_array(unsigned vao) {
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const GLsizei stride = VERTEX_BYTES;
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride, reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride, reinterpret_cast<void*>(16));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(20));
  glEnableVertexAttribArray(4);
  glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
  glEnableVertexAttribArray(5);
  glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(32));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBindVertexArray(0);
  bound_instance_buffer_ = 0;
  bound_offset_ = ~size_t(0);
}

void GlMeshStore::bind(unsigned instance_buffer, size_t byte_offset) {
  glBindVertexArray(vao_);
  if (instance_buffer == bound_instance_buffer_ && byte_offset == bound_offset_) return;
  glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
  for (GLuint i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(6 + i);
    glVertexAttribPointer(6 + i, 4, GL_FLOAT, GL_FALSE, INSTANCE_BYTES,
                          reinterpret_cast<void*>(byte_offset + 16 * i));
    glVertexAttribDivisor(6 + i, 1);
  }
  bound_instance_buffer_ = instance_buffer;
  bound_offset_ = byte_offset;
}

void GlMeshStore::bind_colored(unsigned instance_buffer, size_t byte_offset) {
  glBindVertexArray(colored_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
  for (GLuint i = 0; i < 4; ++i) {
    glEnableVertexAttribArray(6 + i);
    glVertexAttribPointer(6 + i, 4, GL_FLOAT, GL_FALSE, COLORED_INSTANCE_BYTES,
                          reinterpret_cast<void*>(byte_offset + 16 * i));
    glVertexAttribDivisor(6 + i, 1);
  }
}

// Indexes a triangle soup by merging identical vertices in place, so the GPU transforms each
// corner once however many triangles share it (a flat-shaded block shrinks by about a third).
uint32_t GlMeshStore::weld(uint8_t* vertices, uint32_t count, std::vector<uint32_t>& indices) {
  weld_map_.clear();
  uint32_t kept = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* src = vertices + size_t(k) * VERTEX_BYTES;
    uint64_t h = 1469598103934665603ull;
    for (uint32_t b = 0; b < VERTEX_BYTES; ++b) h = (h ^ src[b]) * 1099511628211ull;
    auto [it, fresh] = weld_map_.try_emplace(h, kept);
    if (!fresh && std::memcmp(vertices + size_t(it->second) * VERTEX_BYTES, src, VERTEX_BYTES) != 0)
      fresh = true;
    if (fresh) {
      if (kept != k) std::memcpy(vertices + size_t(kept) * VERTEX_BYTES, src, VERTEX_BYTES);
      it->second = kept;
      indices.push_back(kept++);
    } else {
      indices.push_back(it->second);
    }
  }
  return kept;
}

const GpuMesh* GlMeshStore::prepare(const Mesh& mesh) {
  auto [it, fresh] = meshes_.try_emplace(mesh.id());
  GpuMesh& gpu = it->second;
  if (fresh || gpu.version != mesh.version()) upload(mesh, gpu);
  return &gpu;
}

void GlMeshStore::release(GpuMesh& gpu) {
  vertex_ranges_.give(gpu.vertex_offset, gpu.vertex_count);
  index_ranges_.give(gpu.index_offset, gpu.index_count);
  gpu.vertex_count = gpu.index_count = 0;
  gpu.surfaces.clear();
}

void GlMeshStore::upload(const Mesh& mesh, GpuMesh& gpu) {
  release(gpu);
  gpu.version = mesh.version();
  // Pack every surface first (welding soups), then place the packed sizes in the buffers.
  scratch_vertices_.clear();
  scratch_indices_.clear();
  uint32_t v = 0;
  for (int s = 0; s < mesh.surface_count(); ++s) {
    const SurfaceArrays& a = mesh.surface(s).arrays;
    GpuSurface gs;
    gs.base_vertex = v;  // relative until placed
    gs.first_index = uint32_t(scratch_indices_.size());
    gs.primitive = a.primitive;
    gs.serial = next_serial_++;
    const uint32_t used = pack(a, v);
    if (grouped(mesh, s)) group(gs, v, used);
    gs.index_count = uint32_t(scratch_indices_.size()) - gs.first_index;
    gs.positions_first_index = gs.first_index;
    gs.flat_first_index = gs.first_index;
    if (gs.primitive == PrimitiveType::TRIANGLES) {
      weld_positions(gs, v, used);
      if (gs.pieces.empty()) share_corners(gs, v, used);
    }
    v += used;
    gpu.surfaces.push_back(std::move(gs));
  }
  const uint32_t vcount = v, icount = uint32_t(scratch_indices_.size());
  if (vcount == 0 || icount == 0) {
    gpu.surfaces.clear();
    return;
  }
  uint32_t voff = 0, ioff = 0;
  if (!vertex_ranges_.take(vcount, voff)) {
    grow(true, vcount);
    vertex_ranges_.take(vcount, voff);
  }
  if (!index_ranges_.take(icount, ioff)) {
    grow(false, icount);
    index_ranges_.take(icount, ioff);
  }
  gpu.vertex_offset = voff;
  gpu.vertex_count = vcount;
  gpu.index_offset = ioff;
  gpu.index_count = icount;
  for (GpuSurface& gs : gpu.surfaces) {
    gs.base_vertex += voff;
    gs.first_index += ioff;
    gs.positions_first_index += ioff;
    gs.flat_first_index += ioff;
    for (SurfacePieces::Piece& piece : gs.pieces) piece.first += ioff;
  }
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferSubData(GL_ARRAY_BUFFER, GLintptr(voff) * VERTEX_BYTES, GLsizeiptr(scratch_vertices_.size()),
                  scratch_vertices_.data());
  glBindBuffer(GL_COPY_WRITE_BUFFER, ibo_);
  glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(ioff) * 4, GLsizeiptr(scratch_indices_.size()) * 4,
                  scratch_indices_.data());
}

void GlMeshStore::group(GpuSurface& gs, uint32_t v, uint32_t used) {
  scratch_positions_.resize(used);
  for (uint32_t k = 0; k < used; ++k)
    std::memcpy(&scratch_positions_[k], scratch_vertices_.data() + size_t(v + k) * VERTEX_BYTES, 12);
  scratch_group_.assign(scratch_indices_.begin() + gs.first_index, scratch_indices_.end());
  SurfacePieces::order(scratch_group_, scratch_positions_, gs.pieces);
  std::copy(scratch_group_.begin(), scratch_group_.end(), scratch_indices_.begin() + gs.first_index);
  for (SurfacePieces::Piece& piece : gs.pieces) piece.first += gs.first_index;
}

void GlMeshStore::weld_positions(GpuSurface& gs, uint32_t v, uint32_t used) {
  scratch_group_.resize(used);  // each vertex's stand-in: the first vertex at its position
  weld_map_.clear();
  uint32_t unique = 0;
  for (uint32_t k = 0; k < used; ++k) {
    const uint8_t* p = scratch_vertices_.data() + size_t(v + k) * VERTEX_BYTES;
    uint64_t h = 1469598103934665603ull;
    for (uint32_t b = 0; b < 12; ++b) h = (h ^ p[b]) * 1099511628211ull;
    auto [it, fresh] = weld_map_.try_emplace(h, k);
    const uint8_t* q = scratch_vertices_.data() + size_t(v + it->second) * VERTEX_BYTES;
    // A hash shared by two positions leaves the later one its own vertex.
    scratch_group_[k] = fresh || std::memcmp(p, q, 12) == 0 ? it->second : k;
    if (scratch_group_[k] == k) ++unique;
  }
  keep_caster_corners(gs, v, used, unique);
  if (float(unique) > kWeldedPositionsShare * float(used)) return;
  gs.positions_first_index = uint32_t(scratch_indices_.size());
  for (uint32_t i = 0; i < gs.index_count; ++i)
    scratch_indices_.push_back(scratch_group_[scratch_indices_[gs.first_index + i]]);
}

void GlMeshStore::keep_caster_corners(GpuSurface& gs, uint32_t v, uint32_t used, uint32_t unique) {
  if (unique > MAX_CASTER_CORNERS || gs.index_count > MAX_CASTER_INDICES) return;
  // Each distinct corner's place in the kept list, found at its first vertex.
  scratch_corner_.assign(used, 0);
  gs.caster_corners.reserve(unique);
  for (uint32_t k = 0; k < used; ++k) {
    if (scratch_group_[k] != k) continue;
    scratch_corner_[k] = uint16_t(gs.caster_corners.size());
    glm::vec3 p;
    std::memcpy(&p, scratch_vertices_.data() + size_t(v + k) * VERTEX_BYTES, 12);
    gs.caster_corners.push_back(p);
  }
  gs.caster_indices.reserve(gs.index_count);
  for (uint32_t i = 0; i < gs.index_count; ++i)
    gs.caster_indices.push_back(scratch_corner_[scratch_group_[scratch_indices_[gs.first_index + i]]]);
}

bool GlMeshStore::flat_faced(const GpuSurface& gs, uint32_t v, uint32_t used) const {
  if (gs.index_count == 0 || gs.index_count % 3 != 0) return false;
  const uint8_t* base = scratch_vertices_.data() + size_t(v) * VERTEX_BYTES;
  // Past the normal: tangent, colour and both UVs, which a shared vertex must carry for all.
  constexpr uint32_t kRest = 16;
  for (uint32_t k = 1; k < used; ++k)
    if (std::memcmp(base + size_t(k) * VERTEX_BYTES + kRest, base + kRest, VERTEX_BYTES - kRest) != 0)
      return false;
  const uint32_t* idx = scratch_indices_.data() + gs.first_index;
  for (uint32_t i = 0; i < gs.index_count; i += 3) {
    const uint8_t* n0 = base + size_t(idx[i]) * VERTEX_BYTES + 12;
    if (std::memcmp(n0, base + size_t(idx[i + 1]) * VERTEX_BYTES + 12, 4) != 0 ||
        std::memcmp(n0, base + size_t(idx[i + 2]) * VERTEX_BYTES + 12, 4) != 0)
      return false;
  }
  return true;
}

// Each position gets one shared vertex, and each face (a run of triangles of one normal around a
// common corner) needs a provoking vertex carrying its normal: faces are matched to corners they
// all touch, one face a corner, along augmenting paths. A face left without a corner keeps its
// own vertex at one: a second vertex there. A block has two faces more than corners, so at best
// two of its positions take a second vertex.
void GlMeshStore::share_corners(GpuSurface& gs, uint32_t v, uint32_t used) {
  if (!flat_faced(gs, v, used)) return;
  gather_faces(gs, v);
  match_faces(used);
  const uint32_t triangles = gs.index_count / 3;
  // Each corner's shared vertex: its face's corner there, else the first vertex at its position.
  scratch_shared_.assign(used, kNoVertex);
  for (const FlatFace& f : scratch_faces_)
    if (f.owned != kNoVertex) scratch_shared_[f.owned] = corner_at(gs, f.first_triangle, f.owned);
  for (uint32_t k = 0; k < used; ++k)
    if (scratch_group_[k] == k && scratch_shared_[k] == kNoVertex) scratch_shared_[k] = k;
  scratch_provoking_.resize(triangles);
  for (const FlatFace& f : scratch_faces_)
    for (uint32_t t = f.first_triangle; t < f.first_triangle + f.triangles; ++t)
      scratch_provoking_[t] =
          f.owned != kNoVertex ? scratch_shared_[f.owned] : corner_at(gs, t, f.corners[0]);
  if (float(vertices_read(used)) > kWeldedPositionsShare * float(used)) return;
  gs.flat_first_index = uint32_t(scratch_indices_.size());
  for (uint32_t t = 0; t < triangles; ++t) {
    uint32_t c[3];
    std::memcpy(c, scratch_indices_.data() + gs.first_index + 3 * t, sizeof c);
    const uint32_t provoking = scratch_provoking_[t];
    int j = 0;
    while (j < 2 && scratch_group_[c[j]] != scratch_group_[provoking]) ++j;
    // Turned, not mirrored: the winding stays. The provoking corner goes first or last.
    const uint32_t a = scratch_shared_[scratch_group_[c[(j + 1) % 3]]];
    const uint32_t b = scratch_shared_[scratch_group_[c[(j + 2) % 3]]];
    if (PROVOKING_LAST) {
      scratch_indices_.insert(scratch_indices_.end(), {a, b, provoking});
    } else {
      scratch_indices_.insert(scratch_indices_.end(), {provoking, a, b});
    }
  }
}

uint32_t GlMeshStore::corner_at(const GpuSurface& gs, uint32_t triangle, uint32_t position) const {
  const uint32_t* c = scratch_indices_.data() + gs.first_index + 3 * triangle;
  for (int j = 0; j < 3; ++j)
    if (scratch_group_[c[j]] == position) return c[j];
  return c[0];
}

void GlMeshStore::gather_faces(const GpuSurface& gs, uint32_t v) {
  const uint8_t* base = scratch_vertices_.data() + size_t(v) * VERTEX_BYTES;
  const auto normal_of = [base](uint32_t k) {
    uint32_t n;
    std::memcpy(&n, base + size_t(k) * VERTEX_BYTES + 12, 4);
    return n;
  };
  scratch_faces_.clear();
  uint32_t face_normal = 0;
  for (uint32_t t = 0; t < gs.index_count / 3; ++t) {
    const uint32_t* c = scratch_indices_.data() + gs.first_index + 3 * t;
    const uint32_t roots[3] = {scratch_group_[c[0]], scratch_group_[c[1]], scratch_group_[c[2]]};
    // The next triangle of the same normal joins the face while they still share a corner.
    if (!scratch_faces_.empty() && normal_of(c[0]) == face_normal) {
      FlatFace& f = scratch_faces_.back();
      FlatFace kept = f;
      kept.count = 0;
      for (uint32_t i = 0; i < f.count; ++i)
        if (f.corners[i] == roots[0] || f.corners[i] == roots[1] || f.corners[i] == roots[2])
          kept.corners[kept.count++] = f.corners[i];
      if (kept.count > 0) {
        f = kept;
        ++f.triangles;
        continue;
      }
    }
    FlatFace f;
    f.first_triangle = t;
    for (uint32_t r : roots)
      if (std::find(f.corners, f.corners + f.count, r) == f.corners + f.count) f.corners[f.count++] = r;
    scratch_faces_.push_back(f);
    face_normal = normal_of(c[0]);
  }
}

void GlMeshStore::match_faces(uint32_t used) {
  scratch_owner_.assign(used, kNoVertex);  // each corner's face, by its position's first vertex
  scratch_seen_.assign(used, 0);
  for (uint32_t f = 0; f < scratch_faces_.size(); ++f) augment(f, f + 1, kMatchDepth);
  for (FlatFace& f : scratch_faces_) f.owned = kNoVertex;
  for (uint32_t k = 0; k < used; ++k)
    if (scratch_owner_[k] != kNoVertex) scratch_faces_[scratch_owner_[k]].owned = k;
}

// Gives face `f` a corner, moving the faces in its way to other corners of theirs; `stamp` marks
// the corners this search has tried.
bool GlMeshStore::augment(uint32_t f, uint32_t stamp, int depth) {
  const FlatFace& face = scratch_faces_[f];
  for (uint32_t i = 0; i < face.count; ++i) {
    const uint32_t r = face.corners[i];
    if (scratch_owner_[r] == kNoVertex) {
      scratch_owner_[r] = f;
      return true;
    }
  }
  if (depth == 0) return false;
  for (uint32_t i = 0; i < face.count; ++i) {
    const uint32_t r = face.corners[i];
    if (scratch_seen_[r] == stamp) continue;
    scratch_seen_[r] = stamp;
    if (augment(scratch_owner_[r], stamp, depth - 1)) {
      scratch_owner_[r] = f;
      return true;
    }
  }
  return false;
}

uint32_t GlMeshStore::vertices_read(uint32_t used) {
  scratch_seen_.assign(used, 0);
  uint32_t reads = 0;
  for (uint32_t k = 0; k < used; ++k)
    if (scratch_group_[k] == k) scratch_seen_[scratch_shared_[k]] = 1, ++reads;
  for (uint32_t p : scratch_provoking_)
    if (!scratch_seen_[p]) scratch_seen_[p] = 1, ++reads;
  return reads;
}

bool GlMeshStore::grouped(const Mesh& mesh, int s) const {
  // Pieces change the order of the triangles, which only blended surfaces could show.
  const MeshSurface& surface = mesh.surface(s);
  const Material* m = surface.material.get();
  if (m && (m->transparency != Transparency::OPAQUE || m->no_depth_test)) return false;
  return SurfacePieces::wanted(surface);
}

uint32_t GlMeshStore::pack(const SurfaceArrays& a, uint32_t v) {
  const size_t n = a.positions.size();
  scratch_vertices_.resize(size_t(v + n) * VERTEX_BYTES);
  for (size_t k = 0; k < n; ++k) {
    uint8_t* out = scratch_vertices_.data() + size_t(v + k) * VERTEX_BYTES;
    const uint32_t normal =
        pack_2_10_10_10(glm::vec4(k < a.normals.size() ? a.normals[k] : glm::vec3(0, 1, 0), 0));
    const uint32_t tangent = pack_2_10_10_10(k < a.tangents.size() ? a.tangents[k] : glm::vec4(1, 0, 0, 1));
    const uint32_t color = pack_color(k < a.colors.size() ? a.colors[k] : glm::vec4(1.0f));
    const glm::vec2 uv = k < a.uvs.size() ? a.uvs[k] : glm::vec2(0.0f);
    const glm::vec2 uv2 = k < a.uv2s.size() ? a.uv2s[k] : glm::vec2(0.0f);
    std::memcpy(out, &a.positions[k], 12);
    std::memcpy(out + 12, &normal, 4);
    std::memcpy(out + 16, &tangent, 4);
    std::memcpy(out + 20, &color, 4);
    std::memcpy(out + 24, &uv, 8);
    std::memcpy(out + 32, &uv2, 8);
  }
  uint32_t used = uint32_t(n);
  if (a.indices.empty()) {
    used = weld(scratch_vertices_.data() + size_t(v) * VERTEX_BYTES, uint32_t(n), scratch_indices_);
    scratch_vertices_.resize(size_t(v + used) * VERTEX_BYTES);
  } else {
    // Out-of-range indices would read other meshes' vertices: clamp them to the surface.
    for (uint32_t idx : a.indices) scratch_indices_.push_back(idx < n ? idx : 0);
  }
  return used;
}

void GlMeshStore::collect_garbage() {
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (Object::is_alive(it->first)) {
      ++it;
      continue;
    }
    release(it->second);
    it = meshes_.erase(it);
  }
}
