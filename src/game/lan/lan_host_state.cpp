// What the host tells each peer besides the bodies' motion: the peer's own player with every
// snapshot, and the slow state twice a second.
#include "game/lan/lan_calls.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_session.h"
#include "game/lan/lan_slow_state.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/weapons/weapon_pickup.h"

namespace {
using Json = nlohmann::json;
}  // namespace

// An id of 0 means no entity: it stands for a null node, one queued for deletion, or one whose
// "net_id" is not an integer from 1 to UINT32_MAX. The range is tested before the cast, so
// 4294967296 gives 0 by rule and not by wrapping.
uint32_t LanHost::_id_of(const Node* node) {
  if (!node || node->is_queued_for_deletion()) return 0;
  const auto* id = std::get_if<int64_t>(&node->get_meta("net_id"));
  return id && *id > 0 && *id <= int64_t(UINT32_MAX) ? uint32_t(*id) : 0;
}

std::optional<LanPlayerState> LanHost::player_state(int peer) const {
  const Player* p = player_of(peer);
  if (!p || p->is_queued_for_deletion()) return std::nullopt;
  const PlayerBody* body = p->body();
  const uint32_t body_id = body && !body->is_dead() ? _id_of(body) : 0;
  // A non-zero body_id implies a non-null body, which the dereference relies on. A dead body
  // therefore reports no gun either, while the corpse's id is looked up independently.
  const uint32_t gun_id = body_id ? _id_of(body->gun.get()) : 0;
  return LanPlayerState::of(*p, body_id, _id_of(p->corpse()), gun_id, wait_of(p));
}

void LanHost::_send_player_state(int peer) {
  LanSession* s = session();
  if (!s) return;
  if (const std::optional<LanPlayerState> state = player_state(peer))
    s->send(peer, LanCalls::ME, Json::array({state->to_json()}));
}

LanSlowState LanHost::slow_state() const {
  return LanSlowState::collect(_entities, _seats(), list_entries());
}

void LanHost::_slow_step() {
  // 1.
  _update_list();
  // 2.
  LanSession* s = session();
  // No session gives an empty list, so the return below also covers a null s.
  const std::vector<int> peers = s ? s->ready_peers() : std::vector<int>{};
  if (peers.empty()) return;
  // 3. and 4.
  s->send(peers, LanCalls::SLOW, Json::array({slow_state().to_json()}));
}
