// Gun models: the node tree built from a gun's layout and look, and its frame boxes.
#include <array>

#include "game/core/block_mesh.h"
#include "game/weapons/guns.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/spatial_node.h"

namespace {
struct MaterialSpec {
  const char* name;
  glm::vec3 color;  // sRGB
  float metallic;
  float roughness;  // < 0: the renderer's default
  bool unshaded;
};

constexpr glm::vec3 rgb8(float r, float g, float b) {
  return {r / 255.0f, g / 255.0f, b / 255.0f};
}

// clang-format off
constexpr std::array<MaterialSpec, 14> MATERIALS{{
    {"metal",  {0.12f, 0.12f, 0.13f},  0.6f,  0.4f,  false},
    {"orange", {0.95f, 0.4f, 0.12f},   0.0f,  0.5f,  false},
    {"glass",  {0.1f, 0.2f, 0.3f},     0.9f,  0.1f,  false},
    {"dot",    {1.0f, 0.1f, 0.05f},    0.0f,  -1.0f, true},
    {"steel",  rgb8(52, 53, 57),       0.2f,  0.6f,  false},
    {"wood",   rgb8(138, 84, 45),      0.0f,  0.75f, false},
    {"plum",   rgb8(118, 52, 30),      0.0f,  0.6f,  false},
    {"groove", rgb8(150, 78, 52),      0.0f,  0.6f,  false},
    {"optic",  rgb8(38, 39, 42),       0.15f, 0.7f,  false},
    {"gray",   rgb8(73, 76, 84),       0.2f,  0.6f,  false},
    {"dark",   rgb8(63, 64, 69),       0.2f,  0.6f,  false},
    {"alloy",  rgb8(107, 110, 117),    0.0f,  0.65f, false},
    {"grip",   rgb8(42, 46, 50),       0.0f,  0.75f, false},
    {"tan",    rgb8(199, 144, 82),     0.0f,  0.7f,  false},
}};
// clang-format on

constexpr float kBevel = 0.001f;

// The fourteen materials of one model, in table order.
struct ModelMaterials {
  // Slot i belongs to row i of MATERIALS; `of` relies on that match.
  std::array<std::shared_ptr<Material>, MATERIALS.size()> m;

  ModelMaterials() {
    for (size_t i = 0; i < MATERIALS.size(); ++i) {
      const MaterialSpec& s = MATERIALS[i];
      const glm::vec4 c(s.color, 1.0f);
      if (s.unshaded) {
        m[i] = Material::unshaded(c);
      } else {
        m[i] = Material::lit(c, s.roughness, s.metallic);
      }
    }
  }
  // Compares names as text, row after row. A name the table lacks gets slot 0, "metal", so the
  // caller still has a material to set.
  const std::shared_ptr<Material>& of(const std::string& name) const {
    for (size_t i = 0; i < MATERIALS.size(); ++i)
      if (name == MATERIALS[i].name) return m[i];
    return m[0];
  }
};

// A marker: an empty spatial node at a point.
SpatialNode* marker(Node* parent, const char* name, const glm::vec3& at) {
  auto* n = parent->make_child<SpatialNode>(name);
  n->set_position(at);
  return n;
}
}  // namespace

std::shared_ptr<Mesh> Guns::_block_mesh(const LookBlock& b) {
  // The key holds size, bevel and end scales, but neither placement nor material. Blocks that
  // differ in just those two share one mesh, so the material has to be set on the instance, not on
  // the mesh.
  const MeshKey key{b.size.x, b.size.y, b.size.z, b.bevel, b.lo.x, b.lo.y, b.hi.x, b.hi.y};
  auto it = _block_meshes.find(key);
  if (it == _block_meshes.end())
    it = _block_meshes.emplace(key, BlockMesh::block(b.size, b.bevel, b.lo, b.hi)).first;
  return it->second;
}

