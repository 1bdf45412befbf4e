#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/math/aabb.h"
#include "platform/scene/object.h"

class Material;

/// How the vertices of a surface are joined.
enum class PrimitiveType { TRIANGLES, LINES };

/// The vertex arrays of one surface. Every array other than `positions` may be empty; when
/// given, it has one entry per position. Triangles are clockwise seen from their front.
struct SurfaceArrays {
  PrimitiveType primitive = PrimitiveType::TRIANGLES;
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec4> tangents;  ///< xyz tangent, w the bitangent's sign
  std::vector<glm::vec4> colors;    ///< sRGB colour with alpha, 0..1
  std::vector<glm::vec2> uvs;
  std::vector<glm::vec2> uv2s;
  std::vector<uint32_t> indices;  ///< empty: the positions in order
};

/// One part of a mesh drawn with one material.
struct MeshSurface {
  SurfaceArrays arrays;
  std::shared_ptr<Material> material;  ///< null: the default white lit material
  Aabb aabb;
};

/// Geometry built at run time: surfaces, each with a material. Shared between instances; the GPU
/// copy follows `version`, so a mesh may be rebuilt in place.
class Mesh : public Object {
 public:
  /// Appends a surface and returns its index. Missing normals of triangles are computed
  /// (flat across each triangle's corners when unindexed, averaged over shared vertices).
  int add_surface(SurfaceArrays arrays, std::shared_ptr<Material> material = nullptr);
  int surface_count() const { return int(surfaces_.size()); }
  const MeshSurface& surface(int i) const { return surfaces_[size_t(i)]; }
  void set_surface_material(int i, std::shared_ptr<Material> material);
  const std::shared_ptr<Material>& surface_material(int i) const { return surfaces_[size_t(i)].material; }
  void clear_surfaces();
  /// Bounds of every surface, in the mesh's own space.
  const Aabb& aabb() const { return aabb_; }
  /// Advances whenever the geometry changes (not on material changes).
  uint64_t version() const { return version_; }

  /// A lighter stand-in for this mesh: the same surfaces in the same order (so the same
  /// materials apply), without details no larger than `detail` metres, such as the chamfers of
  /// bevelled blocks. The renderer draws it wherever those details would cover less than
  /// `pixels` of a pixel of the view (its own share for chamfers when 0), or less than a texel
  /// of a sun shadow map. A stand-in with other surfaces is ignored. A stand-in may have one of
  /// its own, lighter still, for farther off: instanced meshes draw such a chain
  /// level by level.
  void set_coarse(std::shared_ptr<Mesh> coarse, float detail, float pixels = 0.0f);
  const std::shared_ptr<Mesh>& coarse() const { return coarse_; }
  float coarse_detail() const { return coarse_detail_; }
  /// The share of a pixel below which the stand-in's left-out detail does not show; 0: the
  /// renderer's own.
  float coarse_pixels() const { return coarse_pixels_; }

 private:
  std::vector<MeshSurface> surfaces_;
  Aabb aabb_;
  uint64_t version_ = 1;
  std::shared_ptr<Mesh> coarse_;
  float coarse_detail_ = 0.0f;
  float coarse_pixels_ = 0.0f;
};
