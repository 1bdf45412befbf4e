#pragma once
#include <glm/glm.hpp>

/// The capsule's hit points and the way back: the damage taken, the healing after a quiet
/// spell, death, the wait before the respawn and the place the player comes back at. A driven
/// body's health is the body's own; the player only mirrors it here.
class PlayerVitals {
 public:
  static constexpr float MAX_HEALTH = 100.0f;
  static constexpr float REGEN_DELAY = 5.0f;  ///< s
  static constexpr float REGEN_RATE = 8.0f;   ///< per s
  static constexpr float RESPAWN_T = 3.0f;    ///< s
  /// s; a clock this close to 0 has run out. Summed float ticks miss a time that is a whole
  /// number of ticks by a few microseconds, which would cost a whole tick more.
  static constexpr float TIME_EPS = 1e-4f;

  /// Hit points 0..100.
  float health() const { return _health; }
  /// Dead, waiting for the respawn.
  bool dead() const { return _dead; }
  /// Where the player comes back.
  const glm::vec3& spawn_point() const { return _spawn_point; }
  /// s since the last damage.
  float hurt_t() const { return _hurt_t; }
  /// s until the respawn.
  float respawn_t() const { return _respawn_t; }
  /// The player stays dead.
  bool no_respawn() const { return _no_respawn; }

  /// Loses `damage` hit points (never below 0); the quiet spell starts over.
  void take(float damage);
  /// The health a driven body shows, on the 100 scale.
  void mirror(float health) { _health = health; }
  /// A LAN client's view takes the host's word for its health, death and respawn wait.
  void mirror(float health, bool dead, float respawn_t) {
    _health = health;
    _dead = dead;
    _respawn_t = respawn_t;
  }
  /// A loss that counts as damage: the quiet spell starts over.
  void mark_hurt() { _hurt_t = 0.0f; }
  /// Dead from now on; the wait for the respawn starts.
  void die();
  /// Alive again at full health.
  void revive();
  /// A taken-over body: alive, and never coming back once it dies.
  void take_over();
  /// The wait for the respawn is over now.
  void end_wait() { _respawn_t = 0.0f; }
  void set_spawn_point(const glm::vec3& p) { _spawn_point = p; }
  /// One physics tick: the quiet spell and the wait run, and the capsule heals when `may_heal`
  /// after a quiet spell. Whether the wait is over and the player comes back now.
  bool step(float delta, bool may_heal);

 private:
  friend class PlayerInspector;

  float _health = MAX_HEALTH;
  bool _dead = false;
  glm::vec3 _spawn_point{0.0f};
  float _hurt_t = 99.0f;
  float _respawn_t = 0.0f;
  bool _no_respawn = false;
};
