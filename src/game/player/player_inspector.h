#pragma once
#include "game/player/player.h"

/// The one door through which tests and the probe set up and read what no one can reach in a
/// player: the state its parts keep to themselves. Game code never uses it; it goes through the
/// player's own calls. Each accessor is named for the field it opens (without its underscore).
class PlayerInspector {
 public:
  // ---------------------------------------------------------------- the view
  static float& yaw(Player& p) { return p._look._yaw; }
  static float& pitch(Player& p) { return p._look._pitch; }
  static float& ads(Player& p) { return p._look._ads; }
  static glm::vec2& recoil(Player& p) { return p._look._recoil; }
  static float& shake(Player& p) { return p._look._shake; }
  static float& breath(Player& p) { return p._look._breath; }
  static Rng& rng(Player& p) { return p._rng; }

  // ---------------------------------------------------------------- the weapons
  static int& current(Player& p) { return p._loadout._current; }
  static bool& melee_on(Player& p) { return p._loadout._melee_on; }
  static std::array<int, Player::GUN_COUNT>& ammo(Player& p) { return p._loadout._ammo; }
  static float& cooldown(Player& p) { return p._loadout._cooldown; }
  static float& reloading(Player& p) { return p._loadout._reloading; }
  static int& grenades(Player& p) { return p._loadout._grenades; }
  static int& c4s(Player& p) { return p._loadout._c4s; }
  static Handle<RagdollPhysiology>& last_target(Player& p) { return p._loadout._last_target; }
  static float& last_target_t(Player& p) { return p._loadout._last_target_t; }

  // ---------------------------------------------------------------- the health
  static float& health(Player& p) { return p._vitals._health; }
  static bool& dead(Player& p) { return p._vitals._dead; }
  static bool& no_respawn(Player& p) { return p._vitals._no_respawn; }
  /// s since the last damage.
  static float hurt_t(const Player& p) { return p._vitals._hurt_t; }

  // ---------------------------------------------------------------- the embodiment
  static bool& body_due(Player& p) { return p._embodiment._body_due; }
  /// The physical katana, to put into a body's hands without a swing.
  static KatanaHold& katana(Player& p) { return p._embodiment._katana; }

  // ---------------------------------------------------------------- the LAN remote
  static std::string& net_name(Player& p) { return p._remote._name; }
  static glm::vec3& net_eye(Player& p) { return p._remote._eye; }
};
