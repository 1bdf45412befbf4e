/*
 * Runs the player as a bare capsule with first-person models: it builds one model per gun under
 * the camera's holder, shows the one in hand, and walks, crouches, jumps and pushes loose bodies.
 * The view state (yaw, aim weight, gun, katana) stays in the player and is read from it; shots,
 * throws and weapon changes come in as calls that set the shared `kick`. A walker-only instance
 * builds no models or flash, so other methods test those pointers for null.
 */
#include "game/player/player_arms.h"

#include <algorithm>
#include <cmath>

#include "game/player/player.h"
#include "game/player/view_arms.h"
#include "game/weapons/guns.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/scene.h"

namespace {
// The first-person models and arms fill the bottom of the view right before the eye: drawn
// before the rest of the scene, they hide what lies behind them from the shading.
void draw_first(Node* n) {
  // The priority is written into the override material itself, so whatever shares that material
  // gets it too; meshes without an override stay as they are.
  if (auto* mi = dynamic_cast<MeshInstance3D*>(n))
    if (const std::shared_ptr<Material>& m = mi->material_override())
      m->render_priority = PlayerArms::DRAW_FIRST;
  for (const auto& c : n->children()) draw_first(c.get());
}
}  // namespace

PlayerArms::PlayerArms(Player& owner, bool walker_only) : p(owner), _gravity(PhysicsWorld::GRAVITY) {
  if (walker_only || !p.cam() || !p.holder()) return;
  arms = p.cam()->make_child<ViewArms>();
  for (int i = 0; i < GUNS; ++i) {
    SpatialNode* m = p.holder()->add_child(Guns::build_model(p.weapon_at(i), true));
    draw_first(m);
    weapon_models[size_t(i)] = m;
    // A model without a muzzle marker fires from its origin.
    auto* mz = dynamic_cast<SpatialNode*>(m->find_child("Muzzle"));
    muzzles[size_t(i)] = mz ? mz : m;
  }
  auto mat = Material::unshaded(glm::vec4(FLASH_COLOR, 1.0f));
  mat->emission = FLASH_EMISSION;
  mat->emission_energy = FLASH_EMISSION_ENERGY;
  flash =
      p.make_child<MeshInstance3D>("Flash", PrimitiveMesh::make(PrimitiveMesh::sphere(FLASH_RADIUS), mat));
  flash->set_cast_shadow(false);
  flash->set_visible(false);
  flash_light = p.make_child<OmniLight3D>("FlashLight");
  flash_light->color = LIGHT_COLOR;
  flash_light->range = LIGHT_RANGE;
  flash_light->energy = 0.0f;
  shown();
}

PlayerArms::~PlayerArms() = default;

// Nodes are queued for deletion and the pointers cleared at once, so a later `muzzle` finds none
// and `fired` skips the flash.
void PlayerArms::remove() {
  drop();
  for (SpatialNode*& m : weapon_models) {
    if (m) m->free_later();
    m = nullptr;
  }
  muzzles.fill(nullptr);
  if (arms) arms->free_later();
  if (flash) flash->free_later();
  if (flash_light) flash_light->free_later();
  arms = nullptr;
  flash = nullptr;
  flash_light = nullptr;
}

void PlayerArms::rebuild(int i) {
  if (i < 0 || i >= GUNS || !p.holder()) return;
  SpatialNode* old = weapon_models[size_t(i)];
  if (!old) return;
  const size_t at = old->index_in_parent();
  const bool was_visible = old->is_visible();
  SpatialNode* m = p.holder()->add_child(Guns::build_model(p.weapon_at(i), true));
  draw_first(m);
  // The old model goes at once, so the new one takes its place among the holder's children.
  p.holder()->remove_child(old);
  p.holder()->move_child(m, at);
  m->set_visible(was_visible);
  weapon_models[size_t(i)] = m;
  auto* mz = dynamic_cast<SpatialNode*>(m->find_child("Muzzle"));
  // The old muzzle pointer led into the replaced model, so it must be looked up again along with
  // the model.
  muzzles[size_t(i)] = mz ? mz : m;
}

void PlayerArms::shown() {
  for (int i = 0; i < GUNS; ++i)
    if (SpatialNode* m = weapon_models[size_t(i)]) m->set_visible(!p.melee_on() && i == p.current());
  kick = 0.4f;
}

void PlayerArms::look(const glm::vec2& rel) {
  // A single NaN added here would stay in the running sum for good.
  if (std::isfinite(rel.x) && std::isfinite(rel.y)) sway += rel * 0.0004f;
}

