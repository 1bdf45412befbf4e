#include "game/weapons/weapon_pickup.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/weapons/guns.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/render/omni_light_3d.h"
#include "platform/scene/scene.h"
#include "platform/scene/tween.h"

WeaponPickup::WeaponPickup(int gun_index, GunBuild b)
    : RigidBody("WeaponPickup"), kind(gun_index), build(std::move(b)) {
  // A pair the catalogue cannot make is stored as the gun it falls back to, so that whoever
  // reads `kind` (a name, a peer's record) gets an index of the catalogue and every later
  // `weapon` call is the plain lookup.
  if (!Guns::check(kind, build).empty()) {
    if (!Guns::is_valid(kind)) kind = 0;
    build = {};
  }
}

const WeaponRecord& WeaponPickup::weapon() const {
  return Guns::weapon(kind, build);
}

void WeaponPickup::on_enter_tree() {
  RigidBody::on_enter_tree();
  add_to_group("weapon");
  // Counts, shapes and model are made once; a gun moved to another parent keeps its own.
  if (built_) return;
  built_ = true;
  const WeaponRecord& w = weapon();
  ammo = w.mag;
  reserve = 2 * w.mag;
  set_mass(w.mass);
  _loose();
  float back = std::numeric_limits<float>::max();
  float fore = std::numeric_limits<float>::lowest();
  for (const auto& [size, centre] : Guns::boxes(w)) {
    auto* shape = make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    shape->set_position(centre);
    back = std::min(back, centre.z - 0.5f * size.z);
    fore = std::max(fore, centre.z + 0.5f * size.z);
  }
  // The mass sits where the boxes are, not at the rear of the receiver where the origin is: a
  // gun on its side would balance on an edge there.
  set_center_of_mass(collider_centroid());
  const float length = fore > back ? fore - back : 0.0f;
  swing_inertia = w.mass * length * length / 12.0f;
  auto model = Guns::build_model(w);
  SpatialNode* m = add_child(std::move(model));
  muzzle_ = dynamic_cast<SpatialNode*>(m->find_child("Muzzle", true));
}

void WeaponPickup::_loose() {
  set_collision_layer(LAYER);
  set_collision_mask(MASK);
  set_friction(FRICTION);
  set_bounce(BOUNCE);
  set_can_sleep(true);
}

bool WeaponPickup::is_free() const {
  return !holder && ammo + reserve > 0;
}

glm::vec3 WeaponPickup::muzzle() const {
  if (SpatialNode* m = muzzle_.get()) return m->global_position();
  return global_position();
}

glm::vec3 WeaponPickup::barrel() const {
  return glm::normalize(-global_transform().basis.z());
}

glm::vec3 WeaponPickup::grip_point() const {
  return global_transform().xform(weapon().grip);
}

glm::vec3 WeaponPickup::support_point() const {
  return global_transform().xform(weapon().support);
}

float WeaponPickup::front() const {
  const SpatialNode* m = muzzle_.get();
  const float muzzle_z = m ? global_transform().xform_inv(m->global_position()).z : 0.0f;
  return weapon().grip.z - muzzle_z;
}

void WeaponPickup::set_held(Node* by) {
  holder = by;
  claimed_by = nullptr;
  if (by) {
    set_collision_layer(HELD_LAYER);
    set_collision_mask(HELD_MASK);
    set_friction(HELD_FRICTION);
    set_bounce(BOUNCE);
    set_can_sleep(false);
    set_sleeping(false);
  } else {
    ++drops_;
    _loose();
  }
}

void WeaponPickup::collide_again(const std::vector<Handle<PhysicsBody>>& bodies, int drop) {
  // A gun taken again, or dropped again since, keeps the exceptions of its latest holder.
  if (holder || (drop >= 0 && drop != drops_)) return;
  for (const Handle<PhysicsBody>& b : bodies)
    if (PhysicsBody* body = b.get()) remove_collision_exception_with(body);
}

OmniLight3D* WeaponPickup::flash_light() const {
  return light_.get();
}

void WeaponPickup::flash() {
  if (Game& game = Game::get(); game.has_net_hook())
    game.net_fx("flash", nlohmann::json::array({Blood::object_arg(this)}));
  OmniLight3D* light = light_.get();
  if (!light) {
    Node* at = muzzle_.get() ? static_cast<Node*>(muzzle_.get()) : static_cast<Node*>(this);
    light = at->add_child(std::make_unique<OmniLight3D>("Flash"));
    light->color = FLASH_COLOR;
    light->range = FLASH_RANGE;
    light_ = light;
  }
  light->energy = FLASH_ENERGY;
  Handle<OmniLight3D> held(light);
  // The fade is shorter than a frame at 20 frames a second: drawn once all the same.
  if (Scene* s = scene())
    s->create_tween(light)->set_drawn_once(true).tween_float(
        [held](float e) {
          if (OmniLight3D* l = held.get()) l->energy = e;
        },
        FLASH_ENERGY, 0.0f, FLASH_FADE);
}
