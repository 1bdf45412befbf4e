// The night props library: lookup by name, the shared finishes, the primitives every prop is
// built from, and the pumpkin. The cemetery's other models are in halloween_props_models.cpp.

#include "game/body/halloween_props.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "game/core/block_mesh.h"
#include "game/core/game_settings.h"
#include "platform/math/math_util.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace {
/// Triangles with a smaller squared cross product are dropped (a face tapered to a line).
constexpr float DEGENERATE = 1e-14f;
/// A lathe corner whose edge is shorter than this (squared) takes its normal from the next.
constexpr float DEGENERATE_EDGE = 1e-12f;
/// The grass tuft's own generator seed: the same tuft every run.
constexpr uint64_t GRASS_SEED = 7;
/// Bevel of the pumpkin's face features.
constexpr float FACE_BEVEL = 0.001f;
/// Half the height step of the pumpkin profile's slope at a face feature (m).
constexpr float SLOPE_STEP = 0.005f;

// An indexed surface is counted by its indices, an unindexed one by its vertices.
size_t triangle_count(const Mesh& mesh) {
  size_t n = 0;
  for (int i = 0; i < mesh.surface_count(); ++i) {
    const SurfaceArrays& a = mesh.surface(i).arrays;
    n += (a.indices.empty() ? a.positions.size() : a.indices.size()) / 3;
  }
  return n;
}

// Only rescales bytes to 0..1, with no gamma step, and sets alpha to 1.
glm::vec4 srgb(HalloweenProps::Rgb c) {
  return {float(c.x) / 255.0f, float(c.y) / 255.0f, float(c.z) / 255.0f, 1.0f};
}
}  // namespace

// ---------------------------------------------------------------- lookup and finishes

std::shared_ptr<Mesh> HalloweenProps::mesh(std::string_view name) {
  // Each name is built once and its mesh shared afterwards. An unknown name is cached as well, as
  // a mesh without surfaces.
  if (const auto it = _meshes.find(name); it != _meshes.end()) return it->second;
  std::shared_ptr<Mesh> built = _build(name);
  _meshes.emplace(std::string(name), built);
  return built;
}

std::shared_ptr<Mesh> HalloweenProps::_build(std::string_view name) {
  Accum acc;
  _assemble(acc, name);
  std::shared_ptr<Mesh> mesh = _commit(acc);
  // The renderer draws stand-ins wherever what they leave out would not show: first without the
  // small chamfers, farther off with every block plain, and the lightest that fits in the moon's
  // shadow maps. Most props are drawn hundreds of times over. The chamfers go by one rule, the
  // small ones sooner: beyond where each covers FAR_CHAMFER_PIXELS of a pixel.
  std::shared_ptr<Mesh> finer = mesh;
  Accum small;
  small.plain_up_to = PHONE_PLAIN_BEVEL;
  if (!GameSettings::phone && _add_stand_in(*finer, small, name, PHONE_PLAIN_BEVEL, FAR_CHAMFER_PIXELS))
    finer = finer->coarse();
  Accum plain;
  plain.plain_up_to = std::numeric_limits<float>::infinity();
  if (_add_stand_in(*finer, plain, name, 0.0f, FAR_CHAMFER_PIXELS)) finer = finer->coarse();
  Accum bare;
  bare.plain_up_to = std::numeric_limits<float>::infinity();
  bare.drop_thin = SHADOW_THIN;
  _add_stand_in(*finer, bare, name, 0.0f, 0.0f);
  return mesh;
}

// Builds the prop again under the limits set in acc and attaches the result to finer as its coarse
// mesh. Returns false and leaves finer untouched if the result is empty, has another number of
// surfaces or does not save at least one triangle. The caller may read finer.coarse() as the new
// mesh only after true.
bool HalloweenProps::_add_stand_in(Mesh& finer, Accum& acc, std::string_view name, float detail,
                                   float pixels) {
  _assemble(acc, name);
  std::shared_ptr<Mesh> coarse = _commit(acc);
  const size_t n = triangle_count(*coarse);
  if (coarse->surface_count() != finer.surface_count() || n == 0 || n >= triangle_count(finer)) return false;
  // The detail size is the largest thing left out: the given floor, the widest bevel flattened or
  // the thickest block dropped. With a floor of 0 and bevels of 0.001 and 0.004 flattened, it is
  // 0.004.
  finer.set_coarse(std::move(coarse), std::max({detail, acc.flattened, acc.dropped}), pixels);
  return true;
}

