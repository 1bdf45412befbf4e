#pragma once
#include <array>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "game/core/calibers.h"
#include "game/core/enum_names.h"
#include "game/core/gun.h"
#include "game/core/gun_build.h"

/// One gun as fitted. Only `weapon` of `Guns` hands these out, and every reader shares them:
/// the catalogue row itself for a gun as it comes, the cached assembly for a fitted one. Keys
/// left optional stay absent until a part sets them; read them through the accessors below.
struct WeaponRecord {
  /// How the trigger is read and what follows a shot: "auto" fires while fire is held, the
  /// others once per press; "pump" and "bolt" cycle after each shot.
  enum class Action { AUTO, SEMI, PUMP, BOLT };
  static constexpr std::array<std::string_view, 4> ACTION_NAMES{"auto", "semi", "pump", "bolt"};
  static constexpr std::string_view name_of(Action a) { return enum_name(ACTION_NAMES, a); }
  static constexpr std::optional<Action> parse_action(std::string_view text) {
    return enum_parse<Action>(ACTION_NAMES, text);
  }

  Gun::Id id = Gun::PISTOL;            ///< the catalogue gun this is, or is fitted from
  std::string name;                    ///< `Gun::name_of(id)`: the key of slots, builds and holds
  const CaliberRecord* cal = nullptr;  ///< a shared constant of `Calibers`
  float rate = 0.0f;                   ///< s between two shots at least
  Action action = Action::SEMI;        ///< how the trigger is read
  int mag = 0;                         ///< magazine capacity (the shotgun's tube)
  int pellets = 1;                     ///< bullet rays per shot
  float spread = 0.0f;                 ///< rad, standard deviation on each cross axis
  float recoil = 0.0f;                 ///< rad of view kick per shot
  float reload = 0.0f;                 ///< s per reload (per shell for the player's pump gun)
  std::string sound;                   ///< the shot's sound name
  float aim_y = 0.0f;                  ///< m of the gun's origin below the eye when aimed
  std::optional<float> aim_z;          ///< m along the view when aimed; absent: the default
  std::optional<glm::vec3> hip;        ///< place in view space at the hip; absent: the default
  std::optional<float> hip_turn;       ///< rad of yaw at the hip; absent: 0
  std::optional<bool> scope;           ///< present: aiming ends in the scoped view
  glm::vec3 grip{0.0f};                ///< the firing hand, gun space
  glm::vec3 support{0.0f};             ///< the support hand, gun space
  float mass = 0.0f;                   ///< kg of the physical gun
  float kick = 0.0f;                   ///< impulse of each shot on the physical gun
  std::optional<float> handling;       ///< factor on the aim blend speed; absent: 1
  std::optional<float> loud;           ///< factor on the hearing distance; absent: 1
  std::optional<bool> shoulder;        ///< false: no shoulder stock; absent: true
  std::optional<float> scope_fov;      ///< degrees of the scoped view; absent: 12
  // Assembled records only.
  std::optional<int> base;  ///< the gun index
  GunBuild parts;           ///< the fitted slots in slot order, empty ids left out
  std::string key;          ///< the cache key; not empty marks a fitted gun

  static constexpr float DEFAULT_SCOPE_FOV = 12.0f;
  /// The sight distance before the eye (m) and the place at the hip (view space) of a record
  /// without "aim_z" or "hip".
  static constexpr float DEFAULT_AIM_Z = -0.25f;
  static constexpr glm::vec3 DEFAULT_HIP{0.18f, -0.17f, -0.285f};

  float handling_factor() const { return handling.value_or(1.0f); }
  float loudness() const { return loud.value_or(1.0f); }
  /// The shooter's shoulder takes a share of the kick; the Pistol never counts as shouldered.
  bool shouldered() const { return id != Gun::PISTOL && shoulder.value_or(true); }
  bool scoped() const { return scope.value_or(false); }
  float scope_fov_deg() const { return scope_fov.value_or(DEFAULT_SCOPE_FOV); }
  bool fitted() const { return !key.empty(); }

  /// Every key the record holds, absent ones left out, "cal" by its name.
  nlohmann::ordered_json to_json() const;
};
