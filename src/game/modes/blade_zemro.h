#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/player/player_body.h"
#include "game/weapons/katana_hold.h"
#include "game/weapons/melee.h"
#include "game/weapons/melee_wielder.h"
#include "platform/random/rng.h"
#include "platform/scene/handle.h"
#include "platform/scene/signal.h"

class RagdollPhysiology;
class SpatialNode;

/// A ragdoll that fights with a katana held in both hands: a driven `PlayerBody` whose controls a
/// small melee mind of its own writes every physics tick (walk up to the target, turn to it,
/// swing side or overhead), holding a physical katana as the player's body does, and the
/// wielder of its own swing model. It has no fear: it never flees, hides or picks up guns; its
/// body still bleeds, falls, faints and dies. The player can take it over.
class BladeZemro : public PlayerBody, public MeleeWielder {
 public:
  /// s between route plans.
  static constexpr float PATH_T = 0.35f;
  /// m: sprint while the target is farther than this.
  static constexpr float WALK_NEAR = 3.2f;
  /// m of striking reach (horizontal, chest to target), and where reach is left.
  static constexpr float REACH = 1.45f;
  static constexpr float LEAVE = 1.9f;
  /// m of reach for a low target: a point lower than LOW_H above the ground.
  static constexpr float REACH_LOW = 0.8f;
  static constexpr float LOW_H = 0.6f;
  /// In reach but farther than this share of the reach, the fighter steps in at half pace.
  static constexpr float CLOSE_IN = 0.8f;
  static constexpr glm::vec2 STEP_IN{0.0f, -0.5f};
  static constexpr glm::vec2 FORWARD{0.0f, -1.0f};
  /// s in reach before the first swing.
  static constexpr float WINDUP = 0.3f;
  /// s of random pause after a swing's end.
  static constexpr float SWING_GAP_MIN = 0.35f;
  static constexpr float SWING_GAP_MAX = 0.9f;
  /// rad: no swing starts while the view is this far or farther off the wanted heading.
  static constexpr float SWING_AIM = 0.35f;
  /// Share of side swings; the rest are overhead.
  static constexpr float SIDE_SHARE = 0.6f;
  /// rad/s of turning out of reach and in reach.
  static constexpr float TURN = 5.0f;
  static constexpr float FIGHT_TURN = 7.0f;
  /// rad/s at which the view pitch levels out of reach.
  static constexpr float PITCH_LEVEL = 2.0f;
  /// s lying before asking to get up.
  static constexpr float UP_WAIT = 1.2f;
  /// rad, the view pitch range in reach, and the lowest pitch for a low target.
  static constexpr float AIM_PITCH_LO = -0.9f;
  static constexpr float AIM_PITCH_HI = 0.35f;
  static constexpr float LOW_PITCH = -1.25f;
  /// m: the pitch's horizontal run is never taken as shorter (a target right at the chest).
  static constexpr float PITCH_RUN_MIN = 0.3f;
  /// m: allies this near are ignored by the blade.
  static constexpr float ALLY_R = 4.0f;
  /// m: a route point this near is passed.
  static constexpr float WAYPOINT = 0.6f;
  /// m: a goal moved farther than this is planned anew.
  static constexpr float REPLAN_MOVE = 1.0f;
  /// m: a route point this near leaves the heading as it is.
  static constexpr float HEADING_NEAR = 0.05f;
  /// m: team fighters look for enemies within this distance.
  static constexpr float ENGAGE = 15.0f;
  /// s between enemy choices.
  static constexpr float FOE_T = 0.5f;
  /// m added to the distance of a downed or unconscious enemy.
  static constexpr float FOE_DOWN = 6.0f;
  /// m: the fighter stops this near its objective.
  static constexpr float OBJ_NEAR = 1.2f;
  /// m a target seen through a walk target's camera lies below it (its chest).
  static constexpr float CAM_DROP = 0.3f;
  /// s since the last strike at start.
  static constexpr float NO_TARGET_T = 99.0f;
  /// The melee index of the katana.
  static constexpr int KATANA_INDEX = 0;

