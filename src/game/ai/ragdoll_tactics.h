#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/ai/hunt_ring.h"
#include "game/ai/ragdoll_gun.h"

/// Where a threatened ragdoll goes: into hiding behind cover (or away when no cover will do), and
/// how it hides there: crouched, peeking now and then, ducking back when it is seen, and leaving
/// once it has calmed down; firing positions behind low cover and round corners, the fight where
/// it stands, and hunting the watched target from a shared ring; the battle's orders, and making
/// for an objective point and holding a spot on it.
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

  // The fighting and hunting operations.
  /// Takes a firing position from the threat within `reach`; false: none held or reached.
  virtual bool _take_position(std::optional<glm::vec3> threat = std::nullopt, float reach = 20.0f);
  /// Whether to fight where it stands: armed, not wounded, not too afraid, a target within
  /// FIGHT_CLOSE and no live grenade near.
  virtual bool _fight_here();
  virtual void _stand_and_fight();
  /// One think step of the fight: the position check, side-steps, orders, facing and its end.
  virtual void _update_fight(float delta);
  virtual void _start_hunt();
  /// One think step of the hunt: the ring, the swing round, the stages in, fighting or holding.
  virtual void _update_hunt(float delta);
  /// Refreshes where the hunted target is thought to be (every HUNT_INTEL s).
  virtual void _hunt_intel(float delta);
  /// Fit to hunt: armed, legs fit, not wounded, fear at most FIRE_FEAR, and a watched target
  /// that exists and is not dead.
  virtual bool _hunt_fit() const;
  /// The most fear at which the ragdoll still fights: FIRE_FEAR without a team, else by
  /// personality.
  float _fire_fear() const;

  float cover_time() const { return _cover_t; }
  float peek_time() const { return _peek_t; }

  float _idle_t = 1.0f;  ///< s to the next idle decision in WANDER
  static constexpr float FIGHT_LOST_IDLE = 0.5f;  ///< s of idle after a fight ends without a gun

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

  // ---------------------------------------------------------------- firing positions and the fight
 public:
  static constexpr float STEP_OUT_T = 0.2f;    ///< s of blocked muzzle before stepping aside
  static constexpr float STEP_OUT_MAX = 1.5f;  ///< most s spent on one side-step
  static constexpr float STEP_OUT_END = 0.12f; ///< m from the side-step's point that ends it
  static constexpr float FIRE_RUN = 20.0f;     ///< default search limit for a firing position
  static constexpr float FIRE_POS_LOOK = 2.0f; ///< s between firing-position checks
  /// Most extra score a firing position may cost over the nearest hiding spot.
  static constexpr float FIRE_DETOUR = 6.0f;
  /// Score beyond which a firing position is not worth leaving a close fight for.
  static constexpr float FIGHT_STEP = 2.5f;
  static constexpr float FIGHT_GRENADE = 10.0f;  ///< m round the chest a live grenade bars fighting
  static constexpr float FIRE_RUN_SPEED = 2.0f, FIRE_RUN_STOP = 0.35f;  ///< m/s and m of the run
  static constexpr float PEEK_SOON = 0.3f;  ///< s to the first peek at a new firing position
  /// Rates per second: the fighter rises, and closes this share of its turn to the target.
  static constexpr float FIGHT_UNCROUCH = 2.0f, FIGHT_TURN = 3.0f;
  static constexpr float FIGHT_LOST = 3.0f;    ///< s without a target that end a fight
  static constexpr float FIGHT_HIT = 0.3f;     ///< s since a hit within which a fighter may break off
  /// m beyond FIGHT_CLOSE at which a target no longer keeps a pushing order from its objective.
  static constexpr float ORDER_FAR = 2.0f;
  static constexpr float FIGHT_END_IDLE = 1.0f;  ///< s of idle after a fight ends in wandering
  // Hiding at a firing position.
  static constexpr float LEAN_PULL = 0.1f;     ///< m past the lean point per unit of lean
  static constexpr float LEAN_CREEP = 0.1f;    ///< m/s that `_lean_out` grows
  static constexpr float LEAN_OUT_MAX = 0.12f; ///< most `_lean_out` (m)
  static constexpr float HIPS_OUT = 0.12f;     ///< m from the lean point within which the hips are out
  static constexpr float LEANED = 0.95f;       ///< lean weight beyond which the body leans out
  static constexpr float LEAN_SLOW = 0.8f;     ///< lean weight at or below which a corner peek runs slow
  static constexpr float CORNER_PEEK_RATE = 0.25f;  ///< share of the rate a slow corner peek runs at
  static constexpr float PEEK_FIRE_MAX = 3.0f; ///< s of shooting a peek may hold out for
  static constexpr float PEEK_UNSTEADY = 0.3f; ///< share of that counted while the aim is unsteady
  static constexpr float PEEK_STEADY_W = 0.95f;///< aim weight above which the aim is steady
  static constexpr float PEEK_STEADY_ERR = 0.2617994f;  ///< rad (15 degrees) of steady aim error
  static constexpr float PEEK_KEEP = 0.1f;     ///< s a peek that sees its target is kept alive
  static constexpr float PEEK_END_FLINCH = 0.5f, PEEK_END_HIT = 0.5f;  ///< flinch and s since a hit
  static constexpr float PEEK_AGAIN[2] = {1.0f, 2.5f};  ///< s to the next peek of an armed hider
  static constexpr float PEEK_RELOAD = 0.3f;   ///< s after the reload the next peek waits
  static constexpr float CORNER_CROUCH = 0.0f; ///< a corner hider stands
  static constexpr float HUNT_LOST = 8.0f;     ///< s unseen before a hider goes back to the hunt
  static constexpr float OBJ_LOST = 4.0f;      ///< s unseen before a hider makes for its objective
  /// The hider leaves for the hunt or the objective only this long after a hit (s), with flinch
  /// under LEAVE_FLINCH and this long after a near miss (s).
  static constexpr float LEAVE_HIT = 3.0f, LEAVE_FLINCH = 0.5f, LEAVE_SHOT_AT = 0.55f;

  /// A live grenade or charge lies within FIGHT_GRENADE of the chest.
  bool _live_grenade_near() const;

  // What the fight shows (the probe and the overlay read these).
  float lean_out() const { return _lean_out; }
  const glm::vec3& step_out() const { return _step_out; }
  float fight_lost_time() const { return _fight_lost_t; }
  float fire_pos_time() const { return _fire_pos_t; }

 protected:
  /// A pushing battle order: an ADVANCE not yet done, or CAPTURE.
  bool _order_pushes() const {
    return (_order == Order::ADVANCE && !_order_done) || _order == Order::CAPTURE;
  }
  /// The battle order is an ADVANCE already done.
  bool _advance_done() const { return _order == Order::ADVANCE && _order_done; }
  /// The battle order is to hold where it is.
  bool _holding_order() const { return _order == Order::HOLD; }

 private:
  /// The fight's muzzle watch and side-step.
  void _fight_muzzle(const std::optional<glm::vec3>& tgt, float delta);
  /// The fight's end: lost, or hit while it should break off.
  void _fight_end();
  void _face_target(const glm::vec3& tgt, float delta);
  /// The armed rules of the run to cover: face the target, fight when the run is long.
  void _armed_running();
  /// At a corner: the lean point and whether the hips are out.
  bool _at_corner() const;
  glm::vec3 _lean_point() const;
  glm::vec3 _out_dir() const;
  bool _hips_out() const;
  /// Crouch, lean creep, side-step target and lean of a hider while it peeks or not.
  void _cover_pose(float delta);
  /// The armed hider's check of its position, every FIRE_POS_LOOK s.
  void _check_position(float delta);
  /// Leaving cover for the hunt or the objective.
  void _leave_cover();

  float _muzzle_stuck_t = 0.0f;  ///< s the muzzle has been blocked with a target in sight
  glm::vec3 _step_out = UNSET;   ///< the side-step under way, unset for none
  float _step_out_t = 0.0f;      ///< s on the current side-step
  float _fire_pos_t = 0.0f;      ///< s to the next firing-position check
  float _lean_out = 0.0f;        ///< m beyond the corner's lean point, grown while leaning finds nothing

 public:
  /// What the tactics of every ragdoll of the run have cost so far (for the benchmarks): the
  /// periodic firing-position checks of fighters and hiders, refreshes of a hunted target's
  /// position, and spots chosen on an objective.
  struct TacticsCosts {
    uint64_t position_checks = 0, hunt_intel = 0;
    uint64_t capture_spots = 0;  ///< spots chosen on an objective
  };
  static TacticsCosts& tactics_costs() {
    static TacticsCosts c;
    return c;
  }

  // ---------------------------------------------------------------- battle orders and capture
 public:
  /// The battle's order to a fighter, given once a second.
  enum class Order { NONE, HOLD, ADVANCE, CAPTURE };
  static constexpr const char* ORDER_NAMES[] = {"NONE", "HOLD", "ADVANCE", "CAPTURE"};
  /// The order's name as the probe and the tools show it.
  static const char* order_name(Order o);
  /// The order of a name, none for a name that is no order.
  static std::optional<Order> order_of(std::string_view name);

  /// m: radius of the capture point; the battle counts a fighter within it as on the point.
  static constexpr float OBJ_RADIUS = 4.0f;
  static constexpr float OBJ_SPACING = 2.0f;  ///< m, least distance between friends' spots on the point
  static constexpr float OBJ_LINE = 0.7f;     ///< m, half width of a friend's line of fire
  static constexpr float OBJ_SHIFT = 1.5f;    ///< m, the move preferred for a new spot while on the point
  static constexpr float OBJ_CROSS = 0.8f;    ///< m under which two walks to spots cross
  static constexpr float OBJ_AT = 0.5f;       ///< m, arrival at a spot
  static constexpr float OBJ_HOLD[2] = {6.0f, 12.0f};  ///< s a spot on the point is held
  static constexpr float OBJ_GO_MAX = 25.0f;           ///< most s spent walking to one spot
  static constexpr float OBJ_LINE_LOOK = 1.0f;         ///< s between line-of-fire checks at a spot
  /// The share of OBJ_RADIUS that spots lie within, and that counts as on the point for them:
  /// the outer ring is left as a margin so that a fighter on its spot is surely on the point.
  static constexpr float OBJ_ON = 0.85f;
  /// m beyond OBJ_RADIUS inside which a friend's centre counts as near the point.
  static constexpr float OBJ_NEAR = 1.0f;
  /// m beyond OBJ_RADIUS from where a fighter walks slowly, facing the threat.
  static constexpr float OBJ_FAR = 6.0f;
  static constexpr int OBJ_SAMPLES = 32;  ///< random spots tried on the point
  /// Score of a spot: per friend's spot within OBJ_SPACING, per line of fire within OBJ_LINE,
  /// per walk crossed within OBJ_CROSS. Spacing outweighs lines, lines outweigh walking.
  static constexpr float OBJ_CROWD_COST = 200.0f, OBJ_LINE_COST = 100.0f, OBJ_CROSS_COST = 5.0f;
  /// Walking to a spot: pace far from and near the point (m/s), stop radius (m), s between plans.
  static constexpr float OBJ_FAST = 2.0f, OBJ_SLOW = 1.1f, OBJ_STOP = 0.4f, OBJ_PLAN = 1.0f;
  static constexpr float OBJ_UNCROUCH = 2.0f;  ///< per second the crouch falls in capture mode
  /// s of idle when a fighter no longer fit for its objective goes back to wandering.
  static constexpr float OBJ_UNFIT_IDLE = 0.5f;
  /// An unarmed fighter with a threat known takes cover when shot at within this (s) or hit
  /// within CAPTURE_HIT (s).
  static constexpr float CAPTURE_SHOT_AT = 0.55f, CAPTURE_HIT = 3.0f;
  /// m: two order goals this near are the same goal.
  static constexpr float ORDER_SAME_GOAL = 1.0f;
  /// m: an ADVANCE goal this near the objective is the objective itself.
  static constexpr float GOAL_IS_OBJ = 0.01f;
  static constexpr float ADV_STEP = 12.0f;   ///< m, longest bound
  static constexpr float ADV_GAIN = 3.0f;    ///< m, least gain toward the goal of a bound's spot
  static constexpr float ADV_MIN = 1.0f;     ///< m, a bound's spot nearer than this is no bound
  static constexpr float ADV_MAX_T = 12.0f;  ///< most s spent on one bound
  static constexpr float ADV_AT = 0.6f;      ///< m, arrival at the bound's spot
  /// m from the spot within which a bound whose route ended counts as done.
  static constexpr float ADV_ROUTE_END = 1.5f;
  /// A bound's spot: its score per m of straight distance, per unit of danger; its path at most
  /// ADV_PATH_K times the straight distance plus ADV_PATH_EXTRA (m).
  static constexpr float ADV_SD_K = 0.5f, ADV_DANGER_K = 12.0f, ADV_PATH_K = 1.6f, ADV_PATH_EXTRA = 2.0f;
  static constexpr float ADV_SPEED = 2.0f, ADV_STOP = 0.35f;  ///< m/s and m of the bound's run
  static constexpr float HOLD_REACH = 5.0f;  ///< m, search limit for a firing position while holding
  /// What log lines call an objective that was given no name.
  static constexpr const char* OBJECTIVE_NAME = "the point";

  /// Gives an order; the battle repeats its orders every second, so the same order to the same
  /// goal (within ORDER_SAME_GOAL, or both none) changes nothing unless `fresh`. None for `goal`
  /// means the objective. An order that is no `Order`, or a goal that is not finite, is refused.
  void set_order(Order o, const std::optional<glm::vec3>& goal = std::nullopt, bool fresh = false);
  Order order() const { return _order; }
  /// The goal of the order (an ADVANCE's), or none for the objective.
  std::optional<glm::vec3> order_goal() const;
  /// The ADVANCE bound is finished.
  bool order_done() const { return _order_done; }
  /// The point a fighter makes for (none: no objective), and its name in log lines.
  const std::optional<glm::vec3>& objective() const { return _objective; }
  const std::string& objective_name() const { return _objective_name; }
  /// Gives the fighter a point to make for (none: no objective) under the name its log lines
  /// use, and forgets the spot chosen on the old one. A point that is not finite is refused.
  void set_objective(const std::optional<glm::vec3>& at, const std::string& name = OBJECTIVE_NAME);
  /// The spot chosen on the objective, and the current bound's destination (unset: none).
  const glm::vec3& obj_spot() const { return _obj_spot; }
  const glm::vec3& adv_spot() const { return _adv_spot; }
  float obj_hold_time() const { return _obj_hold_t; }

  /// Fit for the objective: one is set, legs fit, not wounded, fear at most the fire fear.
  virtual bool _obj_fit() const;
  /// Into capture mode: a fresh spot and route, no firing position.
  virtual void _start_capture();
  /// One think step of capture mode: fight close targets, then act by order.
  virtual void _update_capture(float delta);
  /// One tick of the ADVANCE bound toward the order's goal, from the threat at `tp`; false when
  /// it declines and the caller walks to the objective.
  bool _advance(float delta, const glm::vec3& tp);
  /// The best firing position from `tp` that takes a bound toward `goal`, or unset.
  glm::vec3 _advance_spot(const glm::vec3& tp, const glm::vec3& goal);
  /// Walks to a spot on the objective and holds it.
  void _to_point(float delta);
  /// A spot on the objective: apart from friends' spots, out of their lines of fire, and near
  /// (or, on the point already, about OBJ_SHIFT away); the objective itself when none will do.
  glm::vec3 _capture_spot();
  /// This fighter stands in a standing friend's line to the threat, or a friend in its own.
  bool _in_line_of_fire();
  /// The least distance between the segments a-b and c-d; 0 when they cross.
  static float _seg_gap(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c, const glm::vec2& d);

 private:
  /// Capture mode's order branch (HOLD, ADVANCE); false when the walk to the point follows.
  bool _order_step(float delta, const std::optional<glm::vec3>& tgt, const std::optional<glm::vec3>& tp);
  /// The ragdolls of the group "npc" on this one's team, not dead, not this one.
  void _friends(std::vector<const RagdollTactics*>& out) const;
  /// The horizontal distance from the pelvis to the objective (it must be set).
  float _obj_off() const;
  /// `p` on the world navigation map's closest point when that map is ready.
  glm::vec3 _snapped(const glm::vec3& p) const;
  /// The score of one sample on the point (lower is better).
  float _spot_score(const glm::vec2& me, const glm::vec2& s, bool on,
                    const std::optional<glm::vec2>& threat) const;

  std::optional<glm::vec3> _objective;
  std::string _objective_name = OBJECTIVE_NAME;
  glm::vec3 _obj_spot = UNSET;  ///< the chosen spot on the objective; unset: choose again
  float _obj_plan_t = 0.0f;     ///< s to the next route planning toward the spot
  float _obj_hold_t = 0.0f;     ///< s left to hold the spot while on the objective
  float _obj_go_t = 0.0f;       ///< s spent walking toward the spot
  float _obj_line_t = 0.0f;     ///< s to the next line-of-fire check at the spot
  Order _order = Order::NONE;
  glm::vec3 _order_goal = UNSET;  ///< the order's goal; unset: the objective
  bool _order_done = false;
  glm::vec3 _adv_spot = UNSET;  ///< the bound's destination; unset: choose again
  float _adv_t = 0.0f;          ///< s on the current bound
  // Scratch of the spot choice, kept so that it allocates nothing once warm.
  std::vector<const RagdollTactics*> _friend_scratch;
  std::vector<glm::vec2> _near_pts, _line_pts;
  std::vector<std::array<glm::vec2, 2>> _ways;
  std::vector<CoverCandidate> _adv_cands;

  // ---------------------------------------------------------------- the hunting ring
 public:
  static constexpr float HUNT_STAGE = 13.0f;  ///< m, the staging ring, where the slots are planned
  static constexpr float HUNT_OUT = 16.0f;    ///< m, the ring of the wide swing round the target
  /// m, the close ring; also the distance inside which a hunter never swings and is on its side.
  static constexpr float HUNT_CLOSE = 6.0f;
  static constexpr float HUNT_IN = 1.5f;      ///< m, the innermost ring
  static constexpr float HUNT_FACE = 12.0f;   ///< m inside which an inner-ring hunter faces the target
  static constexpr float HUNT_HOLD[2] = {1.0f, 4.0f};  ///< s waited at the staging ring
  static constexpr float HUNT_INTEL = 2.0f;   ///< s between refreshes of the target's position
  static constexpr float HUNT_INTEL_ERR = 1.5f;  ///< m, greatest error of the refreshed position
  static constexpr float HUNT_ERR_MIN = 0.3f;    ///< m, least error of a new draw
  static constexpr float HUNT_ERR_REDRAW = 0.3f; ///< chance that an unseen refresh draws a new error
  static constexpr float HUNT_MEMORY = 0.5f;  ///< s the threat memory outlasts the next refresh
  static constexpr float HUNT_ROUND = 0.8f;   ///< rad to go beyond which a hunter swings, and each step
  static constexpr float HUNT_SIDE = 0.35f;   ///< rad within which a hunter is on its side
  static constexpr float HUNT_NEAR = 2.0f;    ///< m beyond the staging ring that still counts as near
  static constexpr float HUNT_BEHIND = 8.0f;  ///< m beyond an inner ring that sends a hunter back out
  static constexpr float HUNT_THERE = 1.2f;   ///< m from the ring spot that counts as there
  static constexpr float HUNT_PLAN = 1.0f;    ///< s between route plans
  /// Pace on the staging ring and the swing, and on the inner rings (m/s); stop radius (m).
  static constexpr float HUNT_FAST = 2.0f, HUNT_SLOW = 1.1f, HUNT_STOP = 0.5f;
  /// A hunter that sees its target fights when hit within HUNT_HIT s, its flinch is above
  /// HUNT_FLINCH, or it was shot at within HUNT_SHOT_AT s.
  static constexpr float HUNT_HIT = 3.0f, HUNT_FLINCH = 0.5f, HUNT_SHOT_AT = 0.55f;
  static constexpr float SLOT_OPEN = 2.0f;    ///< m from the mesh within which a ring bearing is open
  static constexpr int64_t SLOT_REPLAN = 60;  ///< physics ticks between plannings of the slots
  static constexpr float SLOT_MOVED = 4.0f;   ///< m the ring centre moves before a new planning

  /// Hunters share the ring; false makes each approach along its own bearing.
  inline static bool hunt_spread = true;

  /// The hunt's ring: 0 (or less) the staging ring, else the radius (m) of an inner ring.
  float hunt_radius() const { return _hunt_r; }
  /// s still to wait at the ring spot (-1: not drawn).
  float hunt_wait() const { return _hunt_wait; }
  float hunt_unseen_time() const { return _hunt_unseen_t; }
  /// This hunter's slot bearing (rad) in its target's table, or none.
  std::optional<float> hunt_slot() const;
  /// The slot tables of the run, one per hunted target.
  static HuntRing& hunt_ring();

 protected:
  /// The hunter's slot bearing round the ring centre `at` (its own bearing without a slot).
  float _hunt_bearing(const glm::vec3& at);
  /// Every hunter of the same watched target is in `table` and nobody else.
  bool _same_hunters(const HuntRing::Table& table) const;
  /// Plans the slots of every hunter of this hunter's target round `at`.
  void _hunt_slots(const glm::vec3& at, HuntRing::Table& table);

 private:
  /// The living hunters of this hunter's watched target, in the group "npc".
  void _fellow_hunters(std::vector<const RagdollTactics*>& out) const;
  /// One ring in: the close ring from the staging ring, else the innermost.
  void _ring_in();
  /// The hunter's walk to the ring spot at radius `r`.
  void _hunt_walk(const glm::vec3& spot, const glm::vec3& at, float r, float delta);
  /// Whether the hunter fights now (and so leaves the hunt), else holds its fire while in sight.
  bool _hunt_fights(const std::optional<glm::vec3>& tgt, bool on_side);
  /// The ring spot for bearing `a` and radius `r` round `at`, on the mesh when it is ready.
  glm::vec3 _ring_spot(const glm::vec3& at, float a, float r) const;

  friend class RagdollInspector;
  float _hunt_r = 0.0f;
  float _hunt_wait = -1.0f;
  float _hunt_plan_t = 0.0f;   ///< s to the next route plan
  float _hunt_intel_t = 0.0f;  ///< s to the next refresh of the target's position
  glm::vec3 _hunt_err{0.0f};   ///< m, horizontal error of the refreshed position
};
