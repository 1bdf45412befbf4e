// The battle's follow camera and the take-over: following a fighter over his right shoulder,
// stepping through the fighters, taking one over through the player, letting him go, and the
// view's way back from the player's eyes to the battle camera.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/core/game.h"
#include "game/core/layers.h"
#include "game/modes/battle.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/basis.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"
#include "platform/ui/control.h"

namespace {

constexpr float PI = 3.14159265358979f;

/// The angle `a` brought into -pi..pi.
float wrapped(float a) {
  // With a facing of 3.0 and a yaw of -3.0, the difference 6.0 becomes about -0.28, so the view
  // turns across pi and not nearly all the way round.
  return std::remainder(a, 2.0f * PI);
}

// The pattern must hold one %s for the tag; snprintf cuts a longer text to 159 characters.
std::string logged(const char* pattern, const std::string& tag) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, tag.c_str());
  return buf;
}

}  // namespace

Player* Battle::_player() const {
  return host_ ? host_->host_player() : nullptr;
}

// ---- following --------------------------------------------------------------------------------

ActiveRagdoll* Battle::follow() const {
  ActiveRagdoll* r = _followed.get();
  // A fighter queued for deletion counts as gone already, so callers need only one null check.
  return r && !r->is_queued_for_deletion() ? r : nullptr;
}

void Battle::_follow(ActiveRagdoll* fighter) {
  if (!fighter || fighter->is_queued_for_deletion()) return;
  _followed = fighter;
  _following = true;
  // The yaw starts at his facing at once; the easing in _follow_camera applies to the turns he
  // makes afterwards.
  _follow_yaw = fighter->facing();
  _orbit_yaw = 0.0f;
  _orbit_pitch = ORBIT_PITCH_START;
  _update_info();
}

void Battle::_aim_free_camera(const glm::vec3& forward) {
  const glm::vec3 f = glm::length(forward) > 0.0f ? glm::normalize(forward) : glm::vec3(0, 0, -1);
  _yaw = heading(f);
  // The inner clamp keeps a rounding overshoot such as 1.0000001 out of asin, which would return
  // NaN; the outer one limits the tilt itself.
  _pitch = std::clamp(std::asin(std::clamp(f.y, -1.0f, 1.0f)), -PITCH_MAX, PITCH_MAX);
  _orient_camera();
}

void Battle::_unfollow() {
  if (!_following) return;
  _following = false;
  _followed = {};
  if (_info_panel) _info_panel->hide();
  // Yaw and pitch are read from the current view, so the free camera goes on looking the same way.
  if (_cam) _aim_free_camera(-_cam->global_transform().basis.z());
}

void Battle::_follow_next(int step) {
  std::vector<ActiveRagdoll*> living;
  for (const auto& h : _zemros)
    if (ActiveRagdoll* r = h.get(); r && !r->is_queued_for_deletion() && !r->is_dead()) living.push_back(r);
  if (living.empty()) return;
  const auto at = std::find(living.begin(), living.end(), follow());
  // Following nobody, or someone who has died since, starts again at the first living fighter.
  if (at == living.end()) {
    _follow(living.front());
    return;
  }
  const long n = long(living.size());
  // Adding n keeps the remainder from going negative: with three living and the first followed, a
  // step back gives (0 - 1 + 3) % 3 = 2, the last one. A step of 0 counts as forward.
  const long i = ((at - living.begin()) + (step < 0 ? -1 : 1) % n + n) % n;
  _follow(living[size_t(i)]);
}

void Battle::wheel(bool up) {
  _orbit_dist = std::clamp(_orbit_dist * (up ? WHEEL_IN : WHEEL_OUT), FOLLOW_DIST_MIN, FOLLOW_DIST_MAX);
}

glm::vec3 Battle::_pivot(const ActiveRagdoll& r) const {
  const RigidBody* pelvis = r.part(RagdollBody::PELVIS);
  const double f = scene() ? scene()->interpolation_fraction() : 1.0;
  const glm::vec3 p = pelvis ? pelvis->interpolated_transform(f).origin : r.center();
  return p + glm::vec3(0.0f, FOLLOW_UP, 0.0f);
}

