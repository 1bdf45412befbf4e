// Steering: the goal becomes a desired horizontal velocity and a facing, bent round other bodies,
// danger, walls and drops; and the ground queries the steps share.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/world3d.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);
// Rise per metre of the steepest ground the walking map calls walkable (tan 35 degrees). An edge
// probe starts this much higher per metre ahead, so ground that rises as a ramp does is found
// from above and not from inside the ramp.
constexpr float WALKABLE_RISE = 0.7002f;

// A horizontal direction turned by a (rad, positive to the left seen from above).
glm::vec3 turned(const glm::vec3& d, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {d.x * c + d.z * s, 0.0f, -d.x * s + d.z * c};
}

}  // namespace

void RagdollBody::_steer(float dt) {
  SteerFrame f;
  f.p = _ps[PELVIS].pos;
  f.vh = horizontal(_ps[PELVIS].vel);
  const glm::vec3 prev = _v_des;
  _v_des = glm::vec3(0.0f);
  f.follow = _steer_follow();                                                                     // 1
  if (_steering._has_goal && state_ == State::STAND && _may_walk()) _steer_to_goal(f, prev, dt);  // 2
  if (!_steering._has_goal) {
    _slide_side = 0.0f;  // the next goal picks its own side round a wall
    _stuck_gain = 0.0f;
  }
  _steer_standing(f);  // 3
}

bool RagdollBody::_steer_follow() {
  // Follow mode chases the watched target at a brisk walk and stops short of it.
  constexpr float FOLLOW_SPEED = 1.1f, FOLLOW_STOP = 1.6f;
  const SpatialNode* target = _steering.walk_target.get();
  const bool follow = _steering.walk_enabled && target;
  if (follow) {
    if (_steering._path.empty()) _steering._goal = target->global_position();
    _steering._goal_speed = FOLLOW_SPEED;
    _steering._goal_stop = FOLLOW_STOP;
    _steering._has_goal = true;
  }
  return follow;
}

void RagdollBody::_steer_to_goal(SteerFrame& f, const glm::vec3& prev, float dt) {
  // Arriving at a goal the body stands a moment (s) before its stop may read as a stagger.
  constexpr float ARRIVE_SETTLE = 0.8f;
  const float stop =
      _steering._path.empty() ? _steering._goal_stop : std::min(_steering._goal_stop, WAYPOINT_STOP);
  f.to = horizontal(_steering._goal - f.p);
  f.dist = glm::length(f.to);
  if (f.dist > stop) {
    f.stop = stop;
    f.dir = f.to / f.dist;
    _walk_speed(f);
    _v_des = f.dir * f.speed;
    f.face = f.to;
    _avoid_crowd(f);
    _round_danger(f);
    _slide_clear_t += dt;
    if (glm::length(_v_des) > 0.1f) _v_des = _slide_along_walls(f.p, _v_des, f.to);
    _steer_off_drops(f);
    _face_the_way(f, dt);
    _watch_progress(f, dt);
  } else if (!_steering._path.empty()) {
    _steering._goal = _steering._path.front();
    _steering._path.erase(_steering._path.begin());
    _v_des = prev;
  } else {
    _steering._has_goal = false;
    _hold_at = _steering._goal;
    _settle_t = ARRIVE_SETTLE;
  }
}

void RagdollBody::_walk_speed(SteerFrame& f) const {
  // A limp, a flinch and a crouch slow the walk by these shares; the last stretch of a path
  // eases off so the body stops in place (never below CREEP m/s).
  constexpr float LIMP_SLOW = 0.45f, CROUCH_SLOW = 0.6f, CREEP = 0.3f;
  float speed = _steering._goal_speed * (1.0f - LIMP_SLOW * _balancing.limp_amount()) * (1.0f - _fw) *
                (1.0f - CROUCH_SLOW * _crouch_w);
  if (is_set(_steering._face_to)) speed = std::min(speed, STRAFE_V);
  if (_steering._path.empty())
    speed = std::min(speed, std::max(std::sqrt(2.0f * STOP_DECEL * (f.dist - f.stop)), CREEP));
  f.speed = speed;
}

