/*
 * Finds which organs a shot meets inside a body part, and draws organs, shot channels and hit
 * labels for the x-ray view. The constructor expands the table into `organs` and indexes it by
 * part; trace_into then tests a shot against those capsules in the part's own frame. Meshes and
 * labels hang under the part bodies and can vanish with them, so handles are checked for null
 * before use. set_xray stores the flag from which later paths and labels take their visibility.
 * Traces hand out pointers into `organs`, so that list must not grow or be reordered after
 * construction.
 */
#include "game/health/anatomy.h"

#include <algorithm>
#include <cmath>

#include "game/health/organ_label.h"
#include "game/health/shot_path.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/label_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"

namespace {

// An organ shorter than this is drawn as a sphere.
constexpr float SPHERE_BELOW = 0.001f;
// A shot channel shorter than this is not drawn.
constexpr float PATH_MIN = 0.005f;
constexpr float PATH_WIDTH = 0.006f;

// A limb's bones and arteries carry their side in the label.
std::string sided(const char* label, bool left, bool with_side) {
  if (!with_side) return label;
  return std::string(left ? "LEFT " : "RIGHT ") + label;
}

}  // namespace

const char* Anatomy::kind_name(Kind k) {
  static constexpr const char* NAMES[] = {"brain", "brainstem", "artery", "spine",  "heart",
                                          "lung",  "liver",     "gut",    "kidney", "bone"};
  return NAMES[size_t(k)];
}

Anatomy::Anatomy() {
  organs.reserve(ORGAN_COUNT);
  _met_scratch.reserve(MET_ROOM);
  // The 20 head and trunk rows give one organ each and the 6 limb rows two, which makes the 32 of
  // ORGAN_COUNT. A limb row "humerus" becomes "r_humerus" with the label "RIGHT HUMERUS", then
  // "l_humerus" with "LEFT HUMERUS".
  for (const Row& row : TABLE) {
    const std::string_view part(row.part);
    const bool limb = part.starts_with("r_");
    Organ o;
    o.part = RagdollBody::part_index(part);
    o.id = limb ? "r_" + std::string(row.id) : std::string(row.id);
    const bool side_label = limb && (row.kind == Kind::BONE || row.kind == Kind::ARTERY);
    o.label = sided(row.label, false, side_label);
    o.kind = row.kind;
    o.a = row.a;
    o.b = row.b;
    o.r = row.r;
    organs.push_back(o);
    if (!limb) continue;
    Organ l = o;
    l.part = RagdollBody::part_index("l_" + std::string(part.substr(2)));
    l.id = "l_" + std::string(row.id);
    l.label = sided(row.label, true, side_label);
    // The left twin mirrors the right one across the part's YZ plane, so only x changes sign.
    l.a.x = -l.a.x;
    l.b.x = -l.b.x;
    organs.push_back(l);
  }
  for (int i = 0; i < int(organs.size()); ++i)
    if (organs[i].part >= 0) by_part[size_t(organs[i].part)].push_back(i);

  // All channels share these two materials, so recolouring an older channel only swaps its
  // override.
  path_new_mat = Material::unshaded(glm::vec4(PATH_NEW, 1.0f));
  path_old_mat = Material::unshaded(PATH_OLD);
  for (const auto& m : {path_new_mat, path_old_mat}) {
    m->no_depth_test = true;
    m->transparency = Transparency::ALPHA;
  }
}

Anatomy::Organ* Anatomy::get_organ(std::string_view id) {
  for (Organ& o : organs)
    if (o.id == id) return &o;
  return nullptr;
}

const Anatomy::Organ* Anatomy::get_organ(std::string_view id) const {
  return const_cast<Anatomy*>(this)->get_organ(id);
}

