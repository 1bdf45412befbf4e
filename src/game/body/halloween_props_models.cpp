// The cemetery's models, each assembled from the library's primitives: candles, headstones,
// crosses, grass, the fences, the gate and pillar, the lamp post and bare trees.

#include <cmath>

#include "game/body/halloween_props.h"
#include "platform/math/math_util.h"
#include "platform/random/rng.h"

namespace {
/// The trees' generators are seeded TREE_SEED * (N + 1), in 64 bits.
constexpr uint64_t TREE_SEED = 7919;
constexpr int GRASS_BLADES = 22;
constexpr float TUFT_BLADE_W = 0.025f;  ///< m, the shared tuft's blades
constexpr float IRON_BAR = 0.022f;      ///< m, side of an iron fence bar

// Floor rounds down, so the result stays at or above 0 for negative input too: -0.3 gives 0.7.
float frac(float v) {
  return v - std::floor(v);
}
}  // namespace

// ---------------------------------------------------------------- shared pieces

void HalloweenProps::_grass_tuft(Accum& acc, const glm::vec3& point, float m, float k) {
  // No generator is drawn from here: the six blades vary by j and m alone, so equal arguments give
  // an equal tuft. k scales only the height, leaving the blade width and the 3 cm ring of feet as
  // they are.
  for (int j = 0; j < 6; ++j) {
    const float a = 3.7f * m + 1.9f * float(j);
    // For j = 1 and m = 0.2 the fraction is frac(1.9) = 0.9, so the blade is 0.185 m tall before
    // k.
    const float h = (0.14f + 0.05f * frac(1.7f * float(j) + m)) * k;
    const glm::mat3 r = _yaw(a) * _pitch(-0.3f - 0.06f * float(j));
    const glm::vec3 foot = point + glm::vec3(std::cos(a), 0, std::sin(a)) * 0.03f;
    // The origin lies half a length up the tilted axis, which keeps the lower end at the foot
    // whatever the tilt. The bars, pickets and branches below are placed the same way.
    _blade(acc, TUFT_BLADE_W, h, {r, foot + r * glm::vec3(0, h * 0.5f, 0)}, GRASS[size_t(j % 3)]);
  }
}

// `point` is the end of the bar and `rotation` the bar's own, so the tip continues a bent bar in
// line. Both blocks are 0.05 m wide, exactly SHADOW_THIN; a wider tip would no longer count as
// thin there.
void HalloweenProps::_spear(Accum& acc, const glm::vec3& point, const glm::mat3& rotation, Rgb color) {
  // The eighth turn stands on the right, so it acts first, about the bar's own axis, and does not
  // swing the tip aside.
  const glm::mat3 r = rotation * _yaw(kPi * 0.25f);
  _block(acc, {0.05f, 0.022f, 0.05f}, {r, point + r * glm::vec3(0, 0.011f, 0)}, color, "iron",
         {{0.5f, 0.5f}, {1, 1}, 0.002f});
  // Sits on the 0.022 m collar: 0.022 + 0.09 / 2 = 0.067. The zero top scale brings it to a point.
  _block(acc, {0.05f, 0.09f, 0.05f}, {r, point + r * glm::vec3(0, 0.067f, 0)}, color, "iron",
         {{1, 1}, {0, 0}, 0.001f});
}

// ---------------------------------------------------------------- models