// Only fills acc, so the same name can be assembled repeatedly under different limits. A name that
// matches no branch adds nothing.
void HalloweenProps::_assemble(Accum& acc, std::string_view name) {
  struct Candle {
    std::string_view name;
    float h, r;
  };
  static constexpr std::array<Candle, 3> CANDLES = {
      {{"candle_s", 0.09f, 0.032f}, {"candle_m", 0.13f, 0.045f}, {"candle_l", 0.18f, 0.062f}}};
  if (name == "pumpkin") {
    _pumpkin(acc);
  } else if (const auto c = std::find_if(CANDLES.begin(), CANDLES.end(),
                                         [&](const Candle& k) { return k.name == name; });
             c != CANDLES.end()) {
    _candle(acc, c->h, c->r);
  } else if (name == "headstone" || name == "headstone_broken") {
    _headstone(acc, name == "headstone_broken");
  } else if (name == "cross" || name == "cross_broken") {
    _cross(acc, name == "cross_broken");
  } else if (name == "grass") {
    _grass(acc, GRASS_SEED);
  } else if (name == "fence_wood") {
    _fence_wood(acc);
  } else if (name == "fence_iron" || name == "gate") {
    _fence_iron(acc, name == "fence_iron");
  } else if (name == "fence_iron_pillar") {
    _iron_pillar(acc, 0.0f);
  } else if (name == "lamp") {
    _lamp(acc);
  } else if (name.starts_with("tree_")) {
    // "tree_" and a whole number; anything else after the prefix is no tree.
    const std::string_view digits = name.substr(5);
    // The whole rest of the name must parse: "tree_12" gives 12, while "tree_", "tree_1x",
    // "tree_-1" and a number too large for 64 bits build nothing.
    uint64_t n = 0;
    const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (!digits.empty() && err == std::errc() && end == digits.data() + digits.size()) _tree(acc, n);
  }
}

std::shared_ptr<Material> HalloweenProps::material(std::string_view finish) {
  const auto f =
      std::find_if(FINISH.begin(), FINISH.end(), [&](const Finish& k) { return k.name == finish; });
  // An unknown finish falls back to the first row. The cache is keyed by the row's name, not the
  // requested one, so such requests share that row's material.
  const Finish& row = f != FINISH.end() ? *f : FINISH[0];
  if (const auto it = _mats.find(row.name); it != _mats.end()) return it->second;
  // The base colour is white because the props carry their colours in the vertices.
  std::shared_ptr<Material> m = Material::lit(glm::vec4(1.0f), row.roughness, row.metallic);
  m->vertex_color = true;
  if (row.emission_energy > 0.0f) {
    m->emission = row.emission;
    m->emission_energy = row.emission_energy;
  }
  _mats.emplace(std::string(row.name), m);
  return m;
}

// Finds the part for a finish or appends an empty one. Parts stay in order of first use, which
// _commit turns into the order of surfaces.
HalloweenProps::Accum::Part& HalloweenProps::Accum::of(std::string_view finish) {
  for (Part& p : parts)
    if (p.finish == finish) return p;
  parts.push_back({std::string(finish), {}, {}, {}});
  return parts.back();
}

// Moves the arrays out of acc, so an accumulator serves for one commit only.
std::shared_ptr<Mesh> HalloweenProps::_commit(Accum& acc) {
  auto mesh = std::make_shared<Mesh>();
  for (Accum::Part& p : acc.parts) {
    // A stand-in keeps the surfaces of its mesh even where it leaves all of one out.
    if (p.positions.empty() && acc.drop_thin <= 0.0f) continue;
    SurfaceArrays s;
    s.positions = std::move(p.positions);
    s.normals = std::move(p.normals);
    s.colors = std::move(p.colors);
    mesh->add_surface(std::move(s), material(p.finish));
  }
  return mesh;
}

