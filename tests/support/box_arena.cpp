/*
 * Builds the level's floor, sunk by half its thickness, then one block per given box.
 */
#include "support/box_arena.h"

void BoxArena::_build_geometry() {
  box({floor_, 1.0f, floor_}, {0, -0.5f, 0}, _floor_mat, {}, false, false);
  for (const ArenaBox& b : boxes_) box(b.size, b.centre, _block_mat, {0, b.yaw, 0}, b.cover);
}
