#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <utility>
#include <vector>

#include "game/core/layers.h"
#include "game/health/slicer.h"
#include "platform/math/transform3d.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/handle.h"

class Material;
class MeshInstance3D;
class Rng;

/// A loose chunk of a body: a box chunk of skin, flesh and bone, or a piece filled by a cut. It
/// squashes and dents when it lands, leaves at most two blood splats, settles for good after 6 s,
/// can be hit and cut again, and belongs to a population capped by the blood level, the oldest
/// shrinking away first.
class Gib : public RigidBody {
 public:
  static constexpr int SPLATS = 2;
  /// Age after which it no longer reacts to landings (s).
  static constexpr float QUIET_AFTER = 6.0f;
  /// Least landing speed for a splat (m/s).
  static constexpr float SPLAT_SPEED = 1.5f;
  /// Least landing speed for a wobble (m/s).
  static constexpr float SQUASH_SPEED = 1.0f;
  /// Wobble amplitude per m/s of landing speed.
  static constexpr float SQUASH_PER = 0.05f;
  static constexpr float SQUASH_MOST = 0.35f;
  /// Dent per m/s of landing speed.
  static constexpr float DENT_PER = 0.015f;
  /// Largest total dent.
  static constexpr float DENT_MOST = 0.15f;
  static constexpr float WOBBLE_HZ = 9.0f;
  /// Wobble decay (1/s).
  static constexpr float WOBBLE_DAMP = 10.0f;

  static constexpr uint32_t L_WORLD = Layers::WORLD;
  static constexpr uint32_t L_PLAYER = Layers::PLAYER;
  static constexpr uint32_t L_RAGDOLL = Layers::RAGDOLL;
  static constexpr uint32_t L_PROPS = Layers::PROPS;
  static constexpr float FRICTION = 0.9f;
  static constexpr float BOUNCE = 0.05f;
  static constexpr float LINEAR_DAMP = 0.1f;   // 1/s
  static constexpr float ANGULAR_DAMP = 1.5f;  // 1/s
  static constexpr int MAX_CONTACTS = 2;
  /// Least mass of either piece after a cut (kg).
  static constexpr float CUT_MIN_MASS = 0.03f;
  /// The plain colour of the cut faces of a box chunk.
  static constexpr glm::vec4 CUT_COLOR{0.45f, 0.04f, 0.05f, 1.0f};
  /// How long a culled gib takes to shrink away (s), and to what scale.
  static constexpr float VANISH_TIME = 0.5f;
  static constexpr float VANISH_SCALE = 0.01f;

  Gib();
  ~Gib() override;

  /// Builds a box chunk of `size` (m): skin outside, flesh showing on the side `inward` (in the
  /// gib's frame) pointed to inside the body, a bone rod when `bone` is given. Call before it
  /// enters the scene; a size that is not finite and positive builds nothing.
  void setup(const glm::vec3& size, const std::shared_ptr<Material>& skin,
             const std::shared_ptr<Material>& flesh, const std::shared_ptr<Material>& bone,
             const glm::vec3& inward, Rng& rng);
  /// Physics only, with the materials of its cut faces; `split` of `Slicer` fills it.
  void prepare_cut(const std::shared_ptr<Material>& flesh, const std::shared_ptr<Material>& bone);
  /// Finishes a cut gib: rest transforms and size from its new convex shape.
  void cut_done();
  /// Slices this gib by a world plane; the new piece, or null when the cut was refused.
  Gib* cut(const Slicer::Plane& plane);
  /// A bullet or shrapnel passing through at a world point.
  void hit(const glm::vec3& at, const glm::vec3& dir, float impulse);
  /// Shrinks away and is freed.
  void _vanish();

  /// A contact began: a landing (called by the contact reports).
  void _on_hit(PhysicsBody* other);

  /// Never culled (gut links).
  bool keep = false;

  int _splats = SPLATS;
  float _t = 0.0f;  ///< age, s
  /// Velocity at the last physics tick, so a contact sees the speed before the impact.
  glm::vec3 _vel{0.0f};
  float _splat_size = 0.2f;  // m
  glm::vec3 _size{0.1f};     ///< the chunk's extents, m
  /// Mesh children and their undeformed local transforms.
  std::vector<std::pair<Handle<MeshInstance3D>, Transform3D>> _rest;
  Basis _dent;                   ///< accumulated squash
  glm::vec3 _dent_at{0.0f};      ///< accumulated offset of the meshes, m
  float _dented = 0.0f;          ///< total dent so far
  glm::vec3 _wob_axis{0, 1, 0};  ///< unit, local frame
  float _wob_amp = 0.0f;
  float _wob_t = 0.0f;
  /// The materials of its cut faces (flesh, bone), once prepared for cutting.
  std::pair<std::shared_ptr<Material>, std::shared_ptr<Material>> _cut_mats;
  bool _has_cut_mats = false;
  bool _box_chunk = false;
  bool _vanishing = false;
  /// Settled: no more per-tick work or contact reports.
  bool _settled = false;

  /// The loose gibs in the scene, oldest first.
  static std::vector<Handle<Gib>>& loose();
  /// Squash along unit a by s: shorter by s along a, wider by s/2 across.
  static Basis squash(const glm::vec3& a, float s);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void tick(double dt) override;

 private:
  void _physics();
  void _note_rest();
  void _apply_wobble(float s);
  void _settle();
  /// A box mesh child of `size` at `at` (with the basis `b`).
  MeshInstance3D* _block(const glm::vec3& size, const std::shared_ptr<Material>& material,
                         const Transform3D& at);
};
