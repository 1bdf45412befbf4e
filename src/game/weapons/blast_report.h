#pragma once
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/scene/handle.h"

class RagdollPhysiology;
class PhysicsBody;
class RagdollPhysiology;
class RigidBody;

/// What one explosion did, filled in as it goes off: the tools print it and the tests read it.
struct BlastReport {
  /// A ragdoll blasted once, with its largest factor over its parts.
  struct Caught {
    Handle<RagdollPhysiology> ragdoll;
    float k = 0.0f;
  };
  /// A body the blast pushed (a ragdoll part, a stump, a prop) and the velocity it gained.
  struct Pushed {
    Handle<RigidBody> body;
    glm::vec3 dv{0.0f};
  };
  /// What a fragment's one ray met.
  enum class FragmentHit { NONE, RAGDOLL, GIB, OTHER };
  struct Fragment {
    glm::vec3 dir{0.0f};  ///< unit
    FragmentHit what = FragmentHit::NONE;
    Handle<PhysicsBody> body;  ///< what it struck, none for a miss
    glm::vec3 point{0.0f};     ///< where it ended (the ray's end for a miss)
    bool hole = false;         ///< it left a bullet hole
  };
  struct Scorch {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float size = 0.0f;
  };
  /// A ragdoll told of the blast; `threat` is the thrower's eye for a witness, else INF.
  struct Heard {
    Handle<RagdollPhysiology> ragdoll;
    glm::vec3 threat{0.0f};
  };

  std::string kind;  ///< "Grenade" or "C4"
  glm::vec3 center{0.0f};
  float radius = 0.0f;
  std::vector<Caught> caught;
  std::vector<Pushed> pushed;
  std::vector<Fragment> fragments;
  std::vector<Scorch> scorches;
  std::vector<Heard> heard;

  static const char* fragment_hit_name(FragmentHit w);
};
