/*
 * Runs the blood effects: flying drops, liquid poured or smeared on the film, and short particle
 * bursts for mist and sparks. One shared object keeps the drops in parallel arrays, with the live
 * ones in front and `_count` as their number. What it draws hangs under one node in the main
 * scene, which node() makes on demand and makes again after a scene change, dropping the old
 * references first. Public effects also go through _announce, which is given their arguments as
 * JSON. Bursts are reused: _retire_bursts hides the finished ones and _next_burst hands them out
 * again.
 */
#include "game/health/blood.h"

#include <cmath>
#include <utility>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/health/blood_burst.h"
#include "game/health/blood_film.h"
#include "game/health/blood_node.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/particle_burst.h"
#include "platform/render/primitive_mesh.h"
#include "platform/render/projected_decal.h"
#include "platform/scene/scene.h"

namespace {
// The drop mesh is never culled: its bounds are a cube of this side around the origin (m).
constexpr float DROP_BOUNDS = 1000.0f;
// A burst is retired (ends for everything that held it, and stops drawing) this long after its
// particles' lifetime (s).
constexpr double BURST_GRACE_S = 0.3;
// Bursts kept from the start: a fight's shots keep a few dozen going at once.
constexpr size_t BURSTS_ROOM = 64;
}  // namespace

Blood& Blood::get() {
  static Blood blood;
  return blood;
}

Blood::Blood() {
  Game::get().randomize_rng(_rng);
  // The textures must exist before the mist material below takes its soft dot from them.
  _make_textures();
  _bursts.reserve(BURSTS_ROOM);

  _mist_material = std::make_shared<Material>();
  _mist_material->shading = ShadingMode::UNSHADED;
  _mist_material->transparency = Transparency::ALPHA;
  // Colour comes from the particles, so this one material serves both the red mist and the grey
  // puff of sparks().
  _mist_material->vertex_color = true;
  _mist_material->albedo_texture = _tex.soft_dot;
  _spark_material = Material::unshaded(glm::vec4(1.0f, 0.8f, 0.4f, 1.0f));
  _spark_material->emission = glm::vec3(1.0f, 0.6f, 0.2f);
  _spark_material->emission_energy = 4.0f;

  // The arrays get their full size once, and spray() writes at index `_count` without growing
  // them. No drop limit in the settings may therefore exceed MAX_DROPS.
  const size_t n = MAX_DROPS;
  _pos.resize(n);
  _vel.resize(n);
  _size.resize(n);
  _life.resize(n);
  _seen_only.resize(n);
  _fresh.resize(n);
  _next.resize(n);
  _queries.resize(n);
  _hits.resize(n);
}

const char* Blood::kind_name(DecalKind kind) {
  switch (kind) {
    case DecalKind::PUDDLE:
      return "puddle";
    case DecalKind::WOUND:
      return "wound";
    case DecalKind::RUN:
      return "run";
    case DecalKind::HAND:
      return "hand";
    case DecalKind::FOOT:
      return "foot";
    case DecalKind::HOLE:
      return "hole";
    case DecalKind::SCORCH:
      return "scorch";
    // These two kinds have no name of their own and fall through to the empty string.
    case DecalKind::SPLAT:
    case DecalKind::POOL:
      break;
  }
  return "";
}

// An object becomes its id as an index and generation pair, for example {"id": [5, 2]}; a null
// pointer becomes JSON null.
nlohmann::json Blood::object_arg(const Object* o) {
  if (!o) return nullptr;
  const ObjectId id = o->id();
  return {{"id", {id.index, id.generation}}};
}

bool Blood::_announcing() {
  return Game::get().has_net_hook();
}

void Blood::_send(Effect effect, const nlohmann::json& args) {
  Game::get().net_fx(std::string(name_of(effect)), args);
}

// ---------------------------------------------------------------------- the service's node

SpatialNode* Blood::node() {
  Scene* scene = Scene::main();
  BloodNode* n = _node.get();
  // The node is kept only while it belongs to the current main scene and is not about to be
  // deleted; otherwise its children could disappear under the effects that use them.
  if (n && n->scene() == scene && !n->is_queued_for_deletion()) return n;
  // Out of the tree but not yet freed: its scene is being torn down; nothing is made there.
  if (!scene || (n && !n->is_inside_tree())) return nullptr;
  // A new main scene: what was made in the old one stays there and is forgotten here.
  _forget_scene();
  auto made = std::make_unique<BloodNode>();
  n = made.get();
  auto mesh = std::make_unique<InstancedMesh>("Drops");
  auto sphere = std::make_shared<Mesh>();
  sphere->add_surface(PrimitiveMesh::sphere(0.5f, 6, 3));
  mesh->set_mesh(std::move(sphere));
  mesh->set_material(Material::lit(glm::vec4(DROP_COLOR, 1.0f), 0.15f));
  mesh->set_instance_count(MAX_DROPS);
  // The buffer has room for every drop, but none is drawn until the visible count is raised.
  mesh->set_visible_count(0);
  mesh->set_cast_shadow(false);
  mesh->set_custom_aabb(Aabb(glm::vec3(-DROP_BOUNDS * 0.5f), glm::vec3(DROP_BOUNDS)));
  _mesh = n->add_child(std::move(mesh));
  _root = n->make_child<SpatialNode>("Decals");
  _node = n;
  // The node enters the tree last, with its mesh and decal root already attached. `n` stays valid,
  // because the move passes on ownership and leaves the object where it is.
  scene->root()->add_child(std::move(made));
  return n;
}

