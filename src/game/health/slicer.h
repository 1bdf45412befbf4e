#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "game/core/layers.h"
#include "platform/math/transform3d.h"
#include "platform/render/mesh.h"

class Material;
class MeshInstance3D;
class RigidBody;

/// Cuts one rigid body by a plane into two: the body keeps the side of a given point and an
/// empty rigid body supplied by the caller takes the other. Every visible mesh is clipped
/// triangle by triangle with all its vertex attributes, both cut faces are closed by flat caps
/// (with a small bone square where a bone line crosses), the other children on the far side move
/// over, both collision shapes become convex hulls and the cut is announced as "cut" so that LAN
/// clients repeat it on their copies. Class-level functions only.
class Slicer {
 public:
  /// Render-layer bit of x-ray overlays, never cut.
  static constexpr uint32_t XRAY_LAYER = Layers::R_XRAY;
  /// How far a cap is pushed off the plane along its own normal (m).
  static constexpr float CAP_LIFT = 0.0006f;
  /// Side of the bone square (m).
  static constexpr float BONE = 0.022f;
  /// Least share of the volume that each side must keep.
  static constexpr float MIN_SHARE = 0.04f;
  /// Render-layer bit of a body's skin, clothes and worn gear: only these get caps.
  static constexpr uint32_t BODY_LAYER = Layers::R_BODY;
  /// Render layer of the caps.
  static constexpr uint32_t CAP_LAYER = Layers::R_WORLD;
  /// Planes with a shorter normal are refused: they give no direction to cut along.
  static constexpr float MIN_NORMAL = 1e-6f;

  /// The points p with n·p - d = 0; the positive side has n·p - d >= 0. n is a unit vector.
  struct Plane {
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float d = 0.0f;
    float distance(const glm::vec3& p) const { return glm::dot(normal, p) - d; }
    /// A point of the plane.
    glm::vec3 origin() const { return normal * d; }
    /// The same plane in the frame that `t` maps into this one's (scale and shear allowed).
    Plane in_frame_of(const Transform3D& t) const;
  };
  /// A bone line in the body's own frame: a point and a direction.
  struct BoneAxis {
    glm::vec3 point{0.0f};
    glm::vec3 dir{0.0f, 1.0f, 0.0f};
  };
  /// The result of clipping one mesh.
  struct ClipResult {
    /// 0: the positive side, 1: the negative side; null when that side has no triangle.
    std::array<std::shared_ptr<Mesh>, 2> halves;
    /// The volume of each closed half, in the mesh's own units (m^3 before its scale).
    std::array<float, 2> vol{0.0f, 0.0f};
    /// The cap outline on the plane, convex, in order; empty when fewer than 3 points.
    std::vector<glm::vec3> ring;
  };

  /// Cuts `body` by a world plane: it keeps the side of the world point `keep`, and `into` (an
  /// empty rigid body in the scene) receives the rest and the body's global transform. `flesh`
  /// and `bone` close the cut faces. Returns the share of the volume that stays (0.04 to 0.96),
  /// or -1 when it refuses, in which case nothing has changed and nothing is announced. The
  /// caller sets both masses and the velocities of `into`.
  static float split(RigidBody* body, const Plane& plane, const glm::vec3& keep, RigidBody* into,
                     const std::shared_ptr<Material>& flesh, const std::shared_ptr<Material>& bone,
                     const std::optional<BoneAxis>& bone_axis = std::nullopt);
  /// Clips a mesh by a plane in the mesh's own frame.
  static ClipResult clip(const Mesh& mesh, const Plane& plane);
  /// Whether a plane and keep point can be cut by: finite, with a normal of some length.
  static bool plane_ok(const Plane& plane, const glm::vec3& keep);
  /// The double-sided copy of a material (culling off), made on first use and kept for the run.
  static std::shared_ptr<Material> both_sides(const std::shared_ptr<Material>& material);

  /// The arguments of the "cut" announcement: [body, plane, keep, into, bone_axis].
  static nlohmann::json cut_args(const RigidBody* body, const Plane& plane, const glm::vec3& keep,
                                 const RigidBody* into, const std::optional<BoneAxis>& bone_axis);

 private:
  /// One corner with every attribute the slicer carries.
  struct Corner {
    glm::vec3 pos{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec4 color{1.0f};
    glm::vec2 uv{0.0f};
    glm::vec2 uv2{0.0f};
  };
  /// Which attributes a surface carries (one value per vertex).
  struct Carried {
    bool normal = false, color = false, uv = false, uv2 = false;
  };

  /// Clips one triangle to side `side` (0: positive, 1: negative), appending the fanned
  /// triangles to `out`; on side 0 the crossing points go to `cuts`.
  static void _clip_tri(const std::array<Corner, 3>& tri, const std::array<float, 3>& dist, int side,
                        const Carried& carried, SurfaceArrays& out, std::vector<glm::vec3>* cuts);
  static std::vector<glm::vec3> _ring(const std::vector<glm::vec3>& points, const Plane& plane);
  static float _volume(const std::vector<glm::vec3>& tris, const glm::vec3& o);
  /// Every vertex position of a mesh (none for an empty one).
  static std::vector<glm::vec3> _points(const Mesh* mesh);
  /// Closes a cut face of `target`: a flesh fan over the ring (and the bone square first when
  /// there is a bone point), n the cap's outward normal in the mesh frame `rest`.
  static void _cap(RigidBody* target, const std::vector<glm::vec3>& ring, const glm::vec3& n,
                   const Transform3D& rest, const std::shared_ptr<Material>& flesh,
                   const std::shared_ptr<Material>& bone, const std::optional<glm::vec3>& bone_point);
  static MeshInstance3D* _cap_mesh(RigidBody* target, SurfaceArrays arrays,
                                   const std::shared_ptr<Material>& material, const Transform3D& rest);
  /// Replaces every collider of the body by one convex hull of the points (4 or more).
  static void _shape(RigidBody* body, const std::vector<glm::vec3>& points);
};
