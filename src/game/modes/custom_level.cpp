#include "game/modes/custom_level.h"

#include "platform/math/math_util.h"

#include <algorithm>

CustomLevel::CustomLevel(MapRecord map, bool editing) : map_(std::move(map)), editing_(editing) {
  merge_looks = !editing_;
}

float CustomLevel::half_size() const {
  return HALF_SIZES[size_t(map_.size)];
}

void CustomLevel::_build_geometry() {
  const float h = half_size();
  const float side = 2.0f * h;
  box({side, 1, side}, {0, -0.5f, 0}, _floor_mat);
  for (int i = 0; i < 4; ++i) {
    const bool along_x = i < 2;
    const float s = i % 2 ? 1.0f : -1.0f;
    const glm::vec3 size = along_x ? glm::vec3(side + 1, WALL_H, 0.5f) : glm::vec3(0.5f, WALL_H, side + 1);
    const glm::vec3 pos =
        along_x ? glm::vec3(0, WALL_H * 0.5f, s * (h + 0.25f)) : glm::vec3(s * (h + 0.25f), WALL_H * 0.5f, 0);
    box(size, pos, _wall_mat);
  }
  player_spawn = {0.0f, 0.1f, h - 3.0f};
  weapon_points.clear();
}

void CustomLevel::_fill_spawn_points() {
  const float r = half_size() * 0.5f;
  for (int i = 0; i < 8; ++i) {
    const float a = float(i) * (kTau / 8.0f);
    spawn_points.push_back({r * std::cos(a), 0.02f, r * std::sin(a)});
  }
}
