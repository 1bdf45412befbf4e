#pragma once
#include "game/modes/level.h"
#include "game/modes/map_record.h"

/// An arena built from a `MapRecord`: the map's floor and walls by its size class, with spawn
/// points on the floor. Stand-in: the map's pieces, markers and world guns are not built.
class CustomLevel : public Level {
 public:
  static constexpr float HALF_SIZES[] = {15.0f, 23.0f, 28.0f};

  explicit CustomLevel(MapRecord map, bool editing = false);

  float half_size() const override;
  /// The open floor spot nearest the centre.
  glm::vec3 battle_point() const override { return {0.0f, 0.0f, 0.0f}; }
  /// Platform tops; a blank map has none.
  std::vector<glm::vec3> high_spots() const override { return {}; }

  const MapRecord& map() const { return map_; }

 protected:
  void _build_geometry() override;
  void _fill_spawn_points() override;

 private:
  MapRecord map_;
  bool editing_;
};
