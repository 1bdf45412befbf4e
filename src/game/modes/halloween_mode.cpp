/*
 * Keeps a set number of pumpkins rising against the player. Ticks do nothing until the level, the
 * player's body and the navigation map are ready; then the first group rises at once. From there
 * each tick moves dead or vanished pumpkins out of the living list into a list of countdowns,
 * raises one for each countdown that ends, and gives a player who has just died a respawn point
 * away from the living ones. Choosing a grave and choosing a respawn point both read that living
 * list, so the sweep comes first.
 */
#include "game/modes/halloween_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/core/game.h"
#include "game/core/layers.h"
#include "game/modes/cemetery.h"
#include "game/modes/level.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/nav/nav_map.h"
#include "platform/nav/nav_service.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/world3d.h"
#include "platform/storage/config_file.h"
#include "platform/storage/user_data.h"

namespace {
float flat_distance(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}
}  // namespace

// Reads the file once until init() clears the flag, so a later call can't overwrite a count
// changed since. A missing or non-numeric entry leaves count as it is; a stored 0 becomes 1.
void HalloweenMode::load_saved() {
  if (_loaded) return;
  _loaded = true;
  ConfigFile cfg;
  cfg.load(UserData::file(FILE));  // a damaged file still gives what it could read
  const auto* c = cfg.get(SECTION, "count");
  if (!c || !c->is_number()) return;
  // Clamped as the number it is, before any narrowing.
  const double n =
      c->is_number_integer() ? double(cfg.get_int(SECTION, "count", DEFAULT_COUNT)) : c->get<double>();
  count = int(std::clamp(n, 1.0, double(MAX_COUNT)));
}

std::string HalloweenMode::save() {
  const std::string path = UserData::file(FILE);
  ConfigFile cfg;
  // Loaded before writing so that the file's other settings are kept.
  cfg.load(path);
  cfg.set(SECTION, "count", count);
  return cfg.save(path);
}

void HalloweenMode::init() {
  count = DEFAULT_COUNT;
  _loaded = false;
}

void HalloweenMode::on_enter_tree() {
  Node::on_enter_tree();
  // Entering the tree again must not reseed the generator, and an entry without a host doesn't use
  // up the one setup.
  if (entered_ || !host_) return;
  entered_ = true;
  set_ticking(true);
  Game::get().randomize_rng(rng_);
  _show_score();
}

void HalloweenMode::_show_score() {
  char buf[48];
  std::snprintf(buf, sizeof buf, SCORE, kills_);
  host_->show_night_score(buf);
}

void HalloweenMode::tick(double dt) {
  Node::tick(dt);
  if (!host_) return;
  if (!started_) {
    const World3D* w = world3d();
    if (!w || !host_->host_level()) return;
    // The player's body is made by a deferred call after the session is built: the pumpkins
    // join a complete session, and the player stays its first specimen.
    if (Player* player = host_->host_player(); player && !player->body()) return;
    // An update count of zero means the navigation map has not been built yet, so pumpkins would
    // have nothing to walk on.
    if (const_cast<World3D*>(w)->service<NavService>().map().update_count() == 0) return;
    _start();
  }
  _sweep();
  _count_down(dt);
  _watch_player();
}

void HalloweenMode::_start() {
  started_ = true;
  for (int i = 0; i < count; ++i) rise();
  char buf[64];
  std::snprintf(buf, sizeof buf, "The dead rise - %d of them", count);
  Game::get().log_event(buf);
}

// Walks from the back so that an erase leaves the indices still to visit valid. A pumpkin that was
// freed without being seen dead is replaced but adds no kill. Erasing the entry at once means that
// a death is counted a single time.
void HalloweenMode::_sweep() {
  for (size_t i = pumpkins_.size(); i-- > 0;) {
    ActiveRagdoll* p = pumpkins_[i].get();
    const bool gone = !p || p->is_queued_for_deletion();
    if (!gone && !p->is_dead()) continue;
    if (p && p->is_dead()) {
      ++kills_;
      _show_score();
    }
    pumpkins_.erase(pumpkins_.begin() + std::ptrdiff_t(i));
    pending_.push_back(BACK_T);
  }
}

// Each entry is the seconds left for one replacement. Several can end in the same tick, and each
// then gets its own rise.
void HalloweenMode::_count_down(double dt) {
  int due = 0;
  for (size_t i = pending_.size(); i-- > 0;) {
    pending_[i] -= dt;
    if (pending_[i] > 0.0) continue;
    pending_.erase(pending_.begin() + std::ptrdiff_t(i));
    ++due;
  }
  for (int i = 0; i < due; ++i) rise();
}

void HalloweenMode::_watch_player() {
  Player* player = host_->host_player();
  if (!player) return;
  // Acts only on the tick where the player turns from alive to dead, so the respawn point is
  // picked once per death and doesn't jump about while the player lies dead.
  if (player->dead() && !player_was_dead_) player->set_spawn_point(safe_spot());
  player_was_dead_ = player->dead();
}

