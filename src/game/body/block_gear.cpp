/*
 * Builds worn gear and a C4 charge out of tapered, bevelled blocks and merges each item into one
 * mesh with a surface per material. mesh() is the cached way in: it picks the item's piece
 * function, whose list goes through build_merged_mesh to _merge, once with bevels and once with
 * plain blocks for the coarse version. Piece functions only describe blocks as size, transform,
 * taper, tag and material key; triangles are made during the merge. Block shapes, materials and
 * finished meshes live in run-long caches filled on first use without a lock, so calls must not
 * overlap between threads.
 */
#include "game/body/block_gear.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "game/core/block_mesh.h"
#include "platform/math/math_util.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace {

using Piece = BlockGear::GearPiece;
using Pieces = std::vector<Piece>;

// Mirrors a part to both sides of an axis. On the worn items -1 is the front along z and the left
// along x, and along y it is the lower one.
constexpr std::array<float, 2> kSides{-1.0f, 1.0f};
// Every strap starts with this bevel whatever the item's own is, so the helmet, built at 0.001,
// still has straps at 0.0012.
constexpr float kStrapBevel = 0.0012f;

// A piece authored in a sub-frame (a pouch, a pad, a mount) moved into the item's frame.
Piece placed(const Transform3D& frame, Piece p) {
  // The frame stands on the left, so the piece is first placed inside the sub-frame and then
  // carried along with it. Swapping the factors would turn the frame's origin by the piece's
  // rotation.
  p.transform = frame * p.transform;
  return p;
}

Transform3D frame_at(const glm::vec3& origin, const glm::vec3& rotation = {0, 0, 0}) {
  return Transform3D(Basis::from_euler(rotation), origin);
}

// Collects the pieces of one item with that item's default bevel and vest-half tag.
struct ItemBuilder {
  // The list belongs to the caller and must outlive the builder. Several builders may append to
  // the same list, as the chest and the abdomen of the plate carrier do.
  Pieces& out;
  // Read when a piece is added, so changing it midway affects later pieces only; c4_pieces relies
  // on this.
  float bevel;
  std::string_view tag = "";

  // lo and hi scale the block's lower and upper end, with 1 keeping the full width, and shear
  // slides it sideways with height.
  void add(const glm::vec3& size, const glm::vec3& pos, std::string_view mat,
           const glm::vec3& rot = {0, 0, 0}, const glm::vec2& lo = {1, 1}, const glm::vec2& hi = {1, 1},
           const glm::vec2& shear = {0, 0}) {
    out.push_back(BlockGear::_piece(size, pos, mat, rot, lo, hi, shear, bevel, tag));
  }
  void add_in(const Transform3D& frame, const glm::vec3& size, const glm::vec3& pos, std::string_view mat,
              const glm::vec3& rot = {0, 0, 0}, const glm::vec2& lo = {1, 1}, const glm::vec2& hi = {1, 1}) {
    out.push_back(placed(frame, BlockGear::_piece(size, pos, mat, rot, lo, hi, {0, 0}, bevel, tag)));
  }
  void strap(const glm::vec3& a, const glm::vec3& b, float w, float t, std::string_view mat,
             const glm::vec3& hint) {
    Piece p = BlockGear::_strap(a, b, w, t, mat, hint);
    // _strap leaves the tag empty, and an untagged strap would be dropped when the vest is split
    // by tag. The strap's own bevel is kept.
    p.tag = tag;
    out.push_back(p);
  }
};

// ---------------------------------------------------------------- plate carrier

// The plate, its bag and the webbing on one face of the chest; side -1 is the front.
void carrier_face(ItemBuilder& b, float side) {
  // Each layer reaches a little into the one beneath, which leaves no gap between them: this
  // backing spans 0.095 to 0.107 from the centre and the gray bag 0.103 to 0.125.
  b.add({0.274f, 0.134f, 0.012f}, {0, 0.01f, 0.101f * side}, "dark");
  // The tapered upper part starts at 0.114 - 0.038 = 0.076, 1 mm below the top edge of the lower
  // part at 0.077, so the two read as one plate with cut corners.
  b.add({0.274f, 0.076f, 0.012f}, {0, 0.114f, 0.101f * side}, "dark", {}, {1, 1}, {0.58f, 1.0f});
  b.add({0.288f, 0.138f, 0.022f}, {0, 0.01f, 0.114f * side}, "gray");
  b.add({0.288f, 0.08f, 0.022f}, {0, 0.118f, 0.114f * side}, "gray", {}, {1, 1}, {0.57f, 0.96f});
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 5; ++col)
      b.add({0.038f, 0.019f, 0.006f}, {(col - 2) * 0.042f, 0.062f - row * 0.036f, 0.127f * side}, "olive");
  // Stitching between the loop columns, down all three rows.
  for (int gap = 0; gap < 4; ++gap)
    b.add({0.004f, 0.092f, 0.004f}, {(gap - 1.5f) * 0.042f, 0.026f, 0.1285f * side}, "dark_olive");
}

// A shoulder pad (gray, with an olive cover and two loops), its outer face towards `side`.
void shoulder_pad(ItemBuilder& b, const Transform3D& f, float side) {
  b.add_in(f, {0.07f, 0.075f, 0.018f}, {0, 0, 0}, "gray");
  b.add_in(f, {0.07f, 0.012f, 0.02f}, {0, -0.04f, 0}, "gray");
  b.add_in(f, {0.062f, 0.06f, 0.006f}, {0, 0.002f, 0.011f * side}, "olive");
  b.add_in(f, {0.062f, 0.014f, 0.006f}, {0, 0.039f, 0.011f * side}, "olive", {}, {1, 1}, {0.8f, 1.0f});
  for (int j = 0; j < 2; ++j)
    b.add_in(f, {0.05f, 0.012f, 0.004f}, {0, 0.012f - 0.024f * j, 0.016f * side}, "olive");
}