void HalloweenProps::_candle(Accum& acc, float h, float r) {
  // Half of the 45 degree step between the eight sides. Both lathes take the same phase, or their
  // corners would not meet along the rim.
  const float phase = kPi / 8.0f;
  // The wall has no top cap because the next lathe starts on its upper ring and closes it.
  _lathe(acc, {{0, r}, {h, r}}, 8, phase, {WAX}, "wax", {}, true, false);
  // The profile runs inward over the rim, 8 mm down and on to the axis. Four rings make three
  // strips, hence three colours, and the last radius of 0 closes the floor without a cap.
  _lathe(acc, {{h, r}, {h, 0.8f * r}, {h - 0.008f, 0.8f * r}, {h - 0.008f, 0}}, 8, phase,
         {WAX_TOP, WAX, WAX_TOP}, "wax", {}, false, false);
  // At 0.02 m tall and centred 2 mm above h, the wick reaches from the sunken floor at h - 0.008
  // to about h + 0.012, where the flame begins.
  _block(acc, {0.004f, 0.02f, 0.004f}, {_roll(-0.25f), {0.001f, h + 0.002f, 0}}, WICK, "matte",
         {{1, 1}, {1, 1}, 0.0005f});
  _block(acc, {0.016f, 0.036f, 0.016f}, {glm::mat3(1.0f), {0.003f, h + 0.03f, 0}}, FLAME, "flame",
         {{0.7f, 0.7f}, {0, 0}, 0.001f});
}

void HalloweenProps::_headstone(Accum& acc, bool broken) {
  const glm::mat3 still(1.0f);
  _block(acc, {0.72f, 0.12f, 0.32f}, {still, {0, 0.06f, 0.01f}}, STONE_DARK, "stone",
         {{1, 1}, {0.97f, 0.94f}, 0.01f});
  // The outline runs from the bottom left to the bottom right, then up the right side and back to
  // the left. Points added by either branch have to keep that direction.
  std::vector<glm::vec2> slab = {{-0.29f, 0.12f}, {0.29f, 0.12f}};
  if (broken) {
    slab.insert(slab.end(), {{0.29f, 0.42f}, {0.12f, 0.5f}, {0.03f, 0.44f}, {-0.1f, 0.55f}, {-0.29f, 0.47f}});
  } else {
    // Nine points trace half an ellipse from right to left: k = 0 gives (0.29, 0.76), k = 4 the
    // crown at (0, 0.91), k = 8 the left shoulder.
    for (int k = 0; k <= 8; ++k)
      slab.emplace_back(0.29f * std::cos(kPi * float(k) / 8.0f),
                        0.76f + 0.15f * std::sin(kPi * float(k) / 8.0f));
  }
  _prism(acc, slab, -0.07f, 0.07f, {}, STONE, "stone");
  const float top = broken ? 0.44f : 0.76f;
  // The relief's upright starts at 0.33 and must end within the slab. Whole, t is 0.43 and it ends
  // at 0.76; broken, t is 0.11 and it ends at 0.44, the lowest notch of the break.
  const float t = std::min(0.44f, top - 0.33f);
  _block(acc, {0.07f, t, 0.016f}, {still, {0, 0.33f + t * 0.5f, -0.074f}}, STONE_LIGHT, "stone",
         {{1, 1}, {1, 1}, 0.004f});
  // The relief's crossbar lies at 0.633, above the broken slab's highest point of 0.55, so only
  // the whole stone can carry it.
  if (!broken) {
    _block(acc, {0.28f, 0.068f, 0.016f}, {still, {0, 0.633f, -0.074f}}, STONE_LIGHT, "stone",
           {{1, 1}, {1, 1}, 0.004f});
    // Cracks are dark slivers, not grooves: centred at z -0.071 and 4 mm deep, they stand 3 mm out
    // of the slab's face at -0.07.
    _block(acc, {0.008f, 0.11f, 0.004f}, {_roll(-0.5f), {0.2f, 0.79f, -0.071f}}, CRACK, "stone");
    _block(acc, {0.006f, 0.06f, 0.004f}, {_roll(0.3f), {0.235f, 0.72f, -0.071f}}, CRACK, "stone");
    _block(acc, {0.06f, 0.006f, 0.004f}, {_roll(0.15f), {-0.265f, 0.36f, -0.071f}}, CRACK, "stone");
  } else {
    // The arched top lies flat in front, its thickness upright from y 0 to 0.14.
    std::vector<glm::vec2> fallen = {{-0.29f, 0.0f}, {0.29f, 0.0f}};
    for (int k = 0; k <= 6; ++k)
      fallen.emplace_back(0.29f * std::cos(kPi * float(k) / 6.0f),
                          0.26f + 0.15f * std::sin(kPi * float(k) / 6.0f));
    // The pitch acts first and turns the outline's up direction towards -Z; the yaw then only
    // swings the piece on the ground and leaves its height alone.
    _prism(acc, fallen, -0.07f, 0.07f, {_yaw(0.35f) * _pitch(-kHalfPi), {0.05f, 0.07f, -0.42f}}, STONE,
           "stone");
  }
  struct Rubble {
    glm::vec3 at;
    float s, yaw;
  };
  // Each height is set a little above half the block's own, 0.375 * s, as the tilt lowers a
  // corner: the first has a half height of 0.0225 and sits at 0.03.
  static constexpr std::array<Rubble, 5> RUBBLE = {{{{-0.38f, 0.03f, -0.13f}, 0.06f, 0.4f},
                                                    {{0.36f, 0.035f, -0.1f}, 0.07f, 1.1f},
                                                    {{0.3f, 0.025f, 0.18f}, 0.05f, 2.0f},
                                                    {{-0.33f, 0.02f, 0.19f}, 0.04f, 0.7f},
                                                    {{0.1f, 0.02f, -0.21f}, 0.035f, 2.6f}}};
  // The bevel grows with the stone, from 5.25 mm to 10.5 mm, so even the smallest stays above
  // PHONE_PLAIN_BEVEL.
  for (const Rubble& r : RUBBLE)
    _block(acc, {r.s, 0.75f * r.s, 0.9f * r.s}, {_rot({0.3f, r.yaw, 0.2f}), r.at}, STONE_DARK, "stone",
           {{1, 1}, {0.8f, 0.8f}, 0.15f * r.s});
}

