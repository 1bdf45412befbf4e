// The player as the katana's wielder, and the player's own sounds.
#include <nlohmann/json.hpp>

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/player/player.h"
#include "platform/render/camera_3d.h"

MeleeWielder::Fields Player::melee_fields() {
  return {this,
          _cam,
          _look.recoil_for_melee(),
          _loadout.last_target_for_melee(),
          _loadout.last_target_t_for_melee(),
          hit_confirmed};
}

void Player::_sound(const std::string& name, float volume_db, float pitch_k) {
  const glm::vec3 head_at = _cam ? _cam->global_position() : global_position();
  if (is_remote()) {
    // The host hears a remote where it stands; `play_at` announces it to the peers.
    Sfx::get().play_at(name, head_at, volume_db, pitch_k);
  } else {
    Sfx::get().play(name, volume_db, pitch_k);
    Game::get().net_fx("sfx",
                       nlohmann::json::array({name, {head_at.x, head_at.y, head_at.z}, volume_db, pitch_k}));
  }
  sounded.emit(name, volume_db, pitch_k);
}
