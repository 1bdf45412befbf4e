/*
 * Builds an arena once, when it first enters the tree, and supplies the box, ramp, railing, label
 * and prop builders used to lay it out. The steps run in a fixed order: materials, geometry, guns,
 * cover marks, navigation, merged looks, blood film, spawn points; an arena that is not for play
 * stops after the geometry. The box and look builders list what they draw in box_looks_, which the
 * merge step folds into one mesh per material. Cover marks and navigation read static colliders
 * and never the looks, so merging does not affect them.
 */
#include "game/modes/level.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "game/core/hall_acoustics.h"
#include "game/core/sfx.h"
#include "game/health/blood_film.h"
#include "game/weapons/guns.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_bake_settings.h"
#include "platform/nav/nav_geometry.h"
#include "platform/nav/nav_map.h"
#include "platform/nav/nav_service.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/convex_hull_shape.h"
#include "platform/physics/cylinder_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/random/rng.h"
#include "platform/render/image.h"
#include "platform/render/label_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/world3d.h"

namespace {
// Box meshes are shared by every look of the same size.
std::shared_ptr<Mesh> box_mesh(const glm::vec3& size) {
  // Keyed by the exact size, and the meshes stay here until the program ends. Since one mesh
  // serves many boxes, the material is set as an override on each instance, not on the mesh.
  static std::map<std::tuple<float, float, float>, std::shared_ptr<Mesh>> cache;
  auto& m = cache[{size.x, size.y, size.z}];
  if (!m) m = PrimitiveMesh::make(PrimitiveMesh::box(size));
  return m;
}

Transform3D placed(const glm::vec3& pos, const glm::vec3& rot) {
  return Transform3D(Basis::from_euler(rot), pos);
}
}  // namespace

Level::Level() : SpatialNode("Level") {}

// Defined here because the header only forward-declares NavMap, and the unique_ptr to it needs the
// full type to destroy it.
Level::~Level() = default;

// ---- the readers' answers -----------------------------------------------------------------

std::vector<glm::vec3> Level::high_spots() const {
  // The indices follow the order in which the hall pushes its drop points: 0 the pit, 1 to 4 the
  // drop blocks, 5 the tower, 6 the platform. The spots are therefore {15, 6.1, -13.5} on the
  // tower and {-5, 3.05, -16.4} on the 3 m block. Reordering the hall's build steps would move
  // them.
  if (drop_points.size() < 6) return {};
  return {drop_points[5].pos + glm::vec3(0, 0, 3.0f), drop_points[4].pos + glm::vec3(0, 0, -0.8f)};
}

std::vector<std::shared_ptr<Material>> Level::film_materials() const {
  return {_floor_mat, _block_mat};
}

// ---- building -----------------------------------------------------------------------------

void Level::on_enter_tree() {
  SpatialNode::on_enter_tree();
  // Entering the tree again must not put a second set of boxes, props and guns over the first.
  if (built_) return;
  built_ = true;
  Sfx::get().hall()->outdoors = false;
  // The builders hand these material pointers to the looks they make, so the materials must exist
  // before any geometry.
  _make_materials();
  _build_geometry();
  if (!_for_play()) return;
  _build_weapons();
  _mark_cover();
  _build_navmesh();
  if (merge_looks) _merge_looks();
  make_child<BloodFilm>(this);
  _fill_spawn_points();
}

void Level::on_exit_tree() {
  // The handle is cleared only while it points at this level's own map, so a map set by someone
  // else survives. It is cleared before the map it points at is destroyed.
  if (wide_map.get() == wide_map_owned_.get()) wide_map.reset();
  wide_map_owned_.reset();
  SpatialNode::on_exit_tree();
}

