// The cemetery's construction order, its points, and the built pieces of stone and iron.
#include "game/modes/cemetery.h"

#include <cmath>
#include <memory>

#include "game/body/halloween_props.h"
#include "game/core/hall_acoustics.h"
#include "game/core/sfx.h"
#include "platform/math/basis.h"
#include "platform/physics/static_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_instance_3d.h"

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kFenceE = Cemetery::HALF_C;
constexpr int kFencePanels = 20;
// Twenty of these cover a side exactly: 20 * 2.6 = 52 = 2 * HALF_C. A change to the count, the
// length or HALF_C has to keep that product.
constexpr float kFencePanel = 2.6f;
/// A south panel whose middle lies nearer x = 0 than this is left out: the gate's opening.
constexpr float kGateClear = 0.6f * kFencePanel;
constexpr float kWallThick = 0.36f;
// Slightly longer than the 52 m side so that the boundary walls overlap at the corners: a wall
// reaches 26.2 m, past the crossing wall's outer face at 26.18 m.
constexpr float kWallLen = 52.4f;
constexpr float kGateX = 2.6f;
const glm::vec3 kGateScale{1.84f, 1.15f, 1.0f};
const glm::vec3 kMausoleum{0.0f, 0.0f, -19.0f};
constexpr float kColumnX[] = {-2.7f, -0.9f, 0.9f, 2.7f};
constexpr float kColumnZ = -14.4f;
constexpr int kDoorBars = 7;

Basis yaw_basis(float yaw) {
  return Basis::from_axis_angle({0, 1, 0}, yaw);
}

/// A prism of triangular section: ridge on top along z, gable faces at +-depth/2.
std::shared_ptr<Mesh> gable_prism(float w, float h, float depth) {
  const float x = w * 0.5f, z = depth * 0.5f, y = h * 0.5f;
  const glm::vec3 l0{-x, -y, -z}, r0{x, -y, -z}, t0{0, y, -z}, l1{-x, -y, z}, r1{x, -y, z}, t1{0, y, z};
  SurfaceArrays a;
  // Corners must come counter-clockwise as seen from outside, since their cross product gives the
  // normal: l1, r1, t1 yields +z for the front gable. Width, height and depth must be above zero,
  // or some cross product vanishes and cannot be normalized.
  auto tri = [&a](glm::vec3 p, glm::vec3 q, glm::vec3 r) {
    const glm::vec3 n = glm::normalize(glm::cross(q - p, r - p));
    // Both windings, each with the outward normal: whichever faces the camera outside is drawn.
    for (const glm::vec3& v : {p, q, r, p, r, q}) {
      a.positions.push_back(v);
      a.normals.push_back(n);
    }
  };
  auto quad = [&tri](glm::vec3 p, glm::vec3 q, glm::vec3 r, glm::vec3 s) {
    tri(p, q, r);
    tri(p, r, s);
  };
  tri(l1, r1, t1);
  tri(r0, l0, t0);
  quad(l0, l1, t1, t0);
  quad(r1, r0, t0, t1);
  quad(l0, r0, r1, l1);
  auto mesh = std::make_shared<Mesh>();
  mesh->add_surface(std::move(a), nullptr);
  return mesh;
}
}  // namespace

Cemetery::Cemetery() {
  // Every grave, fence panel and box is its own node: the instanced props already batch.
  merge_looks = false;
  // The flame flicker runs from frame_update.
  set_frame_updating(true);
}

// Both pointers are null until _make_cemetery_materials has run. They are the same objects the
// ground and the paths are drawn with, so a change to them shows there.
std::vector<std::shared_ptr<Material>> Cemetery::film_materials() const {
  return {_ground_mat, _path_mat};
}

// The order matters. Seeding comes before the first draw, and the materials before the pieces that
// take them. The steps that reserve ground with _block come before _graves, which asks _free.
// _grass is the last step to draw random numbers, because it draws fewer on a phone. _draw_multi
// turns the recorded props into nodes, so a prop recorded after it would not be seen. Adding,
// dropping or moving a step that draws shifts every later random piece.
void Cemetery::_build_geometry() {
  Sfx::get().hall()->outdoors = true;
  _rng.set_seed(SEED);
  _set_points();
  _make_cemetery_materials();
  _ground();
  _fence();
  _paths();
  _mausoleum();
  _crypts();
  _plots();
  _trees();
  _lamps();
  _ground_pumpkins();
  _graves();
  _grass();
  _draw_multi();
}

