// The host's bots: spawning them at the match start and again 4 s after each one left the
// list, and choosing every bot's target among the players.
#include <algorithm>

#include "game/lan/lan_host.h"
#include "game/lan/lan_session.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera_3d.h"

namespace {

/// s: a countdown this close to 0 has run out.
constexpr double TIME_EPS = 1e-6;

glm::vec3 part_position(const ActiveRagdoll& r, RagdollBody::Part part) {
  const RigidBody* b = r.part(part);
  return b ? b->global_position() : r.global_position();
}

}  // namespace

void LanHost::_spawn_bot() {
  if (!host()) return;
  const glm::vec3 spot = spawn_spot(false);
  const float yaw = _rng.randf_range(0.0f, kTau);
  ActiveRagdoll* bot = nullptr;
  if (_halloween) {
    bot = host()->spawn_pumpkin(spot, yaw);
  } else {
    // Fully geared gunmen; the coin flips first, then the gun, each from the match's own dice.
    const bool vest_new = _rng.randf() < NEW_LOOK_CHANCE;
    const bool helmet_new = _rng.randf() < NEW_LOOK_CHANCE;
    const int gun = int(_rng.randi_range(0, Player::GUN_COUNT - 1));
    const nlohmann::json kit = {{"vest", true},
                                {"helmet", true},
                                {"vest_new", vest_new},
                                {"helmet_new", helmet_new},
                                {"belt", BOT_BELT},
                                {"backpack", true},
                                {"pads", true},
                                {"weapon", gun},
                                {"random_personality", true}};
    bot = host()->spawn_npc(spot, yaw, false, kit, false);
    if (bot) {
      bot->hunting = true;
      bot->set_walk_enabled(false);
    }
  }
  if (!bot) return;
  if (SpatialNode* target = _target_for(*bot)) bot->set_walk_target(Handle<SpatialNode>(target));
  _bots.emplace_back(bot);
  bot_event.emit("spawn", bot, spot);
}

void LanHost::_bots_step(double dt) {
  // The countdowns run first, so that a bot's replacement comes exactly 4 s after the tick
  // that saw it leave.
  int due = 0;
  for (Countdown& c : _bot_back) {
    c.left -= dt;
    if (c.left <= TIME_EPS) ++due;
  }
  std::erase_if(_bot_back, [](const Countdown& c) { return c.left <= TIME_EPS; });
  // A bot that is gone, going or dead leaves the list; its replacement comes 4 s later.
  for (auto it = _bots.begin(); it != _bots.end();) {
    const ActiveRagdoll* r = it->get();
    if (r && !r->is_queued_for_deletion() && !r->is_dead()) {
      ++it;
      continue;
    }
    bot_event.emit("gone", r, r ? part_position(*r, RagdollBody::PELVIS) : glm::vec3(0.0f));
    _bot_back.push_back({BOT_BACK});
    it = _bots.erase(it);
  }
  for (int i = 0; i < due; ++i) _spawn_bot();

  _retarget_t -= dt;
  if (_retarget_t > TIME_EPS) return;
  _retarget_t += RETARGET;
  _retarget();
}

void LanHost::_retarget() {
  for (const Handle<ActiveRagdoll>& h : _bots) {
    ActiveRagdoll* bot = h.get();
    if (!bot) continue;
    SpatialNode* target = _target_for(*bot);
    if (!target || bot->steering().walk_target.get() == target) continue;
    bot->set_walk_target(Handle<SpatialNode>(target));
    bot->forget_target_seen();
  }
}

SpatialNode* LanHost::_target_for(const ActiveRagdoll& bot) const {
  const glm::vec3 head = part_position(bot, RagdollBody::HEAD);
  PhysicsWorld* physics = world3d() ? &world3d()->service<PhysicsWorld>() : nullptr;
  Player* best = nullptr;
  float best_score = 0.0f;
  for (const Seat& s : _players) {
    Player* p = s.player.get();
    if (!p || p->is_queued_for_deletion() || p->dead() || !p->cam()) continue;
    const glm::vec3 eye = p->cam()->global_position();
    float score = glm::length(eye - head);
    if (physics) {
      RayQuery ray;
      ray.from = head;
      ray.to = eye;
      ray.mask = Layers::WORLD;
      RayHit hit;
      if (physics->intersect_ray(ray, hit)) score += UNSEEN_PENALTY;
    }
    // Strictly lower: on a tie the earlier seated player keeps it.
    if (!best || score < best_score) {
      best = p;
      best_score = score;
    }
  }
  if (best) return best;
  if (SpatialNode* kept = bot.steering().walk_target.get()) return kept;
  for (const Seat& s : _players)
    if (Player* p = s.player.get()) return p;
  return nullptr;
}
