#pragma once
#include <vector>

#include "model_piece.h"

/// The piece mirrored from the wearer's right to the left (x negated, yaw and roll flipped).
inline ModelPiece mirrored(ModelPiece p) {
  p.center.x = -p.center.x;
  p.rotation.y = -p.rotation.y;
  p.rotation.z = -p.rotation.z;
  return p;
}

/// Adds the piece and its mirror image.
inline void add_both_sides(std::vector<ModelPiece>& out, const ModelPiece& right) {
  out.push_back(right);
  out.push_back(mirrored(right));
}
