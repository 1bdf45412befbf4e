// The client's copies: spawn records checked and turned into frozen copies of the host's
// entities, name tags over the other players, and despawns.
#include <algorithm>
#include <cmath>
#include <optional>

#include "game/body/ragdoll_body.h"
#include "game/core/gun_build.h"
#include "game/core/layers.h"
#include "game/lan/lan_client.h"
#include "game/lan/lan_entity.h"
#include "game/lan/lan_puppet.h"
#include "game/lan/lan_session.h"
#include "game/lan/lan_text.h"
#include "game/modes/level.h"
#include "game/modes/mode_host.h"
#include "game/weapons/c4.h"
#include "game/weapons/grenade.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/label_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"

namespace {

using Json = nlohmann::json;

/// A whole number within lo..hi, or none.
std::optional<int64_t> whole(const Json& v, int64_t lo, int64_t hi) {
  // JSON may carry a whole number in integer or floating form, so both are read: 3 and 3.0 give 3,
  // while 3.5, text or a boolean gives none.
  if (v.is_number_integer()) {
    // Checked before the signed read, where 18446744073709551615 would turn into -1 and pass any
    // range that admits -1, such as a peer id's.
    if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) return std::nullopt;
    const int64_t i = v.get<int64_t>();
    if (i < lo || i > hi) return std::nullopt;
    return i;
  }
  if (!v.is_number_float()) return std::nullopt;
  const double d = v.get<double>();
  // The range is tested on the double, before the cast, because converting a double that does not
  // fit int64_t is undefined.
  if (!std::isfinite(d) || std::floor(d) != d || d < double(lo) || d > double(hi)) return std::nullopt;
  return int64_t(d);
}

// An absent key and a bad value both give none, so a caller with an optional key has to test its
// presence separately, as the player's colour does.
std::optional<int64_t> whole_at(const Json& r, const char* key, int64_t lo, int64_t hi) {
  const auto it = r.find(key);
  return it == r.end() ? std::nullopt : whole(*it, lo, hi);
}

/// Three finite numbers, or none.
std::optional<glm::vec3> vec3_at(const Json& r, const char* key) {
  const auto it = r.find(key);
  if (it == r.end() || !it->is_array() || it->size() != 3) return std::nullopt;
  glm::vec3 v;
  for (int i = 0; i < 3; ++i) {
    const Json& n = (*it)[size_t(i)];
    if (!n.is_number()) return std::nullopt;
    const double d = n.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    v[i] = float(d);
  }
  return v;
}

/// The transforms of a record: seven finite numbers a body, at most `MAX_BODIES` bodies, every
/// position within `FAR`; each quaternion normalised (a zero one reads as the identity).
std::optional<std::vector<float>> transforms(const Json& r) {
  const auto it = r.find("xf");
  if (it == r.end() || !it->is_array()) return std::nullopt;
  const size_t n = it->size();
  // With seven numbers a body, 14 entries are two bodies and 13 are refused, as is an empty list.
  if (n == 0 || n % LanEntity::XF_NUMBERS != 0 || n / LanEntity::XF_NUMBERS > LanEntity::MAX_BODIES)
    return std::nullopt;
  std::vector<float> xf(n);
  for (size_t i = 0; i < n; ++i) {
    const Json& v = (*it)[i];
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    // A value such as 1e39 is finite as a double but does not fit a float, so the limit is tested
    // before narrowing.
    if (!std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max())) return std::nullopt;
    xf[i] = float(d);
  }
  for (size_t b = 0; b < n; b += LanEntity::XF_NUMBERS) {
    float* v = xf.data() + b;
    if (glm::length(glm::vec3(v[0], v[1], v[2])) > LanClient::FAR) return std::nullopt;
    // The record holds x, y, z, w at 3 to 6, while this constructor takes w first; the write back
    // below keeps the record's order.
    glm::quat q(v[6], v[3], v[4], v[5]);
    const float len = glm::length(q);
    // The length is also infinite when huge components overflow while being squared; dividing by
    // that or by zero would leave no usable rotation.
    q = std::isfinite(len) && len > 0.0f ? q / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    v[3] = q.x, v[4] = q.y, v[5] = q.z, v[6] = q.w;
  }
  return xf;
}