// The caller owns the returned tree. `with_hands` turns shadows off, adds the hand, trigger and
// magazine markers, and gathers free magazine pieces under a node of their own, so they can move
// apart from the gun.
std::unique_ptr<SpatialNode> Guns::build_model(const WeaponRecord& w, bool with_hands) {
  // 1, 2.
  const GunLayout l = layout(w);
  auto root = std::make_unique<SpatialNode>(w.name);
  const ModelMaterials mats;
  const bool shadows = !with_hands;
  // 3. The moving parts at rest.
  std::vector<std::pair<std::string, SpatialNode*>> moving;
  for (const auto& [name, rest] : l.moving) {
    SpatialNode* n = marker(root.get(), name.c_str(), rest);
    // "base" keeps the rest position, which the node's own position no longer tells once the part
    // has moved.
    n->set_meta("base", rest);
    moving.emplace_back(name, n);
  }
  // An empty name, or one that is no moving part, falls back to the root.
  const auto node_of = [&](const std::string& name) -> SpatialNode* {
    for (const auto& [n, node] : moving)
      if (n == name) return node;
    return root.get();
  };
  // 4.
  const LayoutBox* mag_box = nullptr;
  // Takes the first "mag" box that hangs on no moving part; later ones don't change where MagHold
  // goes. The pointer reaches into l.parts, so `l` has to outlive it.
  for (const LayoutBox& b : l.parts)
    if (b.node.empty() && b.slot == "mag" && !mag_box) mag_box = &b;
  // Placed at the origin, so pieces under it keep their model coordinates. Null without hands or
  // without such a box, and then magazine pieces stay with the rest of the gun.
  SpatialNode* mag = with_hands && mag_box ? marker(root.get(), "Mag", glm::vec3(0.0f)) : nullptr;

  const auto dress = [&](MeshInstance3D* mi, const std::string& material, const std::string& slot) {
    mi->set_material_override(mats.of(material));
    const bool dot = material == "dot";
    if (dot) mi->set_name("Dot");
    mi->set_cast_shadow(shadows && !dot);
    if (!slot.empty()) mi->set_meta("slot", slot);
  };
  // 5. The look, when the gun has one; its blocks replace the boxes.
  const std::vector<LookBlock>& blocks = l.look ? *l.look : _look(w.id);
  // The layout's own look comes before the one found by the gun's id. A look that is present but
  // empty also leads to the plain boxes.
  if (!blocks.empty()) {
    auto* model = root->make_child<SpatialNode>("Model");
    for (const LookBlock& b : blocks) {
      // Blocks go under Mag or Model, not under the moving nodes, which get no meshes in this
      // branch.
      Node* parent = mag && b.slot == "mag" ? static_cast<Node*>(mag) : model;
      auto* mi = parent->make_child<MeshInstance3D>("Block", _block_mesh(b));
      mi->set_transform(b.placement);
      dress(mi, b.material, b.slot);
    }
  } else {
    // 6. The plain boxes, each with a mesh of its own.
    for (const LayoutBox& b : l.parts) {
      Node* parent = mag && b.node.empty() && b.slot == "mag" ? static_cast<Node*>(mag) : node_of(b.node);
      auto* mi = parent->make_child<MeshInstance3D>("Box", PrimitiveMesh::make(PrimitiveMesh::box(b.size)));
      mi->set_position(b.centre);
      dress(mi, b.material, b.slot);
    }
  }
  // 7. The markers the arms read.
  if (with_hands) {
    std::vector<ObjectId> hands;
    for (const HandMark& h : l.hands) {
      SpatialNode* parent = node_of(h.node);
      // A second hand under the same parent gets a name of its own; readers go by "hands".
      const bool taken = parent->find_child("Hand") != nullptr;
      SpatialNode* hand = marker(parent, taken ? "Hand2" : "Hand", h.pos);
      hand->set_meta("kind", h.kind);
      hands.push_back(hand->id());
    }
    root->set_meta("hands", std::move(hands));
    marker(root.get(), "Trigger", l.trigger);
    if (mag) {
      // A quarter of the height below the centre, halfway to the bottom: a box 0.2 high centred at
      // y -0.1 gives y -0.15.
      const glm::vec3 hold = mag_box->centre - glm::vec3(0.0f, mag_box->size.y / 4.0f, 0.0f);
      marker(mag, "MagHold", hold);
    }
  }
  // 8.
  marker(root.get(), "Muzzle", {0.0f, 0.01f, l.muzzle_z});
  return root;
}

std::vector<Guns::Box> Guns::boxes(const WeaponRecord& w) {
  const GunLayout l = layout(w);
  std::vector<Box> out;
  // A part's centre is relative to its moving node, so the node's rest position is added to reach
  // the model's frame. The boxes come from the layout even when a look replaces them in the model.
  for (const LayoutBox& b : l.parts)
    if (b.material != "dot") out.emplace_back(b.size, b.centre + l.rest_of(b.node));
  return out;
}

Aabb Guns::bounds(const WeaponRecord& w) {
  // `first` keeps the zero start values out of the result: one box of size 0.2 at 0.5 gives 0.4 to
  // 0.6, not 0 to 0.6. Without boxes both corners stay at the origin.
  glm::vec3 lo(0.0f), hi(0.0f);
  bool first = true;
  for (const Box& b : boxes(w)) {
    const glm::vec3 a = b.second - b.first * 0.5f, z = b.second + b.first * 0.5f;
    lo = first ? a : glm::min(lo, a);
    hi = first ? z : glm::max(hi, z);
    first = false;
  }
  return Aabb::from_min_max(lo, hi);
}
