#include "game/ai/ragdoll_gun.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include "game/ai/zemro_eye.h"
#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/weapons/guns.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"

void RagdollGun::_update_eye() {
  auto* e = dynamic_cast<ZemroEye*>(eye.get());
  const RigidBody* pelvis = part(PELVIS);
  if (!e || !pelvis) return;
  // 1.
  const glm::vec3 hip = pelvis->global_position();
  e->set_global_position({hip.x, ground_y(), hip.z});
  // 2. The aim and the reload are the held gun's.
  e->velocity = pelvis->linear_velocity();
  e->dead = is_dead() || !conscious();
  const WeaponPickup* g = gun.get();
  e->ads = g ? _aim_w : 0.0f;
  e->reloading = g && _gun_reload_t > 0.0f ? 1.0f : 0.0f;
  // 3. The look is the barrel's while a gun is held, else the chest's.
  const RigidBody* chest = part(CHEST);
  glm::vec3 look = g       ? g->barrel()
                   : chest ? -chest->global_transform().basis.orthonormalized().z()
                           : glm::vec3(0, 0, -1);
  look = safe_normalized(look, glm::vec3(0, 0, -1));
  if (std::fabs(look.y) > EYE_STEEP) look = glm::vec3(-std::sin(facing()), 0.0f, -std::cos(facing()));
  // 4.
  const glm::vec3 head = head_position();
  e->cam->set_global_transform(Transform3D(Basis::looking_at(look, glm::vec3(0, 1, 0)), head));
}

void RagdollGun::_make_eye() {
  if (eye) return;
  eye = add_child(std::make_unique<ZemroEye>(this));
}

bool RagdollGun::_walk_target_is_eye() const {
  return dynamic_cast<const ZemroEye*>(steering().walk_target.get()) != nullptr;
}

std::optional<glm::vec3> RagdollGun::_muzzle() const {
  const WeaponPickup* g = gun.get();
  if (!g) return std::nullopt;
  return g->muzzle();
}

bool RagdollGun::_arm_holds(Side side) const {
  const int hand = side == Side::R ? R_HAND : L_HAND;
  const int upper = side == Side::R ? R_UPPERARM : L_UPPERARM;
  const int fore = side == Side::R ? R_FOREARM : L_FOREARM;
  return part(hand) && _usable(hand) && limb_cap(upper) >= 0.5f && limb_cap(fore) >= 0.5f;
}

std::optional<Side> RagdollGun::_gun_hand_side() const {
  if (_arm_holds(Side::R)) return Side::R;
  if (_arm_holds(Side::L)) return Side::L;
  return std::nullopt;
}

void RagdollGun::_take_gun(WeaponPickup* g, bool quiet) {
  if (!g) return;
  // 1.
  if (!_arm_holds(_gun_side)) {
    const std::optional<Side> side = _gun_hand_side();
    if (!side) return;
    _gun_side = *side;
  }
  // A hand holds one gun: another one in it is let go first, so its mass is not carried twice.
  if (gun.get() == g) return;
  if (gun.id() != ObjectId{}) _drop_gun();
  // 2., 3. The gun passes through its holder.
  gun = g;
  g->set_held(this);
  for (RigidBody* part : parts())
    if (part) g->add_collision_exception_with(part);
  // 4.
  _gun_mass = g->mass();
  _carry_mass(_gun_mass);
  // 5., 6.
  _grasp(g);
  _sight_t = 0.0f;
  _fire_cd = FIRST_SHOT_T;
  // 7.
  if (!quiet) {
    Sfx::get().play_at("reload", g->global_position(), -4.0f, 0.9f);
    std::string name = g->weapon().name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    _log_event([&] { return _tagged() + " picked up a " + name; });
  }
}

void RagdollGun::_drop_gun() {
  // 1.
  if (gun.id() == ObjectId{}) return;
  WeaponPickup* g = gun.get();
  // 2., 3.
  _ungrasp();
  _end_swap();
  if (_round_free) _round_collide(*_round_free, true);
  // 5.
  gun = {};
  _aim_w = 0.0f;
  _gun_reload_t = 0.0f;
  // The carried mass goes back off even when another owner freed the gun: the mass it added
  // was kept at the take.
  _carry_mass(-_gun_mass);
  _gun_mass = 0.0f;
  // 6.
  if (!g) return;
  // 7.
  g->set_frozen(false);
  g->set_held(nullptr);
  // 9. A gun let go empty is never sought again.
  if (g->ammo + g->reserve <= 0)
    _gun_tried.emplace_back(Handle<WeaponPickup>(g), std::numeric_limits<float>::infinity());
  // 8. The dropped gun falls free of the hand before it may meet the body that held it: the
  // body's parts at its latest drop, which an earlier drop's gun still waiting meets too.
  _dropped_by.clear();
  for (RigidBody* part : parts())
    if (part) _dropped_by.emplace_back(part);
  const int drop = g->drops();
  Handle<WeaponPickup> held(g);
  Handle<RagdollGun> me(this);
  if (Scene* s = g->scene())
    s->after(COLLIDE_AGAIN_T, g, [held, me, drop] {
      WeaponPickup* w = held.get();
      const RagdollGun* r = me.get();
      if (w && r) w->collide_again(r->_dropped_by, drop);
    });
}

RagdollGun::RagdollGun() {
  _hearers.reserve(CROWD_ROOM);
  _near_missed.reserve(CROWD_ROOM);
}

WeaponPickup* RagdollGun::arm(int gun_index, bool quiet, const GunBuild& build) {
  if (!Guns::check(gun_index, {}).empty() || !parent() || !is_inside_tree()) return nullptr;
  auto made =
      std::make_unique<WeaponPickup>(gun_index, Guns::check(gun_index, build).empty() ? build : GunBuild());
  RigidBody* hand = part(R_HAND);
  made->set_position(hand ? hand->global_position() : global_position());
  WeaponPickup* held = parent()->add_child(std::move(made));
  // Held (frozen at the hand) when an arm can hold it, else left loose where it is.
  _gun_side = Side::R;
  _take_gun(held, quiet);
  return held;
}

bool RagdollGun::gun_barred(const WeaponPickup* g, float age) const {
  for (const auto& [tried, until] : _gun_tried)
    if (tried.get() == g && age < until) return true;
  return false;
}
