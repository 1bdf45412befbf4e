#pragma once
#include <glm/glm.hpp>

#include "platform/scene/handle.h"

class RigidBody;

/// A hand pressed on a wound for a few seconds; `hand` -1 means no hand clutches.
struct WoundClutch {
  int hand = -1;           ///< part index of the clutching hand
  Handle<RigidBody> body;  ///< the wounded part
  glm::vec3 local{0.0f};   ///< the wound point in that part's frame
  float time = 0.0f;       ///< s left

  bool active() const { return hand >= 0; }
  void clear() { *this = WoundClutch{}; }
};
