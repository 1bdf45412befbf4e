#pragma once
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/math/aabb.h"
#include "platform/render/mesh.h"
#include "platform/render/surface_pieces.h"
#include "platform/scene/object.h"

/// Where one surface lives in the shared buffers.
struct GpuSurface {
  uint32_t base_vertex = 0;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  /// The same triangles with the corners that share a position sharing one index, for the draws
  /// that read positions alone (shadow maps): a flat-shaded block's vertex work falls by about
  /// two thirds. The same as `first_index` where that would save little.
  uint32_t positions_first_index = 0;
  /// For a surface whose every triangle is flat (one normal on its three corners) and whose
  /// other attributes are the same on every vertex, as on every bevelled block: the same
  /// triangles with corners that share a position sharing a vertex, each triangle turned so
  /// that its provoking vertex (GlMeshStore::PROVOKING_LAST) is one carrying its face's normal.
  /// Drawn only by programs that take the normal flat; a block's vertex work falls from about 96
  /// vertices to 26. The same as `first_index` where the surface does not qualify.
  uint32_t flat_first_index = 0;
  /// A small triangle surface's shape for the shadow maps that draw small casters together (see
  /// GlMergedCasters): one position per distinct corner, and every triangle's corners into them.
  /// Empty for surfaces of more than GlMeshStore::MAX_CASTER_CORNERS corners or
  /// GlMeshStore::MAX_CASTER_INDICES indices, which are drawn on their own.
  std::vector<glm::vec3> caster_corners;
  std::vector<uint16_t> caster_indices;
  PrimitiveType primitive = PrimitiveType::TRIANGLES;
  uint32_t serial = 0;  ///< unique per uploaded surface, for sorting draws
  /// A big opaque surface is stored with its triangles grouped by grid cell, the pieces one after
  /// the other: their runs of the index buffer and their bounds in the mesh's space. Empty:
  /// stored in its own order, drawn whole.
  std::vector<SurfacePieces::Piece> pieces;
};

/// The GPU copy of one mesh.
struct GpuMesh {
  uint64_t version = 0;
  uint32_t vertex_offset = 0, vertex_count = 0;
  uint32_t index_offset = 0, index_count = 0;
  std::vector<GpuSurface> surfaces;
};

/// Every mesh's vertices and indices in one vertex buffer and one index buffer, so that draws of
/// different meshes can be merged into one indirect multi-draw. Meshes upload on first use and
/// again when their version changes; the space of freed meshes is reused.
class GlMeshStore {
 public:
  /// Bytes per vertex: position (3 floats), normal and tangent (packed 10-10-10-2), colour
  /// (4 bytes), UV and UV2 (2 floats each).
  static constexpr uint32_t VERTEX_BYTES = 40;
  /// Instance rows: the 3x4 world matrix, row by row.
  static constexpr uint32_t INSTANCE_BYTES = 48;
  /// Instance rows with a colour: the 3x4 world matrix, then a linear colour with alpha.
  static constexpr uint32_t COLORED_INSTANCE_BYTES = 64;
  /// Vertex attribute of the instance colour; without colour rows it reads opaque white.
  static constexpr unsigned INSTANCE_COLOR_ATTRIBUTE = 9;
  /// The largest surface that keeps its caster corners: a bevelled block has 24 corners and 132
  /// indices, a piece of gear a few blocks. Larger surfaces are few, and placing their corners
  /// on the CPU every frame would cost more than the instance they save.
  static constexpr uint32_t MAX_CASTER_CORNERS = 128;
  static constexpr uint32_t MAX_CASTER_INDICES = 768;
  /// Which corner of a triangle in a surface's flat run carries its face's normal: the last, as
  /// GL's default provoking vertex convention (the renderer sets it so).
  static constexpr bool PROVOKING_LAST = true;

  GlMeshStore();
  ~GlMeshStore();
  GlMeshStore(const GlMeshStore&) = delete;
  GlMeshStore& operator=(const GlMeshStore&) = delete;

  /// The GPU copy of `mesh`, uploaded now when missing or out of date.
  const GpuMesh* prepare(const Mesh& mesh);
  /// Frees the copies of meshes that no longer exist.
  void collect_garbage();
  /// Binds the vertex array with the instance rows read from `instance_buffer` at `byte_offset`.
  void bind(unsigned instance_buffer, size_t byte_offset);
  /// As `bind`, for rows of COLORED_INSTANCE_BYTES with their colour.
  void bind_colored(unsigned instance_buffer, size_t byte_offset);
  size_t mesh_count() const { return meshes_.size(); }
  /// The shared buffers, to read back what was stored.
  unsigned vertex_buffer() const { return vbo_; }
  unsigned index_buffer() const { return ibo_; }
  uint32_t vertex_capacity() const { return vertex_capacity_; }

