#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "game/lan/lan_controller.h"
#include "game/lan/lan_entity.h"
#include "game/lan/lan_snapshot_chunk.h"
#include "game/lan/lan_spawn_record.h"

class Player;

/// Stand-in for the host side of a LAN match: it answers the respawn questions and takes the
/// LAN session's match traffic from the moment it enters the scene.
class LanHost : public LanController {
 public:
  explicit LanHost(ModeHost* host) : LanController(host) {}

  float respawn_wait() const override;
  void request_respawn() override;

 protected:
  void on_enter_tree() override;

  // Replication
 public:
  /// Physics ticks between snapshots: 40 snapshots a second at 120 ticks a second (a client
  /// derives its snapshot interval from it).
  static constexpr uint32_t SNAP_TICKS = 3;

  /// Registers `node` as an entity of `type` under the next id (never reused in a match); the
  /// node keeps the id as its "net_id" metadata.
  LanEntity& register_entity(Node* node, LanEntityType type);
  /// Registers a seated player as "pl" (seating calls it).
  void register_player(Player* player);
  /// The catch-up of a newly seated peer: one `_s_spawn` with a fresh record of every alive
  /// entity already spawned, in id order, then the event "level" with the index of every alive
  /// arena body.
  void catch_up(int peer);

  /// The registry in id order.
  const std::vector<LanEntity>& entities() const { return _entities; }
  /// The entity of a node (by its "net_id"), or null.
  const LanEntity* entity_of(const Node* node) const;
  /// Physics ticks since the node entered the scene: every chunk's first four bytes.
  uint32_t net_tick() const { return _net_tick; }
  /// Snapshots taken so far (the first is number 1).
  uint64_t snapshots() const { return _snapshots; }

  void add_remote(int peer) override;

 protected:
  void tick(double dt) override;

 private:
  /// Watches the scene for nodes entering, registers the arena's rigid bodies as "lvl" in child
  /// order, and (until seating does) the host's own player.
  void _replication_enter();
  void _on_node_added(Node* node);
  void _register_arena();
  /// The tick's count, at its start: also while the match waits.
  void _count_net_tick() { ++_net_tick; }
  /// The snapshot step, on every tick that is a multiple of `SNAP_TICKS` once the match runs.
  void _replicate();
  void _snapshot();
  /// Drops the entities no longer alive (their ids despawned when they had been spawned) and
  /// builds the spawn records of those not spawned yet, into `_spawns`.
  void _sweep_registry();
  /// The seated players with their peer ids, in seating order.
  std::vector<LanSpawnRecord::Seat> _seats() const;

  std::vector<LanEntity> _entities;
  uint32_t _next_id = 1;
  uint32_t _net_tick = 0;
  uint64_t _snapshots = 0;
  uint64_t _watching = 0;  ///< the node watcher's connection, 0 when none
  nlohmann::json _spawns = nlohmann::json::array();
  std::vector<uint32_t> _despawns;
  LanSnapshotChunk _chunks;
};
