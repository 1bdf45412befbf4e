// The host's effect stream: the hook that turns every announcement into an entry, and the cut
// a piece carries into its spawn record.
#include <algorithm>

#include "game/core/game.h"
#include "game/lan/lan_host.h"

void LanHost::_fx_enter() {
  Game& game = Game::get();
  game.net_hook = [this](const std::string& kind, const nlohmann::json& args) { _fx.announce(kind, args); };
  game.net_hook_owner = id();
}

void LanHost::_fx_leave() {
  Game& game = Game::get();
  // Another node may have taken the hook since; that one stays.
  if (game.net_hook_owner != id()) return;
  game.net_hook = nullptr;
  game.net_hook_owner = {};
}

std::vector<nlohmann::json> LanHost::_fx_slices(bool any_peer) {
  if (any_peer) return _fx.flush();
  _fx.drop();
  return {};
}

bool LanHost::_record_cut(uint32_t piece, nlohmann::json cut) {
  const auto it = std::lower_bound(_entities.begin(), _entities.end(), piece,
                                   [](const LanEntity& e, uint32_t v) { return e.id() < v; });
  if (it == _entities.end() || it->id() != piece) return false;
  it->set_cut(std::move(cut));
  return true;
}