// The position of the code in the table becomes the enum value, so LAN_ENTITY_CODES and
// LanEntityType must keep the same order.
std::optional<LanEntityType> type_of(const Json& r) {
  const auto it = r.find("t");
  if (it == r.end() || !it->is_string()) return std::nullopt;
  const std::string code = it->get<std::string>();
  for (size_t i = 0; i < LAN_ENTITY_CODES.size(); ++i)
    if (LAN_ENTITY_CODES[i] == code) return LanEntityType(i);
  return std::nullopt;
}

/// A frozen copy: kinematic, colliding with nothing, no update of its own, no interpolation.
void freeze(RigidBody& body) {
  // The collision layer is not touched here: a copy that must not be found by others has its layer
  // cleared by its own case in _build_copy.
  body.set_frozen(true);
  body.set_collision_mask(0);
  body.set_ticking(false);
  body.set_physics_interpolation(false);
}

}  // namespace

// Copies are added beside this node, not under it. The result is null while the node has no
// parent, which _spawn tests before it builds anything.
Node* LanClient::_root() const {
  return parent();
}

// The pointer leads into the map: it survives other entities coming and going, but not the removal
// of this id.
const LanClient::Entity* LanClient::entity(uint32_t id) const {
  const auto it = _entities.find(id);
  return it == _entities.end() ? nullptr : &it->second;
}

// Each record stands alone: a refused one is counted and those after it are still built.
void LanClient::on_spawn(const Json& records) {
  if (!records.is_array()) return;
  for (const Json& r : records) _spawn(r);
}

void LanClient::_spawn(const Json& r) {
  // Ids start at 1 because 0 in _own means that there is no own entity.
  const std::optional<int64_t> id = r.is_object() ? whole_at(r, "id", 1, UINT32_MAX) : std::nullopt;
  if (!id) {
    ++_refused.records;
    return;
  }
  // A repeated record leaves the existing copy and its samples as they are and is not counted.
  // This comes before the limit, so a repeat does not count as over it either.
  if (_entities.contains(uint32_t(*id))) return;
  if (_entities.size() >= MAX_COPIES) {
    ++_refused.over_limit;
    return;
  }
  const std::optional<LanEntityType> type = type_of(r);
  std::optional<std::vector<float>> xf = transforms(r);
  const std::optional<int64_t> mask = whole_at(r, "mask", 0, UINT32_MAX);
  // Everything common to the types is settled before _build_copy, which adds nodes to the scene; a
  // refusal after it would leave a node no entity owns.
  if (!type || !xf || !mask || !_root()) {
    ++_refused.records;
    return;
  }
  Entity e;
  e.type = *type;
  if (!_build_copy(r, *type, e)) {
    ++_refused.records;
    return;
  }
  Sample first;
  // Minus infinity sorts before every host time and is the mark is_spawn() looks for.
  first.t = -std::numeric_limits<double>::infinity();
  first.xf = std::move(*xf);
  first.mask = uint32_t(*mask);
  e.samples.push_back(std::move(first));
  Entity& kept = _entities[uint32_t(*id)] = std::move(e);
  // A record may carry peer -1, which is also _own_peer while unknown; without the last test those
  // two would match and a stranger would become the own player.
  if (kept.type == LanEntityType::PLAYER && kept.peer == _own_peer && _own_peer >= 0) _own = uint32_t(*id);
  // Placed at once: a copy whose chunks have not come yet stands where its record put it.
  _blend(kept, kept.samples[0], kept.samples[0], 0.0);
}

