// The clean-up of every tick: old corpses and long-loose guns go, so that a long match does
// not fill the arena with bodies to simulate and draw.
#include <algorithm>

#include "game/lan/lan_host.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/scene/scene.h"

namespace {

/// An entry whose node is gone or going.
bool gone(const Node* n) {
  return !n || n->is_queued_for_deletion();
}

}  // namespace

bool LanHost::_is_current_corpse(const ActiveRagdoll* r) const {
  for (const Seat& s : _players) {
    const Player* p = s.player.get();
    if (p && p->dead() && p->corpse() == r) return true;
  }
  return false;
}

void LanHost::_clean_corpses(double dt) {
  Scene* sc = scene();
  if (!sc) return;
  for (Node* n : sc->nodes_in_group("npc")) {
    auto* r = dynamic_cast<ActiveRagdoll*>(n);
    if (!r || gone(r) || !r->is_dead() || _is_current_corpse(r)) continue;
    auto it =
        std::find_if(_dead_times.begin(), _dead_times.end(), [r](const Timed& e) { return e.node == r; });
    if (it == _dead_times.end()) it = _dead_times.insert(_dead_times.end(), {Handle<Node>(r), 0.0});
    it->t += dt;
  }
  std::erase_if(_dead_times, [this](const Timed& e) {
    Node* n = e.node.get();
    return gone(n) || _is_current_corpse(dynamic_cast<ActiveRagdoll*>(n));
  });
  // Corpses past their time go; of the rest, the most recent 8 stay.
  auto free_entry = [](Timed& e) {
    e.node->free_later();
    e.t = -1.0;
  };
  for (Timed& e : _dead_times)
    if (e.t > CORPSE_T) free_entry(e);
  std::erase_if(_dead_times, [](const Timed& e) { return e.t < 0.0; });
  if (_dead_times.size() <= CORPSES) return;
  _order.clear();
  for (Timed& e : _dead_times) _order.push_back(&e);
  std::stable_sort(_order.begin(), _order.end(), [](const Timed* a, const Timed* b) { return a->t > b->t; });
  for (size_t i = 0; i < _order.size() - CORPSES; ++i) free_entry(*_order[i]);
  std::erase_if(_dead_times, [](const Timed& e) { return e.t < 0.0; });
}

void LanHost::_clean_guns(double dt) {
  Scene* sc = scene();
  if (!sc) return;
  for (Node* n : sc->nodes_in_group("weapon")) {
    auto* g = dynamic_cast<WeaponPickup*>(n);
    if (!g || gone(g)) continue;
    auto it =
        std::find_if(_loose_times.begin(), _loose_times.end(), [g](const Timed& e) { return e.node == g; });
    const bool loose = !g->holder.get() && !g->claimed_by.get();
    if (!loose) {
      // Held or claimed: it starts from 0 when it falls loose again.
      if (it != _loose_times.end()) it->t = -1.0;
      continue;
    }
    if (it == _loose_times.end()) it = _loose_times.insert(_loose_times.end(), {Handle<Node>(g), 0.0});
    it->t += dt;
  }
  std::erase_if(_loose_times, [](const Timed& e) { return e.t < 0.0 || gone(e.node.get()); });
  if (_loose_times.size() <= LOOSE_GUNS) return;
  _order.clear();
  for (Timed& e : _loose_times) _order.push_back(&e);
  std::stable_sort(_order.begin(), _order.end(), [](const Timed* a, const Timed* b) { return a->t > b->t; });
  for (size_t i = 0; i < _order.size() - LOOSE_GUNS; ++i) {
    Timed& e = *_order[i];
    if (e.t <= LOOSE_GUN_T) continue;
    e.node->free_later();
    e.t = -1.0;
  }
  std::erase_if(_loose_times, [](const Timed& e) { return e.t < 0.0; });
}
