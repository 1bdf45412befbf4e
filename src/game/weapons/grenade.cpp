// The frag grenade's body, fuse, witnesses of the throw and explosion.

#include "game/weapons/grenade.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/core/layers.h"
#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "game/health/gib.h"
#include "game/health/ragdoll_physiology.h"
#include "game/weapons/shake_target.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/sphere_shape.h"
#include "platform/random/rng.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/scene.h"

namespace {

constexpr uint32_t L_WORLD = Layers::WORLD;
constexpr uint32_t L_PARTS_PROPS = Layers::RAGDOLL | Layers::PROPS;
constexpr uint32_t L_FRAGMENTS = Layers::WORLD | Layers::RAGDOLL | Layers::PROPS;
const glm::vec3 UP{0.0f, 1.0f, 0.0f};

// The ragdoll a body belongs to (a part or a loose piece of it), or null.
RagdollPhysiology* ragdoll_of(const PhysicsBody* body) {
  return body && body->has_meta("ragdoll") ? body->meta_object<RagdollPhysiology>("ragdoll") : nullptr;
}

// A clear line on the arena's layer from a to b.
bool clear_line(PhysicsWorld& space, const glm::vec3& a, const glm::vec3& b) {
  // Only the arena blocks the line: a ragdoll or prop in between shields nothing.
  RayQuery q;
  q.from = a;
  q.to = b;
  q.mask = L_WORLD;
  RayHit hit;
  return !space.intersect_ray(q, hit);
}

}  // namespace

const char* BlastReport::fragment_hit_name(FragmentHit w) {
  switch (w) {
    case FragmentHit::NONE:
      return "none";
    case FragmentHit::RAGDOLL:
      return "ragdoll";
    case FragmentHit::GIB:
      return "gib";
    case FragmentHit::OTHER:
      return "other";
  }
  return "none";
}

Grenade::Grenade() : RigidBody("Grenade") {}

Grenade::~Grenade() = default;

void Grenade::on_enter_tree() {
  RigidBody::on_enter_tree();
  // Set up once: a charge that rides on a carrier and comes back keeps what it has.
  if (_set_up) return;
  _set_up = true;
  _setup();
  set_ticking(true);
}

void Grenade::_setup() {
  add_to_group("grenade");
  set_mass(MASS);
  set_collision_layer(LAYER);
  set_collision_mask(MASK);
  set_continuous_collision(true);
  set_bounce(BOUNCE);
  set_friction(FRICTION);
  set_rolling_friction(ROLL_FRICTION);
  set_angular_damping(SPIN_DAMP);
  make_child<CollisionShape>(std::make_shared<SphereShape>(BALL_R));

  static const std::shared_ptr<Mesh> ball = PrimitiveMesh::make(
      PrimitiveMesh::sphere(BALL_R), Material::lit(glm::vec4(BODY_COLOR, 1.0f), BODY_ROUGHNESS));
  static const std::shared_ptr<Mesh> lever =
      PrimitiveMesh::make(PrimitiveMesh::box(LEVER_SIZE), Material::lit(glm::vec4(LEVER_COLOR, 1.0f)));
  make_child<MeshInstance3D>("Body", ball);
  make_child<MeshInstance3D>("Lever", lever)->set_position(LEVER_AT);
}

float Grenade::time_left() const {
  return float(FUSE - _t);
}

void Grenade::tick(double dt) {
  _t += dt;
  if (_t >= FUSE && !_done) {
    // Set before exploding, so a tick that arrives before free_later takes effect cannot set off a
    // second blast.
    _done = true;
    _explode();
  }
}

// ---------------------------------------------------------------- the thrower

void Grenade::set_thrower(SpatialNode* t, const glm::vec3& pos) {
  thrower = t;
  // A zero `pos` means none was given, and the eye is then estimated from the thrower's position.
  if (pos != glm::vec3(0.0f))
    thrower_pos = pos;
  else
    thrower_pos = t ? t->global_position() + UP * THROWER_EYE : glm::vec3(0.0f);
  _record_throw_witnesses();
}