bool PlayerArms::blocks_fire() const {
  return wall > WALL_FIRE && !grabbed;
}

void PlayerArms::fired() {
  kick = 1.0f;
  const float scale = p._rng.randf_range(0.8f, 1.5f);
  // While scoped the flash mesh is left out, yet the light below still brightens the surroundings.
  if (flash && !p.is_scoped()) {
    flash->set_visible(true);
    flash->set_transform(Transform3D(Basis(glm::mat3(scale)), flash->position()));
  }
  if (flash_light) flash_light->energy = LIGHT_ENERGY;
  if (const Scene* s = p.scene()) _flash_at = s->game_time();
}

void PlayerArms::threw() {
  kick = 0.6f;
}

std::optional<glm::vec3> PlayerArms::muzzle() const {
  if (p.melee_on() || !Guns::is_valid(p.current())) return std::nullopt;
  const SpatialNode* m = muzzles[size_t(p.current())];
  if (!m) return std::nullopt;
  return m->global_position();
}

void PlayerArms::move(float delta) {
  const bool alive = !p.dead();
  const glm::vec2 input = alive ? p._move_input() : glm::vec2(0.0f);
  const bool crouching = p._held("crouch") || p.dead();

  crouch = move_toward(crouch, crouching ? 1.0f : 0.0f, CROUCH_RATE * delta);
  // The capsule follows the eye down at once but grows back only where it fits; where it
  // cannot, the crouch holds at what the capsule allows.
  const float allowed = p._fit_capsule(lerpf(EYE[0], EYE[1], crouch));
  // Crouch runs from 0 standing to 1 crouched; if the ceiling allows an eye halfway between, it
  // cannot fall below 0.5.
  crouch = std::max(crouch, inverse_lerp(EYE[0], EYE[1], allowed));
  const float eye = lerpf(EYE[0], EYE[1], crouch);
  p.head()->set_position({0.0f, eye, 0.0f});

  float speed = WALK;
  if (p._held("sprint") && !crouching && p.ads() < 0.5f) speed = SPRINT;
  if (crouching) speed = CROUCH;
  // Aiming slows gradually: an aim weight of 0.4 leaves 82% of the speed, full aim 55%.
  speed *= lerpf(1.0f, 0.55f, p.ads());

  // The yaw must be set before the basis is read, or the input would be turned by the last tick's
  // heading.
  p.set_rotation({0.0f, p.yaw(), 0.0f});
  glm::vec3 wanted = p.basis().xform(glm::vec3(input.x, 0.0f, input.y));
  wanted.y = 0.0f;
  wanted *= speed;

  glm::vec3 v = p.velocity();
  const bool on_floor = p.is_on_floor();
  // Scaling by the speed makes reaching full pace from rest along one axis take 1 / ACCEL_FLOOR
  // seconds, sprinting or crouched.
  const float step = (on_floor ? ACCEL_FLOOR : ACCEL_AIR) * speed * delta;
  v.x = move_toward(v.x, wanted.x, step);
  v.z = move_toward(v.z, wanted.z, step);
  if (!on_floor) {
    v.y -= _gravity * delta;
  } else if (alive && p._tapped("jump")) {
    v.y = JUMP;
  }

  // Kept from before the slide, which can take away the very speed that drove into the body.
  const glm::vec3 remembered = v;
  p.set_velocity(v);
  p.move_and_slide(delta);

  const float push_speed = std::min(glm::length(remembered), PUSH_SPEED_MAX);
  for (const CharacterBody::SlideCollision& c : p.slide_collisions()) {
    auto* rb = dynamic_cast<RigidBody*>(c.body);
    if (!rb || !Object::is_alive(c.body_id)) continue;
    glm::vec3 push = -c.normal;
    push.y = std::max(push.y, 0.0f);  // never pressed into the floor
    // The factor delta spreads the push over time: at push_speed 2, a level contact held for one
    // second adds up to 16 N s at any tick rate.
    rb->apply_impulse(push * push_speed * 8.0f * delta, c.position - rb->global_position());
  }

  const glm::vec3 rv = p.real_velocity();
  const float flat_speed = std::hypot(rv.x, rv.z);
  // Bob advances by speed measured after the slide, so walking against a wall does not sway the
  // view; 3 m/s adds 4.8 per second.
  if (p.is_on_floor() && flat_speed > 0.5f) bob_t += delta * flat_speed * 1.6f;
}
