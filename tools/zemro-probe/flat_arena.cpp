#include "flat_arena.h"

#include <cmath>

#include "platform/math/math_util.h"

FlatArena::FlatArena() {
  set_name("Level");
}

void FlatArena::_build_geometry() {
  weapon_points.clear();
  box({SIDE, THICK, SIDE}, {0.0f, -THICK * 0.5f, 0.0f}, _floor_mat);
}

void FlatArena::_fill_spawn_points() {
  // A ring well away from the centre, where scripts put the bodies they measure.
  for (int i = 0; i < SPAWN_COUNT; ++i) {
    const float a = kTau * float(i) / float(SPAWN_COUNT);
    spawn_points.push_back({SPAWN_RING * std::cos(a), 0.02f, SPAWN_RING * std::sin(a)});
  }
}
