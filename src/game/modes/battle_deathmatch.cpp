// The deathmatch: each team hunts the other, every death scores for the other side whatever
// caused it, a fighter down too long is taken out of action, the dead come back a few seconds
// later near where their team was placed, and only the newest corpses are kept.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/core/game.h"
#include "game/modes/battle.h"
#include "game/modes/battle_setup.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/nav/nav_map.h"
#include "platform/scene/scene.h"

namespace {

using Order = ActiveRagdoll::Order;

// Height is left out, so a fighter on a ledge straight above another is at distance 0.
float across(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

glm::vec3 spot_of(const FighterSpec& s) {
  const auto it = s.find("pos");
  // A missing or malformed position reads as the origin.
  if (it == s.end() || !it->is_array() || it->size() != 3) return glm::vec3(0.0f);
  return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

int team_of(const FighterSpec& s) {
  const auto it = s.find("team");
  // A missing team, or one not stored as an integer, counts as team 0.
  return it != s.end() && it->is_number_integer() ? it->get<int>() : 0;
}

bool living(const ActiveRagdoll* r) {
  return r && !r->is_queued_for_deletion() && !r->is_dead();
}

}  // namespace

// ---- the start --------------------------------------------------------------------------------

void Battle::_start_deathmatch() {
  // 1.
  _score = {0, 0};
  // A negative entry means that no death has been counted for the slot; from 0 upward it is the
  // time since the counted death.
  _dead_t.assign(_zemros.size(), -1.0);
  _down_t.assign(_zemros.size(), 0.0);
  _corpses.clear();
  _guns.clear();
  // 2.
  for (const auto& h : _zemros)
    if (ActiveRagdoll* r = h.get()) r->set_objective(_dm_goal(r), DM_OBJECTIVE);
  // 3.
  set_tick_priority(DM_TICK_PRIORITY);
}

bool Battle::set_score(int red, int blue) {
  // Both scores are checked before either is stored, so a refused call changes nothing. A score
  // equal to DM_SCORE is accepted and ends the battle at the next deathmatch tick.
  if (red < 0 || blue < 0 || red > BattleSetup::DM_SCORE || blue > BattleSetup::DM_SCORE) return false;
  _score = {red, blue};
  return true;
}

// ---- the tick ---------------------------------------------------------------------------------

void Battle::_deathmatch_tick(float delta) {
  // 1.
  _order_t -= delta;
  if (_order_t <= 0.0f) {
    // Both teams get their orders in the same tick, and the wait restarts in full, without
    // carrying over the overshoot.
    _order_t = DIRECT_T;
    _direct_dm(0);
    _direct_dm(1);
  }
  // 2. A respawn or a trim may replace later slots' fighters: each slot reads its own afresh.
  for (size_t i = 0; i < _zemros.size() && i < _dead_t.size(); ++i) {
    ActiveRagdoll* r = _zemros[i].get();
    if (!r) continue;
    // 2.1
    if (!r->is_dead()) {
      // The gun is noted while he lives, so that _clear_corpse can still find it if he no longer
      // holds it when his body is removed.
      if (WeaponPickup* g = r->gun.get()) _guns[r->id()] = g;
      const bool down = !r->conscious() || !r->_legs_ok();
      // One tick awake and on working legs sets the count back to zero, so separate short falls do
      // not add up.
      _down_t[i] = down ? _down_t[i] + delta : 0.0;
      if (_down_t[i] > DOWN_T + WAIT_SLACK) r->die_of(RagdollPhysiology::DeathCause::OUT_OF_ACTION);
      // Asked again because die_of may just have killed him; his death is then scored in this same
      // tick.
      if (!r->is_dead()) continue;
    }
    // 2.2
    if (_dead_t[i] < 0.0) {
      // Leaving the negative range makes the death count once. It must happen before
      // _trim_corpses, which may respawn a slot and set its entry back to -1.
      _dead_t[i] = 0.0;
      // The point goes to the other side: a death in team 1 adds to index 0, a death in team 0 to
      // index 1.
      ++_score[size_t(r->team() != 1)];
      // New corpses go to the back, so the list runs from oldest to newest, which _trim_corpses
      // relies on.
      _corpses.emplace_back(r);
      _trim_corpses();
      continue;
    }
    // 2.3
    _dead_t[i] += delta;
    // _respawn resets the timer only once it has a new fighter, so a failed attempt is repeated on
    // the next tick.
    if (_dead_t[i] > RESPAWN_T + WAIT_SLACK) _respawn(int(i));
  }
  // 3.
  for (int team = 0; team < 2; ++team) {
    // Team 0 is looked at first, so it wins if both sides reach the score in one tick.
    if (_score[size_t(team)] < BattleSetup::DM_SCORE) continue;
    char buf[48];
    std::snprintf(buf, sizeof buf, DM_REASON, BattleSetup::DM_SCORE);
    _end(team, buf);
    return;
  }
}

// ---- the orders -------------------------------------------------------------------------------

void Battle::_direct_dm(int team) {
  const size_t me = size_t(team == 1);
  // 1.
  const ActiveRagdoll* yours = _yours();
  _members.clear();
  for (ActiveRagdoll* r : _fit[me])
    if (r != yours) _members.push_back(r);
  if (_members.empty()) return;
  // 2.
  _share_sight(_members, _fit[1 - me]);
  // 3.
  for (ActiveRagdoll* r : _members) {
    const glm::vec3 goal = _dm_goal(r);
    const std::optional<glm::vec3>& obj = r->objective();
    // The objective is replaced only when the target has moved more than DM_RETARGET, so small
    // movements of the enemy do not keep resetting it.
    if (!obj || glm::distance(*obj, goal) > DM_RETARGET) r->set_objective(goal, DM_OBJECTIVE);
    r->set_order(Order::CAPTURE);
  }
}

glm::vec3 Battle::_dm_goal(const ActiveRagdoll* r) const {
  return r ? _dm_goal_at(r->team(), r->center()) : _point;
}

// The goal is the nearest fit enemy, failing that the nearest living one, then the middle of the
// places where the enemy team was set down, and last the battle's point.
glm::vec3 Battle::_dm_goal_at(int team, const glm::vec3& at) const {
  const int enemy = team == 1 ? 0 : 1;
  // `each` walks some set of fighters and hands each one to the visitor, so the same search serves
  // both lists; on equal distances the first one visited stays.
  auto nearest_of = [&](auto&& each) {
    const ActiveRagdoll* best = nullptr;
    float best_d = std::numeric_limits<float>::max();
    each([&](const ActiveRagdoll* r) {
      const float d = across(r->center(), at);
      if (d < best_d) {
        best_d = d;
        best = r;
      }
    });
    return best;
  };
  const ActiveRagdoll* target = nearest_of([&](auto&& visit) {
    for (const ActiveRagdoll* r : _fit[size_t(enemy)])
      if (living(r)) visit(r);
  });
  if (!target)
    target = nearest_of([&](auto&& visit) {
      for (const auto& h : _zemros)
        if (const ActiveRagdoll* r = h.get(); living(r) && r->team() == enemy) visit(r);
    });
  glm::vec3 goal = _point;
  if (target) {
    goal = target->center();
  } else {
    glm::vec3 sum(0.0f);
    int n = 0;
    for (const FighterSpec& s : _specs)
      if (team_of(s) == enemy) {
        sum += spot_of(s);
        ++n;
      }
    // Two enemy places at (0, 0, 0) and (4, 0, 2) give the goal (2, 0, 1).
    if (n > 0) goal = sum / float(n);
  }
  const NavMap* nav = _nav();
  // An averaged or airborne position may lie off the walkable ground, so it is moved to the
  // nearest point of the map when there is one.
  return nav ? nav->closest_point(goal) : goal;
}

// ---- respawns ---------------------------------------------------------------------------------

void Battle::_respawn(int slot) {
  if (slot < 0 || size_t(slot) >= _specs.size()) return;
  // 1.
  FighterSpec spec = _specs[size_t(slot)];
  // The place is chosen first, because the goal and the facing are worked out from it; `spec` is a
  // copy, so the original placement stays in _specs for later respawns.
  const glm::vec3 at = _spawn_spot(slot);
  const glm::vec3 goal = _dm_goal_at(team_of(spec), at);
  spec["pos"] = {at.x, at.y, at.z};
  spec["yaw"] = heading(goal - at);
  // 2.
  ActiveRagdoll* r = _make(spec);
  // Without a new fighter the slot keeps its old body and its timer.
  if (!r) return;
  _wake(r);
  r->_idle_t = IDLE_WOKEN;
  r->set_objective(goal, DM_OBJECTIVE);
  // 3.
  _zemros[size_t(slot)] = r;
  if (size_t(slot) < _dead_t.size()) {
    _dead_t[size_t(slot)] = -1.0;
    _down_t[size_t(slot)] = 0.0;
  }
  // 4.
  char buf[128];
  std::snprintf(buf, sizeof buf, IS_BACK, r->tag().c_str());
  Game::get().log_event(buf);
  // 5.
  const Player* p = _player();
  // The slot already holds the new fighter, as _take_control demands. _leave_player first ends the
  // view from the corpse and leaves _you_slot alone.
  if (slot == _you_slot && p && p->dead()) {
    _leave_player();
    _take_control(r);
  }
}

glm::vec3 Battle::_spawn_spot(int slot) const {
  const FighterSpec& own_spec = _specs[size_t(slot)];
  const int team = team_of(own_spec);
  const ActiveRagdoll* own_body = _zemros[size_t(slot)].get();
  // 1.
  std::vector<glm::vec3> threats, occupied;
  for (size_t i = 0; i < _zemros.size(); ++i) {
    const ActiveRagdoll* r = _zemros[i].get();
    // The slot's own old body is passed over here and among the corpses, so a fighter who died on
    // his own spot does not block it.
    if (!r || int(i) == slot) continue;
    if (living(r) && r->team() != team)
      threats.push_back(r->center());
    else
      occupied.push_back(r->center());
  }
  for (const auto& h : _corpses)
    if (const ActiveRagdoll* c = h.get(); c && c != own_body) occupied.push_back(c->center());
  auto nearest = [](const std::vector<glm::vec3>& pts, const glm::vec3& at) {
    // With no points the distance is infinite, so an empty list passes both tests of the own spot.
    float d = std::numeric_limits<float>::infinity();
    for (const glm::vec3& p : pts) d = std::min(d, across(p, at));
    return d;
  };
  // 2.
  std::vector<glm::vec3> candidates{spot_of(own_spec)};
  for (size_t i = 0; i < _specs.size(); ++i)
    if (int(i) != slot && team_of(_specs[i]) == team) candidates.push_back(spot_of(_specs[i]));
  // 3.
  const glm::vec3 own = candidates.front();
  if (nearest(threats, own) > RESPAWN_SAFE && nearest(occupied, own) > SPACING) return own;
  // 4.
  glm::vec3 best = own;
  float best_score = -std::numeric_limits<float>::infinity();
  for (const glm::vec3& c : candidates) {
    // Take an occupied spot 20 from the nearest enemy and a free one at 15: the free one wins if
    // OCCUPIED_COST is more than 5.
    const float score = nearest(threats, c) - (nearest(occupied, c) <= SPACING ? OCCUPIED_COST : 0.0f);
    // Ties keep the earlier candidate, and the slot's own spot comes first.
    if (score > best_score) {
      best_score = score;
      best = c;
    }
  }
  return best;
}

// ---- corpses ----------------------------------------------------------------------------------

std::vector<ActiveRagdoll*> Battle::corpses() const {
  std::vector<ActiveRagdoll*> out;
  // Oldest first; an entry is null if its body has been freed since the last trim.
  for (const auto& h : _corpses) out.push_back(h.get());
  return out;
}

WeaponPickup* Battle::remembered_gun(const ActiveRagdoll* r) const {
  if (!r) return nullptr;
  const auto it = _guns.find(r->id());
  return it == _guns.end() ? nullptr : it->second.get();
}

bool Battle::_shown_body(const ActiveRagdoll* r) const {
  // The player's bodies are protected only while the view is in his eyes.
  const Player* p = playing ? _player() : nullptr;
  return p && r && (r == p->corpse() || r == p->body());
}

void Battle::_trim_corpses() {
  // A body freed by other means no longer lies about.
  std::erase_if(_corpses, [](const Handle<ActiveRagdoll>& h) { return !h.get(); });
  while (_corpses.size() > size_t(BattleSetup::MAX_CORPSES)) {
    // 1.
    auto oldest = std::find_if(_corpses.begin(), _corpses.end(),
                               [this](const Handle<ActiveRagdoll>& h) { return !_shown_body(h.get()); });
    // If what remains is on show to the player, the list stays over the limit until a later trim.
    if (oldest == _corpses.end()) return;
    ActiveRagdoll* corpse = oldest->get();
    // The pointer is taken before the erase, which invalidates the iterator. _respawn then runs
    // before the body is cleared, so the slot already points to the new fighter.
    _corpses.erase(oldest);
    // A slot still waiting for this body's respawn comes back at once.
    if (const int slot = _slot_of(corpse); slot >= 0) _respawn(slot);
    _clear_corpse(corpse);
  }
}

void Battle::_clear_corpse(ActiveRagdoll* corpse) {
  if (!corpse) return;
  // Guns go only when nobody else has them in hand or in mind.
  auto free_unclaimed = [corpse](WeaponPickup* g) {
    // This also stops the second call below when the gun in hand and the remembered one are the
    // same and already queued.
    if (!g || g->is_queued_for_deletion() || g->claimed_by.get()) return;
    const Node* holder = g->holder.get();
    if (holder && holder != corpse) return;
    g->free_later();
  };
  free_unclaimed(corpse->gun.get());
  free_unclaimed(remembered_gun(corpse));
  _guns.erase(corpse->id());
  const SpatialNode* eye = corpse->eye.get();
  // Others may still be walking toward this body's eye or giving it aid, so both ties are cut
  // before it goes.
  for (const char* group : {"npc", ActiveRagdoll::TEAM_PLAYERS}) {
    for (Node* n : scene() ? scene()->nodes_in_group(group) : std::vector<Node*>()) {
      auto* other = dynamic_cast<ActiveRagdoll*>(n);
      if (!other || other == corpse) continue;
      if (eye && other->steering().walk_target.get() == eye) other->set_walk_target({});
      if (other->_aid.get() == corpse) other->_end_aid();
    }
  }
  if (follow() == corpse) _unfollow();
  // Deletion comes later, so he leaves the group now and searches of it no longer find him.
  corpse->remove_from_group("npc");
  Game::get().release_specimen_id(corpse->specimen_id());
  corpse->free_later();
}

// ---- the screens ------------------------------------------------------------------------------

std::string Battle::dm_status() const {
  char buf[48];
  const Player* p = _player();
  const bool waiting = _phase == Phase::FIGHT && _you_slot >= 0 && size_t(_you_slot) < _dead_t.size() && p &&
                       p->dead() && _dead_t[size_t(_you_slot)] >= 0.0;
  if (waiting) {
    // Rounded up, so the count reads 5 at the death and 1 in its last second.
    const double left = std::ceil(double(RESPAWN_T) - _dead_t[size_t(_you_slot)]);
    // The respawn waits for WAIT_SLACK beyond RESPAWN_T, when the rounded time would already be 0;
    // the floor of 1 covers that gap.
    std::snprintf(buf, sizeof buf, BACK_IN, int(std::max(left, 1.0)));
  } else {
    std::snprintf(buf, sizeof buf, FIRST_TO, BattleSetup::DM_SCORE);
  }
  return buf;
}