  BladeZemro();
  ~BladeZemro() override;

  /// Raised on every cut of a ragdoll: whether it is dead after the cut. Nothing listens.
  Signal<bool> hit_confirmed;
  /// Every start, strike, stop and end of a swing, for those who watch one (the probe).
  Signal<const SwingReport&> swung;

  /// Whether a target `flat` m away (horizontally) is in reach, given whether it was and
  /// whether it is low.
  static bool in_reach(bool was_in, float flat, bool low);
  /// The next swing: "side" by `SIDE_SHARE`, else "over".
  static Melee::Swing pick_swing(Rng& rng);
  /// s from a swing's start until the next may start: its end plus a random pause.
  static float swing_pause(Melee::Swing kind, Rng& rng);

  /// Into the player's hands (the katana put away; the player takes its own) or back to the
  /// mind (facing its heading, level view, a new katana taken into the hands).
  void take_over(bool on) override;
  /// The player holds this body.
  bool in_players_hands() const override { return possessed; }

  // ---- the wielder
  Fields melee_fields() override;
  /// The body's parts and gun, the katana and the parts of allies within `ALLY_R`; built at
  /// most once per physics tick.
  const std::vector<const PhysicsBody*>& own_rids() const override;
  /// Plays at the eye.
  void _sound(const std::string& name, float volume_db = 0.0f, float pitch = 1.0f) override;
  void add_shake(float amount) override { (void)amount; }
  void _swing_event(const SwingReport& report) override { swung.emit(report); }

  /// The eye node: its frame carries the katana's poses, sweeps and trail.
  SpatialNode* cam = nullptr;
  /// The swing model, made at entry with the katana model.
  std::unique_ptr<Melee> melee;
  /// The physical katana and its hand joints.
  KatanaHold katana;
  /// The view kick the swing model adds to; nothing reads it.
  glm::vec2 recoil{0.0f};
  Handle<RagdollPhysiology> last_target;
  float last_target_t = NO_TARGET_T;
  /// The mind chooses targets and objectives; off, the fighter stands holding its katana.
  bool mind_on = true;
  bool possessed = false;
  /// A team fighter's current enemy and the time to its next choice.
  Handle<ActiveRagdoll> foe;
  float _foe_t = 0.0f;
  std::vector<glm::vec3> _route;
  float _route_t = 0.0f;
  std::optional<glm::vec3> _route_goal;
  /// The target is within striking reach (with hysteresis).
  bool _in_reach = false;
  /// s in reach.
  float _squared_t = 0.0f;
  /// s until the next swing may start.
  float _swing_cd = 0.0f;
  /// s lying (DOWN).
  float _down_t = 0.0f;
  Rng _mind_rng;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void tick(double dt) override;
  void frame_update(double dt) override;

 private:
  // The mind (blade_zemro_mind.cpp).
  void _mind_step(float dt);
  /// Walking up to the target, turning, pitching and swinging.
  void _fight(const glm::vec3& target, float dt);
  void _walk_to_objective(const glm::vec3& goal, float dt);
  /// The point to strike at, or none.
  std::optional<glm::vec3> _target_point(float dt);
  ActiveRagdoll* _choose_foe() const;
  /// The next point to walk to on the way to `goal`.
  glm::vec3 _next_step(const glm::vec3& goal, float dt);
  void _plan_route(const glm::vec3& from, const glm::vec3& goal);
  /// Places the eye node at the eye, turned by the view.
  void _place_eye();

  // The katana (blade_zemro_katana.cpp).
  void _katana_tick(float dt);
  /// A katana in the hands at the end of the frame, unless there is one or the fighter is dead.
  void _arm_katana();
  void _put_katana_away();
  void _drop_katana();
  Transform3D _katana_wanted() const;
  void _build_rids() const;

  bool _arming = false;
  mutable std::vector<const PhysicsBody*> _rids;
  mutable uint64_t _rids_tick = UINT64_MAX;
};