SpatialNode* Blood::decal_root() {
  // node() has to run first, since it may replace `_root`.
  return node() ? _root.get() : nullptr;
}

InstancedMesh* Blood::drop_mesh() const {
  return _mesh.get();
}

// Only references and counts are dropped; the old nodes stay with their scene. Bursts are not
// cleared here: _next_burst sweeps out the freed ones and passes over those under another parent.
void Blood::_forget_scene() {
  _count = 0;
  _decals.clear();
  _retired.clear();
  _spare.clear();
  _stow_queued = false;
  _cells.clear();
  _floor.clear();
  _peer_decals.clear();
  _node.reset();
  _root.reset();
  _mesh.reset();
}

// ---------------------------------------------------------------------- drops and the film

void Blood::spray(const glm::vec3& origin, const glm::vec3& dir, int count, float speed, float spread,
                  float size, bool real, float jitter) {
  // The effect is announced before the drop limit applies, so the message carries the requested
  // count, not the number of drops made here.
  _announce(Effect::SPRAY, [&] {
    return nlohmann::json{vec_arg(origin), vec_arg(dir), count, speed, spread, size, real, jitter};
  });
  // Called for its side effect: after a scene change it resets `_count`, which must happen before
  // new drops are written, or they would be lost at the next call.
  node();
  const glm::vec3 d = safe_normalized(dir, glm::vec3(0.0f, 1.0f, 0.0f));
  const int cap = GameSettings::BLOOD_DROPS[size_t(GameSettings::blood)];
  for (int k = 0; k < count; ++k) {
    // At the limit the remaining drops are simply left out; no flying drop is replaced.
    if (_count >= cap) break;
    const size_t i = size_t(_count);
    const glm::vec3 way = safe_normalized(d + _rand_unit() * spread, d);
    _pos[i] = origin + _rand_unit() * 0.02f;
    // Jitter only slows drops down: with speed 4 and jitter 0.5 they start at 2 to 4.
    _vel[i] = way * speed * _rng.randf_range(1.0f - jitter, 1.0f);
    _size[i] = size * _rng.randf_range(0.5f, 1.6f);
    _life[i] = DROP_LIFE_S;
    _seen_only[i] = real ? 0 : 1;
    _fresh[i] = 1;
    ++_count;
  }
}

void Blood::drip(const glm::vec3& origin, float size) {
  // A drip is a spray of one slow drop, so it is announced as a spray and obeys the same limit.
  spray(origin, glm::vec3(0.0f, -1.0f, 0.0f), 1, 0.4f, 0.3f, size);
}

bool Blood::pour(const glm::vec3& pos, float ml, float radius) {
  BloodFilm* f = film.get();
  if (!f || !GameSettings::bleeds_out()) return false;
  // Unlike a spray, a pour is announced only once the film has accepted it. The result false tells
  // the caller that nothing was poured.
  if (!f->pour(pos, ml, radius)) return false;
  _announce(Effect::POUR, [&] { return nlohmann::json{vec_arg(pos), ml, radius}; });
  return true;
}

bool Blood::smear(RigidBody* body, const glm::vec3& a, const glm::vec3& e, float r, const glm::vec3& vel,
                  float feed_ml, float dt) {
  BloodFilm* f = film.get();
  if (!f || !body) return false;
  if (!f->smear(body->id(), a, e, r, vel, feed_ml, dt)) return false;
  _announce(Effect::SMEAR, [&] {
    return nlohmann::json{object_arg(body), vec_arg(a), vec_arg(e), r, vec_arg(vel), feed_ml, dt};
  });
  // The wipe covers the same segment and radius, and happens only after the film took the smear.
  wipe(a, e, r);
  return true;
}

bool Blood::has_film() const {
  const BloodFilm* f = film.get();
  return f && GameSettings::bleeds_out() && f->available();
}

// ---------------------------------------------------------------------- bursts