// Front pad, the strap over the shoulder and back pad; sx is +1 for the right shoulder.
void carrier_shoulder(ItemBuilder& b, float sx) {
  const float x0 = 0.088f * sx;
  const float roll = -0.22f * sx;  // the pads follow the shoulder's slope down and out
  const float pitch = 0.58f;
  // The opposite pitches lean the tops of both pads towards each other over the shoulder. The
  // front pad's strap point, 0.036 up the pad, ends near y 0.204 and z -0.075, from where a short
  // strap climbs to the bridge at 0.212.
  const Transform3D front = frame_at({x0, 0.175f, -0.095f}, {pitch, 0, roll});
  const Transform3D back = frame_at({x0, 0.175f, 0.095f}, {-pitch, 0, roll});
  shoulder_pad(b, front, -1.0f);
  // The bridge reaches z -0.06 to 0.06 while the straps end at -0.055 and 0.055, so their ends are
  // hidden in it. It takes only 0.4 of the pads' roll and lies flatter than they do.
  b.add({0.052f, 0.012f, 0.12f}, {x0, 0.212f, 0}, "olive", {0, 0, 0.4f * roll});
  b.strap(front.xform({0, 0.036f, 0}), {x0, 0.212f, -0.055f}, 0.052f, 0.012f, "olive", {0, 1, 0});
  b.strap(back.xform({0, 0.036f, 0}), {x0, 0.212f, 0.055f}, 0.052f, 0.012f, "olive", {0, 1, 0});
  b.add({0.03f, 0.006f, 0.016f}, {x0, 0.219f, -0.03f}, "dark", {0, 0, 0.4f * roll});
  shoulder_pad(b, back, 1.0f);
}

// A magazine pouch on the cummerbund with its magazine standing out of it.
void carrier_pouch(ItemBuilder& b, float x, std::string_view mag, std::string_view rib) {
  // The pouch's back face at -0.138 sits 2 mm inside the cummerbund, whose front is at -0.14.
  // Moving either one in z has to keep that overlap.
  b.add({0.076f, 0.104f, 0.04f}, {x, -0.14f, -0.158f}, "tan_olive");
  b.add({0.064f, 0.012f, 0.03f}, {x, -0.086f, -0.158f}, "dark_olive");
  // The magazine's centre is above the pouch's top edge at -0.088: ignoring the tilt it spans
  // -0.108 to -0.016, so about 2 cm are sunk in and 7 cm show. Its base and rib are placed in the
  // same frame and follow the tilt.
  const Transform3D m = frame_at({x - 0.008f, -0.062f, -0.158f}, {0.05f, 0, 0.22f});
  b.add_in(m, {0.056f, 0.092f, 0.026f}, {0, 0, 0}, mag);
  b.add_in(m, {0.062f, 0.01f, 0.03f}, {0, 0.05f, 0}, "optic");
  b.add_in(m, {0.05f, 0.008f, 0.004f}, {0, 0.026f, -0.0145f}, rib);
}

// ---------------------------------------------------------------- helmet

// The side rail on one side of the helmet, with its leg; sx is the side.
void helmet_rail(ItemBuilder& b, float sx) {
  const float x = 0.118f * sx;
  b.add({0.006f, 0.007f, 0.13f}, {x, 0.037f, 0}, "tan_olive");
  b.add({0.006f, 0.007f, 0.13f}, {x, 0.019f, 0}, "tan_olive");
  b.add({0.004f, 0.026f, 0.13f}, {x - 0.002f * sx, 0.028f, 0}, "tan_olive");
  // Six inserts 18 mm apart run from z -0.062 to 0.028, which leaves the rear of the rail plain
  // above the leg.
  for (int i = 0; i < 6; ++i)
    b.add({0.006f, 0.005f, 0.008f}, {x + 0.0015f * sx, 0.028f, -0.062f + 0.018f * i}, "optic");
  for (int i = 0; i < 7; ++i)
    b.add({0.008f, 0.004f, 0.004f}, {x + 0.001f * sx, 0.042f, -0.064f + 0.016f * i}, "optic");
  const Transform3D leg = frame_at({x, -0.008f, 0.064f}, {-0.52f, 0, 0});
  b.add_in(leg, {0.007f, 0.052f, 0.014f}, {0, 0, 0}, "tan_olive");
  for (int i = 0; i < 3; ++i) b.add_in(leg, {0.009f, 0.004f, 0.016f}, {0, -0.016f + 0.016f * i, 0}, "optic");
}

// ---------------------------------------------------------------- war belt

constexpr float kBeltA = 0.172f;  // half axes of the belt's ellipse (m)
constexpr float kBeltB = 0.112f;
constexpr float kBeltH = 0.054f;
constexpr int kBeltSegments = 18;

// A frame on the belt's ellipse grown by `grow`, at angle g (0 at the back, pi at the front),
// turned so that its +z faces outward along the ellipse normal.
Transform3D belt_frame(float g, float grow, float y = 0.0f) {
  // g is the parameter of the ellipse, not the polar angle of the point. The outward normal is
  // (sin g / a, cos g / c), so the yaw is taken from that rather than from g. At g = pi / 2 the
  // frame stands at x = a and its +z points along +x; at pi it stands at the front and faces
  // forward.
  const float a = kBeltA + grow, c = kBeltB + grow;
  const glm::vec3 at{a * std::sin(g), y, c * std::cos(g)};
  return frame_at(at, {0, std::atan2(std::sin(g) / a, std::cos(g) / c), 0});
}

// Placed on an ellipse grown by 0.024, the 0.036 deep pouch has its inner face 6 mm outside the
// belt's line. The belt's outer webbing reaches 11.5 mm, so the pouch is seated in it.
void belt_small_pouch(ItemBuilder& b, const Transform3D& f) {
  b.add_in(f, {0.05f, 0.06f, 0.036f}, {0, -0.012f, 0}, "olive");
  b.add_in(f, {0.054f, 0.018f, 0.04f}, {0, 0.022f, 0.001f}, "tan_olive");
}

void belt_mag_pouch(ItemBuilder& b, const Transform3D& f, std::string_view pouch, std::string_view mag,
                    std::string_view base, const glm::vec3& tilt) {
  b.add_in(f, {0.034f, 0.07f, 0.03f}, {0, -0.012f, 0}, pouch);
  // The tilt is applied inside the pouch's frame, so the magazine leans the same way relative to
  // its pouch wherever that sits on the belt. Untilted, it shows 3 cm above the pouch's edge:
  // 0.018 + 0.035 = 0.053 against 0.023.
  const Transform3D m = f * frame_at({0, 0.018f, 0}, tilt);
  b.add_in(m, {0.026f, 0.07f, 0.018f}, {0, 0, 0}, mag);
  b.add_in(m, {0.03f, 0.008f, 0.022f}, {0, 0.037f, 0}, base);
}

// ---------------------------------------------------------------- pads