void Battle::_follow_camera(float real_dt) {
  const ActiveRagdoll* r = follow();
  if (!r || !_cam) return;
  // 1.
  const glm::vec3 pivot = _pivot(*r);
  // 2. The short way round, eased.
  _follow_yaw += wrapped(r->facing() - _follow_yaw) * (1.0f - std::exp(-FOLLOW_EASE * real_dt));
  // 3., 4.
  const Basis turn = Basis::from_axis_angle({0, 1, 0}, _follow_yaw + _orbit_yaw) *
                     Basis::from_axis_angle({1, 0, 0}, _orbit_pitch);
  // The camera looks along -Z, so a positive distance along Z puts it behind the pivot; the offset
  // turns with the view, so orbiting swings it round the fighter.
  const glm::vec3 want = pivot + turn * glm::vec3(FOLLOW_SIDE, 0.0f, _orbit_dist);
  // 5. Never through a wall: the first arena surface, less a gap toward the pivot.
  glm::vec3 at = want;
  if (World3D* w = world3d()) {
    RayQuery q;
    q.from = pivot;
    q.to = want;
    q.mask = Layers::WORLD;
    RayHit hit;
    if (w->service<PhysicsWorld>().intersect_ray(q, hit)) {
      const glm::vec3 back = pivot - hit.position;
      const float len = glm::length(back);
      // The gap is capped at the distance left, so a wall nearer than FOLLOW_WALL puts the camera
      // on the pivot and not beyond it; a hit exactly at the pivot would divide by zero.
      at = len > 0.0f ? hit.position + back / len * std::min(FOLLOW_WALL, len) : pivot;
    }
  }
  _cam->set_global_transform(Transform3D(turn, at));
}

// ---- taking over ------------------------------------------------------------------------------

void Battle::_take_control(ActiveRagdoll* fighter) {
  // 1.
  auto* body = dynamic_cast<PlayerBody*>(fighter);
  Player* p = _player();
  if (!body || !p || body->is_queued_for_deletion() || !body->is_inside_tree() || body->is_dead()) return;
  if (p->body() == body) return;
  const auto slot =
      std::find_if(_zemros.begin(), _zemros.end(), [&](const auto& h) { return h.get() == body; });
  if (slot == _zemros.end()) return;
  const int index = int(slot - _zemros.begin());
  _end_drag();
  // 2.
  if (playing) _release_control();
  // 3.
  const std::string tag = body->tag();
  Game::get().log_event(logged(TAKE_OVER, tag));
  // 4.
  _you_slot = index;
  // 5. The session parked the player; it runs again in the fighter.
  p->set_process_mode(ProcessMode::INHERIT);
  p->possess(body);
  // Whether the player took the body shows in body(); if he did not, the slot is given up so that
  // _respawn and dm_status do not treat it as his.
  if (p->body() != body) {
    _you_slot = -1;
    return;
  }
  // 6.
  _unfollow();
  // 7.
  if (_win_plate && _win_plate->is_visible()) _keep_watching();
  // 8.
  _into_his_eyes();
}

void Battle::_into_his_eyes() {
  if (host_) host_->show_battle_hud();
  playing = true;
  _you_out_t = 0.0f;
  _set_help(_phase_help());
}

void Battle::_release_control() {
  Player* p = _player();
  // Fetched before the release, because the objective, the log line and the camera still need the
  // fighter afterwards.
  PlayerBody* b = p ? p->body() : nullptr;
  if (!playing || !b) return;
  // 1.
  p->release_body();
  // 2.
  _you_slot = -1;
  // 3.
  if (_deathmatch)
    b->set_objective(_dm_goal(b), DM_OBJECTIVE);
  else
    b->set_objective(_point, OBJECTIVE);
  // 4.
  Game::get().log_event(logged(LET_GO, b->tag()));
  // 5.
  _leave_player();
  // This comes after _leave_player, which aims the free camera and chooses a fighter to follow
  // only when the player is dead.
  _follow(b);
}

void Battle::_leave_player() {
  if (!playing) return;
  Player* p = _player();
  // 1.
  playing = false;
  _place_help();
  if (p) p->release_mouse();
  if (host_) host_->show_hud(false);
  // 2.
  if (_cam) {
    // The battle camera takes over the player's view before it becomes current, so the picture
    // does not jump.
    if (p && p->cam()) _cam->set_global_transform(p->cam()->global_transform());
    _cam->make_current();
    _aim_free_camera(-_cam->global_transform().basis.z());
  }
  if (p) {
    // 3.
    if (PlayerBody* corpse = p->corpse()) corpse->show_head();
    // 4.
    if (p->dead() || !p->body()) p->set_process_mode(ProcessMode::DISABLED);
    // 5.
    if (p->dead()) {
      // The battle camera already stands where the player's eyes were, so the nearest teammate is
      // measured from there.
      const glm::vec3 eye = _cam ? _cam->global_position() : p->global_position();
      ActiveRagdoll* nearest = nullptr;
      float best = std::numeric_limits<float>::max();
      for (const auto& h : _zemros) {
        ActiveRagdoll* r = h.get();
        if (!r || r->is_queued_for_deletion() || r->is_dead() || !r->conscious() || r->team() != p->team())
          continue;
        const float d = glm::distance(r->center(), eye);
        if (d < best) {
          best = d;
          nearest = r;
        }
      }
      if (nearest) _follow(nearest);
    } else {
      p->block_inputs(true);
    }
  }
  // 6.
  _set_help(_phase_help());
}