// ---------------------------------------------------------------- rotations

glm::mat3 HalloweenProps::_yaw(float a) {
  // The constructor takes columns. A positive angle turns +Z towards +X here, +Y towards +Z in
  // _pitch and +X towards +Y in _roll.
  const float c = std::cos(a), s = std::sin(a);
  return glm::mat3(glm::vec3(c, 0, -s), glm::vec3(0, 1, 0), glm::vec3(s, 0, c));
}

glm::mat3 HalloweenProps::_pitch(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return glm::mat3(glm::vec3(1, 0, 0), glm::vec3(0, c, s), glm::vec3(0, -s, c));
}

glm::mat3 HalloweenProps::_roll(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return glm::mat3(glm::vec3(c, s, 0), glm::vec3(-s, c, 0), glm::vec3(0, 0, 1));
}

glm::mat3 HalloweenProps::_rot(const glm::vec3& r) {
  // Applied right to left: roll first, then pitch, then yaw. The stem's {0, 0.3, -0.1} thus leans
  // sideways first, and the yaw then swings the leaning block round.
  return _yaw(r.y) * _pitch(r.x) * _roll(r.z);
}

// ---------------------------------------------------------------- primitives

void HalloweenProps::_tri(Accum& acc, std::string_view finish, const Place& at, Rgb color, const glm::vec3& a,
                          const glm::vec3& b, const glm::vec3& c, const glm::vec3& normal) {
  // The inverse transpose keeps the normal square to the face even if the basis scales the axes
  // unevenly.
  const glm::mat3 normal_m = glm::transpose(glm::inverse(at.basis));
  const glm::vec3 n = safe_normalized(normal_m * normal, normal);
  glm::vec3 p0 = at.basis * a + at.origin, p1 = at.basis * b + at.origin, p2 = at.basis * c + at.origin;
  // Front faces are clockwise seen from outside: the edges' cross product points against the normal.
  if (glm::dot(glm::cross(p1 - p0, p2 - p0), n) > 0.0f) std::swap(p1, p2);
  // Vertices are not shared between triangles, so every face keeps its own flat normal and colour.
  Accum::Part& part = acc.of(finish);
  const glm::vec4 col = srgb(color);
  for (const glm::vec3& p : {p0, p1, p2}) {
    part.positions.push_back(p);
    part.normals.push_back(n);
    part.colors.push_back(col);
  }
}

void HalloweenProps::_block(Accum& acc, const glm::vec3& size, const Place& at, Rgb color,
                            std::string_view finish, const BlockOpts& opts) {
  if (acc.drop_thin > 0.0f) {
    // After sorting, sides.y is the middle side, so a block is dropped only when two of its sides
    // are thin. With a limit of 0.02, a rod of 0.01 x 0.02 x 1.5 goes, but a slab of 0.01 x 0.5 x
    // 1.5 stays.
    glm::vec3 sides = glm::abs(size);
    std::sort(&sides.x, &sides.x + 3);
    if (sides.y <= acc.drop_thin) {
      // Called for its side effect: it registers the finish even though nothing is drawn, so the
      // surface count still matches the finer mesh, as _add_stand_in demands.
      acc.of(finish);
      acc.dropped = std::max(acc.dropped, sides.y);
      return;
    }
  }
  const bool flattened = opts.bevel > 0.0f && opts.bevel <= acc.plain_up_to;
  const bool plain =
      opts.bevel <= 0.0f || flattened || (GameSettings::phone && opts.bevel <= PHONE_PLAIN_BEVEL);
  if (flattened) acc.flattened = std::max(acc.flattened, opts.bevel);
  const std::vector<BlockMesh::BlockVertex> v =
      plain ? BlockMesh::plain_block_triangles(size, opts.lo, opts.hi)
            : BlockMesh::block_triangles(size, opts.bevel, opts.lo, opts.hi);
  // An end tapered to zero width leaves triangles without area, which have no direction of their
  // own and would only cost vertices.
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
    const glm::vec3 cr = glm::cross(v[i + 1].pos - v[i].pos, v[i + 2].pos - v[i].pos);
    if (glm::dot(cr, cr) < DEGENERATE) continue;
    _tri(acc, finish, at, color, v[i].pos, v[i + 1].pos, v[i + 2].pos, v[i].normal);
  }
}