void RagdollBody::_avoid_crowd(const SteerFrame& f) {
  // Veer to the right of whoever is ahead or to the left, left of one to the right: bodies within
  // RANGE m and inside the cone of AHEAD_COS, harder the nearer they are.
  constexpr float MOVING_V = 0.1f, MIN_D = 0.1f, RANGE = 2.8f, AHEAD_COS = 0.35f, RIGHT_COS = 0.05f;
  constexpr float VEER = 1.05f, VEER_FROM = 0.01f;
  const float speed = f.speed;
  if (speed <= MOVING_V) return;
  const glm::vec3 r(std::cos(facing_), 0.0f, -std::sin(facing_));
  const glm::vec3 vd = _v_des / speed;
  glm::vec3 sum(0.0f);
  for (const Handle<RagdollBody>& h : _neighbors) {
    const RagdollBody* o = h.get();
    if (!o || o == this) continue;
    // The distance first: most of the list stands out of range, and then nothing else of it is read.
    const glm::vec3 off = horizontal(o->_ps[PELVIS].pos - f.p);
    const float d = glm::length(off);
    if (d < MIN_D || d > RANGE) continue;
    if (o->state_ == State::DEAD || _ignores(o) || !o->parts_[PELVIS]) continue;
    const glm::vec3 od = off / d;
    if (glm::dot(vd, od) <= AHEAD_COS) continue;
    const float push = (RANGE - d) / RANGE;
    sum += (glm::dot(r, od) <= RIGHT_COS ? r : -r) * (push * VEER);
  }
  if (glm::length(sum) > VEER_FROM) _v_des = safe_normalized(_v_des + sum, vd) * speed;
}

void RagdollBody::_round_danger(SteerFrame& f) {
  // The detour fades in over the last RAMP m before the stop; a weaker one is ignored.
  constexpr float RAMP = 1.5f, DETOUR_FROM = 0.05f;
  if (!_steers_round_danger()) return;
  const glm::vec3 detour =
      Game::get().danger_detour(f.p, _steering._goal) * clampf((f.dist - f.stop) / RAMP, 0.0f, 1.0f);
  const float k = glm::length(detour);
  if (k <= DETOUR_FROM) return;
  const glm::vec3 vd = safe_normalized(_v_des, f.dir);
  _v_des = safe_normalized(glm::mix(vd, detour / k, std::min(k, 1.0f)), vd) * f.speed;
  f.face = _v_des;
}

void RagdollBody::_steer_off_drops(const SteerFrame& f) {
  // The look ahead grows with speed (m, per m/s); the side looks reach a little less far.
  constexpr float MOVING_V = 0.05f, LOOK_BASE = 0.55f, LOOK_PER_V = 0.45f, LOOK_MAX = 1.25f,
                  SIDE_LOOK = 0.85f;
  constexpr float STOP_BRAKE = 8.0f, SLIDING_V = 0.1f;
  const float vlen = glm::length(_v_des);
  if (vlen <= MOVING_V) return;
  const glm::vec3 vd = _v_des / vlen;
  const float look = clampf(LOOK_BASE + LOOK_PER_V * vlen, LOOK_BASE, LOOK_MAX);
  if (!_is_edge_drop(f.p, vd, look).edge) return;
  // Try 45 degrees either way; stop when both fall away.
  const glm::vec3 left = turned(vd, 0.25f * kPi), rightd = turned(vd, -0.25f * kPi);
  const bool l_edge = _is_edge_drop(f.p, left, SIDE_LOOK * look).edge;
  const bool r_edge = _is_edge_drop(f.p, rightd, SIDE_LOOK * look).edge;
  if (r_edge && !l_edge) {
    _v_des = left * vlen;
  } else if (l_edge && !r_edge) {
    _v_des = rightd * vlen;
  } else if (!l_edge && !r_edge) {
    _v_des = (glm::dot(left, f.to) > glm::dot(rightd, f.to) ? left : rightd) * vlen;
  } else {
    _v_des = glm::vec3(0.0f);
    clear_goal();
    _stuck_t = 0.0f;
    _settle_t = STOP_SETTLE;
    const float on = glm::dot(f.vh, vd);
    if (on > SLIDING_V && parts_[PELVIS])
      _apply_force(parts_[PELVIS], -vd * on * total_mass_ * STOP_BRAKE * _authority());
  }
}

