// The pieces of a custom map: each kind's boxes, strips and props, turned with the piece, and
// the markers of edit mode.
#include <algorithm>
#include <cctype>

#include "game/modes/custom_level.h"
#include "game/modes/map_pieces.h"
#include "game/weapons/guns.h"
#include "platform/math/math_util.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/cylinder_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/render/label_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/text/text_case.h"

namespace {
const glm::vec3 UP(0.0f, 1.0f, 0.0f);

// A doorway: two sides and a lintel over an opening 1.4 m wide and 2.2 m high.
const glm::vec3 DOOR_SIDE{1.3f, 3.0f, 0.3f};
constexpr float DOOR_SIDE_X = 1.35f;
const glm::vec3 LINTEL{1.4f, 0.8f, 0.3f};
constexpr float LINTEL_Y = 2.6f;
constexpr float OPENING_TOP = 2.2f;
constexpr float OPENING_HALF = 0.7f;
// Strip thicknesses (m): the doorway's head, the low wall's and block's edges, the platform's rim.
constexpr float DOOR_TRIM = 0.06f;
constexpr float EDGE_TRIM = 0.05f;
constexpr float RIM_TRIM = 0.08f;
// The platform's height sign: on its local +z face, 0.6 m below the top.
constexpr const char* PLATFORM_SIGN = "2.5 M";
constexpr float SIGN_DROP = 0.6f;
constexpr float SIGN_SIZE = 0.9f;
constexpr float SIGN_OFF = 0.01f;  // m off the face, so it never fights with it
// The ramp: a 0.3 m slab from the floor at local +z to the platform's height at local -z.
constexpr float RAMP_WIDTH = 2.0f;
constexpr float CRATE_KG = 12.0f;
// A barrel's base 1 cm above the floor, so it never starts inside it.
constexpr float BARREL_LIFT = 0.46f;

// Markers: a pick cylinder the same for every kind, a post (short for guns and the point, man
// height for the player and the ragdolls), a nose to the front, a label on top.
constexpr float PICK_RADIUS = 0.4f;
constexpr float PICK_HEIGHT = 1.8f;
constexpr float POST_TOP_R = 0.12f;
constexpr float POST_BOTTOM_R = 0.35f;
constexpr float POST_LOW = 0.3f;
constexpr float POST_TALL = 1.6f;
const glm::vec3 NOSE{0.12f, 0.12f, 0.5f};
constexpr float NOSE_UP = 0.7f;  // of the post's height
constexpr float NOSE_FORWARD = 0.4f;
// The battle point's ring: the capture radius, a thin band lying just over the floor.
constexpr float OBJ_RADIUS = 4.0f;
constexpr float RING_BAND = 0.08f;
constexpr float RING_HEIGHT = 0.3f * RING_BAND;
constexpr float RING_LIFT = 0.03f;
constexpr float LABEL_ABOVE = 0.45f;  // m over the post
constexpr int LABEL_FONT = 64;
constexpr float LABEL_PIXEL = 0.004f;
constexpr float GLOW = 0.5f;  // of the kind's colour
constexpr int ROUND_SEGMENTS = 20;
constexpr int RING_SEGMENTS = 64;

glm::vec3 marker_colour(const std::string& kind) {
  if (kind == "player") return {0.2f, 0.75f, 1.0f};
  if (kind == "zemro") return {0.95f, 0.3f, 0.25f};
  if (kind == "gun") return {1.0f, 0.8f, 0.2f};
  return {0.35f, 0.95f, 0.5f};  // "point"
}

std::string marker_text(const PieceRecord& piece) {
  if (piece.t == "gun") return TextCase::upper(Guns::WEAPONS[size_t(piece.k.value_or(0))].name);
  return MapPieces::kind(piece.t)->shown;
}

Basis turn_of(const PieceRecord& piece) {
  return Basis::from_axis_angle(UP, MapPieces::yaw(piece));
}
}  // namespace

