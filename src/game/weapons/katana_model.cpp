/*
 * Builds the katana's mesh out of small blocks and keeps it for later calls. The blade runs toward
 * -z and the hilt toward +z, with x across the thickness and y across the width, spine up.
 * `pieces` collects the blocks of blade, tip, fittings and grip; the blade follows its curve as
 * three straight chords, and the tip carries on along the first of them. `mesh` hands that list to
 * `_build` twice, for the bevelled mesh and its coarse version, and each run splits the pieces
 * into a steel and a wrap surface by their palette row.
 */
#include "game/weapons/katana_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "game/core/block_mesh.h"
#include "platform/math/math_util.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace {

constexpr float TB = KatanaModel::BLADE_T / 2.0f;
// Across-x ranges of the blade's blocks.
constexpr glm::vec2 CORE{-TB + 0.0004f, TB - 0.0004f};
// Stops 0.3 mm short of the blade's faces, so the skins stand proud of the core instead of sharing
// its plane.
constexpr glm::vec2 TIP_CORE{-TB + 0.0003f, TB - 0.0003f};
// The outer 1.8 mm of one face of the blade, smaller value first.
glm::vec2 skin(float s) {
  // For s = -1 the products come out in reverse order; sorting them keeps x1 - x0, the thickness
  // in _blade_piece, positive.
  const float a = s * (TB - 0.0018f), b = s * TB;
  return {std::min(a, b), std::max(a, b)};
}

// One straight stretch of the curved blade, s0 on the tip's side. The temper points run from s0 to
// s1 in rising z, since _blade pads the first and last of them as the chord's ends.
struct Chord {
  float s0, s1;
  std::vector<glm::vec2> temper;  // (z, f): the temper line at f x the blade width
};

// The order matters: neighbours share an end z, and _blade treats index 0 as the tip end and index
// 2 as the collar end. Each f has to stay between -0.5 and 0.105, the outer limits of the two
// bands that the temper line divides.
const std::array<Chord, 3>& chords() {
  static const auto* c = new std::array<Chord, 3>{{
      {-0.6082f,
       -0.421f,
       {{-0.6082f, -0.255f},
        {-0.542f, -0.255f},
        {-0.525f, -0.02f},
        {-0.495f, -0.02f},
        {-0.472f, -0.255f},
        {-0.421f, -0.255f}}},
      {-0.421f,
       -0.2516f,
       {{-0.421f, -0.255f}, {-0.32f, -0.255f}, {-0.304f, -0.02f}, {-0.272f, -0.02f}, {-0.2516f, -0.255f}}},
      {-0.2516f,
       -0.0351f,
       {{-0.2516f, -0.255f},
        {-0.246f, -0.255f},
        {-0.232f, -0.02f},
        {-0.206f, -0.02f},
        {-0.188f, -0.255f},
        {-0.142f, -0.255f},
        {-0.128f, -0.02f},
        {-0.106f, -0.02f},
        {-0.088f, -0.255f},
        {-0.0351f, -0.255f}}},
  }};
  return *c;
}

// `lo` and `hi` scale the x and z size at the block's -y and +y ends; {1, 1} at both leaves a
// straight box.
KatanaModel::Piece plain(std::string_view color, const glm::vec3& size, const glm::vec3& centre, float bevel,
                         const glm::vec2& lo = {1, 1}, const glm::vec2& hi = {1, 1}) {
  KatanaModel::Piece p;
  p.size = size;
  p.bevel = bevel;
  p.transform = Transform3D(centre);
  p.color = color;
  p.lo = lo;
  p.hi = hi;
  return p;
}

// A block is the same block when all of these agree.
using BlockKey = std::tuple<float, float, float, float, float, float, float, float>;

}  // namespace

float KatanaModel::yc(float z) {
  // The hilt is straight. Both terms below and their slopes are zero at z = 0, so the blade leaves
  // it without a kink.
  if (z >= 0.0f) return 0.0f;
  return -CURVE_Z2 * z * z - CURVE_Z3 * z * z * z;
}

float KatanaModel::w_blade_at(float z) {
  // The width goes from 42.96 mm at z = 0 to 50.61 mm at z = -0.6. The clamp holds it beyond that,
  // so the whole tip shares one width.
  const float u = std::clamp(-z / 0.6f, 0.0f, 1.0f);
  return 0.04296f * (1.0f - u) + 0.05061f * u;
}

