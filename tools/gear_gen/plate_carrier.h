#pragma once
#include <vector>

#include "model_piece.h"

/// The older plate carrier, authored about its own centre: two plate bags with a cummerbund,
/// shoulder straps, three magazine pouches and an admin pouch in front, a drag handle, webbing
/// and a utility pouch at the back. About 0.40 x 0.46 x 0.46 m, the size the game fits it to.
class PlateCarrier {
 public:
  static std::vector<ModelPiece> pieces();
};