// The pieces stack by hand-set centres: the base ends at 0.16, the step at 0.30, and the 1.28 m
// shaft runs from there to 1.58. Changing one height means moving everything above it.
void HalloweenProps::_cross(Accum& acc, bool broken) {
  const glm::mat3 still(1.0f);
  _block(acc, {0.56f, 0.16f, 0.56f}, {still, {0, 0.08f, 0}}, STONE_DARK, "stone",
         {{1, 1}, {0.95f, 0.95f}, 0.01f});
  _block(acc, {0.4f, 0.14f, 0.4f}, {still, {0, 0.23f, 0}}, STONE, "stone", {{1, 1}, {0.94f, 0.94f}, 0.01f});
  _block(acc, {0.15f, 1.28f, 0.15f}, {still, {0, 0.94f, 0}}, STONE, "stone",
         {{1.05f, 1.05f}, {1, 1}, 0.008f});
  const BlockOpts arm{{1, 1}, {1, 1}, 0.008f};
  if (!broken) {
    _block(acc, {0.62f, 0.15f, 0.15f}, {still, {0, 1.2f, 0}}, STONE, "stone", arm);
  } else {
    // This arm ends at x -0.075, flush with the shaft's side. The right arm becomes a short
    // tapered stub, and its broken-off piece lies on the ground in front.
    _block(acc, {0.27f, 0.15f, 0.15f}, {still, {-0.21f, 1.2f, 0}}, STONE, "stone", arm);
    _block(acc, {0.1f, 0.15f, 0.15f}, {_roll(0.12f), {0.12f, 1.2f, 0}}, STONE, "stone",
           {{1, 1}, {0.7f, 1.0f}, 0.008f});
    _block(acc, {0.2f, 0.15f, 0.15f}, {_rot({0.1f, 0.7f, 0.05f}), {0.42f, 0.075f, -0.25f}}, STONE, "stone",
           arm);
    _block(acc, {0.007f, 0.2f, 0.004f}, {_roll(0.2f), {0.03f, 0.85f, -0.077f}}, CRACK, "stone");
  }
  // The shaft widens to 1.05 at its foot, so at this height its face is near z -0.078 while the
  // sliver reaches -0.079. Moving it back even slightly would bury it.
  _block(acc, {0.006f, 0.18f, 0.004f}, {_roll(-0.3f), {-0.04f, 0.6f, -0.077f}}, CRACK, "stone");
}

