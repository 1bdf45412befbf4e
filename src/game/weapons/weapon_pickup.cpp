#include "game/weapons/weapon_pickup.h"

#include <memory>

#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"

namespace {
// A stand-in gun: a slim box, barrel along -Z.
const glm::vec3 kGunSize{0.06f, 0.16f, 0.6f};
constexpr float kGunMass = 2.5f;
}  // namespace

WeaponPickup::WeaponPickup(int gun_index, GunBuild build)
    : RigidBody("WeaponPickup"), gun_index_(gun_index), build_(std::move(build)) {
  set_collision_layer(LAYER);
  set_collision_mask(MASK);
  set_mass(kGunMass);
  make_child<CollisionShape>(std::make_shared<BoxShape>(kGunSize));
  static const auto mesh = PrimitiveMesh::make(PrimitiveMesh::box(kGunSize),
                                               Material::lit({0.12f, 0.12f, 0.13f, 1.0f}, 0.5f, 0.4f));
  make_child<MeshInstance3D>("Look", mesh);
}

void WeaponPickup::on_enter_tree() {
  RigidBody::on_enter_tree();
  add_to_group("weapon");
}
