#include "game/player/player.h"

#include <algorithm>
#include <cmath>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/player/player_arms.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/input/input.h"
#include "platform/physics/capsule_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"

std::array<GunBuild, Player::GUN_COUNT> Player::builds;

Player::Player() : CharacterBody("Player") {
  for (int i = 0; i < GUN_COUNT; ++i) _loadout.load(i, Guns::weapon(i, _loadout.builds()[size_t(i)]).mag);
}

Player::~Player() = default;

void Player::on_enter_tree() {
  CharacterBody::on_enter_tree();
  if (!_built) _build();
}

void Player::_build() {
  _built = true;
  // 1. Own random draws (the shake); the group the blasts and the ragdolls look for.
  Game::get().randomize_rng(_rng);
  add_to_group("player");
  // 2. The controller places its camera between ticks itself, so the capsule and everything
  // under it (the first-person models) are drawn where they are now, as the camera is.
  set_physics_interpolation(false);
  set_collision_layer(LAYER);
  set_collision_mask(MASK);
  _capsule_shape = std::make_shared<CapsuleShape>(RADIUS, HEIGHT);
  _capsule = make_child<CollisionShape>(_capsule_shape, "Capsule");
  _capsule->set_position({0.0f, HEIGHT * 0.5f, 0.0f});
  // 3. The eye pivot, the camera and the pivot of first-person models.
  _head = make_child<SpatialNode>("Head");
  _head->set_position({0.0f, HEAD_Y, 0.0f});
  _cam = _head->make_child<Camera3D>("Camera");
  _cam->fov_deg = GameSettings::fov;
  _cam->near = CAM_NEAR;
  _cam->cull_mask &= ~HIDE_LAYER;
  _holder = _cam->make_child<SpatialNode>("Holder");
  // 4. Every gun starts full.
  for (int i = 0; i < GUN_COUNT; ++i) _loadout.load(i, Guns::weapon(i, _loadout.builds()[size_t(i)]).mag);
  // 5. Only a local player that is no LAN view plays as "ARMS".
  _embodiment.ask_arms(arms_view() && !net_view() && net_peer() == 0);
  // 6. The katana (a swing model owned by its wielder); the arms.
  _melee = std::make_unique<Melee>(*this);
  if (arms_view()) _embodiment.take_arms(std::make_unique<PlayerArms>(*this));
  if (view()) _melee->rest = Melee::IDLE_ARMS;
  // 7. Gun 0 in hand; play input live.
  _select(current());
  capture_mouse();
  _look.follow(rotation().y, std::nullopt);
  // 8. The body comes at the end of this frame, where the creator has placed the controller.
  if (!net_view() && !arms_view())
    if (Scene* s = scene()) s->call_deferred([this] { _spawn_body(); }, this);
  set_ticking(true);
  set_frame_updating(true);
  set_input_handling(true);
}

// ---- pointer capture -------------------------------------------------------------------------

bool Player::is_mouse_captured() const {
  if (is_remote()) return !net_in().menu;
  if (GameSettings::phone) return _controls.captured();
  // Headless, the input state has no system hold to report and follows the capture asked for.
  return _controls.captured() && Input::get().is_pointer_held();
}

void Player::capture_mouse() {
  if (!GameSettings::phone && !is_remote()) Input::get().set_pointer_captured(true);
  _controls.set_captured(true);
}

void Player::release_mouse() {
  if (!GameSettings::phone && !is_remote()) Input::get().set_pointer_captured(false);
  _controls.set_captured(false);
}

// ---- what others read ------------------------------------------------------------------------

bool Player::is_scoped() const {
  return !melee_on() && Guns::is_valid(current()) && weapon().scoped() && ads() > 0.85f;
}

void Player::add_shake(float amount) {
  _look.add_shake(amount);
}

SpatialNode* Player::target_cam() const {
  return _cam;
}

ActiveRagdoll* Player::target_body() const {
  return body();
}

void Player::set_arms_view(bool on) {
  // 1.
  if (net_view() || is_remote() || bool(view()) == on) return;
  // 2.
  _embodiment.ask_arms(on);
  _arm_katana(false);
  if (on) {
    // 3. The body and its gun go at once: no corpse is left.
    if (PlayerBody* b = body()) {
      if (WeaponPickup* g = b->gun.get()) g->free_later();
      b->free_later();
    }
    _embodiment.let_go();
    set_collision_layer(LAYER);
    set_collision_mask(MASK);
    set_velocity(glm::vec3(0.0f));
    _embodiment.take_arms(std::make_unique<PlayerArms>(*this));
    if (_melee) _melee->rest = Melee::IDLE_ARMS;
  } else {
    // 4.
    view()->remove();
    _embodiment.drop_arms();
    if (_melee) _melee->rest = Melee::IDLE[0];
    if (_holder) {
      _holder->set_transform(Transform3D());
      _holder->set_visible(true);
    }
  }
  // 5.
  _look.level_roll();
  if (_head) {
    _head->set_position({0.0f, HEAD_Y, 0.0f});
    _head->set_rotation({pitch(), 0.0f, 0.0f});
  }
  // 6. The katana's view model is made for the new embodiment (with hands for "ARMS").
  if (_melee && _holder) {
    if (SpatialNode* old = _melee->model.get()) {
      old->free_later();
      SpatialNode* m = _holder->add_child(Melee::build_model(_melee->index, view() != nullptr));
      _melee->model = Handle<SpatialNode>(m);
      _melee->_show_blood();
    }
  }
  // 7.
  _look.restart_eye();
  _loadout.stop_reload();
  _select(current());
  // 8. A living player's body comes at the next tick where the capsule stands; a dead one's
  // with the respawn.
  _embodiment.set_body_due(!on && !dead());
  // 9.
  hud_changed.emit();
}

const WeaponRecord& Player::weapon() const {
  static const GunBuild kAsItComes;
  return Guns::weapon(current(),
                      Guns::is_valid(current()) ? _loadout.builds()[size_t(current())] : kAsItComes);
}

int Player::_mag() const {
  return Guns::is_valid(current()) ? weapon().mag : 0;
}

// ---- placing and turning ---------------------------------------------------------------------

void Player::set_look(float new_yaw, float new_pitch) {
  if (!std::isfinite(new_yaw) || !std::isfinite(new_pitch)) return;
  _look.set_look(new_yaw, new_pitch);
  set_rotation({0.0f, yaw(), 0.0f});
  if (_head) _head->set_rotation({pitch(), 0.0f, 0.0f});
}

void Player::place_at(const glm::vec3& pos) {
  // A driven body goes along, every part by the same offset.
  if (PlayerBody* b = body()) b->shift_by(pos - global_position());
  set_global_position(pos);
  reset_interpolation();
  // The eye track starts over where the player now stands.
  _look.restart_eye();
  if (_cam) _cam->set_position(glm::vec3(0.0f));
}

glm::vec3 Player::flat_forward() const {
  return {-std::sin(yaw()), 0.0f, -std::cos(yaw())};
}

glm::vec3 Player::view_forward() const {
  const float c = std::cos(pitch());
  return {-std::sin(yaw()) * c, std::sin(pitch()), -std::cos(yaw()) * c};
}
