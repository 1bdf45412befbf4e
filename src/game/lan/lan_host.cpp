#include "game/lan/lan_host.h"

#include <limits>

#include "game/lan/lan_session.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"

float LanHost::respawn_wait() const {
  const Player* p = host() ? host()->host_player() : nullptr;
  if (!p || !p->dead) return std::numeric_limits<float>::infinity();
  return p->_respawn_t;
}

void LanHost::request_respawn() {
  Player* p = host() ? host()->host_player() : nullptr;
  if (p && p->dead && respawn_wait() <= 0.0f) p->respawn_now();
}

void LanHost::on_enter_tree() {
  LanController::on_enter_tree();
  // From now on hellos are answered: the match is up.
  if (LanSession* s = session()) s->set_match_node(this);
  set_ticking(true);
  _replication_enter();
}

void LanHost::add_remote(int peer) {
  catch_up(peer);
}

void LanHost::tick(double) {
  _count_net_tick();
  _replicate();
}
