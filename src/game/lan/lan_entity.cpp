/*
 * Turns a game node into a fixed list of bodies, writes them as numbers for a snapshot and tells
 * whether they need sending. The bodies are looked up at the first request and keep their index
 * from then on, even when one vanishes. `read` yields the transforms and a visibility mask, `due`
 * compares them with the values last stored, and `take` or `mark_sent` stores new ones. Without
 * that last step, `due` goes on comparing with old values.
 */
#include "game/lan/lan_entity.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "game/core/enum_names.h"
#include "game/health/gib.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/c4.h"
#include "game/weapons/grenade.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/rigid_body.h"

namespace {
const glm::vec3 UP(0.0f, 1.0f, 0.0f);
const glm::vec3 RIGHT(1.0f, 0.0f, 0.0f);

void put(std::vector<float>& xf, const glm::vec3& p, const glm::quat& q) {
  // Seven numbers a body with w last, the order in which the client's `_blend` reads them.
  xf.insert(xf.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
}

/// The rotation of a body's world basis. A body's basis is a rotation up to float drift (and a
/// scale, on a scaled node): its columns brought back to unit length are enough, with no full
/// orthonormalisation, which would cost most of a snapshot's time.
glm::quat rotation_of(const glm::mat3& m) {
  const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
  glm::mat3 unit;
  for (int c = 0; c < 3; ++c) {
    const float len = glm::length(m[c]);
    if (!(len > 0.0f)) return identity;  // a degenerate (or not finite) basis has no rotation
    unit[c] = m[c] / len;
  }
  const glm::quat q = glm::quat_cast(unit);
  const float n = glm::length(q);
  return n > 0.0f ? q / n : identity;
}

bool is_loose_piece(const Node& node) {
  // A direct child of a ragdoll is loose when it is not marked as a part, or is marked as a bit as
  // well.
  return dynamic_cast<const ActiveRagdoll*>(node.parent()) &&
         (!node.has_meta("part") || node.has_meta("bit"));
}
}  // namespace

LanEntity::LanEntity(uint32_t id, LanEntityType type, Node* node) : id_(id), type_(type), node_(node) {}

std::optional<LanEntityType> LanEntity::type_for(const Node& node) {
  if (dynamic_cast<const ActiveRagdoll*>(&node)) return LanEntityType::RAGDOLL;
  // Ragdolls are tested before this line, since whatever is no rigid body ends here. A player is
  // never found this way: its type has to be given to the constructor.
  if (!dynamic_cast<const RigidBody*>(&node)) return std::nullopt;
  if (dynamic_cast<const WeaponPickup*>(&node)) return LanEntityType::GUN;
  if (node.has_meta("melee")) return LanEntityType::KATANA;
  if (dynamic_cast<const C4*>(&node)) return LanEntityType::C4;
  if (dynamic_cast<const Grenade*>(&node)) return LanEntityType::GRENADE;
  if (dynamic_cast<const Gib*>(&node) || is_loose_piece(node)) return LanEntityType::BOX;
  return std::nullopt;
}

std::string_view LanEntity::code() const {
  return enum_name(LAN_ENTITY_CODES, type_);
}

bool LanEntity::alive() const {
  const Node* n = node_.get();
  return n && n->is_inside_tree() && !n->is_queued_for_deletion();
}

void LanEntity::_resolve() const {
  if (resolved_) return;
  resolved_ = true;
  Node* n = node_.get();
  if (type_ == LanEntityType::RAGDOLL) {
    const auto* ragdoll = dynamic_cast<const ActiveRagdoll*>(n);
    for (size_t i = 0; i < RagdollBody::PART_COUNT; ++i) {
      // A missing part still takes its slot, so index i means the same part in the transforms, the
      // mask and the names.
      bodies_.emplace_back(ragdoll ? ragdoll->part(i) : nullptr);
      names_.emplace_back(RagdollBody::PART_NAMES[i]);
    }
  } else if (type_ == LanEntityType::PLAYER) {
    const auto* player = dynamic_cast<const Player*>(n);
    bodies_.emplace_back(player);
    bodies_.emplace_back(player ? player->head() : nullptr);
  } else {
    bodies_.emplace_back(dynamic_cast<const SpatialNode*>(n));
  }
}

size_t LanEntity::body_count() const {
  _resolve();
  return bodies_.size();
}

const std::vector<std::string>& LanEntity::names() const {
  _resolve();
  return names_;
}

uint32_t LanEntity::read(std::vector<float>& xf) const {
  _resolve();
  xf.clear();
  uint32_t mask = 0;
  const auto* player = type_ == LanEntityType::PLAYER ? dynamic_cast<const Player*>(node_.get()) : nullptr;
  for (size_t i = 0; i < bodies_.size(); ++i) {
    const SpatialNode* body = bodies_[i].get();
    if (!body) {
      // A missing body is written as the origin without rotation and its mask bit stays clear,
      // which keeps the later bodies in place.
      put(xf, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
      continue;
    }
    // One bit a body, so the mask has room for 32.
    if (body->is_inside_tree() && body->is_visible_in_tree()) mask |= 1u << i;
    if (player) {
      // The view, not the bodies' bases: the capsule never pitches, the head carries the kick.
      const glm::quat yaw = glm::angleAxis(player->yaw(), UP);
      put(xf, body->global_position(), i == 0 ? yaw : yaw * glm::angleAxis(player->pitch(), RIGHT));
    } else {
      const Transform3D& g = body->global_transform();
      put(xf, g.origin, rotation_of(g.basis.m));
    }
  }
  return mask;
}

bool LanEntity::due(uint64_t snapshot, std::span<const float> xf, uint32_t mask) const {
  // The id spreads the regular resends over the snapshots: with `KEY_EVERY` at 10, id 3 is due at
  // snapshot 7 and id 4 at 6.
  if ((snapshot + id_) % KEY_EVERY == 0) return true;
  if (int64_t(mask) != mask_ || xf.size() != last_.size()) return true;
  // The comparison is with the stored values, not the previous reading, so a slow drift adds up
  // until it passes `MOVED`.
  for (size_t i = 0; i < xf.size(); ++i)
    if (std::fabs(xf[i] - last_[i]) > MOVED) return true;
  return false;
}

void LanEntity::take(std::span<const float> xf, uint32_t mask) {
  last_.assign(xf.begin(), xf.end());
  mask_ = mask;
}

void LanEntity::mark_sent(std::span<const float> xf, uint32_t mask) {
  sent_ = true;
  take(xf, mask);
}