// With drawn false the box still collides and still counts for navigation. The hall uses this
// around the pit, where a collider and its look need different sizes.
StaticBody* Level::box(const glm::vec3& size, const glm::vec3& pos, const std::shared_ptr<Material>& mat,
                       const glm::vec3& rot, bool cover, bool drawn) {
  auto body = std::make_unique<StaticBody>("Box");
  body->set_collision_layer(L_WORLD);
  body->set_collision_mask(0);
  body->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
  if (drawn) {
    MeshInstance3D* m = body->make_child<MeshInstance3D>("BoxLook", box_mesh(size));
    m->set_material_override(mat);
    box_looks_.push_back({Handle<MeshInstance3D>(m), mat});
  }
  body->set_transform(placed(pos, rot));
  if (cover) body->add_to_group("cover");
  return add_child(std::move(body));
}

// The look is listed for merging before it has a parent. _merge_looks checks where it ended up,
// and leaves it alone unless it hangs under the arena or under a static body directly in it.
std::unique_ptr<MeshInstance3D> Level::make_look(const glm::vec3& size, const glm::vec3& pos,
                                                 const std::shared_ptr<Material>& mat) {
  auto m = std::make_unique<MeshInstance3D>("Look", box_mesh(size));
  m->set_material_override(mat);
  m->set_position(pos);
  box_looks_.push_back({Handle<MeshInstance3D>(m.get()), mat});
  return m;
}

MeshInstance3D* Level::look(const glm::vec3& size, const glm::vec3& pos,
                            const std::shared_ptr<Material>& mat) {
  return add_child(make_look(size, pos, mat));
}

// Yaw 0 faces +Z, as on the drop blocks, whose front is at z -15 and whose text stands at -14.99.
// The text shows from one side only, so the wall at +HALF needs a yaw of kPi to be read from
// inside.
Label3D* Level::label(const std::string& text, const glm::vec3& pos, float yaw, float size,
                      const glm::vec3& color) {
  auto l = std::make_unique<Label3D>(text, "Label");
  l->font_size = 128;
  l->pixel_size = 0.004f * size;
  l->modulate = glm::vec4(color, 1.0f);
  l->outline_size = 0;
  l->shaded = true;
  l->double_sided = false;
  l->set_transform(placed(pos, {0, yaw, 0}));
  return add_child(std::move(l));
}

// Meant for level edges along X or Z; a diagonal pair would give a filled rectangle. From {7, 0,
// 0} to {13, 0, 0} with thick 0.12 the strip is 6.12 x 0.12 x 0.12 centred on {10, 0.06, 0}. The
// extra length lets strips close the corner where they meet.
void Level::trim(const glm::vec3& a, const glm::vec3& b, float thick) {
  const glm::vec3 size(std::fabs(b.x - a.x) + thick, thick, std::fabs(b.z - a.z) + thick);
  look(size, (a + b) * 0.5f + glm::vec3(0, thick * 0.5f, 0), _orange_mat);
}

StaticBody* Level::ramp(const glm::vec3& a, const glm::vec3& b, float width) {
  // The points must differ and must not lie straight above each other, or the basis below has no
  // usable direction.
  const glm::vec3 along = b - a;
  const float length = glm::length(along);
  // The slab's -Z runs from a to b; its up axis is perpendicular to that and to the width.
  const Basis basis = Basis::looking_at(along, {0, 1, 0});
  // Moving the centre down the slab's own up axis by half its thickness puts the top face, not the
  // middle, on the line from a to b.
  const glm::vec3 centre = (a + b) * 0.5f - basis.y() * 0.15f;
  StaticBody* slab = box({width, 0.3f, length}, centre, _block_mat);
  // box takes Euler angles, so the slab is made unrotated and the basis is set afterwards.
  slab->set_transform(Transform3D(basis, centre));
  return slab;
}

