#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/lan/lan_entity_type.h"
#include "platform/scene/handle.h"
#include "platform/scene/node.h"
#include "platform/scene/spatial_node.h"

/// The host's registry entry of one replicated entity: its id (also the node's "net_id"
/// metadata), its type, its node and bodies, and what was last sent of it. The bodies are found
/// at the first read and kept; a body freed since reads as gone.
///
/// A body's transform is seven numbers: the world position (m), then the unit quaternion x, y, z,
/// w of its world basis. A player's are built from its view instead: the capsule turned by the
/// yaw, the head by the yaw and then the pitch about the right axis. A body that no longer exists
/// reads as the origin and the identity, its mask bit clear.
class LanEntity {
 public:
  /// Every entity is sent at least once in this many snapshots (once a second at 40 a second),
  /// whether it changed or not: a client that lost a chunk or joined late is never stale longer.
  static constexpr uint32_t KEY_EVERY = 40;
  /// A change of any transform number larger than this is sent (m, and quaternion units): 2 mm
  /// is below what a viewer sees, and comparing with what was last sent lets a slow drift add up.
  static constexpr float MOVED = 0.002f;
  /// Numbers a body's transform takes.
  static constexpr size_t XF_NUMBERS = 7;
  /// Bodies an entity can have: one bit each in the 32-bit mask.
  static constexpr size_t MAX_BODIES = 32;

  LanEntity(uint32_t id, LanEntityType type, Node* node);

  /// The type a node entering the scene is registered as, by the first rule that fits: a
  /// ragdoll, a world gun, a body with "melee" metadata, a C4 charge (before the grenade, a C4
  /// being one), a frag grenade, a gib or a loose body of a ragdoll (no "part" metadata, or
  /// "bit" metadata). Anything else, a ragdoll's own parts among it, is none.
  static std::optional<LanEntityType> type_for(const Node& node);

  uint32_t id() const { return id_; }
  LanEntityType type() const { return type_; }
  std::string_view code() const;
  /// The registered node, null once freed.
  Node* node() const { return node_.get(); }
  /// The node exists, is in the scene and is not being freed.
  bool alive() const;

  /// "lvl" only: the index among the arena's rigid bodies (-1 otherwise).
  int index() const { return index_; }
  void set_index(int i) { index_ = i; }
  /// "box" only: the cut the piece came from, or null.
  const nlohmann::json& cut() const { return cut_; }
  void set_cut(nlohmann::json cut) { cut_ = std::move(cut); }

  /// Whether its spawn record has been built.
  bool sent() const { return sent_; }
  /// The transforms last sent (empty before the first).
  const std::vector<float>& last() const { return last_; }
  /// The mask last sent, -1 before the first.
  int64_t mask() const { return mask_; }

  /// Reads every body, in body order, into `xf` (seven numbers a body) and returns the mask:
  /// bit i set while body i exists and is visible in the tree.
  uint32_t read(std::vector<float>& xf) const;
  /// The bodies' count (found on the first call).
  size_t body_count() const;
  /// "rd" only: the part names in body order (found on the first call).
  const std::vector<std::string>& names() const;
  /// Whether a read is sent in snapshot number `snapshot`: its key frame ((snapshot + id) a
  /// multiple of `KEY_EVERY`), a changed mask or length, or a number moved more than `MOVED`.
  bool due(uint64_t snapshot, std::span<const float> xf, uint32_t mask) const;
  /// A read went out: it is what the next reads are compared with.
  void take(std::span<const float> xf, uint32_t mask);
  /// Its spawn record was built from this read.
  void mark_sent(std::span<const float> xf, uint32_t mask);

 private:
  /// Finds the bodies and the names, once: a cache that the first read fills, so reading stays
  /// a look that changes nothing that is sent.
  void _resolve() const;

  uint32_t id_;
  LanEntityType type_;
  Handle<Node> node_;
  mutable bool resolved_ = false;
  mutable std::vector<Handle<SpatialNode>> bodies_;
  mutable std::vector<std::string> names_;
  std::vector<float> last_;
  int64_t mask_ = -1;
  bool sent_ = false;
  int index_ = -1;
  nlohmann::json cut_;
};