void HalloweenProps::_block(Accum& acc, const glm::vec3& size, const Place& at, Rgb color,
                            std::string_view finish) {
  _block(acc, size, at, color, finish, BlockOpts{});
}

// Turns a profile of (height, radius) rings round the vertical axis into flat facets. Band i lies
// between rings i and i + 1; when there are fewer colours than bands, the last colour repeats.
// Fewer than two rings, three sides or one colour adds nothing.
void HalloweenProps::_lathe(Accum& acc, const std::vector<glm::vec2>& rings, int sides, float phase,
                            const std::vector<Rgb>& colors, std::string_view finish, const Place& at,
                            bool bottom_cap, bool top_cap) {
  if (rings.size() < 2 || sides < 3 || colors.empty()) return;
  auto corner = [&](size_t i, int k) {
    // Angle 0 points along -Z and grows towards +X. With phase 0 a corner, not a facet, therefore
    // faces front, which _on_facet relies on to find the pumpkin's facets.
    const float a = phase + kTau * float(k) / float(sides);
    return glm::vec3(std::sin(a) * rings[i].y, rings[i].x, -std::cos(a) * rings[i].y);
  };
  auto color_of = [&](size_t band) { return colors[std::min(band, colors.size() - 1)]; };
  for (size_t i = 0; i + 1 < rings.size(); ++i) {
    const float rise = rings[i + 1].x - rings[i].x;
    const float grow = rings[i + 1].y - rings[i].y;
    for (int k = 0; k < sides; ++k) {
      const glm::vec3 a = corner(i, k), b = corner(i, k + 1), c = corner(i + 1, k + 1), d = corner(i + 1, k);
      glm::vec3 n = glm::cross(b - a, d - a);
      if (glm::dot(b - a, b - a) < DEGENERATE_EDGE || glm::dot(n, n) < DEGENERATE_EDGE)
        n = glm::cross(c - b, a - b);
      const float mid = phase + kTau * (float(k) + 0.5f) / float(sides);
      // The profile's direction decides which side is out. A rising wall of constant radius faces
      // away from the axis; from (0.128, 0.06) to (0.131, 0), rise is 0.003 and grow -0.06, so the
      // facet faces almost straight up. Reversing the rings would turn the surface inside out.
      const glm::vec3 outward =
          glm::vec3(std::sin(mid), 0, -std::cos(mid)) * rise - glm::vec3(0, 1, 0) * grow;
      // Where the lower ring has radius 0 the cross product vanishes, and outward serves as the
      // normal instead.
      n = safe_normalized(n, outward);
      if (glm::dot(n, outward) < 0.0f) n = -n;
      _tri(acc, finish, at, color_of(i), a, b, c, n);
      _tri(acc, finish, at, color_of(i), a, c, d, n);
    }
  }
  const auto cap = [&](size_t i, const glm::vec3& normal, Rgb color) {
    const glm::vec3 centre{0, rings[i].x, 0};
    for (int k = 0; k < sides; ++k)
      _tri(acc, finish, at, color, centre, corner(i, k), corner(i, k + 1), normal);
  };
  if (bottom_cap) cap(0, {0, -1, 0}, colors.front());
  if (top_cap) cap(rings.size() - 1, {0, 1, 0}, colors.back());
}

