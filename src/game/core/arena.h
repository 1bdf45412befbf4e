#pragma once
#include <memory>
#include <vector>

#include "platform/scene/handle.h"

class Material;
class NavMap;

/// What the blood film, the room's acoustics and the minds need of the arena they are in: its
/// size, the floor materials that carry the film, and the wide navigation map. Every arena
/// implements it.
class Arena {
 public:
  static constexpr float HALF = 23.0f;   ///< half side of the hall (m); also the longest cover side
  static constexpr float WALL_H = 7.0f;  ///< m, the hall's walls and ceiling

  /// The wide navigation map (agent radius 1 m) of the arena now in the tree, or gone. The
  /// narrow map is the world's own (`NavService::map`); the wide one keeps a dragged or crawling
  /// body's route clear of walls.
  inline static Handle<NavMap> wide_map;

  virtual ~Arena() = default;
  /// Half the side of the playable square (m).
  virtual float half_size() const { return HALF; }
  /// The materials whose looks carry the blood film.
  virtual std::vector<std::shared_ptr<Material>> film_materials() const { return {}; }
};