// Needs the graves to be built, since _grave fills rise_points. It appends, so a second call would
// double the points.
void Cemetery::_fill_spawn_points() {
  spawn_points.insert(spawn_points.end(), rise_points.begin(), rise_points.end());
}

void Cemetery::_set_points() {
  player_spawn = {0.0f, 0.1f, 23.0f};
  // These points reserve no ground through _block. They stay clear of the grave grid because they
  // lie in the path or mausoleum blocks, nearer the middle than the first grave column at 4.4 m,
  // or north of the first row at z = -12.
  weapon_points = {{{-2.6f, 0, 6.0f}, 0, 0.4f},    {{2.8f, 0, -7.5f}, 1, 2.1f},
                   {{-12.0f, 0, -0.4f}, 2, -1.4f}, {{13.5f, 0, 0.6f}, 4, 1.0f},
                   {{-1.9f, 0, -12.5f}, 3, 0.3f},  {{20.0f, 0, -17.0f}, 5, -0.8f}};
}

void Cemetery::_turned_look(const glm::vec3& size, const glm::vec3& centre, const Basis& basis,
                            const std::shared_ptr<Material>& mat) {
  MeshInstance3D* m = look(size, centre, mat);
  // The transform replaces position as well as turn, so the centre is given again.
  m->set_transform(Transform3D(basis, centre));
}

// `drawn` goes straight to box. The fences and gravestones pass false, because an instanced prop
// gives them their look.
void Cemetery::_turned_box(const glm::vec3& size, const glm::vec3& centre, const Basis& basis, bool drawn,
                           const std::shared_ptr<Material>& mat) {
  StaticBody* b = box(size, centre, mat, glm::vec3(0.0f), false, drawn);
  b->set_transform(Transform3D(basis, centre));
}

void Cemetery::_ground() {
  // 2 * 26.5 = 53 m, half a metre past the fence on each side. The slab is 1 m thick with its
  // middle at -0.5, which puts its top at y = 0. The visible ground is a separate, wider piece.
  const float walk = 2.0f * half_size();
  box({walk, 1.0f, walk}, {0, -0.5f, 0}, _ground_mat, glm::vec3(0.0f), false, false);
  // Nothing lies below the ground for its shadow to fall on: in the moon's maps it would only
  // cover every texel of every cascade.
  look({2.0f * FLOOR_FAR, 1.0f, 2.0f * FLOOR_FAR}, {0, -0.5f, 0}, _ground_mat)->set_cast_shadow(false);
}

void Cemetery::_fence() {
  struct Side {
    glm::vec3 centre;
    float yaw;
    bool south;
  };
  // The yaws turn local +x so that the four runs follow one another round the square, north, east,
  // south, west, each starting at the corner where the last one ended. Local +z therefore points
  // inward on every side.
  const Side sides[] = {{{0, 0, -kFenceE}, 0.0f, false},
                        {{0, 0, kFenceE}, kPi, true},
                        {{-kFenceE, 0, 0}, kPi / 2, false},
                        {{kFenceE, 0, 0}, -kPi / 2, false}};
  const float stretch = kFencePanel / HalloweenProps::FENCE_IRON_LEN;
  for (const Side& s : sides) {
    const Basis turn = yaw_basis(s.yaw);
    const glm::vec3 d = turn.xform({1, 0, 0});
    // One unbroken wall per side, the south included: the gate is an opening in the drawn panels,
    // not in the collider.
    _turned_box({kWallLen, FENCE_WALL_H, kWallThick}, s.centre + glm::vec3(0, FENCE_WALL_H / 2, 0), turn,
                false, _stone_mat);
    for (int k = 0; k < kFencePanels; ++k) {
      const glm::vec3 start = s.centre - d * kFenceE + d * (kFencePanel * float(k));
      const glm::vec3 middle = start + d * (kFencePanel * 0.5f);
      // South panel middles fall at 1.3, 3.9 and so on either side of x = 0. The limit of 1.56
      // drops the two at 1.3, leaving 5.2 m open between the posts at +-2.6.
      if (s.south && std::abs(middle.x) < kGateClear) continue;
      _put_multi("fence_iron", Transform3D(turn * Basis::from_scale({stretch, 1, 1}), start));
    }
  }
  for (const glm::vec3 c : {glm::vec3(-kFenceE, 0, -kFenceE), glm::vec3(-kFenceE, 0, kFenceE),
                            glm::vec3(kFenceE, 0, -kFenceE), glm::vec3(kFenceE, 0, kFenceE)})
    _put_multi("fence_iron_pillar", Transform3D(c));
  _gate_post(-kGateX);
  _gate_post(kGateX);
  // The half turn points the gate's own +x towards world -x. Its origin is at x = 2.3, the inner
  // face of the post at 2.6.
  _put_multi("gate", Transform3D(yaw_basis(kPi) * Basis::from_scale(kGateScale), {2.3f, 0, kFenceE}));
}

