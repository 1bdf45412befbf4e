#pragma once
#include <array>

#include "game/core/gun_build.h"
#include "platform/scene/handle.h"

class RagdollPhysiology;
struct WeaponRecord;

/// What the player holds and carries: the gun in hand or the katana, each gun's magazine and
/// build, the clocks of the shot, the reload, the pump or bolt cycle, the kick and the throws,
/// the frag grenades and C4 charges left, and the ragdoll its last shot or strike hit.
class PlayerLoadout {
 public:
  static constexpr int GUN_COUNT = 6;
  using Builds = std::array<GunBuild, GUN_COUNT>;
  /// s between kicks.
  static constexpr float KICK_CD = 0.6f;
  /// s of the cooldown shared by grenade and C4.
  static constexpr float THROW_CD = 0.8f;
  /// s after a pull that stops the shell loading.
  static constexpr float PUMP_STOP_CD = 0.2f;
  /// s after the click of an empty magazine.
  static constexpr float DRY_CD = 0.25f;
  /// s, the shortest pump or bolt cycle, and how much shorter than the rate of fire it is.
  static constexpr float CYCLE_MIN = 0.2f;
  static constexpr float CYCLE_LESS = 0.15f;
  /// The cycle value that sounds the action.
  static constexpr float CYCLE_SOUND = 0.75f;

  /// Fires the guns of `shared` (the class-level builds of the player).
  explicit PlayerLoadout(Builds& shared) : _builds(&shared) {}

  /// Gun index in hand (0..5).
  int current() const { return _current; }
  /// The katana is in hand instead of a gun.
  bool melee_on() const { return _melee_on; }
  /// Rounds in each gun's magazine, by gun index.
  const std::array<int, GUN_COUNT>& ammo() const { return _ammo; }
  /// s before the next shot may start.
  float cooldown() const { return _cooldown; }
  /// s left of the running reload; 0 = not reloading.
  float reloading() const { return _reloading; }
  /// Progress 1..0 of the pump or bolt cycle after a shot; 0 = none.
  float cycle() const { return _cycle; }
  /// s of kick cooldown.
  float kick_cd() const { return _kick_cd; }
  /// s of cooldown shared by grenade and C4.
  float grenade_cd() const { return _grenade_cd; }
  /// Frag grenades and C4 charges left; -1 = unlimited.
  int grenades() const { return _grenades; }
  int c4s() const { return _c4s; }
  /// "weapon_1" and "weapon_2" switch between gun and katana.
  bool blade_slot() const { return _blade_slot; }
  /// The builds this player uses: the class-level builds unless replaced.
  const Builds& builds() const { return *_builds; }
  /// The ragdoll last hit by a shot or strike of the player, or none.
  const Handle<RagdollPhysiology>& last_target() const { return _last_target; }
  /// s since `last_target` was hit.
  float last_target_t() const { return _last_target_t; }

  // ---- choosing
  /// Gun `index` (clamped into the catalogue) in hand; its reload and cycle end.
  void select(int index);
  /// The katana (true) or the gun in hand.
  void hold_melee(bool on) { _melee_on = on; }
  /// Gun `gun` holds `rounds` in its magazine.
  void load(int gun, int rounds) { _ammo[size_t(gun)] = rounds; }
  /// Gun `gun` is built as `build`.
  void set_build(int gun, const GunBuild& build) { (*_builds)[size_t(gun)] = build; }
  /// Six empty builds of this player's own: the shared builds stay untouched.
  void use_own_builds();
  void set_blade_slot(bool on) { _blade_slot = on; }
  void set_throwables(int frags, int charges);

  // ---- the shot
  /// One round of the gun in hand is fired: the cooldown runs for `w`'s rate, a pump or bolt
  /// gun starts its cycle.
  void fire(const WeaponRecord& w);
  /// No shot starts for `seconds` (a throw of the hands).
  void hold_fire(float seconds) { _cooldown = seconds; }
  /// The click of an empty magazine.
  void dry_fire() { _cooldown = DRY_CD; }
  /// A pull stops the shell loading of a pump gun.
  void stop_shells() {
    _reloading = 0.0f;
    _cooldown = PUMP_STOP_CD;
  }
  /// A reload of `seconds` starts.
  void start_reload(float seconds) { _reloading = seconds; }
  /// The reload under way, if any, ends unfinished.
  void stop_reload() { _reloading = 0.0f; }
  /// The pump or bolt cycle ends.
  void stop_cycle() { _cycle = 0.0f; }
  /// A LAN client's view takes the host's reload and cycle clocks (s left).
  void mirror_clocks(float reloading, float cycle) {
    _reloading = reloading;
    _cycle = cycle;
  }
  /// How a reload clock ran out in one tick.
  enum class Reloaded { NOT_YET, SHELL, MAGAZINE };
  /// The shot's cooldown and the reload of `w` run by `delta`: a pump gun takes one shell per
  /// reload time while the tube has room, any other gun its whole magazine at the end.
  Reloaded run_gun(float delta, const WeaponRecord& w);
  /// The cycle of `w` runs by `delta`; whether it passed the point that sounds the action.
  bool run_cycle(float delta, const WeaponRecord& w);
  /// The katana's cooldown runs by `delta`.
  void run_melee(float delta);
  /// The ragdoll hit by the last shot or strike, hit now.
  void mark_hit(RagdollPhysiology* target);
  /// What the katana's cuts write when they hit, borrowed for one of its calls.
  Handle<RagdollPhysiology>& last_target_for_melee() { return _last_target; }
  float& last_target_t_for_melee() { return _last_target_t; }

  // ---- the kick and the throws
  /// A kick starts unless the last one is still cooling down; whether it starts.
  bool start_kick();
  /// A grenade (or a C4 charge) is used unless the throw cools down or none is left; whether
  /// it is.
  bool use_grenade() { return _use_throwable(_grenades); }
  bool use_c4() { return _use_throwable(_c4s); }
  /// The kick's and the throws' cooldowns and the time since the last hit run by `delta`.
  void tick(float delta);

 private:
  friend class PlayerInspector;

  bool _use_throwable(int& count);

  int _current = 0;
  bool _melee_on = false;
  std::array<int, GUN_COUNT> _ammo{};
  float _cooldown = 0.0f;
  float _reloading = 0.0f;
  float _cycle = 0.0f;
  float _kick_cd = 0.0f;
  float _grenade_cd = 0.0f;
  int _grenades = -1;
  int _c4s = -1;
  bool _blade_slot = false;
  Builds* _builds;
  Builds _own_builds{};
  Handle<RagdollPhysiology> _last_target;
  float _last_target_t = 99.0f;
};
