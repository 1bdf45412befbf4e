#pragma once
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "game/weapons/trace_result.h"
#include "platform/scene/handle.h"
#include "platform/scene/signal.h"

class RagdollPhysiology;
class PhysicsBody;
class SpatialNode;

/// What a katana asks of the one who holds it: the player or a blade fighter. The katana reaches
/// the wielder only through these members.
class MeleeWielder {
 public:
  /// The wielder's own fields that the katana reads and writes, borrowed for one call.
  struct Fields {
    /// The wielder as a node of its 3D world: the blade rays are cast in that world's physics.
    SpatialNode* self;
    /// The frame of the katana's poses; its right axis signs the view kick; it carries the trail.
    SpatialNode* cam;
    /// The view kick (pitch, yaw) that a cut adds to.
    glm::vec2& recoil;
    Handle<RagdollPhysiology>& last_target;
    float& last_target_t;
    /// Raised on every cut of a ragdoll: whether it is dead after the cut.
    Signal<bool>& hit_confirmed;
  };
  /// What happened in a swing, for whoever watches one (the probe).
  enum class SwingEvent { START, STRIKE, STOPPED, END };
  /// One event: the swing's kind and clock, and for strikes and stops what the blade met.
  struct SwingReport {
    SwingEvent event = SwingEvent::START;
    std::string kind;
    float clock = 0.0f;
    TraceResult::What what = TraceResult::What::STATIC;
    std::string name;  ///< the struck body's name
    int part = -1;     ///< the ragdoll part index, -1 when none
    float z = 0.0f;    ///< model z of the blade sample that met it
  };

  virtual ~MeleeWielder() = default;
  virtual Fields melee_fields() = 0;
  /// Physics bodies every blade ray passes through; valid until the next call.
  virtual const std::vector<const PhysicsBody*>& own_rids() const = 0;
  /// Plays one of the wielder's sounds (the swing's swish).
  virtual void _sound(const std::string& name, float volume_db, float pitch) = 0;
  /// Shakes the wielder's view.
  virtual void add_shake(float amount) = 0;
  /// A swing started, struck, was stopped or ended; nothing by default.
  virtual void _swing_event(const SwingReport&) {}
};
