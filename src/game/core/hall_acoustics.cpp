#include "game/core/hall_acoustics.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "game/core/arena.h"
#include "game/core/sfx.h"
#include "platform/audio/audio_player_3d.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera_3d.h"
#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"

// The routes end on the buses the sound service makes.
static_assert(std::string_view(HallAcoustics::DIRECT_BUS) == Sfx::BUS);
static_assert(std::string_view(HallAcoustics::SHADE_BUS) == Sfx::SHADED_BUS);
static_assert(std::string_view(HallAcoustics::MUFFLED_BUS) == Sfx::MUFFLED_BUS);

HallAcoustics::HallAcoustics() : Node("HallAcoustics") {
  _pending.reserve(MAX_PENDING);
  for (int i = 0; i < POOL_SIZE; ++i) {
    AudioPlayer3D* p = make_child<AudioPlayer3D>("Echo" + std::to_string(i));
    Sfx::setup_positional(*p);
    _pool.push_back(p);
  }
  set_frame_updating(true);
}

HallAcoustics::~HallAcoustics() = default;

const Camera3D* HallAcoustics::ear() const {
  World3D* world = world3d();
  const RenderWorld* render = world ? world->find_service<RenderWorld>() : nullptr;
  return render ? render->current_camera() : nullptr;
}

// ---- rays -----------------------------------------------------------------------------------

bool HallAcoustics::_ray(const glm::vec3& from, const glm::vec3& to, Hit& hit) const {
  World3D* world = world3d();
  PhysicsWorld* physics = world ? world->find_service<PhysicsWorld>() : nullptr;
  if (!physics) return false;
  RayQuery query;
  query.from = from;
  query.to = to;
  query.mask = MASK;
  RayHit found;
  if (!physics->intersect_ray(query, found)) return false;
  hit = {found.position, found.normal};
  return true;
}

bool HallAcoustics::_clear(const glm::vec3& from, const glm::vec3& to) const {
  Hit unused;
  return !_ray(from, to, unused);
}

// ---- the direct route -----------------------------------------------------------------------

HallAcoustics::SoundRoute HallAcoustics::direct(const glm::vec3& src) const {
  const Camera3D* camera = ear();
  if (!camera) return {src, 0.0f, DIRECT_BUS};
  const glm::vec3 ear_pos = camera->global_position();
  Hit near_face;
  if (!_ray(src, ear_pos, near_face)) return {src, 0.0f, DIRECT_BUS};

  // Bend points stand on rings around the axis, in the planes of the obstacle's near face and
  // (when the reverse ray finds it) its far face: a path around either edge is tried.
  Hit far_face;
  const bool has_far = _ray(ear_pos, src, far_face);
  const glm::vec3 axis = safe_normalized(ear_pos - src, {0, 0, -1});
  const glm::vec3 across = glm::cross(axis, glm::vec3(0, 1, 0));
  const glm::vec3 side = glm::length(across) > ON_PLANE ? glm::normalize(across) : glm::vec3(1, 0, 0);
  const glm::vec3 up = glm::normalize(glm::cross(side, axis));
  float depths[2] = {glm::distance(src, near_face.position), 0.0f};
  const int depth_count = has_far ? 2 : 1;
  if (has_far) depths[1] = glm::distance(src, far_face.position);

  float best = std::numeric_limits<float>::infinity();
  glm::vec3 bend(0.0f);
  for (const float radius : BEND_RADII) {
    for (int k = 0; k < BEND_STEPS; ++k) {
      const float angle = kTau * float(k) / float(BEND_STEPS);
      const glm::vec3 offset = (side * std::cos(angle) + up * std::sin(angle)) * radius;
      for (int d = 0; d < depth_count; ++d) {
        const glm::vec3 b = src + axis * depths[d] + offset;
        if (b.y < MIN_BEND_H || (!outdoors && b.y > Arena::WALL_H)) continue;
        // The cheap length test first: most candidates never cost a ray.
        const float length = glm::distance(src, b) + glm::distance(b, ear_pos);
        if (length >= best) continue;
        const glm::vec3 past_b = b + safe_normalized(b - src, axis) * BEND_PROBE;
        if (_clear(src, past_b) && _clear(b, ear_pos)) {
          best = length;
          bend = b;
        }
      }
    }
    // The smallest ring with any clear bend wins, and within it the shortest path.
    if (std::isfinite(best)) break;
  }
  if (!std::isfinite(best)) return {src, BLOCKED_DB, MUFFLED_BUS};

  // Heard from the direction of the bend, as far away as the whole bent path.
  const float extra = best - glm::distance(src, ear_pos);
  return {ear_pos + safe_normalized(bend - ear_pos, -axis) * best, BEND_DB + BEND_DB_PER_M * extra,
          extra < SHADE_M ? SHADE_BUS : MUFFLED_BUS};
}

// ---- echoes ---------------------------------------------------------------------------------