// Null for a name outside the palette; _build leaves such a piece out of the mesh.
const KatanaModel::ColorRow* KatanaModel::color(std::string_view name) {
  for (const ColorRow& c : COLORS)
    if (c.name == name) return &c;
  return nullptr;
}

// Makes one band between z0 and z1. b and t are its lower and upper edges, measured from the
// centre line: b0 and t0 at the z0 end, b1 and t1 at z1, so it may taper and slant. Needs s0 and
// s1 apart and z0 below z1. The band may lie outside the chord, as the tip's do; the chord's line
// is then extended.
KatanaModel::Piece KatanaModel::_blade_piece(float s0, float s1, float z0, float z1, float x0, float x1,
                                             float b0, float t0, float b1, float t1, std::string_view color,
                                             float bevel) {
  // 1. The chord's slope; the piece is tilted onto it and stretched to its length.
  const float m = (yc(s1) - yc(s0)) / (s1 - s0);
  const Basis r = Basis::from_axis_angle({1, 0, 0}, -std::atan(m));
  const float q = std::sqrt(1.0f + m * m);
  // 2.
  const float u0 = (z0 - s0) / (s1 - s0), u1 = (z1 - s0) / (s1 - s0);
  const float y_mid = yc(s0) + (u0 + u1) / 2.0f * (yc(s1) - yc(s0));
  const float z_mid = (z0 + z1) / 2.0f;
  // 3. to 6.
  const float length = (z1 - z0) * q;
  // The wider end sets the block's size, so both end scales stay at 1 or below: ends of 1.77 and
  // 32.9 mm give 0.054 and 1. The 0.3 mm floor keeps an end from closing to nothing and w from
  // being zero.
  const float w0 = std::max(t0 - b0, 0.0003f), w1 = std::max(t1 - b1, 0.0003f), w = std::max(w0, w1);
  const float c0 = (t0 + b0) / 2.0f, c1 = (t1 + b1) / 2.0f, c_mid = (c0 + c1) / 2.0f;
  const float thick = x1 - x0, x_mid = (x0 + x1) / 2.0f;
  // For c0 = 0.010, c1 = 0.004 and length 0.03, h is 0.2: half the length, 0.015, shifts the
  // centre 0.003 either way from c_mid = 0.007, which reaches both values.
  const float h = (c0 - c1) / std::max(length, 0.0001f);
  // 7. The block's length (its y) runs toward the tip, its height (its z) along +Y; the shear
  // moves the band's centre from c1 at the bottom to c0 at the top.
  const Basis b(glm::vec3(1, 0, 0), glm::vec3(0, h, -1), glm::vec3(0, 1, 0));
  // 8. and 9.
  Piece p;
  p.size = {thick, length, w};
  p.bevel = bevel;
  // c_mid goes through the tilt, so a band is offset square to its chord, not straight along y.
  p.transform = Transform3D(r * b, glm::vec3(x_mid, y_mid, z_mid) + r.xform({0, c_mid, 0}));
  p.color = color;
  p.lo = {1.0f, w1 / w};  // the bottom lies at the z1 end
  p.hi = {1.0f, w0 / w};
  return p;
}

