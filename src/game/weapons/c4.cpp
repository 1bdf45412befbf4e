// The C4 charge: sticking, riding its carrier, the blinking fuse and the explosion.

#include "game/weapons/c4.h"

#include <cmath>
#include <memory>

#include "game/body/block_gear.h"
#include "game/core/layers.h"
#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/scene.h"

namespace {

constexpr uint32_t L_WORLD = Layers::WORLD;

}  // namespace

C4::C4() {
  set_name("C4");
  radius = C4_RADIUS;
  power = C4_POWER;
  tear = C4_TEAR;
  kind = "C4";
}

// Replaces the grenade's own _setup, so the ball shape, bounce and friction set there do not
// apply. Grenade::on_enter_tree calls it on the first entry alone, which is why _root holds the
// node the charge was thrown under and not a later carrier.
void C4::_setup() {
  add_to_group("grenade");
  _root = parent();
  set_mass(MASS);
  set_collision_layer(LAYER);
  set_collision_mask(MASK);
  set_continuous_collision(true);
  set_contact_monitor(true);
  set_max_contacts_reported(MAX_CONTACTS);
  make_child<CollisionShape>(std::make_shared<BoxShape>(SIZE));
  make_child<MeshInstance3D>("Model", BlockGear::mesh("c4"));

  static const std::shared_ptr<Mesh> cube = PrimitiveMesh::make(
      PrimitiveMesh::box(glm::vec3(LED_CUBE)), Material::unshaded(glm::vec4(LED_COLOR, 1.0f)));
  auto* led = make_child<MeshInstance3D>("Led", cube);
  led->set_position(LED_AT);
  led->set_visible(false);
  led->set_cast_shadow(false);
  _led = led;
  auto* glow = make_child<OmniLight3D>("LedGlow");
  glow->color = GLOW_COLOR;
  glow->range = GLOW_RANGE;
  glow->energy = 0.0f;
  glow->shadow_enabled = false;
  glow->set_position(LED_AT + glm::vec3(0.0f, 0.01f, 0.0f));
  _led_light = glow;

  Handle<C4> self(this);
  body_entered.connect(this, [self](PhysicsBody* other) {
    if (C4* c = self.get()) c->_on_contact(other);
  });
}

// A charge in flight shows the full 5 s, since its fuse has not begun; one fixed for 2 s shows 3.
float C4::time_left() const {
  return stuck ? float(FUSE_STUCK - _t) : FUSE_STUCK;
}

// ---------------------------------------------------------------- sticking

void C4::_on_contact(PhysicsBody* other) {
  if (stuck || _done || !other || contacts().empty()) return;
  // The first contact of the body's contact state, whichever body began touching now.
  const RigidBody::Contact first = contacts().front();
  glm::vec3 n = first.normal;
  if (!is_finite(first.position) || !is_finite(n) || glm::length(n) < 1e-6f) return;
  // The normal is turned toward the charge's centre. _stick offsets the charge along it, so a
  // reversed normal would sink the charge into the surface.
  if (glm::dot(n, global_position() - first.position) < 0.0f) n = -n;
  // Set before the deferred call runs, so further contacts return early and cannot queue a second
  // _stick.
  stuck = true;
  set_linear_velocity(glm::vec3(0.0f));
  set_angular_velocity(glm::vec3(0.0f));
  Handle<C4> self(this);
  // Looked up by the id in the contact, as that body may differ from `other`. The handle gives the
  // deferred call null if the body is gone by then.
  Handle<Node> on(dynamic_cast<Node*>(Object::from_id(first.body)));
  const glm::vec3 at = first.position;
  n = glm::normalize(n);
  // Never inside the physics step: the body is changed once the step is over.
  if (Scene* s = scene())
    s->call_deferred(
        [self, at, n, on] {
          if (C4* c = self.get()) c->_stick(at, n, on.get());
        },
        this);
}

// Calls _stick at once, without the deferral that _on_contact uses, so it must not be called from
// inside the physics step.
bool C4::stick(const glm::vec3& at, const glm::vec3& n, Node* on) {
  if (stuck || _done || !is_finite(at) || !is_finite(n)) return false;
  const float len = glm::length(n);
  if (!(len > 1e-6f)) return false;
  stuck = true;
  _stick(at, n / len, on);
  return true;
}

