#pragma once
#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/math/transform3d.h"

class Material;
class Mesh;

/// The katana's mesh and the blade geometry the swing, the blood and the trail compute with.
/// Model frame: the guard at z = 0, the blade toward -Z to its tip at z = -0.68 m with its centre
/// line rising toward +Y (the spine side; -Y is the cutting edge), the grip toward +Z to
/// z = 0.3051 m, the flats facing +X and -X. Class-level only.
class KatanaModel {
 public:
  /// One palette entry: 8-bit sRGB colour, and whether it belongs to the steel surface.
  struct ColorRow {
    std::string_view name;
    glm::vec3 rgb;
    bool steel;
  };
  /// One bevelled block of the model, placed by `transform`; `lo` and `hi` scale the x and z half
  /// extents at the block's bottom and top.
  struct Piece {
    glm::vec3 size{0.0f};
    float bevel = 0.0f;
    Transform3D transform;
    std::string_view color;
    glm::vec2 lo{1.0f};
    glm::vec2 hi{1.0f};
  };

  /// Roughness and metallic of the two surfaces.
  static constexpr glm::vec2 STEEL{0.45f, 0.17f};
  static constexpr glm::vec2 WRAP{0.84f, 0.02f};
  /// The grip: z from, z to, height (along y), thickness (along x), m.
  static constexpr std::array<float, 4> HILT{0.018f, 0.3051f, 0.0439f, 0.0329f};
  /// The blade's cutting length: z next to the collar, z of the tip (m).
  static constexpr std::array<float, 2> BLADE{-0.03f, -0.68f};
  /// Blade thickness across x (m).
  static constexpr float BLADE_T = 0.01858f;
  /// The blade's curve ahead of the guard (z < 0): its centre line lies at
  /// -CURVE_Z2 z^2 - CURVE_Z3 z^3 (m, see `yc`).
  static constexpr float CURVE_Z2 = 0.00154f, CURVE_Z3 = 0.12819f;

  static constexpr std::array<ColorRow, 24> COLORS{{
      {"blade_tip", {232, 236, 248}, true},        {"blade_yokote", {190, 194, 206}, true},
      {"blade_spine", {207, 210, 224}, true},      {"blade_hamon", {166, 169, 182}, true},
      {"blade_edge", {216, 220, 235}, true},       {"blade_bevel", {152, 155, 165}, true},
      {"blade_tip_bevel1", {136, 140, 150}, true}, {"blade_tip_bevel2", {108, 112, 122}, true},
      {"habaki", {130, 134, 145}, true},           {"habaki_spine", {92, 95, 106}, true},
      {"habaki_side", {108, 111, 120}, true},      {"tsuba_rim", {80, 82, 89}, true},
      {"tsuba_chamfer", {74, 76, 83}, true},       {"tsuba_side", {54, 56, 62}, true},
      {"tsuba_face", {27, 28, 31}, true},          {"kashira", {82, 83, 90}, true},
      {"tsuka_black", {40, 24, 29}, false},        {"tsuka_red", {88, 25, 32}, false},
      {"tsuka_black_side", {12, 2, 3}, false},     {"tsuka_red_side", {48, 4, 7}, false},
      {"tsuka_knot", {70, 25, 30}, false},         {"tsuka_knot_side", {14, 2, 4}, false},
      {"menuki_gold", {240, 215, 176}, false},     {"menuki_white", {250, 246, 246}, false},
  }};

  /// The katana mesh: steel surface first, then the wrap; built on the first call and the same
  /// object for the rest of the run. Its stand-in, for where the bevels are too small to see, is
  /// the same katana of plain blocks.
  static std::shared_ptr<Mesh> mesh();
  /// Height of the blade's centre line at model z (0 at and behind the guard).
  static float yc(float z);
  /// Width of the blade, spine to edge, at model z.
  static float w_blade_at(float z);
  /// Every block of the model in drawing order.
  static std::vector<Piece> pieces();
  /// The palette row of a colour name, or null.
  static const ColorRow* color(std::string_view name);

 private:
  /// A bent trapezoid following the chord [s0, s1] of the curved blade over its own z range
  /// [z0, z1], across x0..x1, covering the band b0..t0 (along +Y from the chord line) at z0 and
  /// b1..t1 at z1.
  static Piece _blade_piece(float s0, float s1, float z0, float z1, float x0, float x1, float b0, float t0,
                            float b1, float t1, std::string_view color, float bevel = 0.00015f);
  /// The two surfaces of `all` in `materials` (steel, wrap), of bevelled blocks or of `plain` ones.
  static std::shared_ptr<Mesh> _build(const std::vector<Piece>& all,
                                      const std::array<std::shared_ptr<Material>, 2>& materials, bool plain);
  static void _blade(std::vector<Piece>& out);
  static void _tip(std::vector<Piece>& out);
  static void _fittings(std::vector<Piece>& out);
  static void _grip(std::vector<Piece>& out);
};
