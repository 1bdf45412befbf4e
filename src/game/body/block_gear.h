#pragma once
#include <array>
#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "game/body/gear.h"
#include "game/core/block_mesh.h"
#include "platform/math/transform3d.h"

class Material;
class Mesh;

/// The procedural gear a ragdoll can wear (plate carrier in two halves, helmet, war belt in two
/// loadouts, backpack in three fits, knee and elbow pads) and the C4 charge, each authored as a
/// list of bevelled blocks with a material each, merged into one mesh with one surface per
/// material, built on first request and kept for the run; and where each worn item sits on its part.
///
/// Item frames: +Y up, -Z forward, +X the wearer's right, metres; an item's origin is the point
/// where it is attached.
class BlockGear {
 public:
  /// One block of an item.
  struct GearPiece {
    glm::vec3 size;
    float bevel;
    /// Placement in the item's frame: linear part rotation times shear, and an origin.
    Transform3D transform;
    std::string_view material;  ///< key of `MATERIALS`
    glm::vec2 lo{1, 1};         ///< taper at the block's bottom (x, z factors)
    glm::vec2 hi{1, 1};         ///< taper at the block's top
    std::string_view tag;       ///< "" or the vest half ("chest", "abdomen") it belongs to
  };

  /// A lit opaque surface; the ones with an emission energy glow in their own colour.
  struct MaterialSpec {
    std::string_view key;
    glm::u8vec3 color;  // 8-bit sRGB
    float roughness;
    float metallic;
    float emission_energy;  // 0: no glow
  };
  // clang-format off
  static constexpr std::array<MaterialSpec, 31> MATERIALS = {{
      // key               colour            rough  metal  glow
      {"optic",            {38, 39, 42},     0.65f, 0.2f,  0.0f},
      {"cavity",           {46, 48, 53},     0.85f, 0.05f, 0.0f},
      {"steel",            {58, 60, 66},     0.55f, 0.25f, 0.0f},
      {"dark",             {66, 68, 74},     0.62f, 0.18f, 0.0f},
      {"gray",             {98, 103, 111},   0.64f, 0.12f, 0.0f},
      {"olive",            {116, 112, 84},   0.74f, 0.0f,  0.0f},
      {"dark_olive",       {88, 85, 64},     0.76f, 0.0f,  0.0f},
      {"tan_olive",        {146, 132, 92},   0.72f, 0.0f,  0.0f},
      {"tan",              {194, 145, 86},   0.68f, 0.0f,  0.0f},
      {"tan_mag",          {186, 128, 86},   0.68f, 0.0f,  0.0f},
      {"plum",             {126, 66, 68},    0.64f, 0.05f, 0.0f},
      {"groove",           {152, 86, 84},    0.64f, 0.05f, 0.0f},
      {"c4_putty",         {204, 199, 186},  0.88f, 0.0f,  0.0f},
      {"c4_strap",         {58, 61, 62},     0.84f, 0.02f, 0.0f},
      {"c4_stencil",       {44, 46, 42},     0.9f,  0.0f,  0.0f},
      {"c4_housing",       {86, 89, 98},     0.76f, 0.06f, 0.0f},
      {"c4_bezel",         {62, 65, 72},     0.78f, 0.05f, 0.0f},
      {"c4_relay",         {54, 58, 64},     0.78f, 0.05f, 0.0f},
      {"c4_screen",        {48, 40, 44},     0.6f,  0.02f, 0.0f},
      {"c4_digit",         {236, 112, 104},  0.4f,  0.0f,  0.42f},
      {"c4_red",           {206, 62, 58},    0.72f, 0.02f, 0.0f},
      {"c4_led",           {236, 46, 42},    0.35f, 0.0f,  0.5f},
      {"c4_wire_red",      {212, 56, 54},    0.74f, 0.02f, 0.0f},
      {"c4_wire_blue",     {74, 130, 216},   0.74f, 0.02f, 0.0f},
      {"c4_wire_yellow",   {238, 206, 66},   0.74f, 0.02f, 0.0f},
      {"c4_key_cyan",      {124, 208, 196},  0.68f, 0.0f,  0.0f},
      {"c4_key_purple",    {78, 72, 98},     0.72f, 0.0f,  0.0f},
      {"c4_key_amber",     {210, 156, 56},   0.68f, 0.0f,  0.0f},
      {"c4_key_white",     {222, 222, 226},  0.68f, 0.0f,  0.0f},
      {"c4_key_slate",     {96, 100, 144},   0.72f, 0.0f,  0.0f},
      {"c4_key_green",     {120, 154, 130},  0.7f,  0.0f,  0.0f},
  }};
  // clang-format on

