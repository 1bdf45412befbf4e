// A gib's life: how it is built, lands, wobbles and dents, is hit and cut, and is culled.
#include "game/health/gib.h"

#include <algorithm>
#include <cmath>

#include "game/core/block_mesh.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/random/rng.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/scene/scene.h"

namespace {

// A wobble whose envelope falls below this is over.
constexpr float WOBBLE_END = 0.003f;
// The bone rod: its side (m), and how much longer than the chunk's largest extent it is.
constexpr float ROD_SIDE = 0.022f;
constexpr float ROD_LENGTH = 1.15f;
// How far the flesh block sits toward the inside, per unit of size, and its share of the size.
constexpr float FLESH_SHIFT = 0.14f;
constexpr float FLESH_SCALE = 0.88f;
// Landing rays: from a little behind the gib to a little ahead, else straight down (m).
constexpr float RAY_BACK = 0.05f;
constexpr float RAY_AHEAD = 0.4f;

bool finite_positive(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && v.x > 0.0f && v.y > 0.0f &&
         v.z > 0.0f;
}

float splat_size_of(const glm::vec3& size) {
  return clampf(glm::length(size) * 1.6f, 0.1f, 0.35f);
}

}  // namespace

// One list for all gibs. Entries are handles, so a gib freed meanwhile reads as null;
// on_enter_tree and on_exit_tree prune those.
std::vector<Handle<Gib>>& Gib::loose() {
  static std::vector<Handle<Gib>> list;
  return list;
}

// Takes s + w from the diagonal 1 + w along a, which leaves 1 - s there and 1 + s/2 across: s =
// 0.2 gives 0.8 and 1.1, nearly the same volume. a must be of unit length; a negative s stretches,
// as the wobble does on its backswing.
Basis Gib::squash(const glm::vec3& a, float s) {
  const float w = 0.5f * s;
  return Basis(glm::mat3(1.0f + w) - (s + w) * glm::outerProduct(a, a));
}

Gib::Gib() : RigidBody("Gib") {
  _physics();
  body_entered.connect(this, [this](PhysicsBody* other) { _on_hit(other); });
  set_ticking(true);
}

Gib::~Gib() = default;

void Gib::_physics() {
  set_collision_layer(L_PROPS);
  set_collision_mask(L_WORLD | L_PLAYER | L_RAGDOLL | L_PROPS);
  set_friction(FRICTION);
  set_bounce(BOUNCE);
  set_linear_damping(LINEAR_DAMP);
  set_angular_damping(ANGULAR_DAMP);
  set_max_contacts_reported(MAX_CONTACTS);
}

MeshInstance3D* Gib::_block(const glm::vec3& size, const std::shared_ptr<Material>& material,
                            const Transform3D& at) {
  const float bevel = 0.12f * std::min({size.x, size.y, size.z});
  auto node = std::make_unique<MeshInstance3D>("Chunk", BlockMesh::block(size, bevel));
  node->set_material_override(material);
  node->set_transform(at);
  // On the body layer like the body it came from: cuts cap it, x-ray fades it.
  node->set_layers(Slicer::BODY_LAYER);
  return add_child(std::move(node));
}

void Gib::setup(const glm::vec3& size, const std::shared_ptr<Material>& skin,
                const std::shared_ptr<Material>& flesh, const std::shared_ptr<Material>& bone,
                const glm::vec3& inward, Rng& rng) {
  if (!finite_positive(size)) return;
  _physics();
  _box_chunk = true;
  add_child(std::make_unique<CollisionShape>(std::make_shared<BoxShape>(size)));
  _block(size, skin, Transform3D());
  if (skin != flesh) {
    const glm::vec3 in = safe_normalized(inward, glm::vec3(0, 1, 0));
    // Smaller than the skin block but shifted far enough to poke out on the inward side: along an
    // axis of 0.1 m the skin spans -0.050 to 0.050 and the flesh -0.030 to 0.058.
    _block(size * FLESH_SCALE, flesh, Transform3D(in * size * FLESH_SHIFT));
  }
  if (bone) {
    const float b = std::max({size.x, size.y, size.z});
    const glm::vec3 offset(rng.randf_range(-0.2f, 0.2f) * size.x, 0.0f,
                           rng.randf_range(-0.2f, 0.2f) * size.z);
    Basis turn;
    // The rod is built along y and turned to x or z unless y is strictly the longest side; when x
    // and z tie it lies along z.
    if (!(size.y > size.x && size.y > size.z)) {
      turn = size.x > size.z ? Basis::from_axis_angle({0, 0, 1}, kHalfPi)
                             : Basis::from_axis_angle({1, 0, 0}, kHalfPi);
    }
    _block({ROD_SIDE, b * ROD_LENGTH, ROD_SIDE}, bone, Transform3D(turn, offset));
  }
  _splat_size = splat_size_of(size) * rng.randf_range(0.8f, 1.2f);
  _size = size;
  _note_rest();
}