// Each blade takes six draws in a fixed order, so a seed fixes the whole clump. Adding, removing
// or reordering a draw changes the blades after it.
void HalloweenProps::_grass(Accum& acc, uint64_t seed) {
  Rng rng(seed);
  for (int k = 0; k < GRASS_BLADES; ++k) {
    const float a = rng.randf_range(0.0f, kTau);
    const float d = rng.randf_range(0.0f, 0.15f);
    // Blades further out are shorter and lean more: at d = 0.15 the height factor is 0.775 and the
    // lean factor 1.15, against 1 and 0.4 in the middle.
    const float h = rng.randf_range(0.16f, 0.34f) * (1.0f - 1.5f * d);
    const float lean = rng.randf_range(0.2f, 0.6f) * (0.4f + 5.0f * d);
    const float twist = rng.randf_range(-0.6f, 0.6f);
    const float width = rng.randf_range(0.04f, 0.07f);
    // The negative pitch leans the blade towards -Z, and this yaw turns -Z to (cos a, 0, sin a),
    // the direction of the foot, so blades splay outwards. The twist acts first and turns only the
    // blade's face.
    const glm::mat3 r = _yaw(-a - kHalfPi) * _pitch(-lean) * _yaw(twist);
    const glm::vec3 foot{d * std::cos(a), 0, d * std::sin(a)};
    _blade(acc, width, h, {r, foot + r * glm::vec3(0, h * 0.5f, 0)}, GRASS[size_t(k % 3)]);
  }
}

