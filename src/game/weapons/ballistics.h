#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "game/weapons/trace_result.h"

class Node;
class PhysicsBody;
class PhysicsWorld;
struct CaliberRecord;

/// Ballistics: the bullet ray through bodies, the player, gibs, props and the arena, each met
/// object receiving the round's working values, and the tracer that shows the path. Class-level
/// constants and functions only; never instanced.
class Ballistics {
 public:
  static constexpr float TRACE_RANGE = 300.0f;  ///< m from the origin to the ray's far end
  static constexpr int TRACE_STEPS = 5;         ///< objects one bullet may meet
  static constexpr float PASS_KEEP = 0.6f;      ///< of damage and impulse kept past a body part
  static constexpr float PUSH_SHARE = 0.8f;     ///< of the impulse a stopping body receives
  static constexpr float SPLAT_REACH = 6.0f;    ///< m behind an exit that still gets spatter
  static constexpr float IMPACT_DB = -8.0f;
  static constexpr float TRACER_MIN = 0.5f;  ///< m; shorter paths draw nothing
  static constexpr float TRACER_WIDTH = 0.008f;
  static constexpr glm::vec4 TRACER_COLOR{1.0f, 0.85f, 0.5f, 0.8f};
  static constexpr double TRACER_FADE = 0.06;

  /// One bullet: a ray of at most `TRACE_RANGE` m through up to `TRACE_STEPS` objects, each
  /// receiving the round's working values. `exclude` grows by every body part and gib passed.
  /// A non-finite origin, or a zero or non-finite direction, casts nothing. `log`, when given,
  /// receives one entry per object met.
  static TraceResult trace(PhysicsWorld& space, const glm::vec3& origin, const glm::vec3& dir,
                           const CaliberRecord& caliber, std::vector<const PhysicsBody*>& exclude,
                           uint32_t mask, std::vector<TraceResult::Step>* log = nullptr);
  /// Draws the bullet's path from `a` to `b` under `parent` for a moment and announces it;
  /// nothing for paths under `TRACER_MIN` m or non-finite points. The streak, or null.
  static Node* tracer(Node* parent, const glm::vec3& a, const glm::vec3& b);
};
