#include "plate_carrier.h"

#include "mirror.h"

std::vector<ModelPiece> PlateCarrier::pieces() {
  std::vector<ModelPiece> out;
  for (const float side : {-1.0f, 1.0f}) {  // -1 the front, +1 the back
    // Plate bag, a little narrower towards the collar.
    out.push_back({{0.29f, 0.29f, 0.05f}, {0, 0.045f, 0.125f * side}, {}, {0.96f, 1}, {0.9f, 1}, 0.012f});
    // Cummerbund flap below it, over the belly and the small of the back.
    out.push_back({{0.27f, 0.11f, 0.035f}, {0, -0.155f, 0.105f * side}, {}, {1, 1}, {1, 1}, 0.01f});
  }
  // Cummerbund sides round the flanks.
  add_both_sides(out, {{0.05f, 0.2f, 0.22f}, {0.175f, -0.13f, 0}, {}, {1, 1}, {1, 1}, 0.01f});
  // Shoulder straps with their drops onto the bags.
  add_both_sides(out, {{0.065f, 0.035f, 0.3f}, {0.095f, 0.2125f, 0}, {}, {1, 1}, {1, 1}, 0.01f});
  for (const float side : {-1.0f, 1.0f})
    add_both_sides(out,
                   {{0.06f, 0.05f, 0.025f}, {0.095f, 0.195f, 0.135f * side}, {}, {1, 1}, {1, 1}, 0.006f});

  // Front: three magazine pouches with flaps, an admin pouch above them.
  for (const float x : {-0.085f, 0.0f, 0.085f}) {
    out.push_back({{0.075f, 0.105f, 0.08f}, {x, -0.02f, -0.19f}, {}, {1, 1}, {1, 1}, 0.008f});
    out.push_back({{0.079f, 0.035f, 0.086f}, {x, 0.045f, -0.192f}, {}, {1, 1}, {0.96f, 0.9f}, 0.006f});
  }
  out.push_back({{0.2f, 0.075f, 0.035f}, {0, 0.125f, -0.1675f}, {}, {1, 1}, {1, 1}, 0.008f});

  // Back: drag handle, three rows of webbing, a utility pouch low on the cummerbund (below
  // where a backpack sits).
  out.push_back({{0.09f, 0.022f, 0.02f}, {0, 0.2f, 0.16f}, {0.3f, 0, 0}, {1, 1}, {1, 1}, 0.005f});
  for (const float y : {0.0f, 0.04f, 0.08f})
    out.push_back({{0.26f, 0.012f, 0.006f}, {0, y, 0.153f}, {}, {1, 1}, {1, 1}, 0.002f});
  out.push_back({{0.2f, 0.1f, 0.11f}, {0, -0.15f, 0.175f}, {}, {1, 1}, {1, 1}, 0.01f});
  return out;
}