void C4::_stick(const glm::vec3& at, const glm::vec3& n, Node* on) {
  // 1. Fixed and touching nothing: blades, fragments and bullets pass through it.
  set_linear_velocity(glm::vec3(0.0f));
  set_angular_velocity(glm::vec3(0.0f));
  set_frozen(true);
  set_contact_monitor(false);
  set_collision_layer(0);
  set_collision_mask(0);
  // 2. The in-surface direction back along the way in, else down, else +Z.
  const glm::vec3 candidates[3] = {-_fly_dir, glm::vec3(0, -1, 0), glm::vec3(0, 0, 1)};
  glm::vec3 back{0.0f};
  // Each candidate is flattened into the surface and the first one long enough wins. A charge
  // falling straight onto a level floor gets zero from both its flight direction and down, so +Z
  // is used, with length 1.
  for (const glm::vec3& cand : candidates) {
    back = cand - n * glm::dot(cand, n);
    if (glm::length(back) > BACK_MIN) break;
  }
  // 3. Of two perpendicular candidates one always lies at least 0.7 off the normal.
  glm::vec3 z = safe_normalized(back, glm::vec3(0, 0, 1));
  const glm::vec3 x = safe_normalized(glm::cross(n, z), glm::vec3(1, 0, 0));
  z = glm::cross(x, n);
  // 4.
  const Transform3D t(Basis(x, n, z), at + n * SIZE.y * 0.5f);
  // 5. Riding a rigid carrier.
  auto* carrier = dynamic_cast<RigidBody*>(on);
  if (carrier && carrier != this && carrier->is_inside_tree() && !carrier->is_queued_for_deletion())
    _reparent(carrier);
  // _reparent restores the old world transform, so the final one has to be set after it. The
  // centre sits half the 0.0784 m thickness, 0.0392 m, off the contact point.
  set_global_transform(t);
  reset_interpolation();
  // 6., 7.
  _t = 0.0;
  // Restarting the count along with the fuse discards whatever tick did while a deferred _stick
  // was pending, and makes blink 0 due on the next tick.
  _blinks = 0;
  Sfx::get().play_at("impact_hard", at, STICK_DB, STICK_PITCH);
}

void C4::_reparent(Node* to) {
  Node* from = parent();
  if (!to || to == from || !from) return;
  const Transform3D keep = global_transform();
  // remove_child hands over ownership, and `me` keeps the charge alive until add_child takes it.
  // Entering the tree again does not repeat _setup, because _set_up is already true.
  std::unique_ptr<Node> me = from->remove_child(this);
  to->add_child(std::move(me));
  set_global_transform(keep);
}

// ---------------------------------------------------------------- the fuse

void C4::tick(double dt) {
  if (!stuck) {
    _fly_t += dt;
    const glm::vec3 v = linear_velocity();
    if (glm::length(v) > FLY_DIR_SPEED) _fly_dir = glm::normalize(v);
    if (_fly_t > LOST && !_lost) {
      // Lost in flight: removed without a blast or a line in the log.
      _lost = true;
      free_later();
    }
    return;
  }
  _t += dt;
  // Blinks fall at 0, 1, 2, 3 and 4 s, then every quarter second: at 4.6 s this is 4 + floor(0.6 *
  // 4) = 6. A long frame that jumps several numbers gives one blink, because _blinks moves past
  // the latest.
  const int due =
      _t < FUSE_STUCK - 1.0 ? int(std::floor(_t)) : 4 + int(std::floor((_t - (FUSE_STUCK - 1.0)) * 4.0));
  if (due >= _blinks) {
    _blinks = due + 1;
    _blink();
  }
  if (_t >= FUSE_STUCK && !_done) {
    _done = true;
    _explode();
  }
}

void C4::_blink() {
  if (MeshInstance3D* led = _led.get()) led->set_visible(true);
  if (OmniLight3D* glow = _led_light.get()) glow->energy = GLOW_ENERGY;
  Sfx::get().play_at("beep", global_position(), BEEP_DB);
  // The light goes out from a timer, and its nodes may be freed by then, so the callback holds
  // handles instead of pointers.
  Handle<MeshInstance3D> led(_led);
  Handle<OmniLight3D> glow(_led_light);
  if (Scene* s = scene())
    s->after(BLINK_ON, this, [led, glow] {
      if (MeshInstance3D* l = led.get()) l->set_visible(false);
      if (OmniLight3D* g = glow.get()) g->energy = 0.0f;
    });
}

// ---------------------------------------------------------------- the explosion

void C4::_explode() {
  // 1. Back home from its carrier, so the look stays when the carrier goes.
  Node* home = _root.get();
  if (home && home->is_inside_tree() && parent() != home) _reparent(home);
  // 2., 3. The surface it lies on.
  const Transform3D t = global_transform();
  const glm::vec3 up = safe_normalized(t.basis.y(), glm::vec3(0, 1, 0));
  RayHit surface;
  bool on_surface = false;
  if (PhysicsWorld* space = physics_world()) {
    RayQuery q;
    q.from = t.origin + up * SURFACE_UP;
    q.to = t.origin - up * SURFACE_DOWN;
    q.mask = L_WORLD;
    on_surface = space->intersect_ray(q, surface);
  }
  // 4.
  _blast(t.origin + glm::vec3(0.0f, CENTER_RAISE, 0.0f));
  // 5. A charge on a wall scorches the wall too.
  if (on_surface && up.y < WALL_UP_Y) {
    // _fx has already looked for a surface straight below. An up.y of 0 is a vertical wall and -1
    // a ceiling, both under 0.7. The entry is added after _blast, which starts a fresh report, and
    // before `exploded` hands the report to its listeners.
    Blood::get().scorch(surface.position, surface.normal, WALL_SCORCH, surface.body);
    _report.scorches.push_back({surface.position, surface.normal, WALL_SCORCH});
  }
  exploded.emit(_report);
  free_later();
}