// An end cap above (end +1) or below (-1) a pad layer, narrowing towards its outer end.
void pad_end_cap(ItemBuilder& b, float k, const glm::vec3& size, float y, float z, std::string_view mat,
                 float end) {
  const glm::vec2 taper{0.76f, 0.92f};
  // Size and position come in unscaled and are multiplied by k here, so callers must not scale
  // them first. The sign of `end` mirrors the height and also decides which end of the block gets
  // the taper.
  b.add(size * k, glm::vec3(0, y * end, z) * k, mat, {}, end < 0 ? taper : glm::vec2(1, 1),
        end > 0 ? taper : glm::vec2(1, 1));
}

// ---------------------------------------------------------------- C4

// A bar of square section along a polyline, one block per leg.
void c4_wire(Pieces& out, std::initializer_list<glm::vec3> points, std::string_view mat) {
  constexpr float kWire = 0.0085f;
  const glm::vec3* prev = nullptr;
  for (const glm::vec3& p : points) {
    // The first point only starts the line, so n points give n - 1 bars, and a single point gives
    // none.
    if (prev) {
      Piece bar = BlockGear::_strap(*prev, p, kWire, kWire, mat, {0, 1, 0});
      // Replaces the strap bevel, which would be coarse on a bar only 8.5 mm thick.
      bar.bevel = 0.0008f;
      out.push_back(bar);
    }
    prev = &p;
  }
}

// Segments of a seven-segment digit, bit 0 = top (a), then b c d e f clockwise, g the middle.
constexpr std::array<int, 10> kSegments{0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};

// One glowing digit lying on the screen, its top towards -z.
void c4_digit(ItemBuilder& b, const glm::vec3& centre, int digit) {
  constexpr float w = 0.0086f, h = 0.019f, s = 0.0021f, t = 0.0012f;
  const float vx = w / 2 - s / 2, vz = h / 4, hz = h / 2 - s / 2;
  // An upright runs from the centre line of the outer stroke to the edge of the middle one:
  // centred at 0.00475 and 0.0074 long, it covers 0.00105 to 0.00845. The corners are filled this
  // way without a stroke crossing the middle bar.
  const float bar = h / 2 - s;  // length of an upright stroke
  struct Seg {
    glm::vec3 at, size;
  };
  const std::array<Seg, 7> segs = {{
      {{0, 0, -hz}, {w, t, s}},      // a
      {{vx, 0, -vz}, {s, t, bar}},   // b
      {{vx, 0, vz}, {s, t, bar}},    // c
      {{0, 0, hz}, {w, t, s}},       // d
      {{-vx, 0, vz}, {s, t, bar}},   // e
      {{-vx, 0, -vz}, {s, t, bar}},  // f
      {{0, 0, 0}, {w, t, s}},        // g
  }};
  // `digit` indexes the table unchecked and must be 0 to 9. For 4 the mask 0x66 has bits 1, 2, 5
  // and 6 set, which lights b, c, f and g.
  for (int i = 0; i < 7; ++i)
    if (kSegments[size_t(digit)] & (1 << i))
      b.add(segs[size_t(i)].size, centre + segs[size_t(i)].at, "c4_digit");
}

}  // namespace

// ---------------------------------------------------------------- tables

const BlockGear::BackpackFit& BlockGear::backpack_fit(std::string_view fit) {
  for (const BackpackFit& f : BACKPACK_FITS)
    if (f.fit == fit) return f;
  // An unknown fit name silently takes the first row, so the table must not be empty and its first
  // row acts as the default.
  return BACKPACK_FITS[0];
}

glm::vec3 BlockGear::backpack_at(std::string_view fit) {
  return backpack_fit(fit).offset;
}

const BlockGear::MaterialSpec* BlockGear::material_spec(std::string_view key) {
  for (const MaterialSpec& m : MATERIALS)
    if (m.key == key) return &m;
  // Null tells the caller that the key is not in the table. A found pointer refers to the table
  // itself and is not to be freed.
  return nullptr;
}

// ---------------------------------------------------------------- building blocks

BlockGear::GearPiece BlockGear::_piece(const glm::vec3& size, const glm::vec3& position,
                                       std::string_view material, const glm::vec3& rotation,
                                       const glm::vec2& lo, const glm::vec2& hi, const glm::vec2& shear,
                                       float bevel, std::string_view tag) {
  // The second column makes x and z shift in proportion to y. The helmet's top shell, 0.024 high
  // with a shear of 0.12, has its upper face moved 0.012 * 0.12 = 0.0014 back and its lower face
  // as much forward.
  const glm::mat3 shear_m(glm::vec3(1, 0, 0), glm::vec3(shear.x, 1, shear.y), glm::vec3(0, 0, 1));
  // The shear acts first, in the block's own axes, and the rotation then turns the slanted block.
  // In the other order the slant would follow the parent's axes.
  const Basis linear = Basis::from_euler(rotation, EulerOrder::YXZ) * Basis(shear_m);
  return {size, bevel, Transform3D(linear, position), material, lo, hi, tag};
}

BlockGear::GearPiece BlockGear::_strap(const glm::vec3& a, const glm::vec3& b, float w, float t,
                                       std::string_view material, const glm::vec3& hint) {
  const glm::vec3 d = b - a;
  // The block's z runs from a to b. Where both points coincide there is no direction, so z falls
  // back to the frame's own axis and the strap shrinks to a piece of length t.
  const glm::vec3 z = safe_normalized(d, {0, 0, 1});
  // Removing the part of the hint that runs along the strap leaves the direction its flat face
  // should look, at a right angle to the strap.
  glm::vec3 y = safe_normalized(hint - z * glm::dot(hint, z), {0, 0, 0});
  // A hint parallel to the strap leaves nothing, so any perpendicular will do. The cross product
  // with x supplies it, and if the strap itself runs along x the y axis takes over.
  if (y == glm::vec3(0)) y = safe_normalized(glm::cross(z, glm::vec3(1, 0, 0)), {0, 1, 0});
  const glm::vec3 x = glm::cross(y, z);
  // The extra t lengthens the strap by half its thickness at both ends, so that consecutive straps
  // sharing a point overlap at the bend. A wire leg 0.05 long and 0.0085 thick becomes 0.0585.
  return {{w, t, glm::length(d) + t},
          kStrapBevel,
          Transform3D(Basis(x, y, z), (a + b) * 0.5f),
          material,
          {1, 1},
          {1, 1},
          ""};
}

// ---------------------------------------------------------------- items