void KatanaModel::_blade(std::vector<Piece>& out) {
  for (size_t c = 0; c < chords().size(); ++c) {
    const Chord& ch = chords()[c];
    const float s0 = ch.s0, s1 = ch.s1;
    const float w0 = w_blade_at(s0), w1 = w_blade_at(s1);
    // Chords meet at an angle, so each reaches 0.5 mm past a shared end to close the gap. The last
    // one runs on to z = -0.0336, inside the collar, which begins at -0.03525.
    const float pad0 = c == 0 ? 0.0f : -0.0005f;
    const float pad1 = c == 2 ? 0.0015f : 0.0005f;
    const auto piece = [&](float z0, float z1, const glm::vec2& x, float b0, float t0, float b1, float t1,
                           std::string_view color, float bevel) {
      out.push_back(_blade_piece(s0, s1, z0, z1, x.x, x.y, b0, t0, b1, t1, color, bevel));
    };
    // 1. The core.
    piece(s0 + pad0, s1 + pad1, CORE, -0.5f * w0, 0.49f * w0, -0.5f * w1, 0.49f * w1, "blade_bevel",
          0.00025f);
    // 2. Each face's skin: spine, then the temper and edge bands between the temper points.
    for (const float s : {-1.0f, 1.0f}) {
      const glm::vec2 x = skin(s);
      if (c == 0) {
        // Toward the tip the spine band thins to a sliver: its lower edge climbs from 0.105 to
        // 0.49 of the width, close along the slanted upper edge of the "blade_tip" row that ends
        // at -0.6138.
        const float wa = w_blade_at(-0.6268f), wb = w_blade_at(-0.614f);
        piece(-0.6268f, -0.614f, x, 0.49f * wa, 0.5f * wa, 0.105f * wb, 0.5f * wb, "blade_spine", 0.00008f);
        piece(-0.6142f, s1 + pad1, x, 0.105f * wb, 0.5f * wb, 0.105f * w1, 0.5f * w1, "blade_spine",
              0.00008f);
      } else {
        piece(s0 + pad0, s1 + pad1, x, 0.105f * w0, 0.5f * w0, 0.105f * w1, 0.5f * w1, "blade_spine",
              0.00008f);
      }
      const size_t pairs = ch.temper.size() - 1;
      for (size_t i = 0; i < pairs; ++i) {
        const float za = ch.temper[i].x, fa = ch.temper[i].y;
        const float zb = ch.temper[i + 1].x, fb = ch.temper[i + 1].y;
        const float wa = w_blade_at(za), wb = w_blade_at(zb);
        // Inner seams overlap by 0.2 mm each way, while the chord's own ends use its padding. The
        // band heights are still taken at the unpadded za and zb.
        const float za2 = i == 0 ? za + pad0 : za - 0.0002f;
        const float zb2 = i + 1 == pairs ? zb + pad1 : zb + 0.0002f;
        const float hamon_from = c == 0 && i == 0 ? -0.614f : za2;
        // The two bands share the temper line as their border: at f = -0.02 the edge band takes
        // 0.48 of the width and this one 0.125.
        piece(hamon_from, zb2, x, fa * wa, 0.105f * wa, fb * wb, 0.105f * wb, "blade_hamon", 0.00008f);
        piece(za2, zb2, x, -0.5f * wa, fa * wa, -0.5f * wb, fb * wb, "blade_edge", 0.00008f);
      }
    }
  }
}

void KatanaModel::_tip(std::vector<Piece>& out) {
  const Chord& ch = chords()[0];
  const float w = w_blade_at(-0.6082f);
  struct Row {
    std::string_view color;
    float z0, z1;
    bool core;  // the tip-core range, else the skin of a face
    float b0, t0, b1, t1;
    float bevel;
  };
  // Rows that continue one another overlap by 0.4 mm in z. The lower edge climbs from -0.5 to 0.46
  // of the width on the way to z = -0.6811, which puts the point on the spine's side.
  static constexpr std::array<Row, 7> ROWS{{
      {"blade_tip_bevel1", -0.6811f, -0.6502f, true, 0.46f, 0.495f, -0.16f, 0.49f, 0.0002f},
      {"blade_tip_bevel2", -0.6506f, -0.6078f, true, -0.16f, 0.48f, -0.5f, 0.48f, 0.0002f},
      {"blade_tip", -0.6811f, -0.6502f, false, 0.46f, 0.5f, -0.16f, 0.5f, 0.00005f},
      {"blade_tip", -0.6506f, -0.6266f, false, -0.16f, 0.5f, 0.01f, 0.5f, 0.00005f},
      {"blade_tip", -0.627f, -0.6138f, false, 0.01f, 0.5f, 0.105f, 0.115f, 0.00005f},
      {"blade_yokote", -0.6504f, -0.6138f, false, -0.16f, -0.15f, -0.45f, 0.105f, 0.00005f},
      {"blade_yokote", -0.6142f, -0.608f, false, -0.45f, 0.105f, -0.5f, -0.255f, 0.00005f},
  }};
  const auto piece = [&](const Row& r, const glm::vec2& x) {
    out.push_back(_blade_piece(ch.s0, ch.s1, r.z0, r.z1, x.x, x.y, r.b0 * w, r.t0 * w, r.b1 * w, r.t1 * w,
                               r.color, r.bevel));
  };
  for (const Row& r : ROWS)
    if (r.core) piece(r, TIP_CORE);
  for (const float s : {-1.0f, 1.0f})
    for (const Row& r : ROWS)
      if (!r.core) piece(r, skin(s));
}