void Gib::_note_rest() {
  _rest.clear();
  for (const auto& c : children()) {
    auto* m = dynamic_cast<MeshInstance3D*>(c.get());
    if (!m) continue;
    // The slicer cuts a wobbling chunk in this transform, not in its squashed one.
    if (auto* t = std::get_if<Transform3D>(&m->get_meta("rest"))) {
      _rest.emplace_back(m, *t);
    } else {
      m->set_meta("rest", m->transform());
      _rest.emplace_back(m, m->transform());
    }
  }
}

void Gib::prepare_cut(const std::shared_ptr<Material>& flesh, const std::shared_ptr<Material>& bone) {
  _physics();
  _cut_mats = {flesh, bone};
  _has_cut_mats = true;
}

// Call once Slicer::split has filled the gib: the meshes and the first collider with a shape are
// read here. Without such a shape the old size stays.
void Gib::cut_done() {
  _note_rest();
  for (CollisionShape* c : colliders()) {
    if (c->shape()) {
      _size = c->shape()->size();
      break;
    }
  }
  _splat_size = splat_size_of(_size);
}

Gib* Gib::cut(const Slicer::Plane& plane) {
  if (!is_inside_tree() || !parent()) return nullptr;
  if (!_has_cut_mats) {
    // A chunk's own faces are skin; its cut faces show one plain raw colour from now on.
    auto plain = Material::lit(CUT_COLOR);
    _cut_mats = {plain, plain};
    _has_cut_mats = true;
  }
  auto made = std::make_unique<Gib>();
  made->prepare_cut(_cut_mats.first, _cut_mats.second);
  Node* holder = parent();
  // The piece joins the tree before it is split off, so on_enter_tree already counts it among the
  // loose gibs and may send the oldest one away.
  Gib* piece = holder->add_child(std::move(made));
  const glm::vec3 keep_at = global_transform().xform(center_of_mass());
  const float share = Slicer::split(this, plane, keep_at, piece, _cut_mats.first, _cut_mats.second);
  // A negative share means the cut was refused; the piece is dropped again and this gib keeps its
  // mass and size.
  if (share < 0.0f) {
    holder->remove_child(piece);  // freed here, at once
    return nullptr;
  }
  // Read before set_mass so both halves come from the old mass: 1 kg with a share of 0.7 gives 0.7
  // and 0.3. The minimum can make the two weigh more than the whole did.
  const float m = mass();
  set_mass(std::max(m * share, CUT_MIN_MASS));
  piece->set_mass(std::max(m * (1.0f - share), CUT_MIN_MASS));
  piece->set_linear_velocity(linear_velocity());
  piece->set_angular_velocity(angular_velocity());
  piece->cut_done();
  _rest.clear();
  cut_done();
  const glm::vec3 at = piece->global_position();
  Blood::get().spray(at, plane.normal, 6, 2.5f, 0.5f, 0.015f);
  Sfx::get().play_at("slice", at, -4.0f);
  return piece;
}

void Gib::hit(const glm::vec3& at, const glm::vec3& dir, float impulse) {
  apply_impulse(dir * impulse * 0.8f, at - global_position());
  Blood::get().spray(at, dir, 4, 2.5f, 0.5f, 0.015f);
  Sfx::get().play_at("flesh", at, -8.0f);
}

void Gib::on_enter_tree() {
  RigidBody::on_enter_tree();
  if (!_settled && !_vanishing) set_contact_monitor(true);
  if (keep || _vanishing) return;
  auto& list = loose();
  // Besides dead handles this removes the gib's own entry, so one that enters again is listed
  // once, as the newest.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const Handle<Gib>& h) { return !h || h.get() == this; }),
             list.end());
  list.emplace_back(this);
  // The max keeps a negative setting from turning into a huge size_t. The entry is erased before
  // _vanish runs, so each round shortens the list; with a cap of 0 the gib that just entered
  // vanishes too.
  while (list.size() > size_t(std::max(GameSettings::gibs_max(), 0))) {
    Gib* oldest = list.front().get();
    list.erase(list.begin());
    if (oldest) oldest->_vanish();
  }
}

void Gib::on_exit_tree() {
  auto& list = loose();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const Handle<Gib>& h) { return !h || h.get() == this; }),
             list.end());
  RigidBody::on_exit_tree();
}