std::vector<BlockGear::GearPiece> BlockGear::plate_carrier_pieces() {
  Pieces out;
  // Matches the count exactly, 78 chest and 27 abdomen pieces. It only avoids regrowing the list,
  // so a changed design still works with an old number.
  out.reserve(105);
  ItemBuilder chest{out, 0.0012f, "chest"};
  for (const float side : kSides) carrier_face(chest, side);
  for (const float sx : {1.0f, -1.0f}) carrier_shoulder(chest, sx);

  // The tags decide which half of the vest a piece moves with. vest_halves selects by exactly
  // these two names, so a piece with any other tag would appear on neither body.
  ItemBuilder abdomen{out, 0.0012f, "abdomen"};
  for (const float side : kSides) {
    // The upper edge at -0.126 + 0.07 = -0.056 reaches 3 mm above the lower edge of the chest's
    // bag at -0.059, which hides the seam between the halves at rest.
    abdomen.add({0.288f, 0.14f, 0.022f}, {0, -0.126f, 0.114f * side}, "gray");
    abdomen.add({0.274f, 0.138f, 0.012f}, {0, -0.126f, 0.101f * side}, "dark");
  }
  for (const float side : kSides) {
    abdomen.add({0.288f, 0.116f, 0.018f}, {0, -0.13f, 0.131f * side}, "olive");
    for (const float sx : kSides)
      abdomen.add({0.044f, 0.116f, 0.02f}, {0.166f * sx, -0.13f, 0.131f * side}, "dark_olive");
  }
  for (const float sx : kSides) abdomen.add({0.02f, 0.114f, 0.244f}, {0.178f * sx, -0.13f, 0}, "olive");
  // The pouches are 0.076 wide at a spacing of 0.082, which leaves 6 mm between neighbours.
  carrier_pouch(abdomen, 0.082f, "tan_mag", "dark_olive");
  carrier_pouch(abdomen, 0.0f, "tan", "dark_olive");
  carrier_pouch(abdomen, -0.082f, "plum", "groove");
  return out;
}

std::vector<BlockGear::GearPiece> BlockGear::helmet_pieces() {
  Pieces out;
  out.reserve(75);
  ItemBuilder b{out, 0.001f};
  // The dome: three shells, each tapered and sheared towards the back.
  b.add({0.168f, 0.024f, 0.196f}, {0, 0.084f, 0.002f}, "gray", {}, {1, 1}, {0.76f, 0.78f}, {0, 0.12f});
  // Each shell narrows to about the width of the next one up: 0.232 * 0.92 = 0.213 meets 0.214
  // here, and 0.214 * 0.79 = 0.169 meets 0.168 above. The heights meet as well, at 0.038 and
  // 0.072, so resizing one shell means adjusting its neighbours.
  b.add({0.214f, 0.034f, 0.246f}, {0, 0.055f, 0.002f}, "gray", {}, {1, 1}, {0.79f, 0.8f}, {0, 0.08f});
  b.add({0.232f, 0.03f, 0.268f}, {0, 0.023f, 0.002f}, "gray", {}, {1, 1}, {0.92f, 0.92f}, {0, 0.04f});
  b.add({0.16f, 0.012f, 0.016f}, {0, 0.006f, -0.126f}, "olive");
  b.add({0.2f, 0.02f, 0.224f}, {0, 0.0f, 0.004f}, "cavity");
  // The negative shear pushes the lower edge back and the upper edge forward, by 0.025 * 0.18 =
  // 4.5 mm each, so the guard flares away from the neck.
  b.add({0.2f, 0.05f, 0.02f}, {0, -0.012f, 0.118f}, "gray", {}, {0.92f, 0.9f}, {1, 1}, {0, -0.18f});
  b.add({0.19f, 0.046f, 0.006f}, {0, -0.012f, 0.106f}, "cavity", {}, {0.92f, 0.9f}, {1, 1}, {0, -0.18f});
  for (const float sx : kSides) {
    b.add({0.02f, 0.06f, 0.11f}, {0.112f * sx, -0.018f, 0.01f}, "gray");
    b.add({0.006f, 0.056f, 0.1f}, {0.1f * sx, -0.018f, 0.01f}, "cavity");
  }
  // Pads inside: crown, sides, back.
  b.add({0.07f, 0.008f, 0.05f}, {0, 0.068f, -0.03f}, "tan_olive");
  b.add({0.07f, 0.008f, 0.05f}, {0, 0.068f, 0.04f}, "tan_olive");
  for (const float sx : kSides) {
    b.add({0.008f, 0.03f, 0.05f}, {0.098f * sx, 0.03f, -0.03f}, "tan_olive");
    b.add({0.008f, 0.03f, 0.05f}, {0.098f * sx, 0.03f, 0.04f}, "tan_olive");
  }
  b.add({0.08f, 0.03f, 0.008f}, {0, 0.03f, 0.112f}, "tan_olive");
  // Night-vision mount on the brow.
  const Transform3D nvg = frame_at({0, 0.042f, -0.134f}, {0.24f, 0, 0});
  b.add_in(nvg, {0.05f, 0.036f, 0.008f}, {0, 0, 0}, "optic");
  b.add_in(nvg, {0.036f, 0.02f, 0.012f}, {0, -0.004f, -0.008f}, "optic");
  for (const float sx : kSides)
    b.add_in(nvg, {0.006f, 0.024f, 0.01f}, {0.02f * sx, 0.006f, -0.006f}, "optic");
  b.add_in(nvg, {0.012f, 0.008f, 0.012f}, {0, 0.016f, -0.006f}, "optic");
  b.add_in(nvg, {0.02f, 0.01f, 0.004f}, {0, -0.004f, -0.0155f}, "steel");
  for (const float sx : kSides) helmet_rail(b, sx);
  // Chin straps from both ear guards to the cup, and the nape strap.
  for (const float sx : kSides) {
    const glm::vec3 p0{0.106f * sx, -0.045f, 0.02f}, p1{0.075f * sx, -0.1f, -0.015f},
        p2{0.035f * sx, -0.134f, -0.048f}, p3{0.0f, -0.145f, -0.058f};
    // Neighbouring straps share their end points and so stay joined. The hint turns from outward
    // at the cheek to downward at the chin, and p3 lies at x = 0, where the straps of both sides
    // meet inside the cup.
    b.strap(p0, p1, 0.014f, 0.003f, "olive", {sx, 0, 0});
    b.strap(p1, p2, 0.014f, 0.003f, "olive", {sx, -0.4f, 0});
    b.strap(p2, p3, 0.014f, 0.003f, "olive", {0, -1, 0});
  }
  b.add({0.04f, 0.012f, 0.03f}, {0, -0.149f, -0.058f}, "olive");
  b.add({0.032f, 0.006f, 0.024f}, {0, -0.141f, -0.058f}, "dark_olive");
  b.add({0.08f, 0.014f, 0.004f}, {0, -0.05f, 0.108f}, "dark_olive");
  for (const float sx : kSides)
    b.strap({0.04f * sx, -0.05f, 0.108f}, {0.1f * sx, -0.04f, 0.06f}, 0.014f, 0.004f, "dark_olive",
            {0, 0, 1});
  return out;
}

