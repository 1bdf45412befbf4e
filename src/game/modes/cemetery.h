#pragma once
#include <memory>
#include <vector>

#include "game/modes/level.h"

class Material;
class Node;

/// The night cemetery: a plain square of ground with rows of graves and a mausoleum whose roof
/// gives the three drop points. Stand-in: no headstones, trees, paths or fences.
class Cemetery : public Level {
 public:
  static constexpr float HALF = 26.5f;  ///< half the square's side plus 0.5 m
  static constexpr uint64_t LAYOUT_SEED = 1031;

  Cemetery();

  float half_size() const override { return HALF; }
  std::vector<std::shared_ptr<Material>> film_materials() const override;
  /// The mausoleum's roof has no separate high spots.
  std::vector<glm::vec3> high_spots() const override { return {}; }

  /// Adds the night's environment (dark sky, low ambient light) and the moon under `parent`.
  static void night_environment(Node* parent);

 protected:
  void _build_geometry() override;
  void _fill_spawn_points() override;

 private:
  std::vector<glm::vec3> rise_points_;
  std::shared_ptr<Material> ground_mat_, path_mat_;
};
