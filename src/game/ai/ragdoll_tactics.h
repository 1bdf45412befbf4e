#pragma once
#include <optional>

#include "game/ai/ragdoll_gun.h"

/// Where a threatened ragdoll goes: into hiding behind cover (or away when no cover will do), and
/// how it hides there: crouched, peeking now and then, ducking back when it is seen, and leaving
/// once it has calmed down. Fighting positions, the fight itself, hunting and battle orders are
/// neutral here for the layers that build them.
class RagdollTactics : public RagdollGun {
 public:
  /// Search limit (m of path plus penalty) for a hiding spot.
  static constexpr float COVER_RUN = 32.0f;
  /// Pace (m/s) and stop radius (m) of the run to a hiding spot: a run, ending close to the box.
  static constexpr float COVER_RUN_SPEED = 2.0f;
  static constexpr float COVER_RUN_STOP = 0.35f;
  /// Asked to hide again within this of the best spot, a hider stays where it is (m).
  static constexpr float COVER_SAME_SPOT = 0.7f;
  /// s a hider stays before it may calm down, drawn when it takes cover and when it ducks back.
  static constexpr float COVER_STAY_T[2] = {5.0f, 10.0f};
  static constexpr float DUCK_STAY_T[2] = {5.0f, 8.0f};
  /// s of one peek, and s until the next one.
  static constexpr float PEEK_LEN[2] = {0.8f, 1.4f};
  static constexpr float PEEK_GAP[2] = {2.5f, 5.0f};
  /// Crouch weights: a peek starts only from deeper than PEEK_FROM; an unarmed peek rises to
  /// PEEK_RISE; hiding sinks to 1. Rates per second.
  static constexpr float PEEK_FROM = 0.75f, PEEK_RISE = 0.25f;
  static constexpr float RUN_UNCROUCH = 3.0f, PEEK_RISE_RATE = 3.5f, HIDE_SINK_RATE = 2.5f;
  /// A hider seen while it peeks: its alert, and the flinch of the duck.
  static constexpr float DUCK_ALERT = 8.0f, DUCK_FLINCH = 0.5f;
  /// Cover is blown when, at a scan, the hider is alert beyond this and crouched beyond
  /// BLOWN_CROUCH, not peeking, and the threat sees its chest.
  static constexpr float BLOWN_ALERT = 1.0f, BLOWN_CROUCH = 0.7f;
  /// Calm enough to leave cover: no shot heard for CALM_QUIET s, fear under the cover fear plus
  /// CALM_FEAR; then the idle timer gets CALM_IDLE s.
  static constexpr float CALM_QUIET = 8.0f, CALM_FEAR = 0.1f, CALM_IDLE = 2.0f;
  /// The most fear at which a ragdoll without a team fights, and a team fighter's by
  /// personality (COWARD, AGGRESSIVE, CURIOUS): the battle is its trade.
  static constexpr float FIRE_FEAR = 0.6f;
  static constexpr float TEAM_FIRE_FEAR[3] = {0.45f, 0.85f, 0.7f};

  /// Hides from the threat (`threat`, else the remembered one): behind the best cover, else at
  /// a flee spot, else where it stands. Without a threat it stays in COVER where it is.
  virtual void _seek_cover(std::optional<glm::vec3> threat = std::nullopt);
  /// One think step of the rules of a ragdoll in COVER: running there, then hiding.
  void _cover_rules(float delta);

  // The fighting, hunting and capture layers' operations; neutral until they are built.
  /// Takes a firing position from the threat within `reach`; false: none held or reached.
  virtual bool _take_position(std::optional<glm::vec3> threat = std::nullopt, float reach = 20.0f) {
    (void)threat, (void)reach;
    return false;
  }
  /// Whether to fight where it stands.
  virtual bool _fight_here() { return false; }
  virtual void _stand_and_fight() {}
  virtual void _update_fight(float delta) { (void)delta; }
  virtual void _start_hunt() {}
  virtual void _update_hunt(float delta) { (void)delta; }
  virtual void _hunt_intel(float delta) { (void)delta; }
  /// Fit to hunt: armed, legs fit, not wounded, fear at most FIRE_FEAR, and a watched target
  /// that exists and is not dead.
  virtual bool _hunt_fit() const;
  virtual void _start_capture() {}
  virtual void _update_capture(float delta) { (void)delta; }
  /// Fit for the objective (the layer that holds the objective answers); false here.
  virtual bool _obj_fit() const { return false; }
  /// The most fear at which the ragdoll still fights: FIRE_FEAR without a team, else by
  /// personality.
  float _fire_fear() const;
  /// The battle order is to hold where it is.
  virtual bool _holding_order() const { return false; }

  float cover_time() const { return _cover_t; }
  float peek_time() const { return _peek_t; }

  float _idle_t = 1.0f;  ///< s to the next idle decision in WANDER

 protected:
  float _hunt_unseen_t = 0.0f;  ///< s the target of a hunter or fighter has been out of view
  bool _order_new = false;      ///< a battle order waits to be taken up
  float _fight_lost_t = 0.0f;   ///< s without a target in a fight

 private:
  /// On the way to cover: standing up to run.
  void _cover_running(float delta);
  /// At the spot: crouching, peeking, ducking back, blown cover and calming down.
  void _cover_hiding(float delta);
  void _peek(float delta);
  bool _calm() const;

  float _cover_t = 0.0f;        ///< s before a hider may go back to wandering
  float _peek_t = 0.0f;         ///< s to the next peek
  float _peek_duration = 0.0f;  ///< s the peek under way still lasts
  float _peek_fire_t = 0.0f;    ///< s of shooting within the peek under way
};
