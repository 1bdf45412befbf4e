// The driven body: creating it, arming it with the gun in hand, writing the drive record every
// physics tick, and the health that mirrors the body's.
#include <algorithm>
#include <cmath>
#include <memory>

#include "game/core/game.h"
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/player/player_body.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

// (m/s)^2 of waiting pushes below which they are left for later.
constexpr float PUSH_MIN2 = 0.01f;
// Of a push that the pelvis and the chest each take.
constexpr float PUSH_SHARE = 0.5f;
// Hit points on the 100 scale a mirrored fall must pass before it counts as damage.
constexpr float HURT_MIN = 0.5f;

}  // namespace

WeaponPickup* Player::_body_gun() const {
  const PlayerBody* b = body();
  WeaponPickup* g = b ? b->gun.get() : nullptr;
  return g && !g->is_queued_for_deletion() ? g : nullptr;
}

void Player::_spawn_body() {
  if (body() || net_view() || view() || !parent()) return;
  Scene* s = scene();
  if (!s || !is_ticking() || effective_process_mode() == ProcessMode::DISABLED) return;
  if (s->is_paused() || !can_process()) {
    // Not lost: it comes at the first tick after the pause.
    _embodiment.set_body_due(true);
    return;
  }
  auto made = std::make_unique<PlayerBody>();
  made->driven = true;
  made->own_view = !is_remote();
  made->set_position(global_position());
  made->set_rotation({0.0f, yaw(), 0.0f});
  made->view_yaw = yaw();
  made->view_pitch = pitch();
  Outfit outfit = made->outfit();
  outfit.shirt_override = shirt();
  made->set_outfit(outfit);
  made->set_team(team());
  PlayerBody* b = parent()->add_child(std::move(made));
  if (team() >= 0) b->add_to_group(RagdollBody::TEAM_PLAYERS);
  _embodiment.drive(b);
  b->picked_gun.connect(this, [this](WeaponPickup* g) { _take_pickup(g); });
  // From now on hits go to the body's parts.
  set_collision_layer(0);
  set_collision_mask(0);
  set_velocity(glm::vec3(0.0f));
  _look.restart_eye();
  _arm_body();
}

void Player::_arm_body() {
  // 1.
  PlayerBody* b = body();
  if (!b || b->is_dead() || (bare() && !melee_on())) return;
  // 2. The same gun in the same build stays, with its state.
  WeaponPickup* g = _body_gun();
  const GunBuild& build = _loadout.builds()[size_t(current())];
  if (g && !melee_on() && g->kind == current() && g->build == build) return;
  // 3. Any other gun vanishes: it is not left in the arena.
  if (b->gun.id() != ObjectId{}) {
    WeaponPickup* old = b->gun.get();
    b->_drop_gun();
    if (old) old->free_later();
  }
  // 4.
  if (!melee_on()) b->arm(current(), true, build);
  // 5.
  _arm_katana(melee_on());
}

void Player::_drive_body(float delta) {
  // 1. A body freed by another part while the player lived in it counts as its death: it
  // cannot be driven, hit or killed any more, so the player would be stuck. No corpse is left.
  PlayerBody* b = body();
  if (!b || b->is_queued_for_deletion()) {
    _embodiment.let_go();
    if (!dead() && !view()) {
      _vitals.mirror(0.0f);
      _die();
    }
    return;
  }
  // 2.
  const bool alive = !dead() && !b->is_dead();
  const bool live = alive && is_mouse_captured();
  b->move = alive ? _move_input() : glm::vec2(0.0f);
  b->sprint = _held("sprint");
  b->crouch = _held("crouch");
  b->view_yaw = yaw();
  b->view_pitch = pitch();
  // 3.
  if (alive && _tapped("jump")) {
    const std::string why = b->jump();
    if (!why.empty() && b->own_view) Game::get().log_event(_who() + " can't get up: " + why);
  }
  // 4.
  b->melee_grip.clear();
  _katana_tick(delta);
  b->hold_at = _swing_spot(*b);
  const bool free_hands = live && !melee_on();
  b->want_hand.l = free_hands && _held("grab");
  b->want_hand.r = false;
  b->aim_down = free_hands && _held("aim");
  b->raise_lying = free_hands && (_held("aim") || _held("fire"));
  b->lowered = reloading() > 0.0f;
  b->ads = free_hands ? ads() : 0.0f;
  b->gun_rounds = ammo()[size_t(current())];
  // 5. A ragdoll's shove waits in `velocity` until it reaches the body here.
  const glm::vec3 v = velocity();
  if (glm::dot(v, v) > PUSH_MIN2) {
    const glm::vec3 push = v * (b->total_mass() * SHOVE_TAKE * PUSH_SHARE);
    if (RigidBody* pelvis = b->part(RagdollBody::PELVIS)) pelvis->apply_central_impulse(push);
    if (RigidBody* chest = b->part(RagdollBody::CHEST)) chest->apply_central_impulse(push);
    set_velocity(glm::vec3(0.0f));
  }
  // 6.
  if (const RigidBody* pelvis = b->part(RagdollBody::PELVIS)) {
    const glm::vec3 p = pelvis->global_position();
    set_global_position({p.x, std::min(b->ground_y(), p.y), p.z});
  }
  if (_head) _head->set_global_position(b->eye_point());
  // 7.
  _mirror_health();
}

void Player::_mirror_health() {
  PlayerBody* b = body();
  if (!b || dead()) return;
  const float most = b->max_health();
  const float h = most > 0.0f ? std::clamp(b->health() / most, 0.0f, 1.0f) * MAX_HEALTH : 0.0f;
  if (h < health() - HURT_MIN) {
    _vitals.mark_hurt();
    damaged.emit(health() - h);
    hud_changed.emit();
  }
  _vitals.mirror(h);
  if (!b->is_dead()) return;
  // The body stays in the arena as a corpse among the others.
  _vitals.mirror(0.0f);
  _arm_katana(false);
  b->add_to_group("npc");
  _embodiment.keep_corpse(b);
  _embodiment.let_go();
  _die();
}

std::optional<glm::vec3> Player::_swing_spot(const PlayerBody& b) {
  // Kept from the start of a swing while the body stands and no walking is asked, so that a run
  // of swings does not carry the body off by what each throws it; walking, a fall or a push
  // farther than a swing's throw lets the spot go.
  const RigidBody* pelvis = b.part(RagdollBody::PELVIS);
  const bool standing = b.state() == RagdollBody::State::STAND && glm::length(b.move) <= 1e-4f;
  if (!pelvis || !standing || !melee_on() || !_melee) {
    _embodiment.let_spot_go();
    return std::nullopt;
  }
  return _embodiment.keep_spot(pelvis->global_position(), _melee->busy());
}
