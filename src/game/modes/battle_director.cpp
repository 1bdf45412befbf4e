// The squad director of a point battle: once a second each team's fit fighters are told to
// bound toward the point by halves, to take the point when the team has reason to push, one of
// them to go round the flank once per battle, and what any of them sees is shared with the rest.
// The director only gives orders; every fighter carries its order out with its own mind.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "game/ai/zemro_eye.h"
#include "game/core/game.h"
#include "game/modes/battle.h"
#include "game/modes/level.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/nav/nav_map.h"
#include "platform/nav/nav_service.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/world3d.h"

namespace {

using Order = ActiveRagdoll::Order;
using Personality = ActiveRagdoll::Personality;

float across(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

glm::vec3 mean_chest(const std::vector<ActiveRagdoll*>& rs) {
  glm::vec3 sum(0.0f);
  for (const ActiveRagdoll* r : rs) sum += r->center();
  // An empty list gives the origin, so callers must check for it before using the result as a
  // place.
  return rs.empty() ? sum : sum / float(rs.size());
}

bool contains(const std::vector<ActiveRagdoll*>& rs, const ActiveRagdoll* r) {
  return std::find(rs.begin(), rs.end(), r) != rs.end();
}

/// The eye of a living, conscious enemy that `m` watches and sees, or null.
const ZemroEye* seen_enemy_eye(const ActiveRagdoll& m) {
  if (!m.sees_target()) return nullptr;
  const auto* eye = dynamic_cast<const ZemroEye*>(m.steering().walk_target.get());
  if (!eye || eye->dead) return nullptr;
  const RagdollSenses* enemy = eye->zemro.get();
  // Fighters of the same side are dropped here, so watching a teammate does not count as a
  // sighting.
  if (!enemy || enemy->is_dead() || !enemy->conscious() || enemy->team() == m.team()) return nullptr;
  return eye;
}

}  // namespace

const ActiveRagdoll* Battle::_yours() const {
  const Player* p = _player();
  // Null when the player has no body; the comparisons with it then leave nobody out.
  return p ? p->body() : nullptr;
}

int Battle::_slot_of(const ActiveRagdoll* r) const {
  // Without this check, null would match the first slot whose fighter has been freed.
  if (!r) return -1;
  for (size_t i = 0; i < _zemros.size(); ++i)
    if (_zemros[i].get() == r) return int(i);
  return -1;
}

const NavMap* Battle::_nav() const {
  Level* l = _level();
  World3D* w = l ? l->world3d() : nullptr;
  if (!w) return nullptr;
  const NavMap& map = w->service<NavService>().map();
  // Until the map has been updated once there is no map to ask, and callers use their unadjusted
  // positions.
  return map.update_count() > 0 ? &map : nullptr;
}

ActiveRagdoll* Battle::flanker(int team) const {
  return _flanker[size_t(team == 1)].get();
}

int Battle::half_of(const ActiveRagdoll* r) const {
  if (!r) return 0;
  const auto it = _half.find(r->id());
  // Anyone not present when the halves were dealt belongs to half 0.
  return it == _half.end() ? 0 : it->second;
}

void Battle::_deal_halves() {
  _half.clear();
  _moving = {0, 0};
  _moving_t = {0.0f, 0.0f};
  _flanker = {};
  // Clearing the spots gives each team its one flank again.
  _flank_at = {};
  for (int team = 0; team < 2; ++team) {
    std::vector<ActiveRagdoll*> side;
    for (const auto& h : _zemros)
      if (ActiveRagdoll* r = h.get(); r && r->team() == team) side.push_back(r);
    // Stable, so equal distances keep the order of placement.
    std::stable_sort(side.begin(), side.end(), [this](const ActiveRagdoll* a, const ActiveRagdoll* b) {
      return glm::distance(a->center(), _point) < glm::distance(b->center(), _point);
    });
    // Fighters at distances 5, 8, 11 and 20 get halves 0, 1, 0, 1, so both halves have someone
    // near the point and someone far from it.
    for (size_t i = 0; i < side.size(); ++i) _half[side[i]->id()] = int(i % 2);
  }
}

void Battle::_direct(int team) {
  const size_t me = size_t(team == 1), them = 1 - me;
  // 1.
  const ActiveRagdoll* yours = _yours();
  _members.clear();
  for (ActiveRagdoll* r : _fit[me])
    if (r != yours && !r->is_in_group("blade")) _members.push_back(r);
  if (_members.empty()) return;
  const std::vector<ActiveRagdoll*>& foes = _fit[them];
  // 2.
  _share_sight(_members, foes);
  // 3.
  if (foes.empty()) {
    for (ActiveRagdoll* r : _members) r->set_order(Order::CAPTURE);
    return;
  }
  // 4.
  const bool enemy_leads = me == 0 ? control() < 0.0f : control() > 0.0f;
  const bool push = _members.size() >= foes.size() || _counts.on_point[them] > 0 || enemy_leads ||
                    _fight_t > double(PUSH_T);
  // 5.
  _rest.clear();
  for (ActiveRagdoll* r : _members) {
    // Even in a push, a fighter farther away than CAPTURE_RANGE goes on bounding with the rest.
    if (push && across(r->center(), _point) <= CAPTURE_RANGE)
      r->set_order(Order::CAPTURE);
    else
      _rest.push_back(r);
  }
  // 6.
  ActiveRagdoll* flanker = _flanker[me].get();
  // A flanker who is no longer fit, or has just been told to capture, is not in _rest and loses
  // the role.
  if (flanker && !contains(_rest, flanker)) flanker = nullptr;
  if (!flanker) _flanker[me].reset();
  // _flank_at stays set after the flank ends, which limits it to one per battle. If no flanker or
  // spot is found nothing is stored, and the next round tries again.
  if (!flanker && !_flank_at[me] && _members.size() >= FLANK_MIN) {
    if (ActiveRagdoll* pick = _pick_flanker(_rest, _members)) {
      if (const std::optional<glm::vec3> spot = _flank_spot(_members, foes)) {
        _flank_at[me] = spot;
        _flanker[me] = pick;
        flanker = pick;
        char buf[128];
        std::snprintf(buf, sizeof buf, FLANKS, pick->tag().c_str());
        Game::get().log_event(buf);
      }
    }
  }
  // 7. A flank that is over hands the fighter back to the rest, in its place.
  if (flanker) {
    const glm::vec3 spot = *_flank_at[me];
    const std::optional<glm::vec3> goal = flanker->order_goal();
    // The goal is compared too, because a finished advance to the point itself must not pass for a
    // finished flank. A flanker who has completed the order ends it even if he stopped short of
    // FLANK_ARRIVED.
    const bool done = flanker->order() == Order::ADVANCE && flanker->order_done() && goal &&
                      glm::distance(*goal, spot) < ActiveRagdoll::ORDER_SAME_GOAL;
    if (across(flanker->center(), spot) <= FLANK_ARRIVED || done) {
      _flanker[me].reset();
    } else {
      // While he is on the flank he must be out of _rest, or the bounding orders below would
      // overwrite his.
      _rest.erase(std::find(_rest.begin(), _rest.end(), flanker));
      flanker->set_order(Order::ADVANCE, spot);
    }
  }
  // 8.
  _moving_t[me] += DIRECT_T;
  bool any_mover = false, all_done = true;
  for (const ActiveRagdoll* r : _rest) {
    if (half_of(r) != _moving[me]) continue;
    any_mover = true;
    all_done = all_done && r->order() == Order::ADVANCE && r->order_done();
  }
  // The halves change when the moving one is empty, when all its fighters have arrived, or after
  // BOUND_T. With two of three movers done the others keep holding, until the third arrives or the
  // time runs out.
  const bool swap = !any_mover || all_done || _moving_t[me] > BOUND_T;
  if (swap) {
    _moving[me] = 1 - _moving[me];
    _moving_t[me] = 0.0f;
  }
  // 9.
  for (ActiveRagdoll* r : _rest) {
    // After a swap the new half advances and the old one holds within the same call; the flag is
    // true only in that round.
    if (half_of(r) == _moving[me])
      r->set_order(Order::ADVANCE, _point, swap);
    else
      r->set_order(Order::HOLD);
  }
}

void Battle::_share_sight(const std::vector<ActiveRagdoll*>& members,
                          const std::vector<ActiveRagdoll*>& foes) {
  // 1.
  _seen.clear();
  for (const ActiveRagdoll* m : members)
    if (const ZemroEye* eye = seen_enemy_eye(*m))
      if (auto* enemy = dynamic_cast<ActiveRagdoll*>(eye->zemro.get())) _seen.push_back(enemy);
  // 2.
  const glm::vec3 centre = mean_chest(foes);
  // 3.
  for (ActiveRagdoll* m : members) {
    // A member who sees an enemy himself keeps his own sighting.
    if (m->sees_target() && m->steering().walk_target.get()) continue;
    const ActiveRagdoll* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (const ActiveRagdoll* e : _seen) {
      const float d = glm::distance(e->center(), m->center());
      if (d < best) {
        best = d;
        nearest = e;
      }
    }
    const auto* eye = nearest ? dynamic_cast<const ZemroEye*>(nearest->eye.get()) : nullptr;
    if (nearest) {
      // The threat is placed at the enemy's eye camera if he has one, otherwise at his body's
      // centre.
      m->_remember_threat(eye && eye->cam ? eye->cam->global_position() : nearest->center());
      m->_keep_threat_memory(SHARED_MEMORY);
    } else if (_seen.empty() && !foes.empty() && m->threat_memory() <= 0.0f) {
      m->_remember_threat(centre + glm::vec3(0.0f, CENTRE_LIFT, 0.0f));
      m->_set_threat_memory(SHARED_MEMORY);
    }
  }
}

ActiveRagdoll* Battle::_pick_flanker(const std::vector<ActiveRagdoll*>& rest,
                                     const std::vector<ActiveRagdoll*>& members) const {
  // 1.
  ActiveRagdoll* pick = nullptr;
  for (ActiveRagdoll* r : rest) {
    if (!r->gun.get() || r->personality() == Personality::COWARD) continue;
    // The first curious fighter with a gun wins outright; otherwise it is the first armed one who
    // is no coward.
    if (r->personality() == Personality::CURIOUS) {
      pick = r;
      break;
    }
    if (!pick) pick = r;
  }
  // 2.
  const ActiveRagdoll* nearest = nullptr;
  float best = std::numeric_limits<float>::max();
  // The search covers all members, so if the nearest one is already capturing, the pick from the
  // rest stands.
  for (const ActiveRagdoll* r : members) {
    const float d = across(r->center(), _point);
    if (d < best) {
      best = d;
      nearest = r;
    }
  }
  // 3. The one nearest the point is the team's spearhead, unless he is all the rest there is.
  if (pick && pick == nearest && rest.size() > 1) return nullptr;
  return pick;
}

std::optional<glm::vec3> Battle::_flank_spot(const std::vector<ActiveRagdoll*>& members,
                                             const std::vector<ActiveRagdoll*>& foes) const {
  // 1.
  const glm::vec3 team_centre = mean_chest(members), enemy_centre = mean_chest(foes);
  // 2.
  const glm::vec3 approach(_point.x - team_centre.x, 0.0f, _point.z - team_centre.z);
  const float length = glm::length(approach);
  // Too close to the point, the approach has no reliable direction, and a length of zero would
  // divide by zero below.
  if (length < FLANK_APPROACH_MIN) return std::nullopt;
  // 3. The approach crossed with up: to the right when looking along it.
  const glm::vec3 dir = approach / length;
  // Looking along (0, 0, -1), this gives (1, 0, 0).
  const glm::vec3 right(-dir.z, 0.0f, dir.x);
  // 4.
  const NavMap* nav = _nav();
  std::optional<glm::vec3> best;
  float best_d = -1.0f;
  for (const float side : {1.0f, -1.0f}) {
    const glm::vec3 raw = _point + right * (side * FLANK_OFF);
    const glm::vec3 spot = nav ? nav->closest_point(raw) : raw;
    // A spot the map had to move far, or to another height, is no longer beside the point, so that
    // side is dropped.
    if (across(spot, raw) > FLANK_ACROSS_TOL || std::abs(spot.y - _point.y) > FLANK_HEIGHT_TOL) continue;
    const float d = across(spot, enemy_centre);
    // The side farther from the enemy's centre wins and the right one wins a tie; starting at -1
    // lets even a distance of 0 count.
    if (d > best_d) {
      best_d = d;
      best = spot;
    }
  }
  // 5.
  return best;
}