// Extrudes an outline in the xy plane from z0 to z1, where z1 must be the greater for the end
// normals to point out. The ends are fans about the mean of the corners, so every edge must be
// visible from that point. The outline is taken by value because it may be reversed.
void HalloweenProps::_prism(Accum& acc, std::vector<glm::vec2> outline, float z0, float z1, const Place& at,
                            Rgb color, std::string_view finish) {
  if (outline.size() < 3) return;
  float twice_area = 0.0f;
  glm::vec2 mean{0.0f};
  for (size_t i = 0; i < outline.size(); ++i) {
    const glm::vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
    twice_area += a.x * b.y - b.x * a.y;
    mean += a;
  }
  // Counter-clockwise order makes (dy, -dx) point outward: the edge from (0, 0) to (1, 0) along
  // the bottom of a square gives (0, -1).
  if (twice_area < 0.0f) std::reverse(outline.begin(), outline.end());
  mean /= float(outline.size());
  for (size_t i = 0; i < outline.size(); ++i) {
    const glm::vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
    _tri(acc, finish, at, color, {mean, z1}, {a, z1}, {b, z1}, {0, 0, 1});
    _tri(acc, finish, at, color, {mean, z0}, {b, z0}, {a, z0}, {0, 0, -1});
    const glm::vec3 n = safe_normalized(glm::vec3(b.y - a.y, a.x - b.x, 0.0f), glm::vec3(1, 0, 0));
    _tri(acc, finish, at, color, {a, z0}, {b, z0}, {b, z1}, n);
    _tri(acc, finish, at, color, {a, z0}, {b, z1}, {a, z1}, n);
  }
}

void HalloweenProps::_blade(Accum& acc, float w, float h, const Place& at, Rgb color) {
  // The same triangle is added once per side, because each copy faces one way; _tri picks the
  // winding from the normal.
  const glm::vec3 a{-w * 0.5f, -h * 0.5f, 0}, b{w * 0.5f, -h * 0.5f, 0}, tip{0, h * 0.5f, 0};
  _tri(acc, "matte", at, color, a, b, tip, {0, 0, 1});
  _tri(acc, "matte", at, color, a, b, tip, {0, 0, -1});
}

// ---------------------------------------------------------------- the pumpkin

float HalloweenProps::_radius_at(float y) {
  // Interpolates along the profile and relies on the rings rising in height. Below the first ring
  // the clamp holds its radius, above the last the final return does.
  for (size_t i = 0; i + 1 < PUMPKIN_RINGS.size(); ++i) {
    const glm::vec2 lo = PUMPKIN_RINGS[i], hi = PUMPKIN_RINGS[i + 1];
    if (hi.x < y) continue;
    const float t = std::clamp((y - lo.x) / (hi.x - lo.x), 0.0f, 1.0f);
    return lo.y + (hi.y - lo.y) * t;
  }
  return PUMPKIN_RINGS.back().y;
}

void HalloweenProps::_on_facet(Accum& acc, float side, const Feature& f) {
  const float step = kTau / float(PUMPKIN_SIDES);
  const float r = _radius_at(f.y);
  auto at_angle = [&](float a, float radius) {
    return glm::vec3(std::sin(a) * radius * side, f.y, -std::cos(a) * radius);
  };
  // The feature is placed along the straight chord between two lathe corners, f.s being the share
  // of the way, so it sits on the flat facet and not on the round arc. A side of -1 mirrors it in
  // x.
  const glm::vec3 c0 = at_angle(step * float(f.facet), r), c1 = at_angle(step * float(f.facet + 1), r);
  const glm::vec3 centre = c0 + (c1 - c0) * f.s;
  glm::vec3 outward = at_angle(step * (float(f.facet) + 0.5f), 1.0f);
  outward.y = 0.0f;
  // A central difference of the radius over height. The cosine takes it from the corners to the
  // middle of the facet, which lies closer to the axis.
  const float slope = (_radius_at(f.y + SLOPE_STEP) - _radius_at(f.y - SLOPE_STEP)) / (2.0f * SLOPE_STEP) *
                      std::cos(step * 0.5f);
  const glm::vec3 up{0, 1, 0};
  // Where the radius grows with height the facet leans down, so z tips down and y tips out by the
  // same slope. Their dot product is slope - slope = 0, which keeps the basis square.
  const glm::vec3 z = glm::normalize(outward - up * slope);
  const glm::vec3 y = glm::normalize(up + outward * slope);
  const glm::vec3 x = glm::cross(y, z);
  Place at;
  // The roll changes sign with the side, so both halves of the face tilt as mirror images.
  at.basis = glm::mat3(x, y, z) * _roll(-f.roll * side);
  // The outer face stands out by `stand_out`; the rest of the depth sinks into the body.
  at.origin = centre + z * (f.stand_out - f.size.z * 0.5f);
  _block(acc, f.size, at, f.color, f.finish, {f.lo, f.hi, FACE_BEVEL});
}

