// The points of a custom map in play: the player's start, ragdoll start spots, guns, the
// battle point and drop points, from the markers where the map has them and from the open floor
// where it does not.
#include <optional>

#include "game/modes/custom_level.h"
#include "game/modes/map_pieces.h"
#include "game/weapons/guns.h"
#include "platform/math/math_util.h"
#include "platform/random/rng.h"

namespace {
// Open-floor cells keep this far (m) inside the half side: no spot against the walls.
constexpr float CELL_MARGIN = 1.5f;
// Without a start marker the player starts near the +z wall.
constexpr float START_BACK = 3.0f;
// m above a spot's floor: the player's capsule and the ragdolls start just clear of it.
constexpr float PLAYER_LIFT = 0.1f;
constexpr float SPAWN_LIFT = 0.02f;
// m toward -z from the start, the one spot of a map without open floor.
constexpr float LAST_SPOT = 2.0f;
// m, how far a placed gun lies from its cell's centre on each axis.
constexpr float GUN_JITTER = 0.6f;
// Drop points: the ground 3.2 m out from a platform's centre must be free (no piece's footprint
// grown by 0.4 m) and 1 m inside the walls; the standing spot is on the top, 1.4 m out from the
// centre (0.6 m short of the edge), 5 cm up.
constexpr float EDGE_PROBE = 3.2f;
constexpr float EDGE_CLEAR = 0.4f;
constexpr float EDGE_WALL_MARGIN = 1.0f;
constexpr float DROP_OUT = 1.4f;
constexpr float DROP_LIFT = 0.05f;
// World axes, in the order a platform's edges are tried.
const glm::vec3 EDGE_DIRS[] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};

// The first of `cells` nearest to `to`, or nothing when there are none.
std::optional<glm::vec3> nearest(const std::vector<glm::vec3>& cells, const glm::vec3& to) {
  std::optional<glm::vec3> best;
  float best_d = 0.0f;
  for (const glm::vec3& c : cells) {
    const float d = glm::distance(c, to);
    if (!best || d < best_d) best = c, best_d = d;
  }
  return best;
}

glm::vec2 ground(const glm::vec3& p) {
  return {p.x, p.z};
}
}  // namespace

std::vector<GroundRect> CustomLevel::_closed(float margin) const {
  std::vector<GroundRect> out;
  for (const PieceRecord& p : map_.pieces)
    if (!MapPieces::is_marker(p.t)) out.push_back(MapPieces::footprint(p).grown(margin));
  return out;
}

std::vector<glm::vec3> CustomLevel::_open_floor(float step) const {
  const std::vector<GroundRect> closed = _closed(CLEAR);
  const int n = int(std::floor((half_ - CELL_MARGIN) / step));
  std::vector<glm::vec3> open;
  for (int j = -n; j <= n; ++j) {
    for (int i = -n; i <= n; ++i) {
      const glm::vec3 cell(float(i) * step, 0.0f, float(j) * step);
      bool free = true;
      for (const GroundRect& r : closed) free = free && !r.contains(ground(cell));
      if (free) open.push_back(cell);
    }
  }
  return open;
}

void CustomLevel::_place_points() {
  std::optional<glm::vec3> start, point;
  std::vector<glm::vec3> zemros;
  spawn_points.clear();
  weapon_points.clear();
  for (const PieceRecord& p : map_.pieces) {
    const glm::vec3 at = MapPieces::pos(p);
    if (p.t == "player") start = at;
    if (p.t == "point") point = at;
    if (p.t == "zemro") zemros.push_back(at + glm::vec3(0, SPAWN_LIFT, 0));
    if (p.t == "gun") weapon_points.push_back({at, p.k.value_or(0), MapPieces::yaw(p)});
  }
  const std::vector<glm::vec3> open = _open_floor(SPAWN_STEP);
  if (!start) {
    const glm::vec3 back(0.0f, 0.0f, half_ - START_BACK);
    start = nearest(open, back).value_or(back);
  }
  player_spawn = *start + glm::vec3(0, PLAYER_LIFT, 0);
  battle_at_ = point ? *point : nearest(_open_floor(BATTLE_STEP), glm::vec3(0.0f)).value_or(glm::vec3(0.0f));

  if (zemros.empty()) {
    for (const glm::vec3& c : open)
      if (glm::distance(c, *start) > PLAYER_CLEAR) zemros.push_back(c);
    if (zemros.empty()) zemros = open;
    if (zemros.empty()) zemros.push_back(*start + glm::vec3(0, 0, -LAST_SPOT));
    for (glm::vec3& z : zemros) z.y += SPAWN_LIFT;
  }
  spawn_points = std::move(zemros);
  if (weapon_points.empty() && !open.empty()) _place_guns(open);
  _place_drop_points();
}

void CustomLevel::_place_guns(const std::vector<glm::vec3>& open) {
  Rng rng(GUN_SEED);
  std::vector<glm::vec3> free = open;
  for (int gun = 0; gun < Guns::COUNT && !free.empty(); ++gun) {
    const size_t pick = size_t(rng.next_u32() % uint32_t(free.size()));
    const glm::vec3 cell = free[pick];
    free.erase(free.begin() + std::ptrdiff_t(pick));
    const float dx = rng.randf_range(-GUN_JITTER, GUN_JITTER);
    const float dz = rng.randf_range(-GUN_JITTER, GUN_JITTER);
    const float yaw = rng.randf_range(0.0f, kTau);
    weapon_points.push_back({cell + glm::vec3(dx, 0.0f, dz), gun, yaw});
  }
}

void CustomLevel::_place_drop_points() {
  drop_points.clear();
  const float top = MapPieces::kind("platform")->size.y;
  for (size_t i = 0; i < map_.pieces.size(); ++i) {
    const PieceRecord& p = map_.pieces[i];
    if (p.t != "platform") continue;
    for (const glm::vec3& dir : EDGE_DIRS) {
      if (!_edge_open(i, dir)) continue;
      const glm::vec3 at = MapPieces::pos(p) + glm::vec3(0, top + DROP_LIFT, 0) + dir * DROP_OUT;
      drop_points.push_back({at, dir});
      break;
    }
  }
}

bool CustomLevel::_edge_open(size_t platform, const glm::vec3& dir) const {
  const glm::vec2 spot = ground(MapPieces::pos(map_.pieces[platform]) + dir * EDGE_PROBE);
  const float inside = half_ - EDGE_WALL_MARGIN;
  if (std::fabs(spot.x) > inside || std::fabs(spot.y) > inside) return false;
  for (size_t j = 0; j < map_.pieces.size(); ++j) {
    const PieceRecord& other = map_.pieces[j];
    if (j == platform || MapPieces::is_marker(other.t)) continue;
    if (MapPieces::footprint(other).grown(EDGE_CLEAR).contains(spot)) return false;
  }
  return true;
}