void HalloweenProps::_fence_wood(Accum& acc) {
  const glm::mat3 still(1.0f);
  // The posts are 0.09 m wide, so they span 0.005 to 2.195 and stay inside FENCE_WOOD_LEN; panels
  // set end to end do not overlap here.
  for (const float x : {0.05f, 2.15f})
    _block(acc, {0.09f, 1.04f, 0.09f}, {still, {x, 0.52f, 0.03f}}, WOOD_DARK, "wood",
           {{1, 1}, {0.9f, 0.9f}, 0.006f});
  _block(acc, {FENCE_WOOD_LEN, 0.07f, 0.04f}, {_roll(-0.003f), {1.1f, 0.3f, 0.03f}}, WOOD, "wood",
         {{1, 1}, {1, 1}, 0.005f});
  _block(acc, {FENCE_WOOD_LEN, 0.07f, 0.04f}, {_roll(0.004f), {1.1f, 0.76f, 0.03f}}, WOOD, "wood",
         {{1, 1}, {1, 1}, 0.005f});
  // The order matters: the value indexes TIP_TAPER.
  enum class Tip { POINT, BROKEN, FLAT };
  struct Picket {
    float x, w, h, r;
    Tip tip;
  };
  // h is the full height, tip included. Neighbours stand 0.13 to 0.16 m apart except for two gaps
  // of about 0.3 m, after x 0.58 and 1.14, which read as missing pickets.
  static constexpr std::array<Picket, 12> PICKETS = {{
      {0.17f, 0.11f, 0.98f, 0.0f, Tip::POINT},
      {0.31f, 0.13f, 0.86f, -0.08f, Tip::BROKEN},
      {0.45f, 0.1f, 1.0f, 0.0f, Tip::FLAT},
      {0.58f, 0.14f, 0.92f, 0.03f, Tip::POINT},
      {0.88f, 0.12f, 0.96f, 0.0f, Tip::BROKEN},
      {1.01f, 0.1f, 1.04f, 0.02f, Tip::POINT},
      {1.14f, 0.12f, 0.9f, 0.0f, Tip::FLAT},
      {1.43f, 0.1f, 0.99f, -0.04f, Tip::POINT},
      {1.56f, 0.13f, 0.84f, 0.0f, Tip::BROKEN},
      {1.7f, 0.11f, 0.95f, 0.06f, Tip::POINT},
      {1.84f, 0.1f, 1.02f, 0.0f, Tip::FLAT},
      {2.0f, 0.14f, 0.93f, -0.02f, Tip::BROKEN},
  }};
  static constexpr std::array<Rgb, 4> PICKET_COLORS = {WOOD, WOOD_LIGHT, WOOD_DARK, WOOD};
  static constexpr std::array<float, 3> TIP_TAPER = {0.15f, 0.55f, 0.92f};
  static constexpr float TIP_H = 0.08f, PICKET_D = 0.025f, BROKEN_ROLL = 0.25f;
  for (size_t i = 0; i < PICKETS.size(); ++i) {
    const Picket& p = PICKETS[i];
    const Rgb color = PICKET_COLORS[i % 4];
    const glm::mat3 r = _roll(p.r);
    const glm::vec3 foot{p.x, 0, -0.005f};
    // The body stops TIP_H short of the full height: a picket of 0.98 has a 0.90 body, and its tip
    // is centred at 0.94.
    _block(acc, {p.w, p.h - TIP_H, PICKET_D}, {r, foot + r * glm::vec3(0, (p.h - TIP_H) * 0.5f, 0)}, color,
           "wood", {{1, 1}, {1, 1}, 0.003f});
    const glm::mat3 tip_r = p.tip == Tip::BROKEN ? r * _roll(BROKEN_ROLL) : r;
    // The position uses r and not tip_r, so a broken tip turns about its own centre and stays on
    // the picket. The taper narrows the width only; the depth stays full.
    _block(acc, {p.w, TIP_H, PICKET_D}, {tip_r, foot + r * glm::vec3(0, p.h - TIP_H * 0.5f, 0)}, color,
           "wood", {{1, 1}, {TIP_TAPER[size_t(p.tip)], 1.0f}, 0.003f});
  }
  // x is the place along the panel, y the variation passed as m.
  for (const glm::vec2 t : {glm::vec2(0.1f, 0.0f), {0.62f, 0.3f}, {1.3f, 1.1f}, {2.05f, 2.0f}})
    _grass_tuft(acc, {t.x, 0, -0.06f}, t.y, 0.7f);
  const BlockOpts stone{{1, 1}, {0.8f, 0.8f}, 0.012f};
  _block(acc, {0.09f, 0.05f, 0.07f}, {_rot({0.2f, 0.5f, 0}), {0.2f, 0.02f, -0.08f}}, PLINTH_DARK, "stone",
         stone);
  _block(acc, {0.08f, 0.045f, 0.06f}, {_rot({0.1f, 1.4f, 0}), {1.98f, 0.02f, -0.07f}}, PLINTH_DARK, "stone",
         stone);
}

