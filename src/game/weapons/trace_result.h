#pragma once
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/scene/handle.h"

class Node;
class PhysicsBody;
class RagdollPhysiology;

/// What one bullet did: where it ended, whether it killed, and whom it hit last.
struct TraceResult {
  /// What a step of the ray met.
  enum class What { PART, STUMP, PLAYER, GIB, BODY, STATIC };
  /// One object the bullet met, with the working values it received (for the probe's log).
  struct Step {
    What what = What::BODY;
    Handle<PhysicsBody> body;  ///< what was met
    std::string name;
    int part = -1;  ///< the ragdoll part index, -1 for anything else
    glm::vec3 point{0.0f};
    float damage = 0.0f;
    float impulse = 0.0f;
    float pen = 0.0f;
    bool exited = false;
    bool splat = false;
    std::string sound;
  };

  /// Where the bullet stopped; the entry of the last thing it passed when nothing stopped it
  /// after that; the far end when it met nothing.
  glm::vec3 pos{0.0f};
  /// A ragdoll hit by this bullet was alive before its hit and dead after it.
  bool killed = false;
  /// The last ragdoll whose body part was hit, if any.
  Handle<RagdollPhysiology> ragdoll;
  /// The node of the player capsule that stopped the bullet, if any.
  Handle<Node> player;

  static const char* what_name(What w);
};
