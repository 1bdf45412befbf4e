#pragma once
#include <glm/glm.hpp>
#include <memory>

#include "platform/render/mesh.h"

/// Surfaces of simple solids centred on the origin, clockwise seen from outside.
class PrimitiveMesh {
 public:
  /// A box of `size` with one flat face per side (UVs 0..1 on each face).
  static SurfaceArrays box(const glm::vec3& size);
  /// An upright cylinder of `radius` and `height` with caps, `segments` around.
  static SurfaceArrays cylinder(float radius, float height, int segments = 16);
  /// A flat square on the XZ plane facing +Y.
  static SurfaceArrays plane(const glm::vec2& size);
  /// A mesh of one surface.
  static std::shared_ptr<Mesh> make(SurfaceArrays arrays, std::shared_ptr<Material> material = nullptr);
};