void Level::railing(const glm::vec3& a, const glm::vec3& b, float h) {
  const glm::vec3 along = b - a;
  const float length = glm::length(along);
  // At least 1, so the division below is defined, and the posts are always less than 1 m apart. A
  // 4 m railing gives n = 5, six posts 0.8 m apart; 1.9 m gives n = 2, three posts 0.95 m apart.
  const int n = int(std::floor(length / 1.0f)) + 1;
  for (int i = 0; i <= n; ++i) {
    const glm::vec3 p = a + along * (float(i) / float(n));
    box({0.05f, h, 0.05f}, p + glm::vec3(0, h * 0.5f, 0), _rail_mat);
  }
  const Basis basis = Basis::looking_at(along, {0, 1, 0});
  for (const float y : {h, h * 0.5f}) {
    StaticBody* rail = box({0.05f, 0.05f, length}, (a + b) * 0.5f + glm::vec3(0, y, 0), _rail_mat);
    rail->set_transform(Transform3D(basis, (a + b) * 0.5f + glm::vec3(0, y, 0)));
  }
}

// The look is not put in box_looks_, so merging leaves it on the body and it moves with the prop.
RigidBody* Level::_prop_box(const glm::vec3& size, const glm::vec3& pos, float mass,
                            const std::shared_ptr<Material>& mat) {
  auto body = std::make_unique<RigidBody>("Prop");
  body->set_collision_layer(L_PROPS);
  body->set_collision_mask(PROP_MASK);
  body->set_mass(mass);
  body->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
  body->make_child<MeshInstance3D>("Look", box_mesh(size))->set_material_override(mat);
  body->set_position(pos);
  return add_child(std::move(body));
}

RigidBody* Level::_prop_barrel(const glm::vec3& pos, const std::shared_ptr<Material>& mat) {
  constexpr float kRadius = 0.3f, kHeight = 0.9f;
  static const auto mesh = PrimitiveMesh::make(PrimitiveMesh::cylinder(kRadius, kHeight, 20));
  auto body = std::make_unique<RigidBody>("Barrel");
  body->set_collision_layer(L_PROPS);
  body->set_collision_mask(PROP_MASK);
  body->set_mass(18.0f);
  body->make_child<CollisionShape>(std::make_shared<CylinderShape>(kRadius, kHeight));
  body->make_child<MeshInstance3D>("Look", mesh)->set_material_override(mat);
  body->set_position(pos);
  return add_child(std::move(body));
}

void Level::_build_weapons() {
  for (size_t i = 0; i < weapon_points.size(); ++i) {
    const WeaponPoint& wp = weapon_points[i];
    if (!Guns::check(wp.gun, {}).empty()) continue;  // a point naming no gun places nothing
    auto gun = std::make_unique<WeaponPickup>(wp.gun);
    // The number is the point's index in weapon_points, so a skipped point leaves a gap in the
    // names. The check above must come first, because wp.gun indexes WEAPONS here.
    gun->set_name("Gun" + std::to_string(i) + "_" + Guns::WEAPONS[size_t(wp.gun)].name);
    // Lying on its side: a quarter turn about +Z first, then the yaw about the vertical.
    const Basis b = Basis::from_axis_angle({0, 1, 0}, wp.yaw) * Basis::from_axis_angle({0, 0, 1}, kHalfPi);
    gun->set_transform(Transform3D(b, wp.pos + glm::vec3(0, 0.06f, 0)));
    add_child(std::move(gun));
  }
}