void Gib::_vanish() {
  if (_vanishing) return;
  _vanishing = true;
  set_collision_layer(0);
  set_collision_mask(0);
  set_frozen(true);
  set_ticking(false);
  set_contact_monitor(false);
  if (!scene()) {
    free_later();
    return;
  }
  // The scaling starts from the transforms of this moment, dents and wobble included. Meshes are
  // held by handle because one may be freed while the tween runs.
  std::vector<std::pair<Handle<MeshInstance3D>, Transform3D>> meshes;
  for (const auto& c : children())
    if (auto* m = dynamic_cast<MeshInstance3D*>(c.get())) meshes.emplace_back(m, m->transform());
  Tween* tw = scene()->create_tween(this);
  tw->tween_float(
      [meshes](float s) {
        for (const auto& [h, t] : meshes)
          if (MeshInstance3D* m = h.get())
            m->set_transform(Transform3D(t.basis * Basis::from_scale(glm::vec3(s)), t.origin));
      },
      1.0f, VANISH_SCALE, VANISH_TIME);
  Handle<Gib> self(this);
  tw->tween_callback([self] {
    if (Gib* g = self.get()) g->free_later();
  });
}

void Gib::tick(double dt) {
  _t += float(dt);
  _vel = linear_velocity();
  if (_wob_amp > 0.0f) {
    _wob_t += float(dt);
    const float envelope = _wob_amp * std::exp(-WOBBLE_DAMP * _wob_t);
    float s = 0.0f;
    if (envelope < WOBBLE_END) {
      // The strongest wobble, 0.35, gets here after about 0.48 s. s stays 0 for this last pass,
      // which puts the meshes back to their dented shape instead of leaving them mid-swing.
      _wob_amp = 0.0f;
    } else {
      s = envelope * std::cos(kTau * WOBBLE_HZ * _wob_t);
    }
    _apply_wobble(s);
  }
  if (_t > QUIET_AFTER && _wob_amp <= 0.0f) _settle();
}

void Gib::_apply_wobble(float s) {
  // Always worked out from the rest transforms, so wobbles do not add up; only the dent, applied
  // before the wobble, lasts.
  const Transform3D shape(squash(_wob_axis, s) * _dent, _dent_at);
  for (const auto& [h, rest] : _rest)
    if (MeshInstance3D* m = h.get()) m->set_transform(shape * rest);
}

void Gib::_settle() {
  _settled = true;
  set_ticking(false);
  set_contact_monitor(false);
}

void Gib::_on_hit(PhysicsBody* other) {
  (void)other;
  const float speed = glm::length(_vel);
  // The speed limit also keeps the division by speed below away from zero.
  if (_settled || _t > QUIET_AFTER || speed < SQUASH_SPEED) return;
  PhysicsWorld* world = physics_world();
  if (!world) return;
  const glm::vec3 pos = global_position();
  const glm::vec3 dir = _vel / speed;
  RayQuery q;
  q.from = pos - dir * RAY_BACK;
  q.to = pos + dir * RAY_AHEAD;
  q.mask = L_WORLD;
  RayHit hit;
  bool found = world->intersect_ray(q, hit);
  // A sliding gib may run along the floor without meeting it ahead, hence the second ray straight
  // down. Both see only L_WORLD: landing on a prop away from walls and floor leaves found false,
  // the axis then follows the motion and no splat is made.
  if (!found) {
    q.from = pos;
    q.to = pos - glm::vec3(0, RAY_AHEAD, 0);
    found = world->intersect_ray(q, hit);
  }
  const Basis frame = global_transform().basis.orthonormalized();
  const glm::vec3 into = found ? -hit.normal : dir;
  const glm::vec3 axis = safe_normalized(frame.xform_inv(into), glm::vec3(0, 1, 0));
  _wob_axis = axis;
  _wob_amp = std::min(speed * SQUASH_PER, SQUASH_MOST);
  _wob_t = 0.0f;
  // At 4 m/s a landing dents 0.06; the third such one gets just the 0.03 left of DENT_MOST, and
  // later ones nothing.
  const float d = std::min(speed * DENT_PER, DENT_MOST - _dented);
  if (d > 0.002f) {
    _dented += d;
    _dent = squash(axis, d) * _dent;
    const float across = std::abs(axis.x) * _size.x + std::abs(axis.y) * _size.y + std::abs(axis.z) * _size.z;
    // Moves the meshes toward the surface by half the thickness lost, so the dented side keeps
    // touching: 0.1 m dented by 0.06 moves 3 mm.
    _dent_at += axis * across * d * 0.5f;
  }
  if (_splats > 0 && speed >= SPLAT_SPEED && found) {
    --_splats;
    // _splats is already reduced, so 0 here means the last splat, which is made smaller.
    const float size = _splats == 0 ? _splat_size * 0.6f : _splat_size;
    Blood::get().splat(hit.position, hit.normal, size, _vel, hit.body);
    Sfx::get().play_at("flesh", pos, -14.0f, 1.3f);
  }
}
