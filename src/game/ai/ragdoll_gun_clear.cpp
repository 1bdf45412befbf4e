#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "game/ai/mind_queries.h"
#include "game/ai/ragdoll_gun.h"
#include "game/core/layers.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/sphere_shape.h"

glm::vec3 RagdollGun::_swung(const glm::vec3& line, float swing, bool up) {
  const float pitch = std::asin(std::clamp(line.y, -1.0f, 1.0f));
  const float p = std::clamp(pitch + (up ? swing : -swing), -CLEAR_PITCH, CLEAR_PITCH);
  const glm::vec3 heading = safe_normalized(glm::vec3(line.x, 0.0f, line.z), glm::vec3(0, 0, -1));
  return heading * std::cos(p) + glm::vec3(0, 1, 0) * std::sin(p);
}

namespace {

/// A sweep of the probe against the world fits when it touches nothing over the whole motion;
/// one that starts in contact does not.
bool sweep_fits(MindQueries* q, const Shape* probe, const glm::vec3& from, const glm::vec3& to) {
  if (!q) return true;
  ShapeQuery sq;
  sq.shape = probe;
  sq.transform = Transform3D(from);
  sq.mask = Layers::WORLD;
  const CastResult r = q->cast_motion(sq, to - from);
  return !r.body && r.safe >= 1.0f;
}

}  // namespace

bool RagdollGun::_gun_fits(const RigidBody* chest, const glm::vec3& line, float swing, bool up) {
  const WeaponPickup* g = gun.get();
  if (!chest || !g) return true;
  if (!_clear_q) _clear_q = std::make_shared<SphereShape>(CLEAR_RADIUS);
  const glm::vec3 l = swing > 0.0f ? _swung(line, swing, up) : line;
  const Transform3D cx = chest->global_transform().orthonormalized();
  const float s = side_sign(_gun_side);
  const glm::vec3 shoulder = cx.xform({SHOULDER.x * s, SHOULDER.y, SHOULDER.z});
  glm::vec3 hp;
  for (const auto& h : GUN_HOLD)
    if (h.name == g->weapon().name) hp = h.at;
  hp.x *= s;
  // The hold goal of the line: the hold offset turned with the line about the shoulder.
  const glm::quat frame = glm::quat_cast(Basis::looking_at(l).m);
  const glm::vec3 goal = shoulder + frame * (hp - glm::vec3(SHOULDER.x * s, SHOULDER.y, SHOULDER.z));
  const glm::vec3 tip = goal + l * (g->front() + CLEAR_MARGIN);
  const glm::vec3 from = cx.xform({CLEAR_BACK * SHOULDER.x * s, SHOULDER.y, 0.0f});
  return sweep_fits(_mind_queries(), _clear_q.get(), from, tip);
}

bool RagdollGun::_gun_fits_now() {
  const WeaponPickup* g = gun.get();
  const RigidBody* chest = part(CHEST);
  if (!chest || !g) return true;
  if (!_clear_q) _clear_q = std::make_shared<SphereShape>(CLEAR_RADIUS);
  const Transform3D cx = chest->global_transform().orthonormalized();
  const glm::vec3 from = cx.xform({CLEAR_BACK * SHOULDER.x * side_sign(_gun_side), SHOULDER.y, 0.0f});
  return sweep_fits(_mind_queries(), _clear_q.get(), from, g->muzzle() + g->barrel() * (CLEAR_MARGIN * 0.5f));
}

glm::vec3 RagdollGun::_clear_line(const RigidBody* chest, const glm::vec3& line, float delta) {
  // 1., 2. The smallest swing that lets the gun fit, down before up; once swung, the way it went.
  float need = 0.0f;
  if (!_gun_fits(chest, line, 0.0f, false)) {
    need = CLEAR_MAX;
    std::array<bool, 2> ways{false, true};
    const size_t count = _gun_clear > 0.0f ? 1 : 2;
    if (_gun_clear > 0.0f) ways[0] = _gun_clear_up;
    bool found = false;
    for (float a = CLEAR_MIN; a <= CLEAR_MAX + 1e-4f && !found; a += CLEAR_STEP)
      for (size_t i = 0; i < count && !found; ++i)
        if (_gun_fits(chest, line, a, ways[i])) {
          need = a;
          _gun_clear_up = ways[i];
          found = true;
        }
  }
  // 3. A gun that still meets the wall as it lies swings one step farther.
  if (_gun_clear > 0.0f && !_gun_fits_now())
    need = std::max(need, std::min(_gun_clear + CLEAR_STEP, CLEAR_MAX));
  // 4., 5.
  _gun_clear = _gun_clear < need ? std::min(need, _gun_clear + CLEAR_RATE * delta)
                                 : std::max(need, _gun_clear - CLEAR_RATE * delta);
  return _gun_clear > 0.0f ? _swung(line, _gun_clear, _gun_clear_up) : line;
}
