#pragma once
#include <glm/glm.hpp>

#include "game/body/belt.h"

/// What a body wears and the colour of its shirt: set before the body is built (the build
/// dresses it), read by the looks, the hits on the gear and the setup panels.
struct Outfit {
  bool vest = false, vest_new = false, helmet = false, helmet_new = false;
  Belt belt = Belt::NONE;
  bool backpack = false, pads = false, pumpkin = false;
  glm::vec4 shirt_override{0.0f};  // alpha 0: none
};