float Anatomy::segment_distance(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& q0,
                                const glm::vec3& q1, float* along_first) {
  // Closest points of two segments, degenerate (point) segments included.
  const glm::vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  // a and e are squared lengths; a value up to EPS means that segment is a point, as for the
  // heart, whose two ends coincide. The point cases are split off because the general formula
  // would divide by zero.
  const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
  constexpr float EPS = 1e-12f;
  float s = 0.0f, t = 0.0f;
  if (a <= EPS && e <= EPS) {
    s = t = 0.0f;
  } else if (a <= EPS) {
    t = clampf(f / e, 0.0f, 1.0f);
  } else {
    const float c = glm::dot(d1, r);
    if (e <= EPS) {
      // For a shot from (-0.03, 0, -0.2) to (-0.03, 0, 0.2) past the heart, a is 0.16 and c is
      // -0.068, so s is 0.425. The closest point lies at z -0.03, 0.02 m from the centre and
      // inside the radius of 0.05.
      s = clampf(-c / a, 0.0f, 1.0f);
    } else {
      const float b = glm::dot(d1, d2);
      const float denom = a * e - b * b;
      // For parallel segments denom is near zero and many pairs are equally close, so s starts at
      // 0 and the steps below settle t.
      s = denom > EPS ? clampf((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      // This is the best t for the chosen s. If it falls outside 0..1 it is clamped to that end of
      // the second segment, and s must then be solved again for that end point.
      t = (b * s + f) / e;
      if (t < 0.0f) {
        t = 0.0f;
        s = clampf(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = clampf((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  if (along_first) *along_first = s;
  return glm::distance(p0 + d1 * s, q0 + d2 * t);
}

std::vector<Anatomy::Organ*> Anatomy::trace(int part, const glm::vec3& from, const glm::vec3& to) {
  std::vector<Organ*> out;
  trace_into(part, from, to, out);
  return out;
}

void Anatomy::trace_into(int part, const glm::vec3& from, const glm::vec3& to, std::vector<Organ*>& out) {
  out.clear();
  // An unknown part, such as -1, leaves `out` empty, since it was cleared before this check.
  if (part < 0 || part >= RagdollBody::PART_COUNT) return;
  // The scratch list belongs to the anatomy and keeps its capacity between calls, so two traces on
  // one anatomy must not run at the same time.
  std::vector<std::pair<float, Organ*>>& met = _met_scratch;
  met.clear();
  const float length = glm::distance(from, to);
  for (int i : by_part[size_t(part)]) {
    Organ& o = organs[size_t(i)];
    float s = 0.0f;
    // The sort key is the distance from the start to the closest approach to the organ's axis, not
    // to the point where the shot enters the capsule. A thick organ can therefore come after a
    // thin one that the shot enters later.
    if (segment_distance(from, to, o.a, o.b, &s) <= o.r) met.emplace_back(s * length, &o);
  }
  // A stable insertion sort: a part holds a handful of organs, and std::stable_sort would take
  // a buffer from the heap.
  for (size_t i = 1; i < met.size(); ++i)
    for (size_t k = i; k > 0 && met[k].first < met[k - 1].first; --k) std::swap(met[k], met[k - 1]);
  for (const auto& m : met) out.push_back(m.second);
}

Basis Anatomy::y_basis(const glm::vec3& dir) {
  const glm::vec3 y = safe_normalized(dir, glm::vec3(0, 1, 0));
  // The helper axis must not be nearly parallel to y, or the cross product would shrink towards
  // zero; beyond 0.9 along x it changes to -Z. For dir (0, 2, 0) the result is the identity frame.
  const glm::vec3 ref = std::fabs(y.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, -1);
  const glm::vec3 z = safe_normalized(glm::cross(ref, y), glm::vec3(0, 0, 1));
  const glm::vec3 x = glm::cross(y, z);
  return Basis(x, y, z);
}

void Anatomy::build_visuals(const std::array<RigidBody*, RagdollBody::PART_COUNT>& parts) {
  for (Organ& o : organs) {
    RigidBody* body = o.part >= 0 ? parts[size_t(o.part)] : nullptr;
    if (!body) continue;
    const float len = glm::distance(o.a, o.b);
    const glm::vec3 color = color_of(o.kind);
    // Each organ gets its own material because update_visuals tints organs one by one.
    auto mat = std::make_shared<Material>();
    mat->albedo = glm::vec4(color, 1.0f);
    mat->emission = color * 0.35f;
    mat->roughness = 0.5f;
    // The capsule's height includes both round caps: the tibia's 0.36 m segment with radius 0.02
    // gives 0.40 m.
    SurfaceArrays arrays = len < SPHERE_BELOW ? PrimitiveMesh::sphere(o.r, 12, 6)
                                              : PrimitiveMesh::capsule(o.r, len + 2.0f * o.r, 10);
    auto* mesh = body->make_child<MeshInstance3D>("Organ_" + o.id);
    mesh->set_mesh(PrimitiveMesh::make(std::move(arrays), mat));
    const Basis basis = len < SPHERE_BELOW ? Basis() : y_basis(o.b - o.a);
    mesh->set_transform(Transform3D(basis, (o.a + o.b) * 0.5f));
    mesh->set_layers(XRAY_LAYER);
    mesh->set_cast_shadow(false);
    mesh->set_visible(false);
    o.mesh = mesh;
    o.mat = mat;
  }
}

void Anatomy::set_xray(bool on) {
  xray = on;
  for (Organ& o : organs)
    if (MeshInstance3D* m = o.mesh.get()) m->set_visible(on);
  for (const Handle<MeshInstance3D>& p : paths)
    if (MeshInstance3D* m = p.get()) m->set_visible(on);
  for (const Handle<Label3D>& l : labels)
    if (Label3D* label = l.get()) label->set_visible(on);
}

void Anatomy::add_path(RigidBody* body, const glm::vec3& from, const glm::vec3& to, bool first_of_shot) {
  if (paths_closed || !body) return;
  // The older channels change colour before the length check, so a shot whose first channel is too
  // short to draw still ages them.
  if (first_of_shot)
    for (const Handle<MeshInstance3D>& p : paths)
      if (MeshInstance3D* m = p.get()) m->set_material_override(path_old_mat);
  const float len = glm::distance(from, to);
  if (len < PATH_MIN) return;
  // Every path shares one unlit box a metre long, stretched along the path by its transform.
  static const std::shared_ptr<Mesh> unit_path =
      PrimitiveMesh::make(PrimitiveMesh::box({PATH_WIDTH, 1.0f, PATH_WIDTH}));
  ShotPath* mesh = _reuse_oldest_path(body);
  if (!mesh) mesh = body->make_child<ShotPath>(unit_path);
  mesh->set_material_override(path_new_mat);
  // The ends are taken into the body's frame, so the channel follows the body when it moves.
  const Transform3D inv = body->global_transform().affine_inverse();
  const glm::vec3 a = inv.xform(from), b = inv.xform(to);
  const Basis along = y_basis(b - a);
  // Only the Y axis is scaled: a 0.3 m path shortens the one-metre box to 0.3 and keeps its width.
  mesh->set_transform(Transform3D(Basis(along.x(), along.y() * len, along.z()), (a + b) * 0.5f));
  mesh->set_layers(XRAY_LAYER);
  mesh->set_cast_shadow(false);
  mesh->set_visible(xray);
  paths.emplace_back(mesh);
  while (int(paths.size()) > MAX_PATHS) {
    if (MeshInstance3D* old = paths.front().get()) old->free_later();
    paths.erase(paths.begin());
  }
}

ShotPath* Anatomy::_reuse_oldest_path(RigidBody* body) {
  if (int(paths.size()) < MAX_PATHS) return nullptr;
  // The cast relies on `paths` holding nothing but ShotPath meshes, as add_path fills it.
  auto* oldest = static_cast<ShotPath*>(paths.front().get());
  paths.erase(paths.begin());
  // The entry is gone from the list even when its mesh was freed with its body; add_path then
  // makes a new mesh in the free place.
  if (!oldest) return nullptr;
  oldest->retire();
  _move_under(oldest, body);
  return oldest;
}

void Anatomy::_move_under(Node* node, Node* parent) {
  if (!node->parent() || node->parent() == parent) return;
  // The node passes straight from the old parent to the new one. A node without a parent is left
  // alone by the check above, as there is nothing to take it from.
  parent->add_child(node->parent()->remove_child(node));
}

OrganLabel* Anatomy::_take_label(RigidBody* body) {
  while (!_spare_labels.empty()) {
    OrganLabel* kept = _spare_labels.back().get();
    _spare_labels.pop_back();
    if (!kept) continue;  // freed with the part it hung under
    _move_under(kept, body);
    return kept;
  }
  return body->make_child<OrganLabel>();
}

void Anatomy::_retire_label(OrganLabel* label) {
  if (_spare_labels.size() >= SPARE_LABELS) {
    label->free_later();
    return;
  }
  label->retire();
  _spare_labels.emplace_back(label);
}

void Anatomy::clear_paths() {
  for (const Handle<MeshInstance3D>& p : paths)
    if (MeshInstance3D* m = p.get()) m->free_later();
  paths.clear();
  // Nothing here sets this back, so add_path ignores every later call.
  paths_closed = true;
}

void Anatomy::show_labels(const std::array<RigidBody*, RagdollBody::PART_COUNT>& parts,
                          const std::vector<Organ*>& hit) {
  // The old labels are put away first, so that _take_label can use them again for this hit.
  for (const Handle<Label3D>& l : labels)
    if (Label3D* label = l.get()) _retire_label(static_cast<OrganLabel*>(label));
  labels.clear();
  for (size_t i = 0; i < hit.size(); ++i) {
    const Organ* o = hit[i];
    RigidBody* body = o && o->part >= 0 ? parts[size_t(o->part)] : nullptr;
    if (!body) continue;
    OrganLabel* label = _take_label(body);
    label->text.assign(o->label);
    label->billboard = true;
    label->no_depth_test = true;
    label->pixel_size = 0.0009f;
    label->font_size = 22;
    label->outline_size = 6;
    label->modulate = glm::vec4(1.0f);
    label->layers = XRAY_LAYER;
    // Labels sit beside their organ, each 0.03 m higher per place in the hit list, so that they do
    // not overlap when organs are close. The liver as third hit has its middle at (0.07, 0.03,
    // -0.01) and its label at (0.19, 0.09, -0.01).
    label->set_position((o->a + o->b) * 0.5f + glm::vec3(0.12f, 0.03f * float(i), 0.0f));
    label->set_visible(xray);
    labels.emplace_back(label);
  }
}

void Anatomy::update_visuals(float pulse, const std::vector<std::string_view>& bleeding) {
  if (!xray) return;
  for (Organ& o : organs) {
    if (!o.mat) continue;
    // Hit points below 0 count as full damage. The colour starts from the kind's own on each call,
    // so tints do not add up over frames.
    const float d = 1.0f - clampf(o.hp, 0.0f, 1.0f);
    glm::vec3 color = color_of(o.kind);
    // Bony kinds jump to yellow at the first damage and go to dark red. Others darken: at hp 0.25,
    // d is 0.75 and the colour is scaled by about 0.59, at worst by 0.45.
    if (d > 0.0f) {
      if (o.kind == Kind::BONE || o.kind == Kind::SPINE || o.kind == Kind::BRAINSTEM)
        color = glm::mix(glm::vec3(1.0f, 0.85f, 0.1f), glm::vec3(0.6f, 0.0f, 0.1f), d);
      else
        color *= 1.0f - 0.55f * d;
    }
    o.mat->albedo = glm::vec4(color, 1.0f);
    const bool pulsing =
        o.kind == Kind::ARTERY && std::find(bleeding.begin(), bleeding.end(), o.id) != bleeding.end();
    // For a pulse from 0 to 1 the glow of a bleeding artery swings between 0.3 and 2.8; the steady
    // 0.35 matches the one set in build_visuals.
    o.mat->emission = color * (pulsing ? 0.3f + 2.5f * pulse : 0.35f);
  }
}
