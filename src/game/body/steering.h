#pragma once
#include <glm/glm.hpp>
#include <limits>
#include <vector>

#include "platform/scene/handle.h"
#include "platform/scene/spatial_node.h"

/// Where a body is asked to walk and how: the goal, its pace, the waypoints after it and the
/// points to face and to side-step to.
///
/// Who writes it: the minds and the player's body ask through `RagdollBody`'s intent calls
/// (`set_goal`, `add_waypoint`, `clear_goal`, `set_face_to`, `set_side_to`); the game
/// and its setups name the watched target and turn following on (`set_walk_target`,
/// `set_walk_enabled`) and read it through
/// `RagdollBody::steering()`. The body's steering is the only other writer: it consumes what was
/// asked (pops the next waypoint into the goal, drops a goal it reached, could not reach or
/// found a drop in front of, and aims the goal at the watched target in follow mode).
struct Steering {
  static constexpr glm::vec3 NONE{std::numeric_limits<float>::infinity()};

  glm::vec3 _goal{0.0f};
  bool _has_goal = false;
  float _goal_speed = 0.9f;         ///< m/s
  float _goal_stop = 0.5f;          ///< stop radius (m)
  std::vector<glm::vec3> _path;     ///< waypoints after the goal, consumed front first
  glm::vec3 _face_to = NONE;        ///< point to face while moving (strafing); NONE: none
  glm::vec3 _side_to = NONE;        ///< point to side-step to; NONE: none
  Handle<SpatialNode> walk_target;  ///< what the body watches and, with `walk_enabled`, chases
  bool walk_enabled = false;

  /// The last point of the walk: the path's end, else the goal.
  const glm::vec3& destination() const { return _path.empty() ? _goal : _path.back(); }
};
