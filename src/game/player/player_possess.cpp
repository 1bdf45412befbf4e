// Taking over a battle fighter's body and handing it back to its mind.
#include <algorithm>
#include <cstdio>

#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"

void Player::possess(ActiveRagdoll* fighter) {
  auto* b = dynamic_cast<PlayerBody*>(fighter);
  if (!b || b->is_dead() || b->is_queued_for_deletion() || !b->is_inside_tree()) {
    std::fprintf(stderr, "Player: possess refused: %s\n",
                 !fighter ? "no body"
                 : !b     ? "not a player's kind of body"
                          : "a dead or freed body");
    return;
  }
  if (body() == b) return;
  // The body driven until now goes back to its mind rather than being dropped half-driven.
  if (body()) release_body();
  // 1.
  if (PlayerBody* c = _embodiment.corpse()) c->show_head();
  _embodiment.forget_corpse();
  _arm_katana(false);
  // 2.
  _embodiment.set_team(b->team());
  _vitals.take_over();
  _controls.block(false);
  _embodiment.drive(b);
  // 3.
  b->take_over(true);
  b->remove_from_group("npc");
  b->add_to_group(RagdollBody::TEAM_PLAYERS);
  b->picked_gun.disconnect_all(this);
  b->picked_gun.connect(this, [this](WeaponPickup* g) { _take_pickup(g); });
  // The body ticks after the controller that drives it, as a body spawned beside it does.
  if (b->parent() == parent() && b->index_in_parent() < index_in_parent())
    parent()->move_child(b, index_in_parent());
  // 4.
  _look.face(b->facing());
  set_rotation({0.0f, yaw(), 0.0f});
  _loadout.hold_melee(false);
  _loadout.stop_reload();
  _loadout.stop_cycle();
  // 5. The gun in the fighter's hands stays its own until the player selects something.
  WeaponPickup* g = _body_gun();
  _embodiment.set_bare(!g);
  if (g) {
    _loadout.select(g->kind);
    _loadout.set_build(current(), g->build);
    _loadout.load(current(), std::clamp(g->ammo, 0, g->weapon().mag));
  }
  // 6.
  _vitals.mirror(b->max_health() > 0.0f ? std::clamp(b->health() / b->max_health(), 0.0f, 1.0f) * MAX_HEALTH
                                        : 0.0f);
  // 7. The battle may have parked the controller.
  set_collision_layer(0);
  set_collision_mask(0);
  set_velocity(glm::vec3(0.0f));
  set_ticking(true);
  set_frame_updating(true);
  set_input_handling(true);
  set_visible(true);
  add_to_group("player");
  if (const RigidBody* pelvis = b->part(RagdollBody::PELVIS)) set_global_position(pelvis->global_position());
  _look.restart_eye();
  if (_cam) _cam->make_current();
  capture_mouse();
  // 8.
  if (b->is_in_group("blade")) equip_melee(0);
  // 9.
  hud_changed.emit();
}

void Player::release_body() {
  PlayerBody* b = body();
  if (!b) return;
  _embodiment.let_go();
  const bool katana_in_hand = melee_on();
  _arm_katana(false);
  if (WeaponPickup* g = b->gun.get(); g && !g->is_queued_for_deletion()) {
    const int mag = g->weapon().mag;
    g->ammo = katana_in_hand ? mag : std::clamp(ammo()[size_t(current())], 0, mag);
    g->reserve = mag * (ActiveRagdoll::BATTLE_AMMO - 1);
  }
  b->take_over(false);
  b->remove_from_group(RagdollBody::TEAM_PLAYERS);
  b->add_to_group("npc");
  release_mouse();
}