void Level::_mark_cover() {
  for (const auto& c : children()) {
    auto* body = dynamic_cast<StaticBody*>(c.get());
    // Boxes built with cover set are already in the group. The hall needs that for its 0.6 m thick
    // pieces, which are too thin for the width test below.
    if (!body || body->is_in_group("cover")) continue;
    const BoxShape* shape = nullptr;
    const CollisionShape* collider = nullptr;
    for (const CollisionShape* cs : body->colliders()) {
      if ((shape = dynamic_cast<const BoxShape*>(cs->shape().get()))) {
        collider = cs;
        break;
      }
    }
    if (!shape) continue;
    const Transform3D t = collider->global_transform();
    if (glm::dot(glm::normalize(t.basis.y()), glm::vec3(0, 1, 0)) < 0.99f) continue;  // slopes never
    const glm::vec3 s = shape->size();
    // Heights are taken relative to the arena's origin, so an arena placed higher or lower marks
    // the same boxes.
    const float c_y = t.origin.y - global_transform().origin.y;
    const float bottom = c_y - s.y * 0.5f, top = c_y + s.y * 0.5f;
    // Cover stands near the floor, is tall and wide enough, and is shorter than half the hall,
    // which rules out the outer walls. A 1.2 x 2.4 x 1.2 piece on the floor passes; the 1 m drop
    // block fails, as its top is below 1.1.
    if (bottom < 0.3f && top >= COVER_MIN_H && std::min(s.x, s.z) >= COVER_MIN_W && std::max(s.x, s.z) < HALF)
      body->add_to_group("cover");
  }
}

namespace {
// Every static collider on the world layer below `node`, as bake geometry.
void gather_geometry(const Node* node, NavGeometry& geo) {
  // The walk goes through every node, whatever its type, so static bodies nested deeper are found
  // too. Shapes other than box, hull and cylinder add nothing.
  for (const auto& c : node->children()) {
    if (auto* body = dynamic_cast<const StaticBody*>(c.get()); body && (body->collision_layer() & 1)) {
      for (const CollisionShape* cs : body->colliders()) {
        const Shape* s = cs->shape().get();
        const Transform3D t = cs->global_transform();
        if (auto* bx = dynamic_cast<const BoxShape*>(s)) {
          geo.add_box(t, bx->size() * 0.5f);
        } else if (auto* hull = dynamic_cast<const ConvexHullShape*>(s)) {
          geo.add_convex(t, hull->points());
        } else if (auto* cyl = dynamic_cast<const CylinderShape*>(s)) {
          // A cylinder is baked as a 16-sided prism of 32 points whose corners lie on the true
          // radius.
          std::vector<glm::vec3> pts;
          for (int i = 0; i < 16; ++i) {
            const float a = kTau * float(i) / 16.0f;
            for (const float y : {-0.5f, 0.5f})
              pts.push_back({cyl->radius() * std::cos(a), y * cyl->height(), cyl->radius() * std::sin(a)});
          }
          geo.add_convex(t, pts);
        }
      }
    }
    gather_geometry(c.get(), geo);
  }
}
}  // namespace

void Level::_build_navmesh() {
  NavGeometry geo;
  gather_geometry(this, geo);
  NavBakeSettings walk;
  walk.cell_size = NAV_CELL;
  walk.cell_height = NAV_CELL;
  walk.agent_radius = NAV_WALK_RADIUS;
  NavBakeSettings wide = walk;
  wide.agent_radius = NAV_WIDE_RADIUS;
  if (World3D* w = world3d()) w->service<NavService>().map().bake(geo, walk);
  // Made once and then baked in place, so handles to it stay valid when navigation is baked again.
  if (!wide_map_owned_) wide_map_owned_ = std::make_unique<NavMap>();
  wide_map_owned_->bake(geo, wide);
  wide_map = Handle<NavMap>(wide_map_owned_.get());
}

