/*
 * Keeps one Game instance alive, first in a static holder and then under a scene's root, where its
 * tick ages the danger zones. Recorded dangers merge into a close zone of their type, and the
 * queries read that same list for a summed danger, a push or a detour. Generators can draw their
 * seeds here, and with a test seed each result depends on how many were seeded before it.
 */
#include "game/core/game.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "platform/math/math_util.h"
#include "platform/random/rng.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"

namespace {
// The instance when it lives outside a tree; null once a scene owns it.
std::unique_ptr<Game> g_detached;
// Stays valid while ownership moves from g_detached to a scene's root; the destructor clears it,
// so a later get() builds a new instance.
Game* g_instance = nullptr;
}  // namespace

Game& Game::get() {
  if (!g_instance) {
    g_detached = std::make_unique<Game>();
    g_instance = g_detached.get();
  }
  return *g_instance;
}

void Game::install(Scene& scene) {
  Game& game = get();
  if (game.scene() == &scene) return;
  if (g_detached) {
    scene.root()->add_child(std::move(g_detached));
    return;
  }
  // The instance was owned by an earlier scene's root: take it over.
  if (game.parent()) scene.root()->add_child(game.parent()->remove_child(&game));
}

Game::Game() : Node("Game") {
  set_ticking(true);
  const auto seed = System::test_seed();
  test_seed = seed && *seed >= 0 ? *seed : -1;
  // Reads test_seed, so it has to run after the assignment above.
  seed_global_rng();
}

Game::~Game() {
  if (g_instance == this) g_instance = nullptr;
  // Gives up the holder's pointer to an instance already being destroyed, so it is not deleted
  // twice.
  if (g_detached.get() == this) g_detached.release();
}

void Game::log_event(const std::string& text) {
  logged.emit(text);
}

void Game::console(const std::string& text) {
  if (console_hook) {
    console_hook(text);
    return;
  }
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
}

void Game::set_xray(bool on) {
  xray = on;
  xray_changed.emit(on);
}

int Game::new_specimen_id() {
  return next_id_++;
}

void Game::release_specimen_id(int id) {
  // After 1, 2, 3, giving back 3 makes it the next number again, while giving back 2 first changes
  // nothing.
  if (id == next_id_ - 1) --next_id_;
}

void Game::randomize_rng(Rng& rng) {
  if (test_seed < 0) {
    rng.randomize();
    return;
  }
  ++seeds_given_;
  rng.set_seed(Rng::hash_seed(uint64_t(test_seed), uint64_t(seeds_given_)));
}

void Game::seed_global_rng() {
  if (test_seed < 0) {
    Rng::global().randomize();
  } else {
    Rng::global().set_seed(uint64_t(test_seed));
  }
}

void Game::net_fx(const std::string& kind, const nlohmann::json& args) {
  if (net_hook) net_hook(kind, args);
}

void Game::record_danger(const glm::vec3& pos, float radius, float intensity, float duration,
                         DangerZone::Type type) {
  for (DangerZone& z : danger_zones) {
    // The first match in list order takes the merge, even when a later zone is nearer.
    if (z.type != type || glm::distance(z.pos, pos) >= MERGE_DISTANCE) continue;
    z.pos += 0.4f * (pos - z.pos);
    // Half of the new strength is added: 1.0 on top of 1.0 gives 1.5.
    z.intensity = clampf(z.intensity + 0.5f * intensity, 0.2f, 2.5f);
    z.radius = std::max(z.radius, radius);
    z.life = std::max(z.life, duration);
    z.max_life = std::max(z.max_life, duration);
    return;
  }
  DangerZone z;
  z.pos = pos;
  z.radius = radius;
  z.intensity = intensity;
  z.life = duration;
  z.max_life = duration;
  z.type = type;
  danger_zones.push_back(z);
}

float Game::get_danger_at(const glm::vec3& pos) const {
  float sum = 0.0f;
  for (const DangerZone& z : danger_zones) {
    glm::vec3 diff = z.pos - pos;
    diff.y *= 0.5f;
    const float d = glm::length(diff);
    if (d < z.radius) sum += z.intensity * (1.0f - d / z.radius) * z.time_factor();
  }
  return sum;
}

bool Game::is_point_dangerous(const glm::vec3& pos, float threshold) const {
  return get_danger_at(pos) >= threshold;
}

glm::vec3 Game::danger_avoidance_vector(const glm::vec3& pos) const {
  glm::vec3 push(0.0f);
  for (const DangerZone& z : danger_zones) {
    const glm::vec3 off = horizontal(pos - z.pos);
    const float d = glm::length(off);
    if (d < z.radius && d > 0.05f) push += off / d * (1.0f - d / z.radius) * z.intensity;
  }
  return push;
}

glm::vec3 Game::danger_detour(const glm::vec3& pos, const glm::vec3& goal) const {
  const glm::vec3 way = horizontal(goal - pos);
  const float dist = glm::length(way);
  if (dist < 0.05f) return glm::vec3(0.0f);
  const glm::vec3 g = way / dist;
  glm::vec3 best(0.0f);
  float best_gap = std::numeric_limits<float>::infinity();
  for (const DangerZone& z : danger_zones) {
    const float r = z.radius;
    const glm::vec3 w = horizontal(z.pos - pos);
    const float d = glm::length(w);
    const float ahead = glm::dot(w, g);
    if (d < 0.05f || ahead <= 0.0f || ahead > dist) continue;
    const glm::vec3 lat = w - g * ahead;
    const float lat_len = glm::length(lat);
    if (lat_len >= r && d >= r) continue;                     // the way passes clear
    if (glm::length(horizontal(goal - z.pos)) < r) continue;  // the goal is inside
    // Of several blocking zones, the one whose edge is nearest decides the detour.
    if (!(d - r < best_gap)) continue;
    const float k = clampf(z.intensity * z.time_factor() / 0.5f, 0.0f, 1.0f);
    if (k < 0.1f) continue;
    const glm::vec3 wn = w / d;
    glm::vec3 side(-wn.z, 0.0f, wn.x);
    // Pass on the side of the centre where the straight way already runs; a way almost through the
    // centre has no such side and gets a fixed one.
    const glm::vec3 hint = lat_len > 0.05f ? -lat : glm::cross(g, glm::vec3(0, 1, 0));
    if (glm::dot(side, hint) < 0.0f) side = -side;
    glm::vec3 dir;
    if (d > r) {
      // From outside, steer along the tangent to the zone's circle: r 5 at d 10 gives asin(0.5),
      // 30 degrees off the line to its centre.
      const float a = std::asin(r / d);
      dir = wn * std::cos(a) + side * std::sin(a);
    } else {
      // From inside, move sideways with an outward lean that grows with depth: at half the radius
      // it is 0.75 of the sideways part.
      dir = safe_normalized(side - wn * (1.0f - d / r) * 1.5f, side);
    }
    best = dir * k;
    best_gap = d - r;
  }
  return best;
}

void Game::age_zones(float dt) {
  // Runs backward so that an erase shifts only zones already aged.
  for (size_t i = danger_zones.size(); i-- > 0;) {
    danger_zones[i].life -= dt;
    if (danger_zones[i].life <= 0.0f) danger_zones.erase(danger_zones.begin() + long(i));
  }
}

void Game::tick(double dt) {
  age_zones(float(dt));
}

void Game::reset() {
  next_id_ = 1;
  xray = false;
  danger_zones.clear();
}