std::vector<BlockGear::GearPiece> BlockGear::warbelt_pieces(bool full) {
  Pieces out;
  out.reserve(72);
  ItemBuilder b{out, 0.0012f};
  for (int i = 0; i < kBeltSegments; ++i) {
    const float g = float(i) * kTau / kBeltSegments;
    // Segments are 2 pi / 18 = 0.349 rad apart, so this drops only segment 9, which is centred on
    // pi. The nearest ones left sit at x = 0.059 on either side of the buckle. Another segment
    // count needs this limit checked again.
    if (std::abs(g - kPi) < 0.22f) continue;  // room for the buckle
    const Transform3D f = belt_frame(g, 0.0f);
    // The three layers overlap from inside to outside: backing, main band and a narrower strip
    // that stands proud of it.
    b.add_in(f, {0.052f, kBeltH * 0.92f, 0.012f}, {0, 0, -0.007f}, "dark_olive");
    b.add_in(f, {0.046f, kBeltH, 0.015f}, {0, 0, 0}, "olive");
    b.add_in(f, {0.036f, kBeltH * 0.76f, 0.007f}, {0, 0, 0.008f}, "tan_olive");
  }
  b.add({0.056f, 0.046f, 0.012f}, {0, 0, -0.116f}, "optic");
  b.add({0.036f, 0.03f, 0.004f}, {0, 0, -0.123f}, "steel");
  for (const float sx : kSides) {
    b.add({0.008f, 0.05f, 0.012f}, {0.032f * sx, 0, -0.118f}, "optic");
    for (const float sy : kSides) b.add({0.012f, 0.008f, 0.006f}, {0.02f * sx, 0.012f * sy, -0.124f}, "dark");
  }
  if (full) {
    // Tall pouch on the right hip, placed by its position on the grown ellipse.
    const glm::vec3 hip{0.196f, -0.02f, -0.028f};
    // The yaw comes from the point scaled by the grown half axes: 0.196 / 0.196 = 1 and -0.028 /
    // 0.136 = -0.21 give about 1.77 rad, slightly forward of straight right.
    const Transform3D tall =
        frame_at(hip, {0, std::atan2(hip.x / (kBeltA + 0.024f), hip.z / (kBeltB + 0.024f)), 0});
    b.add_in(tall, {0.05f, 0.128f, 0.006f}, {0, -0.01f, -0.012f}, "dark_olive");
    b.add_in(tall, {0.046f, 0.132f, 0.066f}, {0, -0.01f, 0.024f}, "olive");
    b.add_in(tall, {0.05f, 0.03f, 0.07f}, {0, 0.058f, 0.026f}, "tan_olive");
    // Angles above pi lie on the wearer's left, since sin(pi + 0.56) is negative, so this places
    // one pouch on each side of the buckle. The pouches that follow use larger angles to clear the
    // left one.
    for (const float turn : {-0.56f, 0.56f}) belt_small_pouch(b, belt_frame(kPi + turn, 0.024f));
    const Transform3D dump = belt_frame(kPi + 1.08f, 0.032f, -0.012f);
    b.add_in(dump, {0.08f, 0.07f, 0.05f}, {0, -0.02f, 0}, "olive");
    b.add_in(dump, {0.084f, 0.016f, 0.052f}, {0, 0.02f, 0.001f}, "tan_olive");
    b.add_in(dump, {0.084f, 0.014f, 0.054f}, {0, -0.062f, 0}, "tan_olive", {}, {0.72f, 1.0f});
    belt_mag_pouch(b, belt_frame(kPi + 1.62f, 0.024f), "tan_olive", "plum", "plum", {0.08f, 0, 0.18f});
  } else {
    belt_small_pouch(b, belt_frame(kPi + 0.56f, 0.024f));
    belt_mag_pouch(b, belt_frame(kPi + 0.96f, 0.026f), "olive", "gray", "optic", {0.04f, 0, 0.18f});
  }
  return out;
}

std::vector<BlockGear::GearPiece> BlockGear::backpack_pieces(std::string_view fit_name) {
  const BackpackFit& fit = backpack_fit(fit_name);
  Pieces out;
  out.reserve(29);
  ItemBuilder b{out, 0.0012f};
  b.add({0.245f, 0.33f, 0.135f}, {0, 0, 0}, "olive");
  b.add({0.225f, 0.305f, 0.01f}, {0, 0, -0.071f}, "dark_olive");
  b.add({0.196f, 0.098f, 0.048f}, {0, 0.084f, 0.088f}, "tan_olive");
  for (const float dy : {0.022f, -0.022f}) b.add({0.18f, 0.008f, 0.004f}, {0, 0.084f + dy, 0.113f}, "olive");
  b.add({0.196f, 0.162f, 0.052f}, {0, -0.068f, 0.09f}, "tan_olive");
  for (int i = 0; i < 4; ++i) b.add({0.18f, 0.008f, 0.004f}, {0, -0.122f + 0.036f * i, 0.117f}, "olive");
  for (const float sx : kSides) b.add({0.03f, 0.2f, 0.09f}, {0.138f * sx, -0.04f, 0}, "dark_olive");
  for (const float sx : kSides) b.add({0.01f, 0.024f, 0.01f}, {0.03f * sx, 0.177f, -0.02f}, "tan_olive");
  b.add({0.07f, 0.01f, 0.012f}, {0, 0.19f, -0.02f}, "tan_olive");
  // Shoulder straps: authored in the chest's frame over the wearer, then moved into the pack's.
  const float back = fit.offset.z - 0.06f;
  for (const float sx : kSides) {
    const float x = 0.105f * sx, side = fit.side * sx;
    // Subtracting the offset undoes the pack's placement on the chest. `back` therefore ends at z
    // = -0.06 in the pack's frame, inside the body whose front face is at -0.0675, and the strap
    // ends there stay hidden.
    auto at = [&](float px, float py, float pz) { return glm::vec3(px, py, pz) - fit.offset; };
    const glm::vec3 p0 = at(x, fit.top - 0.012f, back), p1 = at(x, fit.top, -0.055f),
                    p2 = at(x, fit.top - 0.065f, fit.front), p3 = at(x, -0.035f, fit.front),
                    p4 = at(x, -0.062f, fit.front), p5 = at(side, -0.075f, -0.02f),
                    p6 = at(side - 0.035f * sx, -0.13f, back);
    b.strap(p0, p1, 0.046f, 0.02f, "tan_olive", {0, 1, 0});
    b.strap(p1, p2, 0.044f, 0.018f, "olive", {0, 1, -1});
    b.strap(p2, p3, 0.042f, 0.016f, "olive", {0, 0, -1});
    // The strap is interrupted from y -0.035 to -0.062, and the 0.03 high buckle, centred on that
    // gap of 0.027, covers it.
    const glm::vec3 buckle = (p3 + p4) * 0.5f;
    b.add({0.048f, 0.03f, 0.012f}, buckle + glm::vec3(0, 0, -0.008f), "optic");
    b.add({0.03f, 0.014f, 0.012f}, buckle + glm::vec3(0, 0, -0.01f), "dark");
    b.strap(p4, p5, 0.03f, 0.014f, "dark_olive", {sx, 0, -1});
    b.strap(p5, p6, 0.03f, 0.014f, "dark_olive", {sx, 0, 0});
  }
  return out;
}

