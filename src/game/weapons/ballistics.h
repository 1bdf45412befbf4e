#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "game/weapons/trace_result.h"
#include "platform/scene/handle.h"

class Node;
class TracerStreak;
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
  /// Faded streaks kept to draw later paths with. A fight of forty has a few dozen in the air
  /// at once; past this many, a streak that fades is freed and the next is built anew.
  static constexpr size_t KEPT_STREAKS = 96;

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

 private:
  /// A streak made while there was room: kept when it fades, to be laid along a later path.
  struct KeptStreak {
    TracerStreak* streak;
    Handle<TracerStreak> alive;  ///< renewed at each retirement; null once the node is freed
  };
  static std::vector<KeptStreak>& _kept_streaks();
  static TracerStreak* _new_streak(Node& parent);
  /// A faded streak under `parent` shown again, or a new one.
  static TracerStreak* _next_streak(Node& parent);
  /// Retires a kept streak whose fade ended, or frees one made past the cap.
  static void _end_streak(const Handle<TracerStreak>& held);
};