bool HallAcoustics::_surface(const glm::vec3& src, const glm::vec3& dir, Plane& plane) const {
  Hit hit;
  if (_ray(src, src + dir * REACH, hit)) {
    plane = {hit.position, hit.normal};
    return true;
  }
  // An arena without a roof still sounds like a room of its wall height.
  if (dir.y > 0.0f) {
    plane = {{src.x, Arena::WALL_H, src.z}, {0, -1, 0}};
    return true;
  }
  return false;
}

bool HallAcoustics::_sees(const glm::vec3& f, const glm::vec3& h) const {
  const glm::vec3 to_h = h - f;
  const float length = glm::length(to_h);
  if (length < NEAR) return true;
  const glm::vec3 dir = to_h / length;
  // A point on the ceiling may have no surface to hit: only the way up to it must be free.
  if (h.y >= Arena::WALL_H - ON_PLANE) return _clear(f, h - dir * FIT);
  Hit hit;
  if (!_ray(f, f + dir * (length + FIT), hit)) return false;
  return std::abs(glm::distance(f, hit.position) - length) < FIT;
}

void HallAcoustics::reflect(const std::shared_ptr<const AudioStream>& sound, const glm::vec3& src,
                            float volume_db, float pitch) {
  if (outdoors) return;
  const Camera3D* camera = ear();
  if (!camera) return;
  const glm::vec3 ear_pos = camera->global_position();
  const Emission e{sound, src, ear_pos, glm::distance(src, ear_pos), clock_usec(), volume_db, pitch};
  Plane planes[std::size(DIRS)];
  int count = 0;
  for (const glm::vec3& dir : DIRS)
    if (_surface(src, dir, planes[count])) ++count;
  for (int i = 0; i < count; ++i) _reflect_in(e, planes, count, i);
}

void HallAcoustics::_reflect_in(const Emission& e, const Plane* planes, int count, int i) {
  const Plane& pi = planes[i];
  const float ds = glm::dot(e.src - pi.point, pi.normal);
  if (ds <= ON_PLANE) return;  // a source on the surface has no image in it
  const glm::vec3 img1 = e.src - 2.0f * ds * pi.normal;

  const float de = glm::dot(e.ear - pi.point, pi.normal);
  if (de > ON_PLANE) {
    const glm::vec3 h = e.ear + (img1 - e.ear) * (de / (de + ds));
    if (_sees(e.ear, h) && _sees(e.src, h)) _schedule(e, img1, LOSS_DB);
  }

  for (int j = 0; j < count; ++j) {
    if (j == i) continue;
    const Plane& pj = planes[j];
    const float d1 = glm::dot(img1 - pj.point, pj.normal);
    const float dej = glm::dot(e.ear - pj.point, pj.normal);
    if (d1 <= ON_PLANE || dej <= ON_PLANE) continue;
    const glm::vec3 img2 = img1 - 2.0f * d1 * pj.normal;
    // Back from the ear: the bounce on j, then the bounce on i on the way to the source.
    const glm::vec3 h2 = e.ear + (img2 - e.ear) * (dej / (dej + d1));
    const float d2 = glm::dot(h2 - pi.point, pi.normal);
    if (d2 <= ON_PLANE) continue;
    const glm::vec3 h1 = h2 + (img1 - h2) * (d2 / (d2 + ds));
    if (_sees(e.ear, h2) && _sees(h2 + NEAR * pj.normal, h1) && _sees(e.src, h1))
      _schedule(e, img2, 2.0f * LOSS_DB);
  }
}

void HallAcoustics::_schedule(const Emission& e, const glm::vec3& image, float loss_db) {
  const float delay_s = (glm::distance(image, e.ear) - e.direct_m) / SPEED;
  // So soon after the direct sound the ear hears one sound, not an echo.
  if (delay_s < MIN_LATE) return;
  if (_pending.size() >= size_t(MAX_PENDING)) _pending.erase(_pending.begin());
  _pending.push_back(
      {e.now + int64_t(double(delay_s) * 1e6), e.sound, image, e.volume_db + loss_db, e.pitch});
}

// ---- release --------------------------------------------------------------------------------

void HallAcoustics::frame_update(double dt) {
  (void)dt;
  if (_pending.empty()) return;
  const int64_t now = clock_usec();
  size_t kept = 0;
  for (size_t i = 0; i < _pending.size(); ++i) {
    if (_pending[i].due_usec <= now) {
      _play(_pending[i]);
      continue;
    }
    if (kept != i) _pending[kept] = std::move(_pending[i]);
    ++kept;
  }
  _pending.erase(_pending.begin() + std::ptrdiff_t(kept), _pending.end());
}

void HallAcoustics::_play(const Echo& echo) {
  AudioPlayer3D* player = Sfx::take_player(_pool, _idx);
  // Heard from the image itself, with the players' own fall-off with distance.
  player->set_global_position(echo.position);
  player->set_stream(echo.sound);
  player->set_volume_db(echo.volume_db);
  player->set_pitch_scale(echo.pitch);
  player->play();
}
