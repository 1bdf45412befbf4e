// The looks of the body: its materials, the visible block of each part, the shirt colour and
// the x-ray fade.

#include <string>
#include <unordered_map>

#include "game/body/gear.h"
#include "game/body/ragdoll_body.h"
#include "game/core/block_mesh.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"

namespace {

// Gives each part a visible block mesh in one of five materials, which the body keeps in _mats and
// these values index. _make_materials has to run before _add_looks, which adds nothing while the
// list is short. The meshes are shared between bodies, but the materials belong to one body, so a
// shirt colour or an x-ray fade changes only that body.
enum BodyMaterial { SKIN, SHIRT, TROUSERS, SHOES, VISOR, MATERIAL_COUNT };

BodyMaterial material_of(Tissue kind) {
  switch (kind) {
    case Tissue::CHEST:
    case Tissue::ABDOMEN:
    case Tissue::UPPERARM:
      return SHIRT;
    case Tissue::PELVIS:
    case Tissue::THIGH:
    case Tissue::SHIN:
      return TROUSERS;
    case Tissue::FOOT:
      return SHOES;
    case Tissue::HEAD:
    case Tissue::FOREARM:
    case Tissue::HAND:
      return SKIN;
  }
  return SKIN;
}

// Built on first use, then shared by every visor.
std::shared_ptr<Mesh> visor_mesh() {
  static const std::shared_ptr<Mesh> mesh = PrimitiveMesh::make(PrimitiveMesh::box(RagdollBody::VISOR_SIZE));
  return mesh;
}

MeshInstance3D* add_look(RigidBody& body, const char* name, std::shared_ptr<Mesh> mesh, const glm::vec3& at,
                         std::shared_ptr<Material> material) {
  auto look = std::make_unique<MeshInstance3D>(name, std::move(mesh));
  look->set_position(at);
  look->set_layers(RagdollBody::BODY_RENDER_LAYER);
  look->set_material_override(std::move(material));
  return body.add_child(std::move(look));
}

}  // namespace

// Meshes are built once per key and stay in a static cache. An unknown key returns null and is not
// remembered.
std::shared_ptr<Mesh> RagdollBody::look_mesh(std::string_view key) {
  static std::unordered_map<std::string, std::shared_ptr<Mesh>> cache;
  auto it = cache.find(std::string(key));
  if (it != cache.end()) return it->second;
  const LookRow* row = look_row(key);
  if (!row) return nullptr;
  std::shared_ptr<Mesh> mesh = BlockMesh::block(row->size, row->bevel, row->lo, row->hi);
  cache.emplace(std::string(key), mesh);
  return mesh;
}

// The push order must match BodyMaterial, because _add_looks indexes the list by it. _shirt_mat is
// a second handle to the shirt entry, kept for recolouring.
void RagdollBody::_make_materials() {
  _mats.clear();
  _mats.push_back(Material::lit(glm::vec4(SKIN_COLOR, 1.0f), 0.55f));
  _shirt_mat = Material::lit(glm::vec4(_shirt_color(), 1.0f), 0.55f);
  _mats.push_back(_shirt_mat);
  _mats.push_back(Material::lit(glm::vec4(TROUSERS_COLOR, 1.0f), 0.75f));
  _mats.push_back(Material::lit(glm::vec4(SHOES_COLOR, 1.0f), 0.6f));
  _mats.push_back(Material::lit(glm::vec4(VISOR_COLOR, 1.0f), 0.1f));
}

void RagdollBody::_add_looks(int part, RigidBody& body) {
  assert(valid_part(part));
  if (_mats.size() < MATERIAL_COUNT) return;
  const Tissue kind = TISSUE_OF[part];
  add_look(body, "Look", look_mesh(_tissue_kind(part)), _block_xf[part].origin, _mats[material_of(kind)]);
  // Only the head carries the two extra looks, neck and visor.
  if (kind != Tissue::HEAD) return;
  add_look(body, "Neck", look_mesh("neck"), look_row("neck")->offset, _mats[SKIN]);
  add_look(body, "Visor", visor_mesh(), VISOR_AT, _mats[VISOR]);
}

void RagdollBody::set_personality(Personality p) {
  personality_ = p;
  // The old alpha is kept, so a recolour during x-ray does not make the shirt opaque again.
  if (_shirt_mat) _shirt_mat->albedo = glm::vec4(_shirt_color(), _shirt_mat->albedo.w);
}

// Mode and alpha change together; leaving x-ray restores full opacity.
void RagdollBody::_xray_fade(Material& m, bool on) {
  m.transparency = on ? Transparency::ALPHA : Transparency::OPAQUE;
  m.albedo.w = on ? XRAY_ALPHA : 1.0f;
}

// The anatomy is switched along with the fade, after every material of the body.
void RagdollBody::_on_xray(bool on) {
  for (const std::shared_ptr<Material>& m : _mats) _xray_fade(*m, on);
  _anatomy_xray(on);
}