 private:
  // First-fit ranges over a buffer, merged again when freed.
  struct Ranges {
    std::map<uint32_t, uint32_t> free;  // offset -> length
    bool take(uint32_t n, uint32_t& offset);
    void give(uint32_t offset, uint32_t n);
  };

  void grow(bool vertices, uint32_t needed);
  void upload(const Mesh& mesh, GpuMesh& gpu);
  void release(GpuMesh& gpu);
  uint32_t weld(uint8_t* vertices, uint32_t count, std::vector<uint32_t>& indices);
  /// Packs `a` at vertex `v` of the scratch buffers; the number of vertices it took.
  uint32_t pack(const SurfaceArrays& a, uint32_t v);
  /// Whether surface `s` of `mesh` is stored in pieces.
  bool grouped(const Mesh& mesh, int s) const;
  /// Puts the packed surface `gs` (its `used` vertices from `v`) in pieces.
  void group(GpuSurface& gs, uint32_t v, uint32_t used);
  /// Appends to the scratch indices the copy of triangle surface `gs` (its `used` vertices from
  /// `v`) whose corners index the first vertex of their position, where that saves enough.
  void weld_positions(GpuSurface& gs, uint32_t v, uint32_t used);
  /// Keeps the caster corners of triangle surface `gs` once `weld_positions` has found each
  /// vertex's first vertex at its position, if it is small enough.
  void keep_caster_corners(GpuSurface& gs, uint32_t v, uint32_t used, uint32_t unique);
  /// Whether triangle surface `gs` (its `used` vertices from `v`) may be drawn with flat
  /// normals: every triangle's corners carry one normal and every other attribute is the same
  /// on all of its vertices.
  bool flat_faced(const GpuSurface& gs, uint32_t v, uint32_t used) const;
  /// Appends to the scratch indices the flat run of triangle surface `gs` (see GpuSurface), once
  /// `weld_positions` has found each vertex's first vertex at its position, where that saves
  /// enough.
  void share_corners(GpuSurface& gs, uint32_t v, uint32_t used);
  // A run of triangles of one normal that share a corner, and the corners (by their position's
  // first vertex) that all of them touch.
  struct FlatFace {
    uint32_t first_triangle = 0, triangles = 1;
    uint32_t corners[3] = {0, 0, 0};
    uint32_t count = 0;
    uint32_t owned = ~0u;  // the corner whose shared vertex carries its normal; none: ~0u
  };
  /// The flat faces of triangle surface `gs` (its vertices from `v`), in order.
  void gather_faces(const GpuSurface& gs, uint32_t v);
  /// Gives as many flat faces as it can a corner of their own.
  void match_faces(uint32_t used);
  bool augment(uint32_t face, uint32_t stamp, int depth);
  /// The vertex of `triangle` of `gs` at the position whose first vertex is `position`.
  uint32_t corner_at(const GpuSurface& gs, uint32_t triangle, uint32_t position) const;
  /// How many vertices the flat run reads.
  uint32_t vertices_read(uint32_t used);
  void setup_vertex_array(unsigned vao);

  unsigned vao_ = 0;
  unsigned colored_vao_ = 0;
  unsigned vbo_ = 0;
  unsigned ibo_ = 0;
  uint32_t vertex_capacity_ = 0;
  uint32_t index_capacity_ = 0;
  Ranges vertex_ranges_;
  Ranges index_ranges_;
  std::unordered_map<ObjectId, GpuMesh> meshes_;
  uint32_t next_serial_ = 1;
  unsigned bound_instance_buffer_ = 0;
  size_t bound_offset_ = ~size_t(0);
  std::vector<uint8_t> scratch_vertices_;
  std::vector<uint32_t> scratch_indices_;
  std::vector<glm::vec3> scratch_positions_;
  std::vector<uint32_t> scratch_group_;
  std::vector<uint16_t> scratch_corner_;
  std::vector<uint32_t> scratch_shared_;     // each position's shared vertex in the flat run
  std::vector<uint32_t> scratch_provoking_;  // each triangle's provoking vertex in the flat run
  std::vector<FlatFace> scratch_faces_;
  std::vector<uint32_t> scratch_owner_;  // each corner's flat face
  std::vector<uint32_t> scratch_seen_;
  std::unordered_map<uint64_t, uint32_t> weld_map_;
};
