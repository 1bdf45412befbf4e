#pragma once
#include <memory>
#include <vector>

class Material;

/// What the blood film and the room's acoustics need of the arena they lie in: its size and
/// the floor materials that carry the film. Every arena implements it.
class Arena {
 public:
  static constexpr float HALF = 23.0f;   ///< half side of the hall (m); also the longest cover side
  static constexpr float WALL_H = 7.0f;  ///< m, the hall's walls and ceiling

  virtual ~Arena() = default;
  /// Half the side of the playable square (m).
  virtual float half_size() const { return HALF; }
  /// The materials whose looks carry the blood film.
  virtual std::vector<std::shared_ptr<Material>> film_materials() const { return {}; }
};