void HalloweenProps::_fence_iron(Accum& acc, bool pillar) {
  const glm::mat3 still(1.0f);
  if (pillar) _iron_pillar(acc, 0.0f);
  _block(acc, {FENCE_IRON_LEN, 0.22f, 0.3f}, {still, {1.25f, 0.11f, 0}}, PLINTH, "stone",
         {{1, 1}, {0.97f, 0.9f}, 0.012f});
  for (const float y : {0.48f, 1.12f})
    _block(acc, {2.2f, 0.035f, 0.018f}, {still, {1.25f, y, 0}}, IRON, "iron");
  static constexpr float BAR_FOOT = 0.22f;
  for (int k = 0; k < 10; ++k) {
    // Dividing by 9 puts the first of the ten bars at 0.27 and the last at 2.23, within the rails,
    // which span 0.15 to 2.35.
    const float x = 0.27f + 1.96f * float(k) / 9.0f;
    const Rgb color = k % 3 == 1 ? RUST : IRON;
    if (k == 3) {
      // Bent: the top 0.3 m leans over.
      _block(acc, {IRON_BAR, 0.9f, IRON_BAR}, {still, {x, BAR_FOOT + 0.45f, 0}}, color, "iron");
      const glm::mat3 bend = _roll(0.7f);
      // The top of the straight part, BAR_FOOT + 0.9, which is also the height of the upper rail.
      // The bent piece and its tip are both measured from here.
      const glm::vec3 knee{x, 1.12f, 0};
      _block(acc, {IRON_BAR, 0.3f, IRON_BAR}, {bend, knee + bend * glm::vec3(0, 0.15f, 0)}, color, "iron");
      _spear(acc, knee + bend * glm::vec3(0, 0.3f, 0), bend, color);
    } else if (k == 6) {
      // Broken: a short bar and its stub, no tip.
      _block(acc, {IRON_BAR, 0.42f, IRON_BAR}, {still, {x, BAR_FOOT + 0.21f, 0}}, color, "iron");
      _block(acc, {IRON_BAR, 0.12f, IRON_BAR}, {_roll(-0.35f), {x + 0.02f, 0.69f, 0}}, RUST, "iron");
    } else {
      _block(acc, {IRON_BAR, 1.18f, IRON_BAR}, {still, {x, BAR_FOOT + 0.59f, 0}}, color, "iron");
      // 1.40 is BAR_FOOT + 1.18, the bar's top; it has to follow if either number changes.
      _spear(acc, {x, 1.40f, 0}, still, color);
    }
  }
  const BlockOpts top{{1, 1}, {0.85f, 0.8f}, 0.003f};
  // Not a position: x is the place along the panel, y the patch's width and z its depth offset.
  // The patches sink 2 mm into the plinth's top at 0.22.
  for (const glm::vec3 m : {glm::vec3(0.45f, 0.16f, -0.06f), {1.35f, 0.24f, 0.05f}, {2.1f, 0.12f, -0.04f}})
    _block(acc, {m.y, 0.008f, 0.12f}, {still, {m.x, 0.222f, m.z}}, MOSS, "matte", top);
  const BlockOpts face{{0.6f, 1.0f}, {1, 1}, 0.003f};
  for (const glm::vec2 m : {glm::vec2(0.8f, 0.14f), {1.6f, 0.1f}})
    _block(acc, {m.y, 0.07f, 0.008f}, {still, {m.x, 0.17f, -0.151f}}, MOSS, "matte", face);
  _grass_tuft(acc, {0.3f, 0, -0.2f}, 0.2f, 0.55f);
  _grass_tuft(acc, {1.75f, 0, -0.2f}, 1.3f, 0.55f);
}

// x shifts every piece along the fence; the fence passes 0, its own start. The cap spans 1.5 to
// 1.59, and the moss lies directly on it.
void HalloweenProps::_iron_pillar(Accum& acc, float x) {
  const glm::mat3 still(1.0f);
  _block(acc, {0.34f, 1.5f, 0.34f}, {still, {x, 0.75f, 0}}, PLINTH, "stone",
         {{1.04f, 1.04f}, {1, 1}, 0.012f});
  _block(acc, {0.4f, 0.09f, 0.4f}, {still, {x, 1.545f, 0}}, PLINTH_DARK, "stone",
         {{1, 1}, {0.86f, 0.86f}, 0.012f});
  _block(acc, {0.14f, 0.008f, 0.1f}, {still, {x + 0.05f, 1.594f, -0.06f}}, MOSS, "matte",
         {{1, 1}, {0.8f, 0.8f}, 0.003f});
  _block(acc, {0.1f, 0.16f, 0.008f}, {still, {x - 0.03f, 0.32f, -0.172f}}, MOSS, "matte",
         {{1, 1}, {0.5f, 1.0f}, 0.003f});
  _block(acc, {0.008f, 0.12f, 0.09f}, {still, {x + 0.172f, 1.2f, 0.05f}}, MOSS, "matte",
         {{1, 1}, {1.0f, 0.6f}, 0.003f});
}