void CustomLevel::_piece_box(const PieceRecord& piece, const glm::vec3& size, const glm::vec3& local,
                             const std::shared_ptr<Material>& mat, bool cover) {
  const glm::vec3 at = MapPieces::pos(piece) + MapPieces::turned(local, piece.r);
  box(size, at, mat, {0.0f, MapPieces::yaw(piece), 0.0f}, cover);
}

void CustomLevel::_piece_trim(const PieceRecord& piece, const glm::vec3& a, const glm::vec3& b, float thick) {
  const glm::vec3 base = MapPieces::pos(piece);
  trim(base + MapPieces::turned(a, piece.r), base + MapPieces::turned(b, piece.r), thick);
}

void CustomLevel::_build_kind(const PieceRecord& piece) {
  const MapPieces::Kind* kind = MapPieces::kind(piece.t);
  if (!kind) return;
  const glm::vec3 size = kind->size;
  const glm::vec3 centre(0.0f, size.y * 0.5f, 0.0f);
  if (piece.t == "wall") {
    _piece_box(piece, size, centre, _wall_mat);
  } else if (piece.t == "door") {
    _build_door(piece);
  } else if (piece.t == "low") {
    _build_low(piece);
  } else if (piece.t == "block") {
    _piece_box(piece, size, centre, _block_mat);
    const float h = size.x * 0.5f;
    _piece_trim(piece, {-h, size.y, h}, {h, size.y, h}, EDGE_TRIM);
  } else if (piece.t == "pillar") {
    _piece_box(piece, size, centre, _dark_mat);
  } else if (piece.t == "platform") {
    _build_platform(piece);
  } else if (piece.t == "ramp") {
    const glm::vec3 base = MapPieces::pos(piece);
    const float half_len = size.z * 0.5f;
    ramp(base + MapPieces::turned({0, 0, half_len}, piece.r),
         base + MapPieces::turned({0, size.y, -half_len}, piece.r), RAMP_WIDTH);
  } else if (kind->cls == MapPieces::Class::PROP) {
    _build_prop(piece);
  } else if (editing_) {
    _build_marker(piece);
  }
}

void CustomLevel::_build_door(const PieceRecord& piece) {
  const float side_y = DOOR_SIDE.y * 0.5f;
  _piece_box(piece, DOOR_SIDE, {-DOOR_SIDE_X, side_y, 0}, _wall_mat);
  _piece_box(piece, DOOR_SIDE, {DOOR_SIDE_X, side_y, 0}, _wall_mat);
  _piece_box(piece, LINTEL, {0, LINTEL_Y, 0}, _wall_mat);
  _piece_trim(piece, {-OPENING_HALF, OPENING_TOP, 0}, {OPENING_HALF, OPENING_TOP, 0}, DOOR_TRIM);
}

void CustomLevel::_build_low(const PieceRecord& piece) {
  const glm::vec3 size = MapPieces::kind("low")->size;
  // Cover at any height in play: it is built to be hidden behind.
  _piece_box(piece, size, {0, size.y * 0.5f, 0}, _block_mat, !editing_);
  const float hx = size.x * 0.5f, hz = size.z * 0.5f;
  for (const float z : {hz, -hz}) _piece_trim(piece, {-hx, size.y, z}, {hx, size.y, z}, EDGE_TRIM);
}

void CustomLevel::_build_platform(const PieceRecord& piece) {
  const glm::vec3 size = MapPieces::kind("platform")->size;
  _piece_box(piece, size, {0, size.y * 0.5f, 0}, _block_mat);
  const float hx = size.x * 0.5f, hz = size.z * 0.5f, top = size.y;
  _piece_trim(piece, {-hx, top, hz}, {hx, top, hz}, RIM_TRIM);
  _piece_trim(piece, {-hx, top, -hz}, {hx, top, -hz}, RIM_TRIM);
  _piece_trim(piece, {-hx, top, -hz}, {-hx, top, hz}, RIM_TRIM);
  _piece_trim(piece, {hx, top, -hz}, {hx, top, hz}, RIM_TRIM);
  const glm::vec3 sign = MapPieces::turned({0, top - SIGN_DROP, hz + SIGN_OFF}, piece.r);
  label(PLATFORM_SIGN, MapPieces::pos(piece) + sign, MapPieces::yaw(piece), SIGN_SIZE);
}