std::vector<BlockGear::GearPiece> BlockGear::_pad_pieces(float k, float limb_half_w, float limb_depth) {
  Pieces out;
  out.reserve(20);
  // The bevel shrinks with the pad, to 0.00078 for the elbow's k of 0.78, so both sizes keep the
  // same look.
  ItemBuilder b{out, 0.001f * k};
  b.add(glm::vec3(0.106f, 0.104f, 0.016f) * k, {0, 0, 0}, "olive");
  // A cap begins exactly where its layer ends: 0.063 - 0.011 = 0.052, half of the layer's 0.104.
  // The inner and outer layers follow the same rule at 0.043 and 0.039.
  for (const float end : kSides) pad_end_cap(b, k, {0.106f, 0.022f, 0.016f}, 0.063f, 0.0f, "olive", end);
  b.add(glm::vec3(0.098f, 0.132f, 0.01f) * k, glm::vec3(0, 0, 0.011f) * k, "dark_olive");
  b.add(glm::vec3(0.082f, 0.086f, 0.012f) * k, glm::vec3(0, 0, -0.01f) * k, "optic");
  for (const float end : kSides) pad_end_cap(b, k, {0.082f, 0.018f, 0.012f}, 0.052f, -0.01f, "optic", end);
  b.add(glm::vec3(0.068f, 0.078f, 0.01f) * k, glm::vec3(0, 0, -0.016f) * k, "steel");
  for (const float end : kSides) pad_end_cap(b, k, {0.068f, 0.016f, 0.01f}, 0.047f, -0.016f, "steel", end);
  // Two straps round the limb: tabs on the pad, bands along both sides and one across the back.
  const float d = limb_depth + 0.005f, hw = limb_half_w + 0.005f;
  // The pad lies around z = 0 and the limb behind it at +z. The side bands run from 0 to d, hence
  // their centre at d / 2, and the rear band at d is wide enough to cover both of them.
  for (const float sy : kSides) {
    const float y = 0.036f * sy;
    for (const float sx : kSides)
      b.add(glm::vec3(0.014f, 0.016f, 0.006f) * k, glm::vec3(0.058f * sx, y, 0.006f) * k, "dark_olive");
    for (const float sx : kSides)
      b.add(glm::vec3(0.004f, 0.014f, d) * k, glm::vec3(hw * sx, y, d / 2) * k, "dark_olive");
    b.add(glm::vec3(2 * hw + 0.01f, 0.014f, 0.004f) * k, glm::vec3(0, y, d) * k, "dark_olive");
  }
  return out;
}

std::vector<BlockGear::GearPiece> BlockGear::knee_pad_pieces() {
  return _pad_pieces(1.0f, 0.052f, 0.11f);
}

std::vector<BlockGear::GearPiece> BlockGear::elbow_pad_pieces() {
  constexpr float k = 0.78f;
  // _pad_pieces multiplies every length by k, the limb's measures included. Dividing first cancels
  // that: 0.042 / 0.78 * 0.78 is 0.042 again, so the limb measures stay real while the pad
  // shrinks.
  return _pad_pieces(k, 0.042f / k, 0.091f / k);
}

