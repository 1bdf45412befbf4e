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
  /// An upright cylinder whose radius runs from `bottom_radius` to `top_radius` (a cone when one
  /// is 0), with caps, `segments` around. Empty arrays for a height or radii not finite, a
  /// height not positive, radii below 0 or both 0, or fewer than 3 segments.
  static SurfaceArrays frustum(float top_radius, float bottom_radius, float height, int segments = 16);
  /// A ring lying on the XZ plane: a tube whose cross-section is an ellipse spanning
  /// `inner_radius` to `outer_radius` across and `height` up, `segments` around the ring and
  /// `tube_segments` around the tube. Empty arrays for sizes not finite and positive, an inner
  /// radius not below the outer, or fewer than 3 segments of either kind.
  static SurfaceArrays torus(float inner_radius, float outer_radius, float height, int segments = 48,
                             int tube_segments = 8);
  /// A flat square on the XZ plane facing +Y.
  static SurfaceArrays plane(const glm::vec2& size);
  /// A smooth sphere of `radius`: `segments` around the Y axis, `rings` bands from pole to pole.
  /// Empty arrays when the radius is not finite and positive, or for fewer than 3 segments or
  /// 2 rings.
  static SurfaceArrays sphere(float radius, int segments = 16, int rings = 8);
  /// A smooth upright capsule of `radius` and overall `height` (a height under two radii makes a
  /// sphere), `segments` around. Empty arrays for a size not finite and positive or fewer than 3
  /// segments.
  static SurfaceArrays capsule(float radius, float height, int segments = 16);
  /// A mesh of one surface.
  static std::shared_ptr<Mesh> make(SurfaceArrays arrays, std::shared_ptr<Material> material = nullptr);
};