void RagdollBody::_face_the_way(const SteerFrame& f, float dt) {
  // Turn rates (1/s of the remaining angle): a hurrying body turns faster.
  constexpr float HURRY_V = 1.5f, HURRY_TURN = 3.0f, WALK_TURN = 2.0f;
  glm::vec3 face = f.face;
  if (is_set(_steering._face_to)) face = horizontal(_steering._face_to - f.p);
  if (!_dragging() && glm::length(face) > 1e-4f)
    facing_ = lerp_angle(facing_, std::atan2(-face.x, -face.z),
                         clampf(dt * (_steering._goal_speed > HURRY_V ? HURRY_TURN : WALK_TURN), 0.0f, 1.0f));
}

void RagdollBody::_watch_progress(const SteerFrame& f, float dt) {
  // Stuck: no progress toward the goal for a while drops it. Progress is the way made toward
  // the goal, summed along the path, not speed: a body shuffling along a wall that stands
  // between it and its goal moves, but gets nowhere, and rocking to and fro sums to nothing.
  constexpr float GIVE_UP_T = 2.5f;
  _stuck_gain = std::max(_stuck_gain + glm::dot(f.vh, f.dir) * dt, -STUCK_PROGRESS);
  if (_stuck_gain >= STUCK_PROGRESS) {
    _stuck_gain = 0.0f;
    _stuck_t = 0.0f;
    return;
  }
  _stuck_t += dt;
  if (_stuck_t > GIVE_UP_T && !f.follow) {
    clear_goal();
    _stuck_t = 0.0f;
    _settle_t = STOP_SETTLE;  // it may still be sliding along the wall: stopping is not a stagger
  }
}

void RagdollBody::_steer_standing(const SteerFrame& f) {
  // Side-steps, and a crouching body creeps back (at most CREEP_V m/s) to where it stopped.
  constexpr float CROUCHED = 0.5f, CREEP_V = 0.4f;
  if (_steering._has_goal || state_ != State::STAND) {
    _hold_at = UNSET;
  } else if (is_set(_steering._side_to) && _may_walk()) {
    const glm::vec3 off = horizontal(_steering._side_to - f.p);
    const float d = glm::length(off);
    if (d > SIDE_STEP_SLACK) _v_des = off / d * std::min(d * SIDE_STEP_K, SIDE_STEP_V);
  } else if (is_set(_hold_at) && _crouch_w > CROUCHED && _may_walk()) {
    const glm::vec3 off = horizontal(_hold_at - f.p);
    const float d = glm::length(off);
    if (d > HOLD_SLACK) _v_des = off / d * std::min(d, CREEP_V);
  }
}

