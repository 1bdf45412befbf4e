// The player as the katana's wielder and as a target of blade fighters.
#include <nlohmann/json.hpp>

#include "game/health/ragdoll_physiology.h"
#include "game/player/player.h"
#include "game/shell/game.h"
#include "game/shell/sfx.h"
#include "platform/render/camera_3d.h"

MeleeWielder::Fields Player::melee_fields() {
  return {this, cam, recoil, last_target, last_target_t, hit_confirmed};
}

void Player::_sound(const std::string& name, float volume_db, float pitch_k) {
  Sfx::get().play(name, volume_db, pitch_k);
  const glm::vec3 head = cam ? cam->global_position() : global_position();
  Game::get().net_fx("sfx", nlohmann::json::array({name, {head.x, head.y, head.z}, volume_db, pitch_k}));
}

void Player::blade_hit_player(const glm::vec3&, const glm::vec3&) {
  take_damage(RagdollPhysiology::BLADE.damage);
}