void Blood::_add_burst(const glm::vec3& pos, int amount, float explosiveness, float lifetime, float quad,
                       const std::shared_ptr<Material>& material, const glm::vec3& dir, float spread,
                       float speed_min, float speed_max, const glm::vec3& gravity, float damping_min,
                       float damping_max, float scale_min, float scale_max, float scale_birth,
                       float scale_death, const glm::vec4& color_birth, const glm::vec4& color_death) {
  SpatialNode* n = node();
  // Without a usable scene the burst is dropped silently.
  if (!n || !n->scene()) return;
  // The reference points into `_bursts`, so nothing may add to or erase from that list before the
  // last line here.
  KeptBurst& kept = _next_burst(*n);
  BloodBurst* b = kept.burst;
  b->amount = amount;
  b->explosiveness = explosiveness;
  b->lifetime = lifetime;
  b->quad_size = quad;
  b->material = material;
  b->direction = dir;
  b->spread = spread;
  b->speed_min = speed_min;
  b->speed_max = speed_max;
  b->gravity = gravity;
  b->damping_min = damping_min;
  b->damping_max = damping_max;
  b->scale_min = scale_min;
  b->scale_max = scale_max;
  b->scale_at_birth = scale_birth;
  b->scale_at_death = scale_death;
  b->color_at_birth = color_birth;
  b->color_at_death = color_death;
  // A reused burst was hidden when it was retired, so it has to be shown again. start() comes
  // after the settings and the position, so that the particles are born with them.
  b->show();
  b->set_global_position(pos);
  b->start(_rng);
  // The time is game time, not wall time. A mist with a lifetime of 0.45 s, begun at 10 s, is
  // retired from 10.75 s on.
  kept.retire_at_s = n->scene()->game_time() + double(lifetime) + BURST_GRACE_S;
  kept.retired = false;
}

Blood::KeptBurst& Blood::_next_burst(SpatialNode& n) {
  // Freed bursts must go first: the loop below follows the raw pointer, which is valid only while
  // the handle is alive.
  std::erase_if(_bursts, [](const KeptBurst& k) { return !k.alive.get(); });
  // A burst can be reused only if it is retired and hangs under the current node; one left in an
  // earlier scene would not be drawn in this one.
  for (KeptBurst& k : _bursts)
    if (k.retired && k.burst->parent() == &n) return k;
  BloodBurst* b = n.add_child(std::make_unique<BloodBurst>());
  _bursts.push_back({b, Handle<BloodBurst>(b), 0.0, false});
  return _bursts.back();
}

void Blood::_retire_bursts() {
  BloodNode* n = _node.get();
  if (!n || !n->scene()) return;
  const double now = n->scene()->game_time();
  for (KeptBurst& k : _bursts) {
    BloodBurst* b = k.alive.get();
    if (!b || k.retired || now < k.retire_at_s) continue;
    // Its latest-born particles may still fly: they end here, as the burst's own end would.
    b->hide();
    b->retire();
    // Retiring ends the handles held until then, this list's own included, so a new one is taken;
    // without it the next sweep would discard the burst as freed.
    k.alive = Handle<BloodBurst>(b);
    k.retired = true;
  }
}

void Blood::mist(const glm::vec3& pos, const glm::vec3& dir, int amount, float speed) {
  _announce(Effect::MIST, [&] { return nlohmann::json{vec_arg(pos), vec_arg(dir), amount, speed}; });
  // A direction of almost no length cannot be normalised, so the mist then rises straight up.
  const glm::vec3 way = glm::length(dir) <= 0.01f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::normalize(dir);
  // Particle speeds run from 30 percent of `speed` up to all of it, so speed 5 gives 1.5 to 5. The
  // alpha falls from 0.9 to 0, which fades the mist out before it is retired.
  _add_burst(pos, amount, 0.95f, 0.45f, 0.06f, _mist_material, way, 28.0f, 0.3f * speed, speed,
             glm::vec3(0.0f, -6.0f, 0.0f), 3.0f, 6.0f, 0.6f, 2.2f, 0.5f, 1.6f,
             glm::vec4(0.45f, 0.0f, 0.02f, 0.9f), glm::vec4(0.25f, 0.0f, 0.0f, 0.0f));
}

void Blood::sparks(const glm::vec3& pos, const glm::vec3& normal) {
  _announce(Effect::SPARKS, [&] { return nlohmann::json{vec_arg(pos), vec_arg(normal)}; });
  const glm::vec3 n = safe_normalized(normal, glm::vec3(0.0f, 1.0f, 0.0f));
  _add_burst(pos, 10, 1.0f, 0.3f, 0.02f, _spark_material, n, 45.0f, 2.0f, 7.0f,
             glm::vec3(0.0f, -PhysicsWorld::GRAVITY, 0.0f), 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f,
             glm::vec4(1.0f), glm::vec4(1.0f));
  // The second burst is a slower grey puff that lasts twice as long as the sparks and barely
  // falls. Both come from one announcement, so whoever replays the message must call sparks()
  // once.
  _add_burst(pos, 8, 1.0f, 0.6f, 0.08f, _mist_material, n, 30.0f, 0.3f, 1.5f, glm::vec3(0.0f, -0.5f, 0.0f),
             2.0f, 2.0f, 1.0f, 2.5f, 1.0f, 1.0f, glm::vec4(0.6f, 0.58f, 0.55f, 0.5f),
             glm::vec4(0.6f, 0.58f, 0.55f, 0.0f));
}
