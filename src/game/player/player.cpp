#include "game/player/player.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "game/health/ragdoll_physiology.h"
#include "game/shell/game.h"
#include "game/shell/game_settings.h"
#include "game/shell/sfx.h"
#include "game/weapons/calibers.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "platform/input/input.h"
#include "platform/physics/capsule_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera_3d.h"

std::array<GunBuild, Player::GUN_COUNT> Player::builds;

Player::Player() : CharacterBody("Player") {
  for (int i = 0; i < GUN_COUNT; ++i) ammo[size_t(i)] = Guns::weapon(i, builds[size_t(i)]).mag;
}

Player::~Player() = default;

void Player::on_enter_tree() {
  CharacterBody::on_enter_tree();
  add_to_group("player");
  set_collision_layer(LAYER);
  set_collision_mask(MASK);
  if (!_built) _build();
  capture_mouse();
}

void Player::_build() {
  _built = true;
  auto* shape = make_child<CollisionShape>(std::make_shared<CapsuleShape>(RADIUS, HEIGHT), "Capsule");
  shape->set_position({0, HEIGHT * 0.5f, 0});
  cam = make_child<Camera3D>("Camera");
  cam->fov_deg = GameSettings::fov;
  cam->set_position({0, EYE_HEIGHT, 0});
  melee = std::make_unique<Melee>(*this);
  if (arms_view && !net_view) set_arms_view(true);
  set_ticking(true);
  set_input_handling(true);
  yaw = rotation().y;
  _apply_look();
}

void Player::release_mouse() {
  if (!GameSettings::phone) Input::get().set_pointer_captured(false);
}

void Player::capture_mouse() {
  if (!GameSettings::phone) Input::get().set_pointer_captured(true);
}

bool Player::is_scoped() const {
  return !melee_on && Guns::is_valid(current) && weapon().scoped() && ads > 0.85f;
}

void Player::set_build(int index, const GunBuild& build) {
  if (!Guns::is_valid(index)) return;
  builds[size_t(index)] = build;
  ammo[size_t(index)] = Guns::weapon(index, build).mag;
  // The gun in hand is read from `builds`, so it is refitted already; a reload of the old
  // magazine has nothing left to finish.
  if (index == current) reloading = 0.0f;
}

int Player::_mag() const {
  return Guns::is_valid(current) ? weapon().mag : 0;
}

std::vector<const PhysicsBody*> Player::own_rids() const {
  return {this};
}

void Player::set_arms_view(bool on) {
  if (net_view || (view != nullptr) == on) return;
  if (on) {
    view = make_child<Node>("ViewArms");
  } else {
    view->free_later();
    view = nullptr;
  }
}

ActiveRagdoll* Player::shown_body() const {
  return nullptr;
}

const WeaponRecord& Player::weapon() const {
  static const GunBuild kAsItComes;
  return Guns::weapon(current, Guns::is_valid(current) ? builds[size_t(current)] : kAsItComes);
}

void Player::bullet_hit_player(const glm::vec3&, const glm::vec3&, const CaliberRecord& cal) {
  take_damage(cal.damage);
}

void Player::take_damage(float amount) {
  if (dead || amount <= 0.0f) return;
  health = std::max(0.0f, health - amount);
  damaged.emit(amount);
  if (health <= 0.0f) {
    dead = true;
    _respawn_t = RESPAWN_TIME;
  }
}

void Player::respawn() {
  dead = false;
  health = MAX_HEALTH;
  _vy = 0.0f;
  set_velocity(glm::vec3(0.0f));
  set_global_position(spawn_point);
  for (int i = 0; i < GUN_COUNT; ++i) ammo[size_t(i)] = Guns::weapon(i, builds[size_t(i)]).mag;
}

void Player::set_look(float new_yaw, float new_pitch) {
  yaw = new_yaw;
  pitch = std::clamp(new_pitch, -PITCH_LIMIT, PITCH_LIMIT);
  _apply_look();
}

glm::vec3 Player::flat_forward() const {
  return {-std::sin(yaw), 0.0f, -std::cos(yaw)};
}

glm::vec3 Player::view_forward() const {
  const float c = std::cos(pitch);
  return {-std::sin(yaw) * c, std::sin(pitch), -std::cos(yaw) * c};
}