glm::vec3 RagdollBody::_slide_along_walls(const glm::vec3& p, const glm::vec3& v, const glm::vec3& to) {
  World3D* world = world3d();
  const float len = glm::length(v);
  if (!world || len < 1e-5f) return v;
  const glm::vec3 d = v / len;
  const glm::vec3 side = glm::cross(d, UP);
  const glm::vec3 base = p - UP * 0.35f - d * 0.15f;
  PhysicsWorld& physics = world->service<PhysicsWorld>();
  for (float o : {0.0f, 0.22f, -0.22f}) {
    RayQuery ray;
    ray.from = base + side * o;
    ray.to = ray.from + d * 0.6f;
    ray.mask = L_WORLD;
    RayHit hit;
    if (!physics.intersect_ray(ray, hit) || hit.normal.y > 0.5f) continue;
    const glm::vec3 n = safe_normalized(horizontal(hit.normal), -d);
    const glm::vec3 tangent = glm::cross(n, UP);
    glm::vec3 along = v - n * glm::dot(v, n);
    // The side is chosen once per obstacle and kept while it blocks: a goal almost straight behind
    // it would otherwise swap sides every tick as the body moves across the line to the goal, and
    // the body would shuffle on the spot. Going round a convex obstacle keeps it on the same hand,
    // so the side carries over from face to face.
    const ObjectId wall = hit.body->id();
    if (_slide_side == 0.0f || !(wall == _slide_wall) || _slide_clear_t > SLIDE_FORGET_T) {
      if (glm::length(along) < 0.2f * len) along = glm::dot(tangent, to) < 0.0f ? -tangent : tangent;
      _slide_side = glm::dot(along, tangent) < 0.0f ? -1.0f : 1.0f;
      _slide_wall = wall;
    } else if (glm::length(along) < 0.2f * len || glm::dot(along, tangent) * _slide_side < 0.0f) {
      along = tangent * _slide_side;
    }
    _slide_clear_t = 0.0f;
    return safe_normalized(safe_normalized(along, side) + 0.3f * n, d) * len;
  }
  return v;
}

RagdollBody::EdgeProbe RagdollBody::_is_edge_drop(const glm::vec3& from, const glm::vec3& dir, float dist) {
  EdgeProbe out;
  World3D* world = world3d();
  if (!world) return out;
  PhysicsWorld& physics = world->service<PhysicsWorld>();
  auto probe = [&](float at, RayHit& hit) {
    const glm::vec3 q = from + dir * at;
    RayQuery ray;
    ray.from = {q.x, _ground_y + 0.45f + at * WALKABLE_RISE, q.z};
    ray.to = {q.x, _ground_y - 2.5f, q.z};
    ray.mask = GROUND_MASK;
    ray.exclude = _carried;
    return physics.intersect_ray(ray, hit);
  };
  RayHit hit;
  if (!probe(dist, hit)) {
    out.edge = true;
    out.drop = 99.0f;
    return out;
  }
  out.drop = _ground_y - hit.position.y;
  if (out.drop > 0.6f) {
    // An even slope or ramp shows half the drop half way.
    RayHit mid;
    if (!probe(0.5f * dist, mid) || std::fabs((_ground_y - mid.position.y) - 0.5f * out.drop) > 0.15f) {
      out.edge = true;
      return out;
    }
  }
  out.pos = hit.position;
  return out;
}

glm::vec3 RagdollBody::_ground_point(const glm::vec3& q) {
  World3D* world = world3d();
  RayHit hit;
  if (world) {
    RayQuery ray;
    ray.from = q + UP * 0.6f;
    ray.to = q - UP * 1.5f;
    ray.mask = GROUND_MASK;
    ray.exclude = _carried;
    world->service<PhysicsWorld>().intersect_ray(ray, hit);
  }
  if (!hit) return {q.x, _ground_y, q.z};
  if (hit.position.y < _ground_y - 0.55f) {
    const glm::vec3 p = _ps[PELVIS].pos;
    return {p.x, _ground_y, p.z};  // never step down a drop
  }
  if (hit.normal.y > 0.3f) _ground_normal = hit.normal;
  return hit.position;
}

void RagdollBody::set_goal(const glm::vec3& at) {
  _steering._goal = at;
  _steering._has_goal = true;
}

void RagdollBody::set_goal(const glm::vec3& at, float speed) {
  set_goal(at);
  _steering._goal_speed = speed;
}

void RagdollBody::set_goal(const glm::vec3& at, float speed, float stop) {
  set_goal(at, speed);
  _steering._goal_stop = stop;
}

void RagdollBody::add_waypoint(const glm::vec3& at) {
  if (_steering._has_goal) {
    _steering._path.push_back(at);
  } else {
    set_goal(at);
  }
}

void RagdollBody::clear_goal() {
  _steering._has_goal = false;
  _steering._path.clear();
}