std::vector<BlockGear::GearPiece> BlockGear::c4_pieces() {
  Pieces out;
  out.reserve(71);
  ItemBuilder b{out, 0.001f};
  const glm::vec3 charge{0.28f, 0.0784f, 0.1227f};
  b.add(charge, {0, 0, 0}, "c4_putty");
  b.bevel = 0.0008f;
  constexpr float proud = 0.002f;
  // `proud` counts twice because the strap stands out on both opposite faces, which makes it
  // 0.0784 + 0.004 = 0.0824 high.
  b.add({0.028f, charge.y + 2 * proud, charge.z + 2 * proud}, {-0.083f, 0, 0}, "c4_strap");
  b.add({0.027f, charge.y + 2 * proud, charge.z + 2 * proud}, {0.088f, 0, 0}, "c4_strap");
  // A stencilled "C4" on the front face.
  b.bevel = 0.0002f;
  constexpr float sz = 0.0615f, dz = 0.0014f;
  // The charge's front face is at 0.1227 / 2 = 0.06135 and the strokes span 0.0608 to 0.0622, so
  // they are partly sunk and show 0.85 mm, which avoids two surfaces in one plane.
  b.add({0.003f, 0.03f, dz}, {-0.032f, 0, sz}, "c4_stencil");
  for (const float sy : kSides) b.add({0.018f, 0.003f, dz}, {-0.0235f, 0.0135f * sy, sz}, "c4_stencil");
  b.add({0.003f, 0.016f, dz}, {0.002f, 0.007f, sz}, "c4_stencil");
  b.add({0.022f, 0.003f, dz}, {0.011f, -0.002f, sz}, "c4_stencil");
  b.add({0.003f, 0.03f, dz}, {0.016f, 0, sz}, "c4_stencil");
  // The detonator on top.
  b.bevel = 0.0006f;
  // The underside at 0.0476 - 0.0084 = 0.0392 rests on the charge's top, half of 0.0784. The
  // screen and the keys are stacked from the housing's top at 0.056.
  b.add({0.106f, 0.0168f, 0.086f}, {0.004f, 0.0476f, 0.011f}, "c4_housing");
  b.bevel = 0.0004f;
  for (const float cz : {0.04f, -0.02f}) b.add({0.012f, 0.006f, 0.012f}, {-0.04f, 0.059f, cz}, "c4_red");
  b.add({0.024f, 0.01f, 0.02f}, {-0.028f, 0.061f, 0.01f}, "c4_relay");
  const glm::vec3 screen{0.013f, 0.0572f, -0.009f};
  b.bevel = 0.0002f;
  b.add({0.056f, 0.0024f, 0.027f}, screen, "c4_screen");
  for (const float sz2 : kSides)
    b.add({0.064f, 0.003f, 0.004f}, screen + glm::vec3(0, 0.0003f, 0.0155f * sz2), "c4_bezel");
  for (const float sx : kSides)
    b.add({0.004f, 0.003f, 0.027f}, screen + glm::vec3(0.03f * sx, 0.0003f, 0), "c4_bezel");
  b.add({0.008f, 0.003f, 0.008f}, {0.049f, 0.0575f, -0.012f}, "c4_relay");
  b.add({0.004f, 0.003f, 0.004f}, {0.049f, 0.0602f, -0.012f}, "c4_led");
  constexpr std::array<std::array<std::string_view, 3>, 3> keys = {{
      {"c4_key_cyan", "c4_key_purple", "c4_key_amber"},
      {"c4_key_white", "c4_key_white", "c4_key_slate"},
      {"c4_red", "c4_key_green", "c4_relay"},
  }};
  // Row 0 is the one nearest the screen and columns run towards +x. The keys are 7 mm wide at a
  // pitch of 9.6 mm along x and 10 mm along z.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      b.add({0.007f, 0.0054f, 0.007f}, {0.027f + 0.0096f * col, 0.0587f, 0.017f + 0.01f * row},
            keys[size_t(row)][size_t(col)]);
  // The read-out: 00:45.
  b.bevel = 0.0001f;
  constexpr float digit_y = 0.0588f;
  constexpr std::array<std::pair<float, int>, 4> digits = {
      {{-0.0198f, 0}, {-0.0086f, 0}, {0.007f, 4}, {0.0182f, 5}}};
  for (const auto& [dx, value] : digits) c4_digit(b, {screen.x + dx, digit_y, screen.z}, value);
  // The dots stand midway between the inner digits: (-0.0086 + 0.007) / 2 = -0.0008.
  for (const float sz2 : kSides)
    b.add({0.0021f, 0.0012f, 0.0021f}, {screen.x - 0.0008f, digit_y, screen.z + 0.004f * sz2}, "c4_digit");
  // Wires from the housing over the top and down past the charge's -x end.
  constexpr float top = 0.0392f + 0.00425f, end = -0.14f - 0.00425f;
  // `top` and `end` lie half a wire's thickness outside the charge's faces, so bars running along
  // a face rest on it. The first point is inside the housing, whose -x side is at -0.049, which
  // hides the wire's start.
  c4_wire(out,
          {{-0.04f, top, 0.03f},
           {-0.09f, top, 0.03f},
           {-0.135f, top, 0.036f},
           {end, 0.03f, 0.036f},
           {end, 0.0f, 0.03f},
           {end, -0.03f, 0.02f}},
          "c4_wire_red");
  c4_wire(out,
          {{-0.04f, top, 0.015f},
           {-0.09f, top, 0.015f},
           {-0.13f, top, 0.01f},
           {end, 0.025f, 0.01f},
           {end, -0.025f, 0.005f}},
          "c4_wire_blue");
  c4_wire(out,
          {{-0.04f, top, 0.0f},
           {-0.085f, top, -0.004f},
           {-0.13f, top, -0.01f},
           {end, 0.02f, -0.01f},
           {end, -0.015f, -0.016f}},
          "c4_wire_yellow");
  // Repeating the first point closes the loop: five points give four bars. Its far side at x 0.11
  // shows beyond the housing, which ends at 0.057.
  c4_wire(out,
          {{0.07f, top, -0.03f},
           {0.11f, top, -0.03f},
           {0.11f, top, 0.02f},
           {0.07f, top, 0.02f},
           {0.07f, top, -0.03f}},
          "c4_wire_blue");
  c4_wire(out, {{0.05f, top, 0.03f}, {0.075f, top, 0.035f}, {0.095f, top, 0.05f}}, "c4_wire_yellow");
  return out;
}

// ---------------------------------------------------------------- meshes

namespace {

// Run-long caches. They are never freed: meshes are registered objects, and the registry may be
// gone by the time function-local statics are destroyed at exit.
struct BlockKey {
  // The key holds only what shapes a block in its own frame. Position, rotation, shear and
  // material are left out, so pieces differing in those share one set of triangles.
  glm::vec3 size;
  float bevel;
  glm::vec2 lo, hi;
  auto tie() const { return std::tie(size.x, size.y, size.z, bevel, lo.x, lo.y, hi.x, hi.y); }
  // Floats are compared exactly, so sizes that differ by rounding get entries of their own. No
  // field may be NaN, as that would break the order the map depends on.
  bool operator<(const BlockKey& o) const { return tie() < o.tie(); }
};

// _mesh_for hands out references to the stored lists, which stay valid because a std::map does not
// move its elements when others are inserted.
std::map<BlockKey, std::vector<BlockMesh::BlockVertex>>& block_cache() {
  static auto* cache = new std::map<BlockKey, std::vector<BlockMesh::BlockVertex>>();
  return *cache;
}

// The transparent comparison lets mesh() look up a string_view without first building a string.
std::map<std::string, std::shared_ptr<Mesh>, std::less<>>& worn() {
  static auto* cache = new std::map<std::string, std::shared_ptr<Mesh>, std::less<>>();
  return *cache;
}

}  // namespace