void HalloweenProps::_pumpkin(Accum& acc) {
  const std::vector<glm::vec2> rings(PUMPKIN_RINGS.begin(), PUMPKIN_RINGS.end());
  // No top cap here, because the dimple closes the top.
  _lathe(acc, rings, PUMPKIN_SIDES, 0.0f,
         {PUMPKIN_DARK, PUMPKIN_DARK, PUMPKIN_ORANGE, PUMPKIN_ORANGE, PUMPKIN_ORANGE, PUMPKIN_TOP}, "matte",
         {}, true, false);
  // The dimple: the top sinks 1 cm round a slightly raised centre.
  _lathe(acc, {{PUMPKIN_TOP_Y, 0.126f}, {0.128f, 0.06f}, {0.131f, 0.0f}}, PUMPKIN_SIDES, 0.0f,
         {PUMPKIN_TOP, PUMPKIN_ORANGE}, "matte", {}, false, false);
  _block(acc, {0.042f, 0.07f, 0.038f}, {_rot({0, 0.3f, -0.1f}), {0, 0.16f, 0}}, STEM, "matte",
         {{1.2f, 1.2f}, {0.85f, 0.85f}, 0.004f});
  _block(acc, {0.032f, 0.055f, 0.03f}, {_rot({0, 0.3f, -0.75f}), {0.018f, 0.212f, 0}}, STEM, "matte",
         {{1, 1}, {0.8f, 0.8f}, 0.004f});
  // One half of the face, mirrored by the loop below. The hi of {0, 1} narrows the top to a line,
  // which makes the eyes triangular. The tooth stands out 0.008 against the mouth's 0.004, so it
  // shows in front of the glow.
  static const std::array<Feature, 4> FACE = {{
      {0.53f, 0.085f, {0.064f, 0.044f, 0.03f}, 0.0f, GLOW, "glow", {1, 1}, {0, 1}, 0, 0.004f},  // eye
      {0.5f, -0.021f, {0.124f, 0.05f, 0.03f}, 0.2f, GLOW, "glow", {1, 1}, {1, 1}, 0, 0.004f},   // mouth half
      {0.42f,
       -0.006f,
       {0.024f, 0.024f, 0.032f},
       0.2f,
       PUMPKIN_ORANGE,
       "matte",
       {1, 1},
       {1, 1},
       0,
       0.008f},                                                                                // tooth
      {0.12f, 0.019f, {0.05f, 0.034f, 0.03f}, 0.9f, GLOW, "glow", {1, 1}, {0, 1}, 1, 0.004f},  // mouth corner
  }};
  for (const float side : {-1.0f, 1.0f})
    for (const Feature& f : FACE) _on_facet(acc, side, f);
  // Features on the centre line sit on the front corner between two facets, so they are placed
  // directly and not mirrored. With half the depth at 0.015, this one stands out 0.015 - 0.012 =
  // 0.003.
  _block(acc, {0.046f, 0.038f, 0.03f}, {glm::mat3(1.0f), {0, 0.051f, -_radius_at(0.051f) + 0.012f}}, GLOW,
         "glow", {{1, 1}, {0, 1}, FACE_BEVEL});
  // By the same sum this tooth stands out 0.015 - 0.007 = 0.008, level with the mirrored pair.
  _block(acc, {0.034f, 0.026f, 0.03f}, {glm::mat3(1.0f), {0, -0.037f, -_radius_at(-0.037f) + 0.007f}},
         PUMPKIN_ORANGE, "matte", {{1, 1}, {1, 1}, FACE_BEVEL});
}