void Grenade::_record_throw_witnesses() {
  _throw_witnesses.clear();
  // Witnesses are gathered when the thrower is set, not at the blast. The grenade must already be
  // in the tree by then: without a scene and a physics world the list stays empty, and no ragdoll
  // learns where the thrower stood.
  if (!thrower || thrower_pos == glm::vec3(0.0f) || !physics_world() || !scene()) return;
  PhysicsWorld& space = *physics_world();
  for (Node* n : scene()->nodes_in_group("npc")) {
    auto* r = dynamic_cast<RagdollPhysiology*>(n);
    if (!r || r->is_dead() || !r->conscious() || !r->_mind_on()) continue;
    const RigidBody* chest = r->part(RagdollBody::CHEST);
    if (!chest || !clear_line(space, r->head_position(), thrower_pos)) continue;
    glm::vec3 fwd = -chest->global_transform().basis.z();
    fwd.y = 0.0f;
    glm::vec3 to = thrower_pos - chest->global_position();
    // Measured before `to` loses its height, so WITNESS_NEAR is compared with the true distance
    // while facing is judged on the ground plane.
    const float d = glm::length(to);
    to.y = 0.0f;
    // A positive dot product covers the whole half circle ahead. A chest pointing straight up or
    // down has no flat heading, scores 0 and does not count as facing.
    const bool faces =
        glm::dot(safe_normalized(fwd, glm::vec3(0.0f)), safe_normalized(to, glm::vec3(0.0f))) > 0.0f;
    if (faces || d < WITNESS_NEAR || r->alert() > WITNESS_ALERT) _throw_witnesses.emplace_back(r);
  }
}

bool Grenade::_is_witness(const RagdollPhysiology* r) const {
  return std::any_of(_throw_witnesses.begin(), _throw_witnesses.end(),
                     [r](const Handle<RagdollPhysiology>& w) { return w.get() == r; });
}

// ---------------------------------------------------------------- the explosion

void Grenade::_explode() {
  _blast(global_position() + UP * CENTER_RAISE);
  exploded.emit(_report);
  free_later();
}

// The part of an explosion that grenade and C4 share; emitting `exploded` and freeing the node are
// left to _explode. If the centre is not finite or there is no physics world, the report keeps
// only its kind, centre and radius. The three helpers called below rely on that check and use
// physics_world() without one of their own.
void Grenade::_blast(const glm::vec3& c) {
  _report = BlastReport{};
  _report.kind = kind;
  _report.center = c;
  _report.radius = radius;
  if (!is_finite(c) || !physics_world()) return;
  _push_and_blast(c);
  _fragments(c);
  _fx(c);
  Scene* s = scene();
  // 5. The view of every player shakes.
  if (s)
    for (Node* n : s->nodes_in_group("player"))
      if (auto* p = dynamic_cast<ShakeTarget*>(n); p && dynamic_cast<SpatialNode*>(n)) {
        // The shake falls off linearly with distance, is capped at SHAKE_MAX close in, and reaches
        // 0 at SHAKE_FULL * SHAKE_FALL from the centre.
        const float d = glm::distance(static_cast<SpatialNode*>(n)->global_position(), c);
        p->add_shake(std::clamp(SHAKE_FULL - d / SHAKE_FALL, 0.0f, SHAKE_MAX));
      }
  // 6., 7.
  Sfx::get().play_at("boom", c, BOOM_DB);
  Game& game = Game::get();
  game.record_danger(c, DANGER_RADIUS, DANGER_INTENSITY, DANGER_LIFE, DangerZone::Type::EXPLOSION);
  // 8. Every ragdoll hears it; those who saw the throw know where the thrower stood.
  if (s) {
    // Tells whether the thrower's node still exists, not whether the thrower has died.
    const bool thrower_alive = static_cast<bool>(thrower);
    // Held by handle: what a ragdoll does on hearing it may change the group or free a body.
    std::vector<Handle<RagdollPhysiology>> npcs;
    for (Node* n : s->nodes_in_group("npc"))
      if (auto* r = dynamic_cast<RagdollPhysiology*>(n)) npcs.emplace_back(r);
    for (const Handle<RagdollPhysiology>& h : npcs) {
      RagdollPhysiology* r = h.get();
      if (!r) continue;
      const glm::vec3 threat = thrower_alive && _is_witness(r) ? thrower_pos : RagdollBody::UNSET;
      r->heard_shot(c, LOUDNESS, threat);
      _report.heard.push_back({h, threat});
    }
  }
  // 9.
  char line[128];
  std::snprintf(line, sizeof line, "%s detonated - %d specimens caught in the blast", kind.c_str(),
                int(_report.caught.size()));
  game.log_event(line);
}

