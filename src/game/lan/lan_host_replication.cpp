// Replication on the host: the registry of entities, spawn records, despawn lists, snapshot
// chunks and the catch-up of a newly seated peer.

#include <algorithm>

#include "game/lan/lan_calls.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_session.h"
#include "game/modes/level.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {
using Json = nlohmann::json;
constexpr const char* NET_ID = "net_id";
}  // namespace

void LanHost::_replication_enter() {
  Scene* s = scene();
  if (!s) return;
  if (_watching) s->node_added.disconnect(_watching);
  _watching = s->node_added.connect(this, [this](Node* node) { _on_node_added(node); });
  _register_arena();
}

void LanHost::_register_arena() {
  Level* level = host() ? host()->host_level() : nullptr;
  if (!level) return;
  // Every machine builds the arena's bodies in the same order, so the index names them.
  int index = 0;
  for (const auto& child : level->children()) {
    if (!dynamic_cast<RigidBody*>(child.get())) continue;
    if (!child->has_meta(NET_ID)) register_entity(child.get(), LanEntityType::LEVEL).set_index(index);
    ++index;
  }
}

void LanHost::_on_node_added(Node* node) {
  if (!is_inside_tree() || node->has_meta(NET_ID)) return;
  if (const auto type = LanEntity::type_for(*node)) register_entity(node, *type);
}

LanEntity& LanHost::register_entity(Node* node, LanEntityType type) {
  const uint32_t id = _next_id++;
  node->set_meta(NET_ID, int64_t(id));
  return _entities.emplace_back(id, type, node);
}

void LanHost::register_player(Player* player) {
  if (player && !player->has_meta(NET_ID)) register_entity(player, LanEntityType::PLAYER);
}

const LanEntity* LanHost::entity_of(const Node* node) const {
  const auto* id = node ? std::get_if<int64_t>(&node->get_meta(NET_ID)) : nullptr;
  if (!id) return nullptr;
  const auto it = std::lower_bound(_entities.begin(), _entities.end(), *id,
                                   [](const LanEntity& e, int64_t v) { return int64_t(e.id()) < v; });
  return it != _entities.end() && int64_t(it->id()) == *id ? &*it : nullptr;
}

std::vector<LanSpawnRecord::Seat> LanHost::_seats() const {
  std::vector<LanSpawnRecord::Seat> seats;
  seats.reserve(_players.size());
  for (const Seat& s : _players)
    if (const Player* p = s.player.get()) seats.push_back({s.peer, p});
  return seats;
}

void LanHost::_replicate() {
  if (_net_tick % SNAP_TICKS == 0) _snapshot();
}

void LanHost::_sweep_registry() {
  _spawns = Json::array();
  const std::vector<LanSpawnRecord::Seat> seats = _seats();
  size_t kept = 0;
  for (size_t k = 0; k < _entities.size(); ++k) {
    LanEntity& e = _entities[k];
    if (!e.alive()) {
      // One that died before its first snapshot was never seen: nothing to take back.
      if (e.sent()) _despawns.push_back(e.id());
      continue;
    }
    if (!e.sent()) {
      const LanSpawnRecord record = LanSpawnRecord::build(e, seats);
      e.mark_sent(record.xf(), record.mask());
      _spawns.push_back(record.to_json());
    }
    if (kept != k) _entities[kept] = std::move(e);
    ++kept;
  }
  _entities.erase(_entities.begin() + long(kept), _entities.end());
}

void LanHost::_snapshot() {
  ++_snapshots;
  LanSession* s = session();
  const std::vector<int> peers = s ? s->ready_peers() : std::vector<int>{};
  _sweep_registry();
  const std::vector<Json> fx = _fx_slices(!peers.empty());
  if (peers.empty()) {
    // Nobody to tell, and nothing kept for later (the effect stream's entries went the same
    // way): a peer seated later is caught up from the registry instead.
    _despawns.clear();
    return;
  }
  if (!_spawns.empty()) s->send(peers, LanCalls::SPAWN, Json::array({_spawns}));
  if (!_despawns.empty()) s->send(peers, LanCalls::DESPAWN, Json::array({Json(_despawns)}));
  _despawns.clear();
  for (const ByteWriter& chunk : _chunks.write(_net_tick, _snapshots, _entities))
    s->send(peers, LanCalls::SNAP, Json::array({Json::binary(chunk.bytes())}));
  // Per peer, after the chunks: the effect slices in order, then the peer's own state.
  for (int peer : peers) {
    for (const Json& slice : fx) s->send(peer, LanCalls::FX, Json::array({slice}));
    _send_player_state(peer);
  }
}

void LanHost::catch_up(int peer) {
  LanSession* s = session();
  if (!s) return;
  const std::vector<LanSpawnRecord::Seat> seats = _seats();
  Json records = Json::array();
  Json level = Json::array();
  for (const LanEntity& e : _entities) {
    if (!e.alive()) continue;
    if (e.sent()) records.push_back(LanSpawnRecord::build(e, seats).to_json());
    if (e.type() == LanEntityType::LEVEL) level.push_back(e.index());
  }
  s->send(peer, LanCalls::SPAWN, Json::array({records}));
  s->send(peer, LanCalls::EVENT, Json::array({"level", level}));
}
