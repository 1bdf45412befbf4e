#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Material;
class Mesh;
class Rng;

/// The low-poly, vertex-coloured props of the night: the pumpkin (which pumpkin-headed bodies
/// wear), candles, headstones, crosses, grass, fences, the gate, the pillar, the lamp post and
/// bare trees. Each is built in code from a few primitives on its first request by name and
/// kept for the run; each carries one surface per finish, and each finish is one shared lit
/// material coloured by the vertices. Class-level only.
///
/// Frames: metres, +Y up, a mesh's front is -Z; a rotation triple (x, y, z) is
/// yaw(y) * pitch(x) * roll(z), so the roll acts first.
class HalloweenProps {
 public:
  /// One surface finish: how its shared material shades.
  struct Finish {
    std::string_view name;
    float roughness;
    float metallic;
    glm::vec3 emission;  ///< 0..1; black: no glow
    float emission_energy;
  };
  static constexpr std::array<Finish, 7> FINISH = {{
      {"matte", 0.9f, 0.0f, {0, 0, 0}, 0.0f},
      {"stone", 0.95f, 0.0f, {0, 0, 0}, 0.0f},
      {"wood", 0.85f, 0.0f, {0, 0, 0}, 0.0f},
      {"iron", 0.55f, 0.5f, {0, 0, 0}, 0.0f},
      {"wax", 0.55f, 0.0f, {0, 0, 0}, 0.0f},
      {"glow", 0.6f, 0.0f, {1.0f, 0.58f, 0.16f}, 2.4f},
      {"flame", 0.6f, 0.0f, {1.0f, 0.78f, 0.38f}, 3.2f},
  }};

  // Palette, 8-bit sRGB.
  using Rgb = glm::u8vec3;
  static constexpr Rgb PUMPKIN_ORANGE{222, 128, 50};
  static constexpr Rgb PUMPKIN_DARK{196, 106, 38};
  static constexpr Rgb PUMPKIN_TOP{232, 146, 66};
  static constexpr Rgb STEM{72, 75, 46};
  static constexpr Rgb GLOW{255, 196, 80};
  static constexpr Rgb STONE{128, 130, 132};
  static constexpr Rgb STONE_DARK{104, 105, 108};
  static constexpr Rgb STONE_LIGHT{146, 148, 150};
  static constexpr Rgb CRACK{58, 58, 60};
  static constexpr Rgb WAX{226, 212, 170};
  static constexpr Rgb WAX_TOP{236, 224, 188};
  static constexpr Rgb WICK{30, 26, 24};
  static constexpr Rgb FLAME{255, 226, 150};
  static constexpr Rgb WOOD{134, 98, 64};
  static constexpr Rgb WOOD_DARK{104, 74, 48};
  static constexpr Rgb WOOD_LIGHT{156, 118, 80};
  static constexpr Rgb IRON{52, 46, 44};
  static constexpr Rgb RUST{104, 62, 40};
  static constexpr Rgb PLINTH{176, 176, 168};
  static constexpr Rgb PLINTH_DARK{150, 150, 142};
  static constexpr Rgb MOSS{92, 116, 56};
  static constexpr std::array<Rgb, 3> GRASS = {{{84, 104, 46}, {66, 86, 36}, {102, 120, 58}}};
  static constexpr std::array<Rgb, 3> BARK = {{{52, 45, 40}, {62, 54, 47}, {44, 38, 34}}};

  /// On phones a block whose bevel is at most this is built without chamfers.
  static constexpr float PHONE_PLAIN_BEVEL = 0.004f;
  /// Far off, the props are drawn with every block plain. Their chamfers (at most 2 cm, on the
  /// trees) do not show in the night's fog and moonlight once one covers less than this share
  /// of a pixel: at 1280 x 720 that is beyond some 15 m for the stones and fences (1 cm
  /// chamfers), where the fog has taken almost half their colour, and 30 m for the trees. The
  /// small chamfers (PHONE_PLAIN_BEVEL) go by the same share, beyond some 6 m.
  static constexpr float FAR_CHAMFER_PIXELS = 0.3f;
  /// In the moon's far shadow cascade, whose texel is some 7 cm, the props are drawn without
  /// their pieces at most this wide: their shadows there would be specks and broken lines. The
  /// view itself never draws this form, as a piece left out of it would show.
  static constexpr float SHADOW_THIN = 0.05f;
  static constexpr int PUMPKIN_SIDES = 10;
  /// The pumpkin's profile, bottom to top: [height, radius].
  static constexpr std::array<glm::vec2, 7> PUMPKIN_RINGS = {{{-0.138f, 0.117f},
                                                              {-0.0975f, 0.165f},
                                                              {-0.055f, 0.184f},
                                                              {0.0085f, 0.189f},
                                                              {0.088f, 0.179f},
                                                              {0.13f, 0.134f},
                                                              {0.138f, 0.126f}}};
  /// Height of the top ring, where the dimple around the stem begins.
  static constexpr float PUMPKIN_TOP_Y = 0.138f;
  /// Where the worn pumpkin's origin sits in the head's frame.
  static constexpr glm::vec3 PUMPKIN_ON_HEAD{0, 0.005f, 0};
  static constexpr float FENCE_WOOD_LEN = 2.2f;  ///< one wooden fence panel along +X
  static constexpr float FENCE_IRON_LEN = 2.5f;  ///< one iron fence panel, and the gate
  /// Centre of the lamp's lantern in the lamp mesh.
  static constexpr glm::vec3 LAMP_LIGHT{0.42f, 2.5f, 0.0f};