void HalloweenProps::_lamp(Accum& acc) {
  const glm::mat3 still(1.0f);
  // The rod, hood, glass, corner bars and floor hang from this point and move with LAMP_LIGHT. The
  // post, arm and brace have fixed positions, so moving the light far would part the lantern from
  // its arm.
  const glm::vec3 L = LAMP_LIGHT;
  _block(acc, {0.3f, 0.18f, 0.3f}, {still, {0, 0.09f, 0}}, IRON, "iron", {{1, 1}, {0.7f, 0.7f}, 0.01f});
  _block(acc, {0.08f, 2.75f, 0.08f}, {still, {0, 1.555f, 0}}, IRON, "iron",
         {{1.3f, 1.3f}, {0.8f, 0.8f}, 0.006f});
  _block(acc, {0.14f, 0.12f, 0.14f}, {still, {0, 2.98f, 0}}, IRON, "iron", {{1, 1}, {0.3f, 0.3f}, 0.006f});
  _block(acc, {0.5f, 0.04f, 0.04f}, {still, {0.24f, 2.82f, 0}}, IRON, "iron", {{1, 1}, {1, 1}, 0.004f});
  _block(acc, {0.3f, 0.035f, 0.035f}, {_roll(0.7f), {0.14f, 2.7f, 0}}, RUST, "iron",
         {{1, 1}, {1, 1}, 0.004f});
  // Reaches from 2.66, inside the hood, to 2.82, the middle of the arm.
  _block(acc, {0.012f, 0.16f, 0.012f}, {still, L + glm::vec3(0, 0.24f, 0)}, IRON, "iron");
  _block(acc, {0.24f, 0.07f, 0.24f}, {still, L + glm::vec3(0, 0.15f, 0)}, IRON, "iron",
         {{1, 1}, {0.3f, 0.3f}, 0.004f});
  _block(acc, {0.17f, 0.2f, 0.17f}, {still, L}, FLAME, "flame", {{0.85f, 0.85f}, {1, 1}, 0.002f});
  // The bars stand at the glass's corners and run from 2.38 to 2.62, far enough to meet both the
  // floor and the hood.
  for (const float sx : {-1.0f, 1.0f})
    for (const float sz : {-1.0f, 1.0f})
      _block(acc, {0.02f, 0.24f, 0.02f}, {still, L + glm::vec3(0.09f * sx, 0, 0.09f * sz)}, IRON, "iron");
  _block(acc, {0.2f, 0.04f, 0.2f}, {still, L + glm::vec3(0, -0.13f, 0)}, IRON, "iron",
         {{0.6f, 0.6f}, {1, 1}, 0.004f});
}