ActiveRagdoll* HalloweenMode::rise() {
  const glm::vec3 spot = rise_spot();
  float yaw = 0.0f;
  if (Player* player = host_->host_player()) {
    const glm::vec3 to = player->global_position() - spot;
    // Turns local -z toward the player: with the player straight along +x, the yaw is -90 degrees.
    yaw = std::atan2(-to.x, -to.z);
  }
  const glm::vec3 eye = _eye();
  // Distance and cover are noted before the spawn, as they were when the spot was chosen; the list
  // keeps the latest RISES_KEPT rises and drops the oldest.
  const Rise risen{spot, flat_distance(spot, eye), _hidden(eye, spot)};
  ActiveRagdoll* p = host_->spawn_pumpkin(spot, yaw);
  if (!p) return nullptr;
  pumpkins_.push_back(Handle<ActiveRagdoll>(p));
  if (rises_.size() == RISES_KEPT) rises_.erase(rises_.begin());
  rises_.push_back(risen);
  return p;
}

// Takes the first shuffled grave that is both at least RISE_CLEAR from the eye and out of sight.
// Failing that, it prefers a far grave in plain view to a near one, and among near ones the
// farthest.
glm::vec3 HalloweenMode::rise_spot() {
  const Level* level = host_->host_level();
  if (!level) return glm::vec3(0.0f);
  const auto* cemetery = dynamic_cast<const Cemetery*>(level);
  // On a level that is not a cemetery both iterators are the end, so the list stays empty and a
  // random spawn point is used below, with no test of distance or sight.
  candidates_.assign(cemetery ? cemetery->rise_points.begin() : level->spawn_points.end(),
                     cemetery ? cemetery->rise_points.end() : level->spawn_points.end());
  if (candidates_.empty()) {
    if (level->spawn_points.empty()) return level->player_spawn;
    return level->spawn_points[size_t(rng_.randi_range(0, int64_t(level->spawn_points.size()) - 1))];
  }
  // The list is known not to be empty here, so size() - 1 can't wrap. The partition below is
  // stable and keeps this random order within the free and the taken graves.
  for (size_t i = candidates_.size() - 1; i > 0; --i)
    std::swap(candidates_[i], candidates_[size_t(rng_.randi_range(0, int64_t(i)))]);
  // Graves with a pumpkin standing on them go last, so that only a full cemetery doubles up.
  std::stable_partition(candidates_.begin(), candidates_.end(),
                        [this](const glm::vec3& g) { return !_taken(g); });

  const glm::vec3 eye = _eye();
  bool have = false;
  glm::vec3 fallback{0.0f};
  float fallback_d = -1.0f;
  for (const glm::vec3& g : candidates_) {
    // A free grave is kept even if it is near or in view, rather than doubling up on a taken one
    // that is better hidden.
    if (have && _taken(g) && !_taken(fallback)) break;  // only taken graves are left
    const float d = flat_distance(g, eye);
    if (d < RISE_CLEAR) {
      if (d > fallback_d) {
        fallback = g;
        fallback_d = d;
        have = true;
      }
      continue;
    }
    if (_hidden(eye, g)) return g;
    // True only while the fallback is a near grave or unset, so the first far one in view is kept
    // and later ones don't replace it.
    if (fallback_d < RISE_CLEAR) {
      fallback = g;
      fallback_d = d;
      have = true;
    }
  }
  return have ? fallback : candidates_.front();
}

glm::vec3 HalloweenMode::_eye() const {
  Player* player = host_->host_player();
  if (player && player->cam()) return player->cam()->global_position();
  if (player) return player->global_position();
  const Level* level = host_->host_level();
  return level ? level->player_spawn : glm::vec3(0.0f);
}

// Hidden means that the ray from the eye to a point SIGHT_ABOVE over the grave hits something on
// the world layer; bodies on other layers don't count as cover.
bool HalloweenMode::_hidden(const glm::vec3& eye, const glm::vec3& grave) {
  RayQuery q;
  q.from = eye;
  q.to = grave + glm::vec3(0, SIGHT_ABOVE, 0);
  q.mask = Layers::WORLD;
  RayHit hit;
  return world3d()->service<PhysicsWorld>().intersect_ray(q, hit);
}

// Measured from where a living pumpkin is now, so a grave is free again once its pumpkin has
// walked off.
bool HalloweenMode::_taken(const glm::vec3& spot) const {
  for (const auto& h : pumpkins_) {
    const ActiveRagdoll* p = h.get();
    if (p && !p->is_dead() && flat_distance(p->center(), spot) < RISE_APART) return true;
  }
  return false;
}

// Tries the level's start and then random navigation points, keeping the one whose nearest living
// pumpkin is farthest away. With none alive every score is infinite, and as only a higher score
// replaces the best, a start no higher than SAFE_MAX_Y wins.
glm::vec3 HalloweenMode::safe_spot() {
  const Level* level = host_->host_level();
  const glm::vec3 spawn = level ? level->player_spawn : glm::vec3(0.0f);
  glm::vec3 best = spawn;
  float best_score = -1.0f;
  const NavMap& map = world3d()->service<NavService>().map();
  for (int i = 0; i < SAFE_TRIES; ++i) {
    const glm::vec3 c = i == 0 ? spawn : map.random_point(rng_);
    if (c.y > SAFE_MAX_Y) continue;
    float score = std::numeric_limits<float>::infinity();
    for (const auto& h : pumpkins_) {
      const ActiveRagdoll* p = h.get();
      if (!p || p->is_dead()) continue;
      score = std::min(score, flat_distance(c, p->center()));
    }
    if (score > best_score) {
      best_score = score;
      best = {c.x, std::max(c.y, 0.0f) + SAFE_LIFT, c.z};
    }
  }
  return best;
}
