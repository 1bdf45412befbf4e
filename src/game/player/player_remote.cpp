#include "game/player/player_remote.h"

#include "game/ragdoll/active_ragdoll.h"

ActiveRagdoll* PlayerRemote::puppet() const {
  return _puppet.get();
}

void PlayerRemote::read_taps() {
  // Counters run on the remote; a tap is a counter that moved. The first one seen only primes
  // the action, and a counter that moved by several since the last record is one tap.
  _taps.clear();
  for (const auto& [action, n] : _in.taps) {
    const auto seen = _taps_seen.find(action);
    if (seen != _taps_seen.end() && seen->second != n) _taps.insert(action);
    _taps_seen[action] = n;
  }
}

void PlayerRemote::set_puppet(ActiveRagdoll* shown, std::vector<Handle<PhysicsBody>> rids) {
  _puppet = Handle<ActiveRagdoll>(shown);
  _puppet_rids = std::move(rids);
}