void CustomLevel::_build_prop(const PieceRecord& piece) {
  const glm::vec3 base = MapPieces::pos(piece);
  RigidBody* body = nullptr;
  if (piece.t == "crate") {
    const glm::vec3 size = MapPieces::kind("crate")->size;
    body = _prop_box(size, base, CRATE_KG, _orange_mat);
    body->set_transform(Transform3D(turn_of(piece), base + glm::vec3(0, size.y * 0.5f, 0)));
  } else {
    // A barrel stands upright whatever its turn: it is round.
    body = _prop_barrel(base + glm::vec3(0, BARREL_LIFT, 0), _rail_mat);
  }
  // Nothing moves while the map is edited: a crate left in the air stays there.
  if (editing_) body->set_frozen(true);
}

const std::shared_ptr<Material>& CustomLevel::_marker_material(const std::string& kind) {
  std::shared_ptr<Material>& m = marker_mats_[kind];
  if (!m) {
    const glm::vec3 c = marker_colour(kind);
    m = Material::lit(glm::vec4(c, 1.0f));
    m->emission = c * GLOW;
  }
  return m;
}

void CustomLevel::_build_marker(const PieceRecord& piece) {
  const std::shared_ptr<Material>& mat = _marker_material(piece.t);
  auto body = std::make_unique<StaticBody>("Marker");
  body->set_collision_layer(MARKER_LAYER);
  body->set_collision_mask(0);
  body->set_transform(Transform3D(turn_of(piece), MapPieces::pos(piece)));

  auto* pick = body->make_child<CollisionShape>(std::make_shared<CylinderShape>(PICK_RADIUS, PICK_HEIGHT));
  pick->set_position({0, PICK_HEIGHT * 0.5f, 0});

  const bool low = piece.t == "gun" || piece.t == "point";
  const float post_h = low ? POST_LOW : POST_TALL;
  static const auto low_post =
      PrimitiveMesh::make(PrimitiveMesh::frustum(POST_TOP_R, POST_BOTTOM_R, POST_LOW, ROUND_SEGMENTS));
  static const auto tall_post =
      PrimitiveMesh::make(PrimitiveMesh::frustum(POST_TOP_R, POST_BOTTOM_R, POST_TALL, ROUND_SEGMENTS));
  auto* post = body->make_child<MeshInstance3D>("Post", low ? low_post : tall_post);
  post->set_material_override(mat);
  post->set_position({0, post_h * 0.5f, 0});

  static const auto nose_mesh = PrimitiveMesh::make(PrimitiveMesh::box(NOSE));
  auto* nose = body->make_child<MeshInstance3D>("Nose", nose_mesh);
  nose->set_material_override(mat);
  nose->set_position({0, NOSE_UP * post_h, -NOSE_FORWARD});

  if (piece.t == "point") {
    static const auto ring_mesh = PrimitiveMesh::make(
        PrimitiveMesh::torus(OBJ_RADIUS - RING_BAND, OBJ_RADIUS, RING_HEIGHT, RING_SEGMENTS, 8));
    auto* ring = body->make_child<MeshInstance3D>("Ring", ring_mesh);
    ring->set_material_override(mat);
    ring->set_position({0, RING_LIFT, 0});
  }

  auto* text = body->make_child<Label3D>(marker_text(piece), "Label");
  text->font_size = LABEL_FONT;
  text->pixel_size = LABEL_PIXEL;
  text->modulate = glm::vec4(marker_colour(piece.t), 1.0f);
  text->billboard = true;
  text->no_depth_test = true;
  text->set_position({0, post_h + LABEL_ABOVE, 0});
  add_child(std::move(body));
}