void Player::_apply_look() {
  set_rotation({0.0f, yaw, 0.0f});
  if (cam) cam->set_rotation({pitch, 0.0f, 0.0f});
}

void Player::input(InputEvent& event) {
  if (event.type != InputEventType::MOUSE_MOTION || inputs_blocked || dead) return;
  if (!Input::get().is_pointer_captured()) return;
  const float k = LOOK_PER_PIXEL * GameSettings::mouse_sens;
  set_look(yaw - event.relative.x * k, pitch - event.relative.y * k);
}

void Player::tick(double dt) {
  const float delta = float(dt);
  last_target_t += delta;
  if (dead) {
    if (!no_respawn) {
      _respawn_t = std::max(0.0f, _respawn_t - delta);
      if (_respawn_t <= 0.0f) respawn();
    }
    return;
  }
  _move(delta);
  _weapon_inputs(delta);
}

void Player::_move(float dt) {
  const ActionMap& a = Input::get().actions();
  glm::vec2 in{0.0f};
  if (!inputs_blocked) {
    in.x = a.strength("move_right") - a.strength("move_left");
    in.y = a.strength("move_forward") - a.strength("move_back");
  }
  if (glm::length(in) > 1.0f) in = glm::normalize(in);
  const float speed = !inputs_blocked && a.is_pressed("crouch")   ? CROUCH_SPEED
                      : !inputs_blocked && a.is_pressed("sprint") ? SPRINT_SPEED
                                                                  : WALK_SPEED;
  const glm::vec3 fwd = flat_forward();
  const glm::vec3 right{-fwd.z, 0.0f, fwd.x};
  const glm::vec3 wish = (fwd * in.y + right * in.x) * speed;
  glm::vec3 v = velocity();
  glm::vec3 vh{v.x, 0.0f, v.z};
  const glm::vec3 dv = wish - vh;
  const float step = ACCEL * dt;
  vh += glm::length(dv) > step ? glm::normalize(dv) * step : dv;
  if (is_on_floor()) {
    _vy = 0.0f;
    if (!inputs_blocked && a.is_just_pressed("jump")) _vy = JUMP_SPEED;
  } else {
    _vy -= PhysicsWorld::GRAVITY * dt;
  }
  set_velocity({vh.x, _vy, vh.z});
  move_and_slide(dt);
  _vy = velocity().y;
}

void Player::_weapon_inputs(float dt) {
  const ActionMap& a = Input::get().actions();
  const bool live = !inputs_blocked;
  if (live && a.is_just_pressed("weapon_1")) melee_on = false;
  if (live && a.is_just_pressed("weapon_2") && blade_slot) melee_on = true;
  const bool aiming = live && a.is_pressed("aim") && !melee_on;
  ads = std::clamp(ads + (aiming ? ADS_RATE : -ADS_RATE) * dt, 0.0f, 1.0f);
  if (reloading > 0.0f) {
    reloading = std::max(0.0f, reloading - dt);
    if (reloading <= 0.0f) ammo[size_t(current)] = _mag();
  }
  if (melee_on || !live || !Guns::is_valid(current)) return;
  if (a.is_just_pressed("reload") && reloading <= 0.0f && ammo[size_t(current)] < _mag())
    reloading = RELOAD_TIME;
  if (a.is_just_pressed("fire") && reloading <= 0.0f && ammo[size_t(current)] > 0) --ammo[size_t(current)];
  const bool holding = is_scoped() && a.is_pressed("sprint");
  breath = std::clamp(breath + (holding ? -BREATH_USE : BREATH_REGAIN) * dt, 0.0f, 1.0f);
}

// ---------------------------------------------------------------- the katana's wielder

MeleeWielder::Fields Player::melee_fields() {
  return {this, cam, recoil, last_target, last_target_t, hit_confirmed};
}

void Player::_sound(const std::string& name, float volume_db, float pitch_k) {
  Sfx::get().play(name, volume_db, pitch_k);
  const glm::vec3 head = cam ? cam->global_position() : global_position();
  Game::get().net_fx("sfx", nlohmann::json::array({name, {head.x, head.y, head.z}, volume_db, pitch_k}));
}

void Player::add_shake(float amount) {
  shake = std::clamp(std::max(shake, amount), 0.0f, 1.5f);
}

void Player::blade_hit_player(const glm::vec3&, const glm::vec3&) {
  take_damage(RagdollPhysiology::BLADE.damage);
}
