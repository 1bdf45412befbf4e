#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string_view>

#include "game/body/pumpkin_head.h"

class Mesh;

/// Stand-in for the night props library: it serves the pumpkin head only.
class HalloweenProps {
 public:
  /// The pumpkin's offset on the head (head frame, m).
  static constexpr glm::vec3 PUMPKIN_ON_HEAD = PumpkinHead::ON_HEAD;

  /// The cached mesh of a prop: "pumpkin" (the pumpkin head, facing -Z, centred on its middle).
  /// Null for any other name.
  static std::shared_ptr<Mesh> mesh(std::string_view name);
};