  /// The mesh of that name, built on the first request and the same object afterwards; a name
  /// the library does not know gives an empty mesh (no surfaces), cached like the rest.
  static std::shared_ptr<Mesh> mesh(std::string_view name);
  /// The shared material of a finish; an unknown finish gives "matte".
  static std::shared_ptr<Material> material(std::string_view finish);

 private:
  /// A piece's placement: rotation (and scale) and origin.
  struct Place {
    glm::mat3 basis{1.0f};
    glm::vec3 origin{0.0f};
  };
  /// The triangles of the mesh being built, gathered per finish in the order of first use.
  struct Accum {
    struct Part {
      std::string finish;
      std::vector<glm::vec3> positions;
      std::vector<glm::vec3> normals;
      std::vector<glm::vec4> colors;
    };
    std::vector<Part> parts;
    /// Blocks whose bevel is at most this are built plain (besides the phone's small ones).
    float plain_up_to = 0.0f;
    /// The largest bevel built plain by `plain_up_to` so far: the detail the mesh leaves out.
    float flattened = 0.0f;
    /// Blocks whose two thinner sides are both at most this wide (bars, rails, spear tips,
    /// twigs) are left out; their finishes keep their place, if empty.
    float drop_thin = 0.0f;
    /// The widest piece left out by `drop_thin` so far.
    float dropped = 0.0f;
    Part& of(std::string_view finish);
  };
  /// Options of a block; the defaults are an untapered box with a 2 mm bevel.
  struct BlockOpts {
    glm::vec2 lo{1, 1};
    glm::vec2 hi{1, 1};
    float bevel = 0.002f;
  };

  static std::shared_ptr<Mesh> _build(std::string_view name);
  /// Builds the model `name` into `acc` and makes it the stand-in of `finer` when it has the
  /// same surfaces and fewer triangles; it leaves out details of `detail` metres or the largest
  /// bevel it flattened, whichever is larger, unseen below `pixels` of a pixel (0: the
  /// renderer's share). Whether it did.
  static bool _add_stand_in(Mesh& finer, Accum& acc, std::string_view name, float detail, float pixels);
  /// The triangles of the model of that name; none for a name the library does not know.
  static void _assemble(Accum& acc, std::string_view name);
  static std::shared_ptr<Mesh> _commit(Accum& acc);
  /// yaw(r.y) * pitch(r.x) * roll(r.z).
  static glm::mat3 _rot(const glm::vec3& r);
  static glm::mat3 _yaw(float a);
  static glm::mat3 _pitch(float a);
  static glm::mat3 _roll(float a);

  // Primitives: each adds triangles under `at`, in one colour, wound against their normals.
  static void _tri(Accum& acc, std::string_view finish, const Place& at, Rgb color, const glm::vec3& a,
                   const glm::vec3& b, const glm::vec3& c, const glm::vec3& normal);
  static void _block(Accum& acc, const glm::vec3& size, const Place& at, Rgb color, std::string_view finish,
                     const BlockOpts& opts);
  /// A block with the default options.
  static void _block(Accum& acc, const glm::vec3& size, const Place& at, Rgb color, std::string_view finish);
  static void _lathe(Accum& acc, const std::vector<glm::vec2>& rings, int sides, float phase,
                     const std::vector<Rgb>& colors, std::string_view finish, const Place& at,
                     bool bottom_cap, bool top_cap);
  static void _prism(Accum& acc, std::vector<glm::vec2> outline, float z0, float z1, const Place& at,
                     Rgb color, std::string_view finish);
  static void _blade(Accum& acc, float w, float h, const Place& at, Rgb color);

  // The pumpkin.
  static void _pumpkin(Accum& acc);
  static float _radius_at(float y);
  struct Feature {
    float s, y;
    glm::vec3 size;
    float roll;
    Rgb color;
    std::string_view finish;
    glm::vec2 lo{1, 1}, hi{1, 1};
    int facet = 0;
    float stand_out = 0.004f;
  };
  static void _on_facet(Accum& acc, float side, const Feature& f);

  // The cemetery's models.
  static void _grass_tuft(Accum& acc, const glm::vec3& point, float m, float k);
  static void _spear(Accum& acc, const glm::vec3& point, const glm::mat3& rotation, Rgb color);
  static void _candle(Accum& acc, float h, float r);
  static void _headstone(Accum& acc, bool broken);
  static void _cross(Accum& acc, bool broken);
  static void _grass(Accum& acc, uint64_t seed);
  static void _fence_wood(Accum& acc);
  static void _fence_iron(Accum& acc, bool pillar);
  static void _iron_pillar(Accum& acc, float x);
  static void _lamp(Accum& acc);
  static void _tree(Accum& acc, uint64_t n);

  inline static std::map<std::string, std::shared_ptr<Mesh>, std::less<>> _meshes;
  inline static std::map<std::string, std::shared_ptr<Material>, std::less<>> _mats;
};
