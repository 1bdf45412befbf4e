#pragma once
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/weapons/look_block.h"

/// One box of a gun's layout. A box of material "dot" is a sight's red dot: drawn, but it
/// never collides or frames.
struct LayoutBox {
  glm::vec3 size{0.0f};
  glm::vec3 centre{0.0f};  ///< gun space, or relative to the moving node
  std::string material;
  std::string node;  ///< "" when fixed, else "Pump" or "Bolt"
  std::string slot;  ///< the slot whose part this box shows, "" for the body
};

/// Where a hand may hold the gun.
struct HandMark {
  glm::vec3 pos{0.0f};
  std::string kind;  ///< "two", "grip" or "under"
  std::string node;  ///< "" when fixed, else the moving node it rides
};

/// One gun's geometry in gun space (+Y up, -Z toward the muzzle, origin near the grip).
struct GunLayout {
  static constexpr float DEFAULT_MUZZLE_Z = -0.3f;
  static constexpr glm::vec3 DEFAULT_TRIGGER{0.0f, -0.045f, -0.1f};

  std::vector<LayoutBox> parts;       ///< in drawing order
  std::vector<HandMark> hands;        ///< firing hand first
  float muzzle_z = DEFAULT_MUZZLE_Z;  ///< the muzzle lies at (0, 0.01, muzzle_z)
  glm::vec3 trigger = DEFAULT_TRIGGER;
  /// Moving node name to its rest position.
  std::vector<std::pair<std::string, glm::vec3>> moving;
  /// A fitted gun's blocks to draw (empty for the box guns); absent for a stock layout.
  std::optional<std::vector<LookBlock>> look;

  /// The rest position of a moving node, (0, 0, 0) for a fixed box.
  glm::vec3 rest_of(const std::string& node) const {
    for (const auto& [n, p] : moving)
      if (n == node) return p;
    return glm::vec3(0.0f);
  }
};
