#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "game/core/gun_build.h"

class Player;

/// The state of one peer's own player, sent by the host to that peer with every snapshot
/// (`_s_me`): what the client's view shows of itself (health, weapon, ammunition, throwables,
/// its own body) and what its pause menu needs (the respawn waits).
///
/// The host builds it from the seated `Player` and the entity ids of his bodies; the client
/// reads it back through `from_json`, which refuses a record it cannot trust whole and clamps
/// every number into the range the player's fields hold, so a broken or hostile host can never
/// put a NaN or an index outside the six builds into the player.
struct LanPlayerState {
  /// s: the longest wait the record carries. "cw" is this while the player is dead (the wait
  /// is infinite then), and so is a respawn wait not known yet.
  static constexpr double MAX_WAIT = 999.0;
  /// The health scale.
  static constexpr double MAX_HEALTH = 100.0;
  /// The strongest view shake.
  static constexpr double MAX_SHAKE = 1.5;
  /// s: longer than any reload, and any cycle's value (1 to 0), so only nonsense is clamped.
  static constexpr double MAX_RELOAD = 60.0;
  /// Rounds of the largest magazine and throwables a life could hold, with room to spare.
  static constexpr int64_t MAX_ROUNDS = 999;
  static constexpr int64_t MAX_THROWABLES = 99;
  /// Gun kinds (the six builds); a "c" outside them refuses the whole record.
  static constexpr int64_t MAX_KIND = 5;
  /// Slots of a build, with room to spare: a longer "b" is refused.
  static constexpr size_t MAX_BUILD_ENTRIES = 16;

  float health = 100.0f;          ///< "h"
  bool dead = false;              ///< "d"
  float respawn_t = 0.0f;         ///< "rt", s until the automatic comeback
  int current = 0;                ///< "c", the gun kind in hand
  int ammo = 0;                   ///< "a", rounds in that gun's magazine
  std::optional<GunBuild> build;  ///< "b"; none when the client could not read it
  float reloading = 0.0f;         ///< "r", s of reload left
  float cycle = 0.0f;             ///< "cy", pump or bolt cycle 1 to 0
  int grenades = 0;               ///< "g"
  int c4s = 0;                    ///< "c4"
  float shake = 0.0f;             ///< "sh"
  uint32_t body = 0;              ///< "body", entity of the living body (0 none)
  uint32_t corpse = 0;            ///< "corpse", entity of the current corpse (0 none)
  uint32_t gun = 0;               ///< "gun", entity of the gun in the body's hands (0 none)
  bool melee_on = false;          ///< "m"
  float pulse = 0.0f;             ///< "pulse", heart-beat wave 0..1 of the body shown
  float wait = float(MAX_WAIT);   ///< "cw", s until a voluntary respawn

  /// The state of `p` on the host, with the entity ids of his living body, current corpse and
  /// held gun (0 for each missing) and his voluntary-respawn wait (s; capped at `MAX_WAIT`).
  static LanPlayerState of(const Player& p, uint32_t body, uint32_t corpse, uint32_t gun, double wait);

  /// The record with all seventeen keys.
  nlohmann::json to_json() const;
  /// The record a host sent, or none when it is not a record, a key is missing or of the
  /// wrong type, a number is not finite, "c" is no gun kind or an id is no whole 32-bit
  /// number. Numbers outside their ranges are clamped; a "b" that is no build leaves `build`
  /// empty (the client keeps its own); a missing "m" reads as false.
  static std::optional<LanPlayerState> from_json(const nlohmann::json& v);
};