void KatanaModel::_fittings(std::vector<Piece>& out) {
  // The collar.
  const float w_hab = w_blade_at(0.0f) * 1.1f, t_hab = BLADE_T * 1.24f;
  out.push_back(plain("habaki_side", {t_hab - 0.0008f, 0.98f * w_hab, 0.0355f}, {0, 0, -0.0175f}, 0.0006f));
  for (const float s : {-1.0f, 1.0f}) {
    const float x = s * (t_hab / 2.0f - 0.001f);
    out.push_back(plain("habaki", {0.0024f, 0.8f * w_hab, 0.0355f}, {x, -0.1f * w_hab, -0.0175f}, 0.0004f));
    out.push_back(
        plain("habaki_spine", {0.0024f, 0.2f * w_hab, 0.0355f}, {x, 0.4f * w_hab, -0.0175f}, 0.0004f));
  }
  // The guard: an elongated octagon whose darker faces stand proud on both sides.
  const glm::vec2 narrow{0.68f, 1.0f};
  // The middle block ends at y = 0.0295, where the end blocks start. `narrow` cuts their far ends
  // from 68 to 46 mm, through `hi` above and `lo` below.
  out.push_back(plain("tsuba_rim", {0.068f, 0.016f, 0.018f}, {0, 0.0375f, 0.009f}, 0.0004f, {1, 1}, narrow));
  out.push_back(plain("tsuba_rim", {0.068f, 0.059f, 0.018f}, {0, 0, 0.009f}, 0.0004f));
  out.push_back(plain("tsuba_chamfer", {0.068f, 0.016f, 0.018f}, {0, -0.0375f, 0.009f}, 0.0004f, narrow));
  out.push_back(plain("tsuba_side", {0.068f * 0.68f, 0.002f, 0.0181f}, {0, -0.0445f, 0.009f}, 0.0003f));
  // The shrunken faces still meet edge to edge: off is 0.0372, and taking away half of 0.016k
  // leaves 0.02926, which is half of 0.059k.
  const float k = 0.992f, off = (0.059f + 0.016f) * k / 2.0f;
  out.push_back(plain("tsuba_face", {0.068f * k, 0.059f * k, 0.0186f}, {0, 0, 0.009f}, 0.0002f));
  out.push_back(
      plain("tsuba_face", {0.068f * k, 0.016f * k, 0.0186f}, {0, off, 0.009f}, 0.0002f, {1, 1}, narrow));
  out.push_back(plain("tsuba_face", {0.068f * k, 0.016f * k, 0.0186f}, {0, -off, 0.009f}, 0.0002f, narrow));
}

void KatanaModel::_grip(std::vector<Piece>& out) {
  const float w_hilt = HILT[2], t_hilt = HILT[3];
  // Eleven wrap bands, black and red by turns.
  const float dz = (HILT[1] - HILT[0]) / 11.0f;
  for (int i = 0; i < 11; ++i) {
    const float z = HILT[0] + (float(i) + 0.5f) * dz;
    const bool black = i % 2 == 0;
    // Each band is 0.4 mm longer than its step, so neighbours overlap and no slit opens between
    // them.
    out.push_back(plain(black ? "tsuka_black_side" : "tsuka_red_side",
                        {t_hilt - 0.0016f, w_hilt, dz + 0.0004f}, {0, 0, z}, 0.0006f));
    for (const float s : {-1.0f, 1.0f})
      out.push_back(plain(black ? "tsuka_black" : "tsuka_red", {0.0016f, 0.98f * w_hilt, dz + 0.0004f},
                          {s * (t_hilt / 2.0f - 0.0006f), 0, z}, 0.0005f));
  }
  // The ornaments: a tilted rhomb on each cheek.
  static constexpr std::array<std::pair<float, std::string_view>, 6> ORNAMENTS{{
      {0.071f, "menuki_gold"},
      {0.0975f, "menuki_white"},
      {0.1475f, "menuki_white"},
      {0.1705f, "menuki_gold"},
      {0.197f, "menuki_white"},
      {0.2465f, "menuki_white"},
  }};
  for (const auto& [z, color] : ORNAMENTS)
    for (const float s : {-1.0f, 1.0f}) {
      Piece p = plain(color, {0.0052f, 0.0145f, 0.0168f}, {s * (t_hilt / 2.0f + 0.0022f), 0, z}, 0.0004f);
      // The shear makes the box a rhomb and the rotation tilts it. Both change sign with s, so the
      // ornament leans the same way when each cheek is seen from its own side. Replacing just the
      // basis leaves the centre in place.
      const Basis shear(glm::vec3(1, 0, 0), glm::vec3(0, 1, s * 0.25f), glm::vec3(0, 0, 1));
      p.transform.basis = Basis::from_axis_angle({1, 0, 0}, -s * 0.62f) * shear;
      out.push_back(p);
    }
  // The knot.
  for (const float s : {-1.0f, 1.0f}) {
    out.push_back(plain("tsuka_knot_side", {0.0058f, 0.78f * w_hilt, 0.0265f},
                        {s * (t_hilt / 2.0f + 0.0028f), 0, 0.2825f}, 0.0004f));
    out.push_back(plain("tsuka_knot", {0.0012f, 0.76f * w_hilt, 0.026f},
                        {s * (t_hilt / 2.0f + 0.0058f), 0, 0.2825f}, 0.0003f));
  }
  // The pommel cap.
  out.push_back(plain("kashira", {0.95f * t_hilt, 0.95f * w_hilt, 0.319f - HILT[1]},
                      {0, 0, (HILT[1] + 0.319f) / 2.0f}, 0.0008f));
}