void Level::_merge_looks() {
  // One combined surface per material, in the order the materials first appear.
  std::vector<std::pair<std::shared_ptr<Material>, SurfaceArrays>> merged;
  // Vertices are stored in the arena's space, because the merged meshes become its children with
  // no transform of their own.
  const Transform3D to_arena = global_transform().affine_inverse();
  for (auto& [handle, mat] : box_looks_) {
    MeshInstance3D* m = handle.get();
    if (!m || !m->mesh()) continue;
    Node* parent = m->parent();
    const bool direct =
        parent == this || (parent && parent->parent() == this && dynamic_cast<StaticBody*>(parent));
    if (!direct) continue;
    auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& e) { return e.first == mat; });
    if (it == merged.end()) {
      merged.push_back({mat, SurfaceArrays{}});
      it = merged.end() - 1;
    }
    const Transform3D t = to_arena * m->global_transform();
    // Normals need the inverse transpose to stay perpendicular to their surface when the transform
    // scales unevenly.
    const Basis normal_basis(glm::transpose(glm::inverse(t.basis.m)));
    SurfaceArrays& out = it->second;
    for (int s = 0; s < m->mesh()->surface_count(); ++s) {
      const SurfaceArrays& in = m->mesh()->surface(s).arrays;
      // Indices count from the start of their own surface, so each is shifted by the vertices
      // already merged: after a 24-vertex box, the next box's index 0 becomes 24.
      const uint32_t base = uint32_t(out.positions.size());
      for (const glm::vec3& p : in.positions) out.positions.push_back(t.xform(p));
      for (const glm::vec3& n : in.normals) out.normals.push_back(safe_normalized(normal_basis.xform(n), n));
      if (in.indices.empty()) {
        for (uint32_t i = 0; i < in.positions.size(); ++i) out.indices.push_back(base + i);
      } else {
        for (uint32_t i : in.indices) out.indices.push_back(base + i);
      }
    }
    // Only the look goes; a static body keeps its collider. The loop runs over box_looks_, so
    // removing a child does not disturb it.
    parent->remove_child(m);
  }
  box_looks_.clear();
  for (auto& [mat, arrays] : merged) {
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(std::move(arrays), mat);
    make_child<MeshInstance3D>("Look", mesh);
  }
}

std::shared_ptr<Material> Level::_grid_material(const glm::vec3& base, const glm::vec3& lines, float cell) {
  constexpr int kSize = 128;
  auto img = std::make_shared<Image>(kSize, kSize, ImageFormat::RGBA8);
  img->repeat = true;
  // Seeding from the cell size gives the same noise on every run: a 2 m cell seeds 200, a 4 m cell
  // 400.
  Rng rng(uint64_t(std::lround(cell * 100.0f)));
  uint8_t* px = img->data();
  auto to8 = [](float v) { return uint8_t(std::lround(clampf(v, 0.0f, 1.0f) * 255.0f)); };
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float n = rng.randf_range(-0.01f, 0.01f);
      // The first two pixels on each axis form the lines. One image spans one cell, so on a 2 m
      // cell a line is 2 / 128 * 2 m, about 3 cm wide.
      const glm::vec3 c = (x < 2 || y < 2) ? lines : base + glm::vec3(n);
      uint8_t* p = px + (y * kSize + x) * 4;
      p[0] = to8(c.x);
      p[1] = to8(c.y);
      p[2] = to8(c.z);
      p[3] = 255;
    }
  }
  img->mark_changed();
  auto m = std::make_shared<Material>();
  m->albedo_texture = img;
  m->triplanar = true;
  m->uv_scale = glm::vec3(1.0f / cell);
  m->roughness = 0.85f;
  return m;
}

void Level::_make_materials() {
  _floor_mat = _grid_material({0.66f, 0.68f, 0.71f}, {0.93f, 0.93f, 0.95f}, 2.0f);
  _wall_mat = _grid_material({0.86f, 0.86f, 0.87f}, {0.78f, 0.78f, 0.8f}, 4.0f);
  _block_mat = _grid_material({0.82f, 0.83f, 0.85f}, {0.74f, 0.75f, 0.77f}, 4.0f);
  _dark_mat = Material::lit({0.17f, 0.18f, 0.2f, 1.0f}, 0.6f);
  _orange_mat = Material::lit({0.95f, 0.38f, 0.1f, 1.0f}, 0.5f);
  _rail_mat = Material::lit({0.3f, 0.32f, 0.35f, 1.0f}, 0.4f, 0.6f);
}
