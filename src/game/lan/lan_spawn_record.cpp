/*
 * Builds the JSON record that describes one entity for spawning it on a client. `build` writes the
 * keys common to all types, then `_add_type_keys` adds those of the entity's type, taken from its
 * scene node. `box_look` reduces a piece's meshes to one coloured box. `wielder_of` finds the
 * swing model behind a katana body, and `LanSlowState::collect` uses it too, so a blade's blood
 * comes from the same source at spawn and later.
 */
#include "game/lan/lan_spawn_record.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "game/lan/body_look.h"
#include "game/lan/lan_entity.h"
#include "game/modes/blade_zemro.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/aabb.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"

namespace {
using Json = nlohmann::json;

Json vec(const glm::vec3& v) {
  return Json::array({v.x, v.y, v.z});
}

Json bins(const Melee::Bins& b) {
  return Json(std::vector<float>(b.begin(), b.end()));
}

/// The mesh bounds of a child, moved by the child's own transform.
Aabb child_bounds(const MeshInstance3D& child) {
  const Aabb& box = child.mesh()->aabb();
  const Transform3D& xf = child.transform();
  // Starts inside out, so the first corner sets both ends.
  glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of `corner` pick the near or far side on x, y and z: 5 is binary 101, so far
    // x, near y, far z. All eight are needed because a rotation can make any corner the outermost.
    const glm::vec3 at =
        box.position + box.size * glm::vec3(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1);
    const glm::vec3 p = xf.xform(at);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return Aabb::from_min_max(lo, hi);
}

/// The albedo of the first surface's material, when it is a plain one (no program of its own).
std::optional<glm::vec3> plain_albedo(const MeshInstance3D& child) {
  // An override wins over the mesh's own material; a mesh with no surface has none to give.
  const Material* m = child.material_override()           ? child.material_override().get()
                      : child.mesh()->surface_count() > 0 ? child.mesh()->surface_material(0).get()
                                                          : nullptr;
  if (!m || m->shader) return std::nullopt;
  return glm::vec3(m->albedo);
}

// Accepts a number stored as either kind, cutting a double toward zero (2.9 gives 2). A missing
// key or another type reads as 0.
int64_t int_meta(const Node& node, const char* key) {
  const MetaValue& v = node.get_meta(key);
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return int64_t(*d);
  return 0;
}
}  // namespace

LanSpawnRecord LanSpawnRecord::build(const LanEntity& entity, std::span<const Seat> seats) {
  LanSpawnRecord r;
  // `read` fills the transforms and returns the mask, so it must run before either is put in the
  // record.
  r.mask_ = entity.read(r.xf_);
  r.record_["t"] = entity.code();
  r.record_["id"] = entity.id();
  r.record_["xf"] = r.xf_;
  r.record_["mask"] = r.mask_;
  r._add_type_keys(entity, seats);
  return r;
}

void LanSpawnRecord::_add_type_keys(const LanEntity& entity, std::span<const Seat> seats) {
  const Node* node = entity.node();
  // Without a node, the record keeps only the common keys.
  if (!node) return;
  switch (entity.type()) {
    case LanEntityType::RAGDOLL: {
      record_["names"] = entity.names();
      record_["npc"] = node->is_in_group("npc");
      if (const auto* ragdoll = dynamic_cast<const ActiveRagdoll*>(node))
        record_["look"] = BodyLook::of(*ragdoll).to_json();
      break;
    }
    case LanEntityType::GUN: {
      const auto* gun = dynamic_cast<const WeaponPickup*>(node);
      record_["kind"] = gun ? gun->kind : 0;
      record_["build"] = gun ? Json(gun->build.to_json()) : Json::object();
      break;
    }
    case LanEntityType::KATANA: {
      record_["index"] = int_meta(*node, "melee");
      // With no wielder found, both keys are left out instead of being sent as zeros.
      if (const Melee* melee = wielder_of(node, seats)) {
        record_["blood"] = bins(melee->blood);
        record_["wet"] = bins(melee->blood_wet);
      }
      break;
    }
    case LanEntityType::LEVEL:
      record_["i"] = entity.index();
      break;
    case LanEntityType::BOX: {
      const Look look = box_look(*node);
      record_["size"] = vec(look.size);
      record_["center"] = vec(look.center);
      record_["color"] = vec(look.color);
      if (!entity.cut().is_null()) record_["cut"] = entity.cut();
      break;
    }
    case LanEntityType::PLAYER: {
      const auto* player = dynamic_cast<const Player*>(node);
      // Stays -1 when no seat holds this player.
      int peer = -1;
      for (const Seat& seat : seats)
        if (player && seat.player == player) peer = seat.peer;
      record_["peer"] = peer;
      record_["name"] = player ? player->net_name() : std::string();
      record_["color"] = int_meta(*node, "lan_color");
      break;
    }
    case LanEntityType::C4:
    case LanEntityType::GRENADE:
      break;
  }
}

// Looks at direct children only and skips those without a mesh. With no mesh at all, the defaults
// of `Look` are returned.
LanSpawnRecord::Look LanSpawnRecord::box_look(const Node& piece) {
  Look look;
  std::optional<Aabb> bounds;
  for (const auto& c : piece.children()) {
    const auto* mesh = dynamic_cast<const MeshInstance3D*>(c.get());
    if (!mesh || !mesh->mesh()) continue;
    const Aabb b = child_bounds(*mesh);
    if (!bounds) {
      // Only the first mesh may set the colour. If its material isn't a plain one, the default
      // stays, even when a later mesh has a plain one.
      if (const auto albedo = plain_albedo(*mesh)) look.color = *albedo;
      bounds = b;
    } else {
      bounds = bounds->merged(b);
    }
  }
  if (bounds) {
    // Each side is raised to at least `MIN_SIDE`, so a flat piece still has thickness. The centre
    // comes from the bounds as measured.
    look.size = glm::max(bounds->size, glm::vec3(MIN_SIDE));
    look.center = bounds->center();
  }
  return look;
}

// Matches by the body's address, first among the seated players and then among the scene's "npc"
// nodes. The pointer returned still belongs to the wielder, so it must not be kept beyond the
// wielder's life.
const Melee* LanSpawnRecord::wielder_of(const Node* body, std::span<const Seat> seats) {
  if (!body) return nullptr;
  for (const Seat& seat : seats)
    if (seat.player && seat.player->melee() && seat.player->katana().body() == body)
      return seat.player->melee();
  const Scene* scene = body->scene();
  if (!scene) return nullptr;
  for (const Node* n : scene->nodes_in_group("npc")) {
    const auto* fighter = dynamic_cast<const BladeZemro*>(n);
    // A fighter without a swing model is passed over, and the search goes on.
    if (fighter && fighter->melee && fighter->katana.body() == body) return fighter->melee.get();
  }
  return nullptr;
}
