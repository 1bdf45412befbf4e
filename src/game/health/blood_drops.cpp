// The drop pool: flying drops moved every physics tick, landing as splats and film blood.
#include <cmath>
#include <span>
#include <utility>

#include "game/core/game_settings.h"
#include "game/health/blood.h"
#include "game/health/blood_film.h"
#include "game/health/blood_node.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/render_world.h"

namespace {
constexpr glm::vec3 GRAVITY{0.0f, -PhysicsWorld::GRAVITY, 0.0f};
constexpr float AIR_DRAG = 0.6f;      // share of the velocity lost per second
constexpr float MAX_STRETCH = 0.35f;  // m
constexpr float STILL_SPEED = 0.03f;  // m/s: slower drops are drawn upright
constexpr float EYE_HIDE = 0.15f;     // m: drops this close to the camera vanish
constexpr float EYE_FADE = 0.2f;      // m: and grow back to full size over this distance
}  // namespace

glm::vec3 Blood::_rand_unit() {
  const glm::vec3 v(_rng.randfn(), _rng.randfn(), _rng.randfn());
  return safe_normalized(v, glm::vec3(0.0f, 1.0f, 0.0f));
}

// Moves the pool in separate passes: every drop's path is set first, the paths are cast as one
// batch, and only then are hits and deaths settled. Slot k means the same drop in _queries, _next
// and _hits until _remove_drop moves one.
void Blood::step(float dt) {
  _retire_bursts();
  InstancedMesh* mesh = _mesh.get();
  if (_count == 0) {
    if (mesh) mesh->set_visible_count(0);
    return;
  }
  BloodNode* n = _node.get();
  World3D* world = n ? n->world3d() : nullptr;
  // Linear drag for one tick: at dt = 1/60 s the factor is 1 - 0.6/60 = 0.99.
  const float drag = 1.0f - AIR_DRAG * dt;
  for (int i = 0; i < _count; ++i) {
    const size_t k = size_t(i);
    _vel[k] = (_vel[k] + GRAVITY * dt) * drag;
    _next[k] = _pos[k] + _vel[k] * dt;
    _queries[k].from = _pos[k];
    _queries[k].to = _next[k];
    _queries[k].mask = DROP_MASK;
    _life[k] -= dt;
  }
  const size_t live = size_t(_count);
  if (world) {
    world->service<PhysicsWorld>().intersect_rays(std::span<const RayQuery>(_queries.data(), live),
                                                  std::span<RayHit>(_hits.data(), live));
  } else {
    // With no world there is nothing to hit, and results left from an earlier tick must not count
    // as landings.
    for (size_t k = 0; k < live; ++k) _hits[k] = RayHit{};
  }

  glm::vec3 eye(0.0f);
  bool has_eye = false;
  if (world) {
    if (const RenderWorld* render = world->find_service<RenderWorld>()) {
      if (const Camera3D* cam = render->current_camera()) {
        eye = cam->global_position();
        has_eye = true;
      }
    }
  }

  int i = 0;
  while (i < _count) {
    const size_t k = size_t(i);
    const RayHit& hit = _hits[k];
    if (hit) {
      if (!_seen_only[k]) _drop_into_film(hit.position, hit.normal, _size[k], _vel[k], hit.body);
      // A 0.02 m drop landing at 5 m/s leaves a splat of 0.14 + 0.1 = 0.24 m.
      const float size = clampf(_size[k] * 7.0f + glm::length(_vel[k]) * 0.02f, 0.07f, 0.4f);
      _splat(hit.position, hit.normal, size, _vel[k], hit.body);
    }
    if (hit || _life[k] <= 0.0f) {
      _remove_drop(i);  // the last drop moves here and is handled next
      continue;
    }
    _pos[k] = _next[k];
    if (mesh) _draw_drop(i, eye, has_eye);
    ++i;
  }
  if (mesh) mesh->set_visible_count(_count);
}

// Fills the hole with the last drop, so order is not kept. _next and _hits move too, because step
// has yet to settle the moved drop. The slot is marked fresh since its instance now shows another
// drop.
void Blood::_remove_drop(int i) {
  const size_t k = size_t(i);
  const size_t last = size_t(_count - 1);
  if (k != last) {
    _pos[k] = _pos[last];
    _vel[k] = _vel[last];
    _size[k] = _size[last];
    _life[k] = _life[last];
    _seen_only[k] = _seen_only[last];
    _next[k] = _next[last];
    _hits[k] = _hits[last];
  }
  _fresh[k] = 1;
  --_count;
}

void Blood::_draw_drop(int i, const glm::vec3& eye, bool has_eye) {
  const size_t k = size_t(i);
  InstancedMesh* mesh = _mesh.get();
  const glm::vec3 v = _vel[k];
  const float speed = glm::length(v);
  const float stretch = std::min(speed * STREAK_T, MAX_STRETCH);
  const glm::vec3 axis = speed > STILL_SPEED ? v / speed : glm::vec3(0.0f, 1.0f, 0.0f);
  const Basis frame = _basis_from_y(axis);
  const float thin = lerpf(1.0f, 0.55f, clampf(speed / 8.0f, 0.0f, 1.0f));
  const float size = _size[k];
  float shown = 1.0f;
  // At 0.25 m from the camera this gives (0.25 - 0.15) / 0.2 = 0.5, half size.
  if (has_eye) shown = clampf((glm::distance(_pos[k], eye) - EYE_HIDE) / EYE_FADE, 0.0f, 1.0f);
  const Basis b(frame.x() * (size * thin * shown), frame.y() * ((size + stretch) * shown),
                frame.z() * (size * thin * shown));
  // The centre moves back by half the stretch, so the streak trails the drop instead of running
  // ahead of it.
  mesh->set_instance_transform(i, Transform3D(b, _pos[k] - axis * (stretch * 0.5f)));
  if (_fresh[k]) {
    // Must follow the new transform: the instance would otherwise be blended from where the slot's
    // former drop was.
    mesh->reset_interpolation(i);
    _fresh[k] = 0;
  }
}

void Blood::_drop_into_film(const glm::vec3& point, const glm::vec3& normal, float size, const glm::vec3& vel,
                            PhysicsBody* collider) {
  BloodFilm* f = film.get();
  // A normal.y of 0.7 lets through surfaces up to about 45 degrees from level.
  if (!f || !GameSettings::bleeds_out() || normal.y < 0.7f) return;
  if (dynamic_cast<RigidBody*>(collider)) return;
  const float r = size * 0.5f;
  // Volume of a sphere, with 1e6 turning cubic metres into ml: a 0.02 m drop has r = 0.01 and
  // gives about 4.19, scaled by DROP_ML.
  const float ml = DROP_ML * (4.0f / 3.0f) * kPi * r * r * r * 1.0e6f;
  // Faster drops spread wider, from 1 to 3 cells. At 2 m/s this is 1.6 cells, which pour cuts down
  // to 1 whole cell.
  f->pour(point, ml, BloodFilm::CELL * clampf(1.0f + 0.3f * glm::length(vel), 1.0f, 3.0f));
}
