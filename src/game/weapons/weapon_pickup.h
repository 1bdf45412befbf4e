#pragma once
#include <vector>

#include "game/core/gun_build.h"
#include "game/core/layers.h"
#include "game/core/weapon_record.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/handle.h"

class OmniLight3D;
class SpatialNode;

/// The physical gun of the world: lies loose, is carried in a ragdoll's hand, dropped or thrown.
/// It knows its gun and build, counts its cartridges, takes its shapes and model from the gun's
/// layout and switches between a loose and a held collision set-up. Joins the group "weapon".
class WeaponPickup : public RigidBody {
 public:
  static constexpr uint32_t LAYER = Layers::PROPS;
  static constexpr uint32_t MASK = Layers::WORLD | Layers::PLAYER | Layers::RAGDOLL | Layers::PROPS;
  static constexpr float FRICTION = 0.8f;
  static constexpr float BOUNCE = 0.05f;
  /// The collision layer of anything held in hands; no mask of the game holds it.
  static constexpr uint32_t HELD_LAYER = Layers::HELD_GUN;
  static constexpr uint32_t HELD_MASK = Layers::WORLD;
  static constexpr float HELD_FRICTION = 0.3f;
  static constexpr glm::vec3 FLASH_COLOR{1.0f, 0.75f, 0.4f};
  static constexpr float FLASH_RANGE = 5.0f;
  static constexpr float FLASH_ENERGY = 3.0f;
  static constexpr double FLASH_FADE = 0.06;

  int kind = 0;  ///< the gun index
  GunBuild build;
  int ammo = 0;     ///< cartridges in the magazine
  int reserve = 0;  ///< spare cartridges
  Handle<Node> holder;
  /// A ragdoll on its way to take this gun.
  Handle<Node> claimed_by;
  /// kg m2 about the centre: mass x length^2 / 12, length the collision boxes' extent along z.
  float swing_inertia = 0.0f;

  /// A gun of this index fitted with this build; a pair that fails `Guns::check` is the gun
  /// `Guns::weapon` falls back to.
  explicit WeaponPickup(int gun_index = 0, GunBuild build = {});

  const WeaponRecord& weapon() const;
  /// No living holder, and cartridges left in the magazine or the reserve.
  bool is_free() const;
  /// World position of the model's "Muzzle" marker (the body's origin before the model is built).
  glm::vec3 muzzle() const;
  /// The way the gun points: its -z axis in world space.
  glm::vec3 barrel() const;
  glm::vec3 grip_point() const;
  glm::vec3 support_point() const;
  /// How far the muzzle lies ahead of the grip (m).
  float front() const;
  /// Taken by `by` (held set-up, woken), or dropped with none (loose set-up); clears the claim.
  void set_held(Node* by);
  /// Drops so far; a delayed `collide_again` passes the count it read at its drop.
  int drops() const { return drops_; }
  /// Ends the collision exceptions with those of `bodies` that still exist, when the gun is
  /// loose and `drop` is the latest drop (-1: whichever).
  void collide_again(const std::vector<Handle<PhysicsBody>>& bodies, int drop = -1);
  /// The muzzle flash, announced as "flash"; the light is made on the first one.
  void flash();

  int gun_index() const { return kind; }
  OmniLight3D* flash_light() const;

 protected:
  void on_enter_tree() override;

 private:
  void _loose();
  bool built_ = false;
  int drops_ = 0;
  Handle<SpatialNode> muzzle_;
  Handle<OmniLight3D> light_;
};