const BlockGear::MaterialTable& BlockGear::materials() {
  // The lambda runs once, on the first call. Every merged mesh then shares these material objects,
  // so changing one alters all the gear that uses its key.
  static auto* mats = [] {
    auto* table = new MaterialTable();
    for (const MaterialSpec& spec : MATERIALS) {
      // The table stores channels as 0 to 255; dividing by 255 brings them to 0 to 1. Glowing
      // materials emit the same colour they are lit with.
      const glm::vec3 rgb = glm::vec3(spec.color) / 255.0f;
      std::shared_ptr<Material> m = Material::lit(glm::vec4(rgb, 1.0f), spec.roughness, spec.metallic);
      if (spec.emission_energy > 0.0f) {
        m->emission = rgb;
        m->emission_energy = spec.emission_energy;
      }
      table->emplace(spec.key, std::move(m));
    }
    return table;
  }();
  return *mats;
}

const std::vector<BlockMesh::BlockVertex>& BlockGear::_mesh_for(const GearPiece& piece) {
  const BlockKey key{piece.size, piece.bevel, piece.lo, piece.hi};
  auto& cache = block_cache();
  auto it = cache.find(key);
  if (it == cache.end())
    it = cache.emplace(key, BlockMesh::block_triangles(piece.size, piece.bevel, piece.lo, piece.hi)).first;
  return it->second;
}

std::shared_ptr<Mesh> BlockGear::build_merged_mesh(const std::vector<GearPiece>& pieces,
                                                   const glm::vec3& offset, std::string_view filter_tag) {
  float bevel = 0.0f;
  // Takes the largest bevel among the chosen pieces, as the coarse mesh replaces all of them at
  // once. With no bevel, or no matching piece, no coarse mesh is made.
  for (const GearPiece& p : pieces)
    if (filter_tag.empty() || p.tag == filter_tag) bevel = std::max(bevel, p.bevel);
  std::shared_ptr<Mesh> mesh = _merge(pieces, offset, filter_tag, false);
  // Both merges walk the same pieces with the same filter, so the coarse mesh has the same
  // surfaces in the same order as the full one.
  if (bevel > 0.0f) mesh->set_coarse(_merge(pieces, offset, filter_tag, true), bevel);
  return mesh;
}

std::shared_ptr<Mesh> BlockGear::_merge(const std::vector<GearPiece>& pieces, const glm::vec3& offset,
                                        std::string_view filter_tag, bool plain) {
  // `order` and `groups` run in parallel: entry i of one names the material of entry i of the
  // other. Surfaces thus appear in the order their materials are first met, which keeps the result
  // stable from run to run.
  std::vector<std::string_view> order;
  std::vector<SurfaceArrays> groups;
  for (const GearPiece& p : pieces) {
    if (!filter_tag.empty() && p.tag != filter_tag) continue;
    auto at = std::find(order.begin(), order.end(), p.material);
    if (at == order.end()) {
      order.push_back(p.material);
      groups.emplace_back();
      at = order.end() - 1;
    }
    // Taken only after a new group has been added, because growing the vector would leave an
    // earlier reference dangling.
    SurfaceArrays& s = groups[size_t(at - order.begin())];
    const Transform3D xf = p.transform.translated(offset);
    // Normals go through the inverse transpose, which keeps them upright on sheared blocks.
    const glm::mat3 normal_m = glm::transpose(glm::inverse(xf.basis.m));
    std::vector<BlockMesh::BlockVertex> sharp;
    // Plain blocks bypass the cache. The list is declared outside the loop below so that it lives
    // while the loop reads it.
    if (plain) sharp = BlockMesh::plain_block_triangles(p.size, p.lo, p.hi);
    for (const BlockMesh::BlockVertex& v : plain ? sharp : _mesh_for(p)) {
      s.positions.push_back(xf.xform(v.pos));
      // Renormalised because the inverse transpose changes lengths under shear; a result without a
      // direction falls back to the block's own normal.
      s.normals.push_back(safe_normalized(normal_m * v.normal, v.normal));
    }
  }
  auto mesh = std::make_shared<Mesh>();
  const MaterialTable& mats = materials();
  for (size_t i = 0; i < groups.size(); ++i) {
    const auto m = mats.find(order[i]);
    // A material key missing from the table still yields its surface, only with a null material.
    mesh->add_surface(std::move(groups[i]), m == mats.end() ? nullptr : m->second);
  }
  return mesh;
}

std::array<std::shared_ptr<Mesh>, 2> BlockGear::vest_halves() {
  // Both halves come from one list. The offsets re-express the vest's frame around the centre of
  // the body that carries each half, so the two meshes line up again when the bodies stand in
  // their rest pose.
  const std::vector<GearPiece> pieces = plate_carrier_pieces();
  return {build_merged_mesh(pieces, VEST_CENTER - CHEST_CENTER, "chest"),
          build_merged_mesh(pieces, VEST_CENTER - ABDOMEN_CENTER, "abdomen")};
}

std::shared_ptr<Mesh> BlockGear::mesh(std::string_view name) {
  struct Item {
    std::string_view name;
    std::vector<GearPiece> (*pieces)();
  };
  // The lambdas capture nothing and so convert to plain function pointers, which lets the fixed
  // arguments sit in a constant table.
  static constexpr Item ITEMS[] = {
      {"helmet", &helmet_pieces},
      {"belt", [] { return warbelt_pieces(true); }},
      {"belt_light", [] { return warbelt_pieces(false); }},
      {"backpack", [] { return backpack_pieces(""); }},
      {"backpack_new", [] { return backpack_pieces("new"); }},
      {"backpack_old", [] { return backpack_pieces("old"); }},
      {"knee_pad", &knee_pad_pieces},
      {"elbow_pad", &elbow_pad_pieces},
      {"c4", &c4_pieces},
  };
  auto& cache = worn();
  // Callers of the same name receive the same Mesh object, so a change made through one of them
  // shows on all.
  if (const auto it = cache.find(name); it != cache.end()) return it->second;
  if (name == "vest_chest" || name == "vest_abdomen") {
    // One request fills both entries, since the halves are always built together; asking for the
    // other half later is a plain lookup.
    const auto [chest, abdomen] = vest_halves();
    cache.emplace("vest_chest", chest);
    cache.emplace("vest_abdomen", abdomen);
    return name == "vest_chest" ? chest : abdomen;
  }
  for (const Item& item : ITEMS) {
    if (item.name != name) continue;
    std::shared_ptr<Mesh> built = build_merged_mesh(item.pieces());
    cache.emplace(std::string(name), built);
    return built;
  }
  // An unknown name gives null and is not remembered, so callers must check the result.
  return nullptr;
}
