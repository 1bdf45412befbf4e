#pragma once
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "game/modes/level.h"

/// A box standing in a `BoxArena`: its size and centre, whether it counts as cover, and its turn
/// about the vertical (rad).
struct ArenaBox {
  glm::vec3 size;
  glm::vec3 centre;
  bool cover = true;
  float yaw = 0.0f;
};

/// The small baked arena of the minds' simulations: a square floor `floor` m across with its top
/// at y = 0, and the given boxes; both navigation maps bake as it enters the tree.
class BoxArena : public Level {
 public:
  explicit BoxArena(std::vector<ArenaBox> boxes, float floor = 40.0f)
      : boxes_(std::move(boxes)), floor_(floor) {}

 protected:
  void _build_geometry() override;
  void _fill_spawn_points() override {}

 private:
  std::vector<ArenaBox> boxes_;
  float floor_;
};