std::vector<KatanaModel::Piece> KatanaModel::pieces() {
  std::vector<Piece> out;
  // 83 blocks from _blade, 12 from _tip, 12 from _fittings and 50 from _grip. This is a capacity,
  // not a limit: another count still works.
  out.reserve(157);
  _blade(out);
  _tip(out);
  _fittings(out);
  _grip(out);
  return out;
}

std::shared_ptr<Mesh> KatanaModel::mesh() {
  // Kept for the whole run (never destroyed, so no exit-time order matters).
  static auto* cache = new std::shared_ptr<Mesh>();
  if (*cache) return *cache;
  const std::vector<Piece> all = pieces();
  float bevel = 0.0f;
  // The largest bevel, 0.8 mm on the pommel cap, goes to set_coarse along with the mesh built
  // without bevels.
  for (const Piece& p : all) bevel = std::max(bevel, p.bevel);
  std::array<std::shared_ptr<Material>, 2> materials;
  // Slot 0 is steel and slot 1 wrap, the same choice _build makes in add_surface. `look` holds
  // roughness, then metallic.
  for (const bool steel : {true, false}) {
    const glm::vec2 look = steel ? STEEL : WRAP;
    auto m = Material::lit(glm::vec4(1.0f), look.x, look.y);
    m->vertex_color = true;  // the palette's sRGB colours are the albedo
    materials[steel ? 0 : 1] = std::move(m);
  }
  std::shared_ptr<Mesh> mesh = _build(all, materials, false);
  mesh->set_coarse(_build(all, materials, true), bevel);
  *cache = mesh;
  return mesh;
}

std::shared_ptr<Mesh> KatanaModel::_build(const std::vector<Piece>& all,
                                          const std::array<std::shared_ptr<Material>, 2>& materials,
                                          bool plain) {
  auto mesh = std::make_shared<Mesh>();
  for (const bool steel : {true, false}) {
    SurfaceArrays s;
    std::map<BlockKey, std::vector<BlockMesh::BlockVertex>> blocks;  // each distinct block built once
    for (const Piece& p : all) {
      const ColorRow* row = color(p.color);
      if (!row || row->steel != steel) continue;
      // Colour and place are not part of the key, so equal blocks share their triangles wherever
      // they sit. `plain` can stay out of it because the map lives for one surface of one call.
      const BlockKey key{p.size.x, p.size.y, p.size.z, p.bevel, p.lo.x, p.lo.y, p.hi.x, p.hi.y};
      auto it = blocks.find(key);
      if (it == blocks.end())
        it = blocks
                 .emplace(key, plain ? BlockMesh::plain_block_triangles(p.size, p.lo, p.hi)
                                     : BlockMesh::block_triangles(p.size, p.bevel, p.lo, p.hi))
                 .first;
      // Normals go through the inverse transpose, which keeps them square to sheared faces.
      const glm::mat3 normal_m = glm::transpose(glm::inverse(p.transform.basis.m));
      const glm::vec4 rgba(row->rgb / 255.0f, 1.0f);
      // All blocks go into one surface, so indices start after the vertices already there: with 36
      // present the next block's run 36, 37, 38. The vertices come as ready triangles, in order,
      // and no index is used twice.
      const uint32_t base = uint32_t(s.positions.size());
      for (size_t i = 0; i < it->second.size(); ++i) {
        const BlockMesh::BlockVertex& v = it->second[i];
        s.positions.push_back(p.transform.xform(v.pos));
        s.normals.push_back(safe_normalized(normal_m * v.normal, v.normal));
        s.colors.push_back(rgba);
        s.indices.push_back(base + uint32_t(i));
      }
    }
    mesh->add_surface(std::move(s), materials[steel ? 0 : 1]);
  }
  return mesh;
}
