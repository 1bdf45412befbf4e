// Steering: the goal becomes a desired horizontal velocity and a facing, bent round other bodies,
// danger, walls and drops; and the ground queries the steps share.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "game/shell/game.h"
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
  const glm::vec3 p = _ps[PELVIS].pos;
  const glm::vec3 vh = horizontal(_ps[PELVIS].vel);
  const glm::vec3 prev = _v_des;
  _v_des = glm::vec3(0.0f);

  // 1. Follow mode chases the watched target.
  const SpatialNode* target = walk_target.get();
  const bool follow = walk_enabled && target;
  if (follow) {
    if (_path.empty()) _goal = target->global_position();
    _goal_speed = 1.1f;
    _goal_stop = 1.6f;
    _has_goal = true;
  }

  // 2. Walking to the goal.
  if (_has_goal && state == State::STAND && _may_walk()) {
    const float stop = _path.empty() ? _goal_stop : std::min(_goal_stop, WAYPOINT_STOP);
    const glm::vec3 to = horizontal(_goal - p);
    const float dist = glm::length(to);
    if (dist > stop) {
      const glm::vec3 dir = to / dist;
      float speed = _goal_speed * (1.0f - 0.45f * _limp_amt) * (1.0f - _fw) * (1.0f - 0.6f * _crouch_w);
      if (is_set(_face_to)) speed = std::min(speed, STRAFE_V);
      if (_path.empty())
        speed = std::min(speed, std::max(std::sqrt(2.0f * STOP_DECEL * (dist - stop)), 0.3f));
      _v_des = dir * speed;
      glm::vec3 face = to;

      // Crowd avoidance: veer to the right of whoever is ahead or to the left, left of one to the right.
      if (speed > 0.1f) {
        const glm::vec3 r(std::cos(facing), 0.0f, -std::sin(facing));
        const glm::vec3 vd = _v_des / speed;
        glm::vec3 sum(0.0f);
        for (const Handle<RagdollBody>& h : _neighbors) {
          const RagdollBody* o = h.get();
          if (!o || o == this || o->state == State::DEAD || _ignores(o) || !o->parts[PELVIS]) continue;
          const glm::vec3 off = horizontal(o->_ps[PELVIS].pos - p);
          const float d = glm::length(off);
          if (d < 0.1f || d > 2.8f) continue;
          const glm::vec3 od = off / d;
          if (glm::dot(vd, od) <= 0.35f) continue;
          const float strength = (2.8f - d) / 2.8f;
          sum += (glm::dot(r, od) <= 0.05f ? r : -r) * (strength * 1.05f);
        }
        if (glm::length(sum) > 0.01f) _v_des = safe_normalized(_v_des + sum, vd) * speed;
      }

      // Round a danger zone that blocks the way.
      if (_steers_round_danger()) {
        const glm::vec3 detour =
            Game::get().danger_detour(p, _goal) * clampf((dist - stop) / 1.5f, 0.0f, 1.0f);
        const float k = glm::length(detour);
        if (k > 0.05f) {
          const glm::vec3 vd = safe_normalized(_v_des, dir);
          _v_des = safe_normalized(glm::mix(vd, detour / k, std::min(k, 1.0f)), vd) * speed;
          face = _v_des;
        }
      }

      _slide_clear_t += dt;
      if (glm::length(_v_des) > 0.1f) _v_des = _slide_along_walls(p, _v_des, to);

      // Drops: try 45 degrees either way, stop when both fall away.
      const float vlen = glm::length(_v_des);
      if (vlen > 0.05f) {
        const glm::vec3 vd = _v_des / vlen;
        const float look = clampf(0.55f + 0.45f * vlen, 0.55f, 1.25f);
        if (_is_edge_drop(p, vd, look).edge) {
          const glm::vec3 left = turned(vd, 0.25f * kPi), rightd = turned(vd, -0.25f * kPi);
          const bool l_edge = _is_edge_drop(p, left, 0.85f * look).edge;
          const bool r_edge = _is_edge_drop(p, rightd, 0.85f * look).edge;
          if (r_edge && !l_edge) {
            _v_des = left * vlen;
          } else if (l_edge && !r_edge) {
            _v_des = rightd * vlen;
          } else if (!l_edge && !r_edge) {
            _v_des = (glm::dot(left, to) > glm::dot(rightd, to) ? left : rightd) * vlen;
          } else {
            _v_des = glm::vec3(0.0f);
            _has_goal = false;
            _path.clear();
            _stuck_t = 0.0f;
            _settle_t = 0.6f;
            const float on = glm::dot(vh, vd);
            if (on > 0.1f && parts[PELVIS])
              parts[PELVIS]->apply_central_force(-vd * on * total_mass * 8.0f * _authority());
          }
        }
      }

      if (is_set(_face_to)) face = horizontal(_face_to - p);
      if (!_dragging() && glm::length(face) > 1e-4f)
        facing = lerp_angle(facing, std::atan2(-face.x, -face.z),
                            clampf(dt * (_goal_speed > 1.5f ? 3.0f : 2.0f), 0.0f, 1.0f));

      // Stuck: no progress toward the goal for a while drops it. Progress is the way made toward
      // the goal, summed along the path, not speed: a body shuffling along a wall that stands
      // between it and its goal moves, but gets nowhere, and rocking to and fro sums to nothing.
      _stuck_gain = std::max(_stuck_gain + glm::dot(vh, dir) * dt, -STUCK_PROGRESS);
      if (_stuck_gain >= STUCK_PROGRESS) {
        _stuck_gain = 0.0f;
        _stuck_t = 0.0f;
      } else {
        _stuck_t += dt;
        if (_stuck_t > 2.5f && !follow) {
          _has_goal = false;
          _path.clear();
          _stuck_t = 0.0f;
          _settle_t = 0.6f;  // it may still be sliding along the wall: stopping is not a stagger
        }
      }
    } else if (!_path.empty()) {
      _goal = _path.front();
      _path.erase(_path.begin());
      _v_des = prev;
    } else {
      _has_goal = false;
      _hold_at = _goal;
      _settle_t = 0.8f;
    }
  }

  if (!_has_goal) {
    _slide_side = 0.0f;  // the next goal picks its own side round a wall
    _stuck_gain = 0.0f;
  }

  // 3. Standing: side-steps, and a crouching body creeps back to where it stopped.
  if (_has_goal || state != State::STAND) {
    _hold_at = UNSET;
  } else if (is_set(_side_to) && _may_walk()) {
    const glm::vec3 off = horizontal(_side_to - p);
    const float d = glm::length(off);
    if (d > SIDE_STEP_SLACK) _v_des = off / d * std::min(d * SIDE_STEP_K, SIDE_STEP_V);
  } else if (is_set(_hold_at) && _crouch_w > 0.5f && _may_walk()) {
    const glm::vec3 off = horizontal(_hold_at - p);
    const float d = glm::length(off);
    if (d > HOLD_SLACK) _v_des = off / d * std::min(d, 0.4f);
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