// Fills in the entity's node and its bodies in the order of the record's transforms. Each case
// finishes its checks before add_child, so false leaves nothing behind in the scene; a new case
// must do the same.
bool LanClient::_build_copy(const Json& r, LanEntityType type, Entity& e) {
  Node* root = _root();
  switch (type) {
    case LanEntityType::RAGDOLL: {
      const auto names = r.find("names");
      const auto look = r.find("look");
      const auto npc = r.find("npc");
      if (names == r.end() || !names->is_array() || names->size() > MAX_NAMES) return false;
      for (const Json& n : *names)
        if (!n.is_string() || RagdollBody::part_index(n.get<std::string>()) < 0) return false;
      if (npc != r.end() && !npc->is_boolean()) return false;
      auto puppet = std::make_unique<LanPuppet>();
      // The puppet is still outside the scene here, so a refused look simply destroys it.
      if (look != r.end() && !puppet->set_look(*look)) return false;
      if (npc != r.end() && npc->get<bool>()) puppet->add_to_group("npc");
      LanPuppet* p = root->add_child(std::move(puppet));
      e.node = Handle<Node>(p);
      // The order of the names pairs parts with transforms: the first name takes numbers 0 to 6,
      // the second 7 to 13.
      for (const Json& n : *names) e.bodies.emplace_back(p->part(n.get<std::string>()));
      return true;
    }
    case LanEntityType::GUN: {
      const std::optional<int64_t> kind = whole_at(r, "kind", 0, MAX_KIND);
      const auto build_at = r.find("build");
      // A record without a build gets the default one; a build that is present but does not parse
      // refuses the record.
      const std::optional<GunBuild> build =
          build_at == r.end() ? std::optional<GunBuild>(GunBuild{}) : GunBuild::from_json(*build_at);
      if (!kind || !build) return false;
      WeaponPickup* gun = root->add_child(std::make_unique<WeaponPickup>(int(*kind), *build));
      freeze(*gun);
      e.node = Handle<Node>(gun);
      e.bodies.emplace_back(gun);
      return true;
    }
    case LanEntityType::KATANA: {
      const std::optional<int64_t> index = whole_at(r, "index", 0, MAX_MELEE);
      if (!index) return false;
      auto body = std::make_unique<RigidBody>("Katana");
      body->add_child(Melee::build_model(int(*index)));
      std::unique_ptr<MeshInstance3D> trail = Melee::trail_mesh();
      trail->set_top_level(true);
      body->add_child(std::move(trail));
      body->set_collision_layer(0);
      RigidBody* k = root->add_child(std::move(body));
      freeze(*k);
      e.node = Handle<Node>(k);
      e.bodies.emplace_back(k);
      e.katana = std::make_unique<LanKatanaCopy>(k);
      // A missing key is passed on as a JSON null.
      e.katana->set_blood(r.value("blood", Json()), r.value("wet", Json()));
      return true;
    }
    case LanEntityType::GRENADE:
    case LanEntityType::C4: {
      std::unique_ptr<Grenade> made = type == LanEntityType::C4
                                          ? std::unique_ptr<Grenade>(std::make_unique<C4>())
                                          : std::make_unique<Grenade>();
      Grenade* g = root->add_child(std::move(made));
      // Without its own update its fuse never runs: the blast arrives as an effect.
      freeze(*g);
      g->set_collision_layer(0);
      g->set_contact_monitor(false);
      e.node = Handle<Node>(g);
      e.bodies.emplace_back(g);
      return true;
    }
    case LanEntityType::LEVEL: {
      // This type makes no node: it adopts the client's own arena body, which _freeze_arena has
      // dealt with on entering.
      const std::optional<int64_t> index = whole_at(r, "i", 0, INT32_MAX);
      Level* level = host() ? host()->host_level() : nullptr;
      if (!index || !level) return false;
      int at = 0;
      for (const auto& child : level->children()) {
        auto* body = dynamic_cast<RigidBody*>(child.get());
        if (!body) continue;
        // Only rigid bodies are counted. With children body, mesh, body, body and index 2, the
        // mesh is passed over and the fourth child is taken.
        if (at++ != *index) continue;
        e.node = Handle<Node>(body);
        e.bodies.emplace_back(body);
        return true;
      }
      return false;
    }
    case LanEntityType::BOX: {
      const std::optional<glm::vec3> size = vec3_at(r, "size"), center = vec3_at(r, "center");
      const std::optional<glm::vec3> color = vec3_at(r, "color");
      if (!size || !center || !color) return false;
      if (glm::any(glm::lessThan(*size, glm::vec3(BOX_MIN))) ||
          glm::any(glm::greaterThan(*size, glm::vec3(BOX_MAX))))
        return false;
      // This is a distance, not a limit per axis: a centre of (3, 3, 0) is about 4.24 away and
      // refused.
      if (glm::length(*center) > BOX_CENTER) return false;
      if (glm::any(glm::lessThan(*color, glm::vec3(0.0f))) ||
          glm::any(glm::greaterThan(*color, glm::vec3(1.0f))))
        return false;
      auto body = std::make_unique<RigidBody>("Piece");
      body->set_collision_layer(0);
      RigidBody* b = root->add_child(std::move(body));
      freeze(*b);
      e.node = Handle<Node>(b);
      e.bodies.emplace_back(b);
      // The piece's own meshes come from cutting the copy of its body as the host did.
      const auto cut = r.find("cut");
      // A cut that cannot be replayed does not refuse the record: the piece falls back to the
      // plain box below.
      e.cut = cut != r.end() && _replay_cut(*cut, b);
      if (e.cut) return true;
      auto mesh = std::make_unique<MeshInstance3D>(
          "Mesh", PrimitiveMesh::make(PrimitiveMesh::box(*size),
                                      Material::lit(glm::vec4(*color, 1.0f), BOX_ROUGHNESS)));
      // The offset goes on the mesh, so the body's origin stays the point the transforms place.
      mesh->set_position(*center);
      mesh->set_layers(Layers::R_BODY);
      b->add_child(std::move(mesh));
      return true;
    }
    case LanEntityType::PLAYER: {
      const std::optional<int64_t> peer = whole_at(r, "peer", -1, INT32_MAX);
      const auto name = r.find("name");
      const std::optional<int64_t> color = whole_at(r, "color", INT32_MIN, INT32_MAX);
      // Name and colour may be absent, but one of the wrong type refuses the record. The contains
      // test is what tells a bad colour from a missing one.
      if (!peer || (name != r.end() && !name->is_string()) || (r.contains("color") && !color)) return false;
      auto node = std::make_unique<SpatialNode>("NetPlayer");
      node->add_child(std::make_unique<SpatialNode>("Head"));
      SpatialNode* n = root->add_child(std::move(node));
      e.node = Handle<Node>(n);
      e.bodies.emplace_back(n);
      // The head must stay the first child, since it is fetched by index. It is the second body
      // and so takes the second seven numbers.
      e.bodies.emplace_back(static_cast<SpatialNode*>(n->children()[0].get()));
      e.peer = int(*peer);
      // The own player gets its two nodes but no name tag.
      if (e.peer == _own_peer && _own_peer >= 0) return true;
      const int n_colors = int(LanSession::COLORS.size());
      // The remainder of a negative number is negative in C++, hence the second step: with eight
      // colours, -1 would give -1, then 7, a valid index.
      const int c = int(((color.value_or(0) % n_colors) + n_colors) % n_colors);
      const glm::vec3 base = LanSession::COLORS[size_t(c)];
      const std::string text =
          name == r.end() ? std::string() : LanText::clean(name->get<std::string>(), NAME_CHARS);
      auto tag = std::make_unique<Label3D>(text, "NameTag");
      tag->font_size = TAG_FONT;
      tag->pixel_size = TAG_PIXEL;
      tag->outline_size = TAG_OUTLINE;
      tag->billboard = true;
      // Each channel moves 0.3 of its way to white: 0.5 becomes 0.65 and 1 stays 1.
      tag->modulate = glm::vec4(base + (glm::vec3(1.0f) - base) * TAG_LIGHTEN, 1.0f);
      // The tag is a child of the root, not of the player's node, so freeing that node does not
      // remove it; _forget frees it through this handle.
      e.tag = Handle<Label3D>(root->add_child(std::move(tag)));
      return true;
    }
  }
  // Reached by a type without a case above, whose record is then refused.
  return false;
}

void LanClient::on_despawn(const Json& ids) {
  if (!ids.is_array()) return;
  // An entry that is no valid id is skipped without being counted, and the rest are still handled.
  for (const Json& v : ids)
    if (const std::optional<int64_t> id = whole(v, 1, UINT32_MAX)) _forget(uint32_t(*id));
}

void LanClient::_forget(uint32_t id) {
  const auto it = _entities.find(id);
  if (it == _entities.end()) return;
  // The entry leaves the map before its nodes are queued for freeing, so lookups no longer find
  // the id, while the moved entity keeps the handles and the katana's state until the end of this
  // method.
  Entity e = std::move(it->second);
  _entities.erase(it);
  if (id == _own) _own = 0;
  if (Label3D* tag = e.tag.get()) tag->free_later();
  // For an arena body that is the client's own: the host removed it.
  if (Node* n = e.node.get(); n && !n->is_queued_for_deletion()) n->free_later();
}
