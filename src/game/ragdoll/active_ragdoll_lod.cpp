// The physics level of detail: which bodies may run their heavy steps at a lower rate.

#include <algorithm>
#include <cmath>

#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"

namespace {

// The current camera of the body's world, or null.
const Camera3D* current_camera(const Node& node) {
  const World3D* world = node.world3d();
  const RenderWorld* render = world ? world->find_service<RenderWorld>() : nullptr;
  return render ? render->current_camera() : nullptr;
}

// How far a point lies outside the camera's view volume (its side planes and the near plane),
// 0 or less inside. The side planes assume a wide screen.
float outside_view(const Camera3D& cam, const glm::vec3& point) {
  constexpr float ASPECT = 16.0f / 9.0f;
  const Transform3D& xf = cam.global_transform();
  const glm::vec3 p = xf.basis.xform_inv(point - xf.origin);  // camera space: -Z ahead
  const float ty = std::tan(deg_to_rad(cam.fov_deg) * 0.5f);
  const float tx = ty * ASPECT;
  const float depth = -p.z;
  float out = cam.near - depth;
  // Distance beyond a side plane through the eye: (lateral - depth * slope) / sqrt(1 + slope^2).
  out = std::max(out, (std::fabs(p.x) - depth * tx) / std::sqrt(1.0f + tx * tx));
  out = std::max(out, (std::fabs(p.y) - depth * ty) / std::sqrt(1.0f + ty * ty));
  return out;
}

}  // namespace

int ActiveRagdoll::lod_pick(const LodCheck& c) {
  if (!c.lod_enabled) return 0;
  if (c.state == State::DOWN && !c.conscious && !c.aided) return 2;
  if (c.state != State::STAND || !c.conscious || c.hurt_t < 1.0f || c.stun > 0.1f || c.shoving ||
      c.drag_w > 0.1f || c.clutch || c.mode == Mode::AID || c.mode == Mode::SURRENDER)
    return 0;
  // A body already reduced stays so until it comes this much nearer.
  const float near = c.physics_lod > 0 ? LOD_HYST : 0.0f;
  const bool idle = c.mode == Mode::WANDER && !c.has_goal && c.crouch_w < 0.1f && c.alert <= 0.01f &&
                    c.fear <= 0.01f && c.pelvis_speed < 0.3f && c.v_des < 0.1f;
  if (idle && c.distance > LOD_DIST_IDLE - near) return 1;
  if (c.gun_fight) return 0;
  if (c.distance > LOD_DIST_FAR - near) return 1;
  if (c.distance > LOD_DIST_OFF - near && c.players <= 1 && c.out_of_view) return 1;
  return 0;
}

bool ActiveRagdoll::lod_wake(const LodCheck& c) {
  if (c.physics_lod >= 2) return c.state != c.lod_state || c.conscious || c.aided || c.hurt_t < 0.1f;
  if (c.physics_lod == 1)
    return c.state != c.lod_state || c.hurt_t < 0.1f || c.stun > 0.2f || c.shoving || c.mode == Mode::AID ||
           c.mode == Mode::SURRENDER;
  return false;
}

glm::vec3 ActiveRagdoll::_viewer_pos() const {
  if (const Camera3D* cam = current_camera(*this)) return cam->global_position();
  if (const SpatialNode* target = steering().walk_target.get()) return target->global_position();
  if (const Scene* s = scene())
    if (const auto* player = dynamic_cast<const SpatialNode*>(s->first_in_group("player")))
      return player->global_position();
  return glm::vec3(0.0f);
}

ActiveRagdoll::LodCheck ActiveRagdoll::_lod_flags() const {
  LodCheck c;
  c.lod_enabled = _lod_enabled;
  c.state = state();
  c.lod_state = _lod_state;
  c.conscious = conscious();
  c.aided = bool(aided_by);
  c.hurt_t = _hurt_t;
  c.stun = stun();
  c.shoving = shoving();
  c.drag_w = drag_weight();
  c.clutch = clutch().active();
  c.mode = mode;
  c.physics_lod = _physics_lod;
  return c;
}

ActiveRagdoll::LodCheck ActiveRagdoll::_lod_check() {
  LodCheck c = _lod_flags();
  const glm::vec3 me = ps(CHEST).pos;
  float d = glm::distance(me, _viewer_pos());
  int players = 0;
  if (const Scene* s = scene()) {
    for (const Node* n : s->nodes_in_group("player")) {
      ++players;
      if (const auto* p = dynamic_cast<const SpatialNode*>(n))
        d = std::min(d, glm::distance(me, p->global_position()));
    }
  }
  c.distance = d;
  c.players = players;
  c.has_goal = steering()._has_goal;
  c.crouch_w = crouch_weight();
  c.alert = alert();
  c.fear = fear();
  c.pelvis_speed = glm::length(ps(PELVIS).vel);
  c.v_des = glm::length(walk_velocity());
  c.gun_fight = gun && !_walk_target_is_eye() && _gun_target().has_value();
  const Camera3D* cam = current_camera(*this);
  c.out_of_view = cam && outside_view(*cam, me) > LOD_VIEW_MARGIN;
  return c;
}

int ActiveRagdoll::_lod_pick() {
  return lod_pick(_lod_check());
}

// Runs every tick of a reduced body: the wake test reads only the body's own flags, so the
// distances, the players and the camera are left to the periodic pick.
bool ActiveRagdoll::_lod_wake() {
  return lod_wake(_lod_flags());
}