// Stacked from the ground: post to 2.6, cap from 2.6 to 2.74, flame from 2.75 to 3.05 with its
// light at the tip. The two posts take the generator's first draws, through _flame_light.
void Cemetery::_gate_post(float x) {
  box({0.6f, 2.6f, 0.6f}, {x, 1.3f, kFenceE}, _stone_mat);
  look({0.72f, 0.14f, 0.72f}, {x, 2.67f, kFenceE}, _dark_stone_mat);
  _flame_light({x, 3.05f, kFenceE}, 1.1f, 7.0f);
  look({0.22f, 0.3f, 0.22f}, {x, 2.9f, kFenceE}, HalloweenProps::material("flame"));
}

void Cemetery::_paths() {
  // Centred on y = 0, so the path's top is 1 cm above the ground's and the two surfaces do not
  // fight for the same depth.
  look({PATH_W, 0.02f, 40.4f}, {0, 0, 5.8f}, _path_mat);
  look({49.0f, 0.02f, PATH_W}, {0, 0, 0}, _path_mat);
  // Reserved 0.6 m wider than the path on each side: 2.6 + 1.2 = 3.8. The cross path's block spans
  // the whole 52 m, though its look is 49 m long.
  _block(-1.9f, -14.4f, 3.8f, 40.4f);
  _block(-26.0f, -1.9f, 52.0f, 3.8f);
}

// The porch heights must meet: its floor is at 0.45, the columns run from there to 3.95, the beam
// to 4.4 and the pediment to 5.7. The steps rise 0.15 each to the floor. The body's front face is
// at z = -16, and the door and bars stand just in front of it.
void Cemetery::_mausoleum() {
  const glm::vec3 c = kMausoleum;
  box({7, 4, 6}, c + glm::vec3(0, 2, 0), _stone_mat, glm::vec3(0.0f), true);
  look({7.3f, 0.3f, 6.3f}, c + glm::vec3(0, 3.85f, 0), _dark_stone_mat);
  look({7.2f, 0.4f, 6.2f}, c + glm::vec3(0, 0.2f, 0), _dark_stone_mat);
  for (float x : kColumnX) {
    box({0.42f, 3.5f, 0.42f}, {x, 2.2f, kColumnZ}, _stone_mat);
    look({0.6f, 0.18f, 0.6f}, {x, 0.54f, kColumnZ}, _dark_stone_mat);
    look({0.6f, 0.18f, 0.6f}, {x, 3.86f, kColumnZ}, _dark_stone_mat);
  }
  box({7, 0.45f, 2.1f}, {0, 4.175f, -14.95f}, _dark_stone_mat);
  auto* pediment = make_child<MeshInstance3D>("Pediment", gable_prism(7.2f, 1.3f, 2.3f));
  pediment->set_material_override(_stone_mat);
  pediment->set_position({0, 5.05f, -15.0f});
  box({7, 0.45f, 2.4f}, {0, 0.225f, -14.8f}, _dark_stone_mat);
  box({4, 0.3f, 0.45f}, {0, 0.15f, -13.38f}, _stone_mat);
  box({4, 0.15f, 0.45f}, {0, 0.075f, -12.95f}, _stone_mat);
  look({1.6f, 2.5f, 0.06f}, {0, 1.7f, -15.99f}, _door_mat);
  const auto iron = HalloweenProps::material("iron");
  for (int k = 0; k < kDoorBars; ++k)
    look({0.03f, 2.4f, 0.03f}, {-0.66f + 0.22f * float(k), 1.65f, -15.93f}, iron);
  look({1.5f, 0.04f, 0.03f}, {0, 1.35f, -15.93f}, iron);
  look({1.5f, 0.04f, 0.03f}, {0, 2.65f, -15.93f}, iron);
  _flame_light({0, 2.2f, -15.4f}, 0.9f, 5.0f);
  _pumpkin_at({-1.5f, 0.45f, -14.1f}, 0.4f);
  _pumpkin_at({1.6f, 0.45f, -14.0f}, -0.3f);
  // 5 cm above the 4 m roof and about 0.6 m in from its left, right and back edges, each with the
  // direction outward over that edge. The front has none, as the porch is there.
  drop_points = {{{-2.89f, 4.05f, -19.0f}, {-1, 0, 0}},
                 {{2.89f, 4.05f, -19.0f}, {1, 0, 0}},
                 {{0.0f, 4.05f, -21.4f}, {0, 0, -1}}};
  _block(-4.3f, -22.8f, 8.6f, 11.0f);
}