// Works in two passes. The first pushes each reached body on its own and collects the strongest
// factor per ragdoll; the second blasts each ragdoll once with that factor. Blasting inside the
// first pass would hit one ragdoll again for every part in range.
void Grenade::_push_and_blast(const glm::vec3& c) {
  PhysicsWorld& space = *physics_world();
  const SphereShape sphere(radius);
  ShapeQuery q;
  q.shape = &sphere;
  q.transform = Transform3D(c);
  q.mask = L_PARTS_PROPS;
  q.kinds = PhysicsBody::RIGID;
  const PhysicsBody* self = this;
  q.exclude = std::span<const PhysicsBody* const>(&self, 1);
  q.max_results = MAX_CAUGHT;
  std::vector<ShapeHit> hits;
  space.intersect_shape(q, hits);

  struct Factor {
    RagdollPhysiology* ragdoll;
    float k;
  };
  std::vector<Factor> factors;
  // Handles: a push cannot free a body, but keep to what still exists.
  std::vector<Handle<RigidBody>> bodies;
  for (const ShapeHit& h : hits)
    if (auto* rb = dynamic_cast<RigidBody*>(h.body)) bodies.emplace_back(rb);
  for (const Handle<RigidBody>& handle : bodies) {
    RigidBody* rb = handle.get();
    if (!rb) continue;
    const glm::vec3 origin = rb->global_position();
    const glm::vec3 to = origin - c;
    const float d = glm::length(to);
    // Cover is tested to the body's origin alone: a body whose origin is behind a wall is spared
    // even if an edge of it shows.
    if (!is_finite(to) || !clear_line(space, c, origin)) continue;
    // Quadratic falloff: with the C4's radius of 9 m and power of 24, a body 4.5 m away gets k =
    // 0.25 and gains 6 m/s. A large body can overlap the sphere with its origin past the radius;
    // the clamp gives it 0, so it is neither pushed nor counted as caught.
    const float k = std::pow(std::clamp(1.0f - d / radius, 0.0f, 1.0f), 2.0f);
    // A body at the very centre goes straight up.
    const glm::vec3 dir = safe_normalized(safe_normalized(to, glm::vec3(0.0f)) + UP * PUSH_LIFT, UP);
    const glm::vec3 dv = dir * power * k;
    if (k > 0.0f && is_finite(dv)) {
      // Multiplying by the mass cancels it out, so light and heavy bodies at the same distance
      // gain the same speed.
      rb->apply_impulse(dv * rb->mass());
      _report.pushed.push_back({handle, dv});
    }
    // Only a part that the blast reaches with some strength catches its ragdoll.
    RagdollPhysiology* owner = ragdoll_of(rb);
    if (!owner || !(k > 0.0f)) continue;
    // One ragdoll can have several parts in the sphere: factors of 0.1 and 0.4 leave a single
    // entry of 0.4.
    auto it =
        std::find_if(factors.begin(), factors.end(), [owner](const Factor& f) { return f.ragdoll == owner; });
    if (it == factors.end())
      factors.push_back({owner, k});
    else
      it->k = std::max(it->k, k);
  }
  // Taken before the first blast, so a ragdoll freed while another is blasted reads as null and is
  // skipped. The list runs parallel to `factors`, and one index serves both.
  std::vector<Handle<RagdollPhysiology>> caught;
  for (const Factor& f : factors) caught.emplace_back(f.ragdoll);
  for (size_t i = 0; i < factors.size(); ++i) {
    RagdollPhysiology* r = caught[i].get();
    if (!r) continue;
    r->blast(c, factors[i].k, tear);
    _report.caught.push_back({caught[i], factors[i].k});
  }
}

