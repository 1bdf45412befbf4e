#pragma once
#include <vector>

#include "game/modes/level.h"

/// A plain square floor with nothing on it, for measurements that the hall's walls, blocks and
/// props would disturb. It is a full arena all the same (navigation maps, blood film, spawn
/// points), so a session runs on it as on the hall.
class FlatArena : public Level {
 public:
  static constexpr float SIDE = 60.0f;        ///< m, the floor's side
  static constexpr float THICK = 1.0f;        ///< m, the floor slab, its top at y = 0
  static constexpr float SPAWN_RING = 10.0f;  ///< m from the centre to the default spawn points
  static constexpr int SPAWN_COUNT = 10;

  FlatArena();

  std::vector<glm::vec3> high_spots() const override { return {}; }
  float half_size() const override { return SIDE * 0.5f; }

 protected:
  void _build_geometry() override;
  void _fill_spawn_points() override;
};
