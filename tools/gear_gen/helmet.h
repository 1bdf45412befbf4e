#pragma once
#include <vector>

#include "model_piece.h"

/// The older helmet, authored in metres about the point where it sits on the head: a dome of
/// three tapered shells with a band, a rear skirt, ear flaps, a brim, a night-vision mount,
/// side rails and chin straps.
class Helmet {
 public:
  /// The game wears it scaled by this, so the file holds it at 1 / WORN_SCALE of its size.
  static constexpr float WORN_SCALE = 0.28f;
  static std::vector<ModelPiece> pieces();
};