// Casts SHRAPNEL separate rays from the centre, each ending at the first thing it meets. They run
// after the push pass, so they wound ragdolls that have already taken the blast itself.
void Grenade::_fragments(const glm::vec3& c) {
  PhysicsWorld& space = *physics_world();
  Rng rng;
  Game::get().randomize_rng(rng);
  const PhysicsBody* self = this;
  const float reach = radius * FRAGMENT_REACH;
  for (int i = 0; i < SHRAPNEL; ++i) {
    const float g1 = rng.randfn(), g2 = rng.randfn(), g3 = rng.randfn();
    // The absolute value gives the vertical part of each fragment the same sign, and UP stands in
    // for a draw too short to normalise.
    const glm::vec3 dir = safe_normalized(glm::vec3(g1, std::abs(g2) * FRAGMENT_RISE, g3), UP);
    BlastReport::Fragment f;
    f.dir = dir;
    f.point = c + dir * reach;
    RayQuery q;
    q.from = c;
    q.to = f.point;
    q.mask = L_FRAGMENTS;
    q.exclude = std::span<const PhysicsBody* const>(&self, 1);
    RayHit hit;
    if (space.intersect_ray(q, hit)) {
      f.body = hit.body;
      f.point = hit.position;
      auto* rb = dynamic_cast<RigidBody*>(hit.body);
      if (RagdollPhysiology* owner = rb ? ragdoll_of(rb) : nullptr) {
        f.what = BlastReport::FragmentHit::RAGDOLL;
        // Ragdolls take fragments through the same call as bullets, but the returned exit is
        // dropped, so a fragment does not go on into a second body.
        owner->bullet_hit(rb, hit.position, hit.normal, dir, Calibers::SHRAPNEL, false);
      } else if (auto* gib = dynamic_cast<Gib*>(hit.body)) {
        f.what = BlastReport::FragmentHit::GIB;
        gib->hit(hit.position, dir, Calibers::SHRAPNEL.impulse);
      } else {
        f.what = BlastReport::FragmentHit::OTHER;
        if (rng.randf() < HOLE_CHANCE) {
          Blood::get().bullet_hole(hit.position, hit.normal, hit.body);
          f.hole = true;
        }
      }
    }
    // Misses are recorded too, with the ray's far end as their point, so the report holds one
    // entry per ray.
    _report.fragments.push_back(f);
  }
}

void Grenade::_fx(const glm::vec3& c) {
  Game::get().net_fx("boom", nlohmann::json::array({Blood::vec_arg(c)}));
  // For a C4 that rode a carrier, the parent is its home node again if that still exists, because
  // C4::_explode moves it back before calling _blast.
  blast_look(parent(), c);
  RayQuery q;
  // Looks straight down on the arena's layer; a blast more than SCORCH_DOWN above the ground
  // leaves no scorch.
  q.from = c + UP * SCORCH_UP;
  q.to = c - UP * SCORCH_DOWN;
  q.mask = L_WORLD;
  RayHit hit;
  Blood& blood = Blood::get();
  if (physics_world()->intersect_ray(q, hit)) {
    blood.scorch(hit.position, hit.normal, SCORCH_SIZE, hit.body);
    _report.scorches.push_back({hit.position, hit.normal, SCORCH_SIZE});
  }
  blood.sparks(c, UP);
}