void HalloweenProps::_tree(Accum& acc, uint64_t n) {
  // The seed fixes the whole tree, so the order of the draws below is part of its shape.
  Rng rng(TREE_SEED * (n + 1));
  const float h = rng.randf_range(3.2f, 4.4f);
  const float lean_yaw = rng.randf_range(0.0f, kTau);
  const float lean_pitch = rng.randf_range(0.04f, 0.14f);
  const float w = rng.randf_range(0.3f, 0.42f);
  const float seg = h / 3.0f;
  glm::mat3 r = _yaw(lean_yaw) * _pitch(lean_pitch);
  glm::vec3 start{0.0f};
  std::array<glm::vec3, 3> tops{};
  std::array<glm::mat3, 3> rots{};
  std::array<float, 3> widths{};
  for (int k = 0; k < 3; ++k) {
    // Each segment's top width is the next one's bottom width, so the trunk narrows without steps:
    // 1, 0.73, 0.46 and 0.19 of w.
    const float w0 = w * (1.0f - 0.27f * float(k)), w1 = w * (1.0f - 0.27f * float(k + 1));
    const glm::vec2 lo = k == 0 ? glm::vec2(1.15f, 1.15f) : glm::vec2(1, 1);
    // The extra 0.05 m gives 2.5 cm beyond each end, which covers the joints where the segments
    // bend; the tops are still measured by seg alone.
    _block(acc, {w0, seg + 0.05f, w0}, {r, start + r * glm::vec3(0, seg * 0.5f, 0)}, BARK[size_t(k)], "wood",
           {lo, {w1 / w0, w1 / w0}, 0.02f});
    tops[size_t(k)] = start + r * glm::vec3(0, seg, 0);
    rots[size_t(k)] = r;
    widths[size_t(k)] = w1;
    start = tops[size_t(k)];
    // Drawn into separate variables because C++ does not fix the order in which a product's
    // operands are evaluated. The roots and branches draw after these, so dropping one reshapes
    // them too.
    const float pitch = rng.randf_range(-0.2f, 0.2f);
    const float roll = rng.randf_range(-0.2f, 0.2f);
    r = r * _pitch(pitch) * _roll(roll);
  }
  for (int k = 0; k < 4; ++k) {
    // The random turn of up to 0.8 rad is less than the quarter turn between roots, so they keep
    // their order around the trunk.
    const glm::mat3 root = _yaw(kTau * float(k) / 4.0f + rng.randf_range(0.0f, 0.8f)) * _roll(1.15f);
    _block(acc, {0.12f, 0.6f, 0.12f}, {root, glm::vec3(0, 0.08f, 0) + root * glm::vec3(0, 0.25f, 0)}, BARK[2],
           "wood", {{1, 1}, {0.3f, 0.3f}, 0.01f});
  }
  const int branches = int(rng.randi_range(4, 6));
  for (int k = 0; k < branches; ++k) {
    // The first two branches grow from the middle segment, the others from the top one.
    const size_t from = k < 2 ? 1 : 2;
    // Slides back from the segment's top along its own axis, by at most 0.7 of its length, so the
    // base stays inside the trunk.
    const glm::vec3 base = tops[from] - rots[from] * glm::vec3(0, rng.randf_range(0.0f, 0.7f * seg), 0);
    const float bw = widths[from] * rng.randf_range(0.45f, 0.7f);
    const float yaw = rng.randf_range(0.0f, kTau);
    const float roll = rng.randf_range(0.5f, 1.1f);
    // Not multiplied by the trunk's rotation: the branch leans 0.5 to 1.1 rad from the vertical
    // however the trunk bends.
    const glm::mat3 br = _yaw(yaw) * _roll(roll);
    const float bl = rng.randf_range(0.9f, 1.6f);
    _block(acc, {bw, bl, bw}, {br, base + br * glm::vec3(0, bl * 0.5f, 0)}, BARK[size_t(k % 3)], "wood",
           {{1, 1}, {0.45f, 0.45f}, 0.008f});
    // 5 cm short of the branch's end, so the twigs start inside it and no gap opens as they turn.
    const glm::vec3 twig_foot = base + br * glm::vec3(0, bl - 0.05f, 0);
    for (int f = 0; f < 2; ++f) {
      const float twig_roll = rng.randf_range(-0.7f, 0.7f);
      const float twig_pitch = rng.randf_range(-0.5f, 0.5f);
      const glm::mat3 tr = br * _roll(twig_roll) * _pitch(twig_pitch);
      const float len = bl * rng.randf_range(0.4f, 0.7f);
      // The twig's width, 0.45 * bw, equals the branch's width at its tapered end. Its 4 mm bevel
      // just falls within PHONE_PLAIN_BEVEL, so phones build twigs plain.
      _block(acc, {0.45f * bw, len, 0.45f * bw}, {tr, twig_foot + tr * glm::vec3(0, len * 0.5f, 0)},
             BARK[size_t((k + f) % 3)], "wood", {{1, 1}, {0.3f, 0.3f}, 0.004f});
    }
  }
}