  /// Centre of the plate carrier in the body's build frame (feet at y = 0).
  static constexpr glm::vec3 VEST_CENTER{0, 1.32f, 0};
  /// Centres of the chest and abdomen parts in the build frame.
  static constexpr glm::vec3 CHEST_CENTER{0, 1.39f, 0};
  static constexpr glm::vec3 ABDOMEN_CENTER{0, 1.17f, 0};
  /// Where the worn items sit on their parts (part frame, m).
  static constexpr glm::vec3 HELMET_AT{0, 0.032f, 0.005f};
  static constexpr glm::vec3 BELT_AT{0, 0.045f, 0};
  static constexpr glm::vec3 KNEE_AT{0, 0.14f, -0.055f};  ///< in front of the shin
  /// Behind the forearm; the pad is also turned half a turn about the vertical.
  static constexpr glm::vec3 ELBOW_AT{0, 0.08f, 0.048f};

  /// How a backpack sits over what the wearer has on: "" no vest, "new" the procedural vest,
  /// "old" the model-file vest. offset: the pack's centre from the chest centre; top: height of
  /// the shoulder straps' crest above the chest centre; front: z of the strap run down the chest;
  /// side: half width at which the lower straps pass the flanks (m).
  struct BackpackFit {
    std::string_view fit;
    glm::vec3 offset;
    float top, front, side;
  };
  static constexpr std::array<BackpackFit, 3> BACKPACK_FITS = {{
      {"", {0, 0.01f, 0.17f}, 0.138f, -0.108f, 0.163f},
      {"new", {0, 0.01f, 0.198f}, 0.175f, -0.138f, 0.163f},
      {"old", {0, 0.01f, 0.245f}, 0.168f, -0.163f, 0.205f},
  }};

  using MaterialTable = std::map<std::string_view, std::shared_ptr<Material>, std::less<>>;

  /// The cached mesh of an item, built on its first request: "helmet", "belt", "belt_light",
  /// "backpack", "backpack_new", "backpack_old", "knee_pad", "elbow_pad", "c4", "vest_chest"
  /// (in the chest part's frame) or "vest_abdomen" (in the abdomen's). Null for any other name.
  static std::shared_ptr<Mesh> mesh(std::string_view name);
  /// The offset of a fit; an unknown fit sits as over no vest.
  static glm::vec3 backpack_at(std::string_view fit);
  static const BackpackFit& backpack_fit(std::string_view fit);
  static const MaterialSpec* material_spec(std::string_view key);

  // Building blocks.
  /// The materials by key, made on first call and shared for the run.
  static const MaterialTable& materials();
  /// The block of a piece, built once for every piece of equal size, bevel and taper.
  static const std::vector<BlockMesh::BlockVertex>& _mesh_for(const GearPiece& piece);
  /// One mesh of `pieces` (only those tagged `filter_tag` when one is given), one surface per
  /// material in order of first use; every piece's origin is shifted by `offset`. Its stand-in
  /// is the same mesh of plain blocks, for where the largest bevel is too small to see.
  static std::shared_ptr<Mesh> build_merged_mesh(const std::vector<GearPiece>& pieces,
                                                 const glm::vec3& offset = {0, 0, 0},
                                                 std::string_view filter_tag = "");
  /// The merged mesh of `pieces` alone, of bevelled blocks or of `plain` ones.
  static std::shared_ptr<Mesh> _merge(const std::vector<GearPiece>& pieces, const glm::vec3& offset,
                                      std::string_view filter_tag, bool plain);
  /// The two halves of the plate carrier, each in its part's frame: chest, then abdomen.
  static std::array<std::shared_ptr<Mesh>, 2> vest_halves();
  /// A block at `position` turned by Euler angles (rad, Y * X * Z, Z applied first) after a shear
  /// that slides the block's top against its bottom: x grows by shear.x and z by shear.y times
  /// the height.
  static GearPiece _piece(const glm::vec3& size, const glm::vec3& position, std::string_view material,
                          const glm::vec3& rotation = {0, 0, 0}, const glm::vec2& lo = {1, 1},
                          const glm::vec2& hi = {1, 1}, const glm::vec2& shear = {0, 0},
                          float bevel = 0.0012f, std::string_view tag = "");
  /// A strap of width w and thickness t from a to b, its width across `hint`'s normal; it runs
  /// t / 2 past each end so that a chain of straps closes its corners.
  static GearPiece _strap(const glm::vec3& a, const glm::vec3& b, float w, float t, std::string_view material,
                          const glm::vec3& hint);

  // The piece lists of the items.
  static std::vector<GearPiece> plate_carrier_pieces();
  static std::vector<GearPiece> helmet_pieces();
  static std::vector<GearPiece> warbelt_pieces(bool full = true);
  static std::vector<GearPiece> backpack_pieces(std::string_view fit = "");
  static std::vector<GearPiece> knee_pad_pieces();
  static std::vector<GearPiece> elbow_pad_pieces();
  /// A pad scaled by k round a limb of the given half width and depth (m, before scaling).
  static std::vector<GearPiece> _pad_pieces(float k, float limb_half_w, float limb_depth);
  static std::vector<GearPiece> c4_pieces();
};
