#include "helmet.h"

#include "mirror.h"

std::vector<ModelPiece> Helmet::pieces() {
  std::vector<ModelPiece> out;
  // Dome: three shells, each tapering into the one above.
  out.push_back({{0.15f, 0.03f, 0.17f}, {0, 0.122f, 0.005f}, {}, {1, 1}, {0.72f, 0.74f}, 0.01f});
  out.push_back({{0.2f, 0.045f, 0.225f}, {0, 0.085f, 0.005f}, {}, {1, 1}, {0.75f, 0.76f}, 0.012f});
  out.push_back({{0.222f, 0.045f, 0.248f}, {0, 0.04f, 0.005f}, {}, {1, 1}, {0.9f, 0.907f}, 0.012f});
  // Band round the dome, a skirt low at the back and sides, the brim over the eyes.
  out.push_back({{0.226f, 0.016f, 0.252f}, {0, 0.05f, 0.005f}, {}, {1, 1}, {0.98f, 0.98f}, 0.004f});
  out.push_back({{0.226f, 0.05f, 0.17f}, {0, -0.005f, 0.045f}, {}, {0.98f, 1}, {1, 1}, 0.01f});
  out.push_back({{0.19f, 0.012f, 0.03f}, {0, 0.02f, -0.118f}, {-0.2f, 0, 0}, {1, 1}, {0.94f, 1}, 0.004f});
  // Night-vision mount on the front.
  out.push_back({{0.045f, 0.035f, 0.014f}, {0, 0.058f, -0.125f}, {-0.35f, 0, 0}, {1, 1}, {1, 1}, 0.003f});
  out.push_back({{0.02f, 0.02f, 0.02f}, {0, 0.04f, -0.136f}, {}, {1, 1}, {1, 1}, 0.003f});
  // Ear flaps, side rails and chin straps running down and forward to the chin.
  add_both_sides(out, {{0.02f, 0.05f, 0.09f}, {0.108f, -0.045f, 0.02f}, {}, {1, 1}, {1, 1}, 0.006f});
  add_both_sides(out, {{0.012f, 0.016f, 0.11f}, {0.113f, 0.03f, 0.01f}, {}, {1, 1}, {1, 1}, 0.003f});
  add_both_sides(out,
                 {{0.012f, 0.09f, 0.01f}, {0.088f, -0.1f, -0.03f}, {0.6f, 0, 0.35f}, {1, 1}, {1, 1}, 0.003f});
  return out;
}
