#pragma once
#include <glm/glm.hpp>
#include <optional>

#include "platform/math/math_util.h"

class Rng;
struct WeaponRecord;

/// The view's own state: where it looks (yaw and pitch), the recoil that returns, the aim
/// weight, the shake, the breath that steadies a scope with the clock of its sway, the roll of
/// a fallen capsule, and the eye of the last two physics ticks that the camera blends along.
class PlayerView {
 public:
  /// Looking never takes the pitch past this (rad).
  static constexpr float PITCH_LIMIT = 1.5f;
  /// The pitch never passes this, not even by the climb of shots, so the view cannot flip.
  static constexpr float PITCH_MAX = kHalfPi - 0.02f;
  static constexpr float ADS_RATE = 6.0f;         ///< aim weight per second of real time
  static constexpr float ADS_RATE_SCOPED = 4.0f;  ///< with a scope
  static constexpr float RECOIL_RETURN = 7.0f;    ///< 1/s
  static constexpr float BREATH_USE = 1.0f / 4.0f;
  static constexpr float BREATH_REFILL = 1.0f / 3.0f;
  static constexpr float SWAY_HELD = 0.12f;    ///< amplitude while the breath is held
  static constexpr float SHAKE_MOST = 1.5f;    ///< the strongest shake
  static constexpr float SHAKE_FALL = 1.5f;    ///< per second
  static constexpr float SHAKE_ANGLE = 0.05f;  ///< rad at a shake of 1
  static constexpr float DEAD_ROLL = 0.6f;     ///< rad
  static constexpr float ROLL_RATE = 4.0f;     ///< 1/s

  /// View yaw about +Y (rad).
  float yaw() const { return _yaw; }
  /// View pitch (rad, up positive).
  float pitch() const { return _pitch; }
  /// Decaying view offset (rad): x adds to the pitch, y to the yaw.
  const glm::vec2& recoil() const { return _recoil; }
  /// Aim-down-sights weight 0..1.
  float ads() const { return _ads; }
  /// Camera shake strength 0..1.5.
  float shake() const { return _shake; }
  /// Breath left for steadying a scope, 0..1.
  float breath() const { return _breath; }
  /// s of real time since start: the clock of the scope sway.
  float time() const { return _time; }
  /// The eye of the previous and of the last physics tick (world).
  const glm::vec3& eye_prev() const { return _eye_prev; }
  const glm::vec3& eye_now() const { return _eye_now; }
  /// `eye_now` holds a valid eye.
  bool eye_set() const { return _eye_set; }

  /// Turns to this yaw and pitch (rad; the pitch clamped to `PITCH_LIMIT`); a non-finite angle
  /// turns nothing.
  void set_look(float yaw, float pitch);
  /// Turns by these angles (rad), the pitch kept within `PITCH_LIMIT`.
  void turn(float d_yaw, float d_pitch);
  /// Takes what a LAN remote's record says of its view, as it says it.
  void follow(std::optional<float> yaw, std::optional<float> pitch);
  /// Looks along `yaw`, level, with no recoil and no aim (a body taken over).
  void face(float yaw);
  /// The view kick of one shot of `w`: a returning recoil and a lasting climb of the pitch.
  void kick(const WeaponRecord& w, Rng& rng);
  /// Adds to the returning recoil (rad: x pitch, y yaw).
  void knock(const glm::vec2& by) { _recoil += by; }
  /// The recoil that the katana's cuts add to, borrowed for one of its calls.
  glm::vec2& recoil_for_melee() { return _recoil; }
  /// The shake grows to `amount` (a non-finite amount adds nothing).
  void add_shake(float amount);
  /// Aiming ends at once.
  void drop_aim() { _ads = 0.0f; }
  /// The head stands level again.
  void level_roll() { _roll = 0.0f; }

  // ---- one frame, in this order
  /// The clock of the sway runs by `rdelta` s of real time.
  void advance(float rdelta) { _time += rdelta; }
  /// The aim weight moves toward 1 when `wanted`, else toward 0, at the rate for a gun with or
  /// without a scope, times its handling.
  void aim(bool wanted, bool scope_in_hand, float handling, float rdelta);
  /// The recoil returns toward none.
  void return_recoil(float rdelta);
  /// The breath is held or refills (held only through a scope, while "sprint" is held and until
  /// it runs out); the scope's sway offset (rad: x yaw, y pitch), none without a scope.
  glm::vec2 breathe(bool scoped, bool sprint, float rdelta);
  /// The shake fades; a fresh offset (rad: x yaw, y pitch) drawn from `rng`.
  glm::vec2 shake_offset(float rdelta, Rng& rng);
  /// The roll of the head moves toward that of a fallen capsule (`fallen`) or level; the roll now.
  float roll(bool fallen, float rdelta);

  // ---- the eye track of the physics ticks
  /// The eye of this tick; the previous one becomes the last.
  void track_eye(const glm::vec3& eye);
  /// The track starts over at the next tick.
  void restart_eye() { _eye_set = false; }
  /// The eye blended `f` of the way from the previous tick's to the last's.
  glm::vec3 eye_between(float f) const { return glm::mix(_eye_prev, _eye_now, f); }

 private:
  friend class PlayerInspector;

  float _pitch = 0.0f;
  float _yaw = 0.0f;
  glm::vec2 _recoil{0.0f};
  float _ads = 0.0f;
  float _shake = 0.0f;
  float _breath = 1.0f;
  float _time = 0.0f;
  /// Breath ran out while holding it: it is not held again until "sprint" is let go.
  bool _breath_out = false;
  float _roll = 0.0f;
  glm::vec3 _eye_prev{0.0f};
  glm::vec3 _eye_now{0.0f};
  bool _eye_set = false;
};