void Cemetery::_crypts() {
  _crypt({-13.5f, 0, -16.0f}, 0.0f);
  _crypt({13.5f, 0, -16.0f}, 0.0f);
  _crypt({-21.0f, 0, 9.5f}, kPi / 2);
  _crypt({21.0f, 0, 15.5f}, -kPi / 2);
}

void Cemetery::_crypt(const glm::vec3& p, float yaw) {
  const Basis turn = yaw_basis(yaw);
  StaticBody* body = box({2.6f, 1.5f, 1.6f}, p + glm::vec3(0, 0.75f, 0), _stone_mat, glm::vec3(0.0f), true);
  body->set_transform(Transform3D(turn, p + glm::vec3(0, 0.75f, 0)));
  _turned_look({2.9f, 0.22f, 1.9f}, p + glm::vec3(0, 1.61f, 0), turn, _dark_stone_mat);
  // The plaque's middle is 0.81 out while the wall's face is at 0.8, so it stands 3 cm proud of
  // the stone.
  _turned_look({1.0f, 0.36f, 0.04f}, p + glm::vec3(0, 0.85f, 0) + turn.xform({0, 0, 0.81f}), turn,
               _dark_stone_mat);
  _turned_look({0.3f, 0.42f, 0.3f}, p + glm::vec3(0, 1.93f, 0), yaw_basis(yaw + kPi / 4), _stone_mat);
  // Two corners are enough: the other two are their negatives and have the same absolute values. A
  // quarter turn swaps the reach, giving hx = 0.8 + 0.9 = 1.7 and hz = 1.3 + 0.9 = 2.2.
  const glm::vec3 e1 = turn.xform({1.3f, 0, 0.8f}), e2 = turn.xform({1.3f, 0, -0.8f});
  const float hx = std::max(std::abs(e1.x), std::abs(e2.x)) + 0.9f;
  const float hz = std::max(std::abs(e1.z), std::abs(e2.z)) + 0.9f;
  _block(p.x - hx, p.z - hz, 2 * hx, 2 * hz);
  _candles_at(p + turn.xform({0.7f, 0, 1.05f}), true);
}

// Rectangles that merely touch count as apart. With nothing reserved, every spot is free.
bool Cemetery::_free(const Rect& r) const {
  for (const Rect& b : _blocked) {
    const bool apart = r.x + r.w <= b.x || b.x + b.w <= r.x || r.z + r.d <= b.z || b.z + b.d <= r.z;
    if (!apart) return false;
  }
  return true;
}

// Names keep the order of first use, which is also the order in which _draw_multi makes the nodes.
void Cemetery::_put_multi(const std::string& name, const Transform3D& t) {
  for (auto& [n, list] : _multi) {
    if (n == name) {
      list.push_back(t);
      return;
    }
  }
  _multi.push_back({name, {t}});
}
