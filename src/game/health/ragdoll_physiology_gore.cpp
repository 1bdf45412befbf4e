// RagdollPhysiology: the materials of raw gore and the worn gear that a bursting part throws off.
// Gore materials are the body's own, so x-ray fades them with the skin; gear keeps its own.

#include <algorithm>
#include <cmath>

#include "game/core/game.h"
#include "game/health/ragdoll_physiology.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"

namespace {

// A material made after the x-ray switch was turned on starts faded like the rest of the body.
std::shared_ptr<Material> body_material(RagdollBody& body, const glm::vec4& colour, float roughness) {
  auto m = Material::lit(colour, roughness);
  RagdollBody::_xray_fade(*m, Game::get().xray);
  body._fade_with_xray(m);
  return m;
}

}  // namespace

void RagdollPhysiology::_raw_mats() {
  if (!_flesh_mat) _flesh_mat = body_material(*this, FLESH_COLOR, FLESH_ROUGHNESS);
  if (!_bone_mat) _bone_mat = body_material(*this, BONE_COLOR, BONE_ROUGHNESS);
}

std::shared_ptr<Material> RagdollPhysiology::_organ_mat(Anatomy::Kind kind) {
  const size_t k = size_t(kind);
  if (k >= _organ_mats.size()) {
    _raw_mats();
    return _flesh_mat;
  }
  if (!_organ_mats[k]) {
    const glm::vec4 colour = kind == Anatomy::Kind::GUT ? GUT_LOOK : glm::vec4(Anatomy::color_of(kind), 1.0f);
    _organ_mats[k] = body_material(*this, colour, ORGAN_ROUGHNESS);
  }
  return _organ_mats[k];
}

RigidBody* RagdollPhysiology::_knock_off(MeshInstance3D* mesh, const glm::vec3& velocity) {
  if (!mesh || !mesh->mesh() || !mesh->parent()) return nullptr;
  // A wobbling mesh goes back to its undeformed transform first, so it does not fly off squashed.
  if (mesh->has_meta("rest")) {
    if (const auto* rest = std::get_if<Transform3D>(&mesh->get_meta("rest"))) mesh->set_transform(*rest);
    mesh->remove_meta("rest");
  }
  const Transform3D mesh_xf = mesh->global_transform();
  const Aabb box = mesh->mesh()->aabb();
  const glm::vec3 size = glm::max(box.size * mesh_xf.basis.scale(), glm::vec3(GEAR_SIDE_MIN));
  const float volume = size.x * size.y * size.z;

  auto made = std::make_unique<RigidBody>(mesh->name());
  made->set_collision_layer(L_PROPS);
  made->set_collision_mask(L_WORLD | L_PLAYER | L_RAGDOLL | L_PROPS);
  made->set_mass(std::clamp(volume * GEAR_DENSITY, GEAR_MASS_MIN, GEAR_MASS_MAX));
  made->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
  // No "ragdoll" metadata: rounds and blades take it for a loose prop, not for a body part.
  made->set_meta("gear", mesh->name());
  RigidBody* gear = add_child(std::move(made));
  gear->set_global_transform(Transform3D(mesh_xf.basis.orthonormalized(), mesh_xf.xform(box.center())));

  // Blood stains stay with the body; the pumpkin's light is a child of its mesh and comes along.
  mesh->set_overlay_material(nullptr);
  std::unique_ptr<Node> moved = mesh->parent()->remove_child(mesh);
  auto* held =
      gear->add_child(std::unique_ptr<MeshInstance3D>(static_cast<MeshInstance3D*>(moved.release())));
  held->set_global_transform(mesh_xf);

  gear->set_linear_velocity(velocity);
  gear->set_angular_velocity(
      glm::vec3(_rng.randfn(0.0f, 6.0f), _rng.randfn(0.0f, 6.0f), _rng.randfn(0.0f, 6.0f)));
  _knocked_gear.push_back(gear);
  return gear;
}
