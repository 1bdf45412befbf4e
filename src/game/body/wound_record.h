#pragma once
#include <glm/glm.hpp>
#include <string>

#include "platform/scene/handle.h"

class RigidBody;

/// One bleeding wound of a body, written by the physiology and read by the body, the AI and the HUD.
struct WoundRecord {
  Handle<RigidBody> body;  ///< the wounded part
  glm::vec3 local{0.0f};   ///< wound point in that part's frame
  glm::vec3 normal{0.0f};  ///< outward normal in that part's frame
  float rate = 0.0f;       ///< ml/s
  bool arterial = false;
  float severity = 0.0f;
  int part = -1;      ///< part index
  std::string organ;  ///< "" when the round met no organ
};
