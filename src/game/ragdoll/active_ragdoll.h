#pragma once
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/ai/mind_queries.h"
#include "game/ai/ragdoll_arming.h"
#include "game/body/part_condition_map.h"

/// The one concrete simulated person. Its construction when it enters the scene, the per-tick
/// driver that calls every layer of the chain in a fixed order, the body state machine, and the
/// physics level of detail that lets far or idle bodies run their expensive steps (think, gun,
/// pose, muscles, clutch, wall touch) every second or third tick with the summed time step.
class ActiveRagdoll : public RagdollArming {
 public:
  static constexpr float LOD_DIST_IDLE = 7.0f;    ///< m: an idle body farther than this drops a level
  static constexpr float LOD_DIST_FAR = 14.0f;    ///< m: any body farther than this drops a level
  static constexpr float LOD_DIST_OFF = 6.0f;     ///< m: a body out of view farther than this drops a level
  static constexpr float LOD_HYST = 1.5f;         ///< m nearer a body already reduced may come before waking
  static constexpr float LOD_CHECK = 0.2f;        ///< s between level choices
  static constexpr float LOD_VIEW_MARGIN = 1.2f;  ///< m outside the view volume that counts as out of view
  static constexpr float RISEN_H = 0.75f;         ///< m of pelvis height that ends a get-up
  static constexpr std::array<float, 2> GETUP_WAIT = {1.5f, 3.0f};  ///< s lying before a rise
  static constexpr float GETUP_HEALTH = 0.15f;                      ///< share of max health needed to rise
  static constexpr float GETUP_STUN = 0.35f;
  static constexpr float GETUP_SHOCK = 0.7f;
  /// Magazines a battle fighter carries: an armed fighter, and the player's body handed back,
  /// keep a reserve of this many less one.
  static constexpr int BATTLE_AMMO = 10;
  /// The starting health every part's hit points are reckoned against.
  static constexpr float DEFAULT_MAX_HEALTH = 280.0f;
  /// A hanging part reads no better than this.
  static constexpr float HANGING_CONDITION = 0.15f;
  /// A bone at or below this health takes its part's condition down to it.
  static constexpr float BROKEN_BONE = 0.3f;
  /// Bleeding alone takes a part's condition down by at most this.
  static constexpr float BLEED_CONDITION_MAX = 0.85f;

  // clang-format off
  //                                    abdomen       chest  head         upperarm       forearm      hand  thigh           shin          foot
  static constexpr PoseTable POSE_CRAWL{"crawl",     {0.1f, 0},    {},    {0.55f, 0},  {1.5f, 0.2f},  {0.6f, 0},   {},   {0, 0.1f},      {-0.05f, 0},  {0.5f, 0}};
  static constexpr PoseTable POSE_DRAGGED{"dragged", {-0.05f, 0},  {},    {0.3f, 0},   {0.1f, 0.12f}, {0.3f, 0},   {},   {0.05f, 0.06f}, {-0.1f, 0},   {0.4f, 0}};
  // clang-format on

  /// What the state machine decides for one tick.
  enum class Change {
    NONE,
    STAND,        ///< enter STAND
    STAGGER,      ///< enter STAGGER
    FALL,         ///< fall (enters FALLING)
    DOWN,         ///< enter DOWN
    GETUP,        ///< enter GETUP and start the get-up with the roll
    GETUP_LUNGE,  ///< an aid kneel ends: the get-up goes on with the lunge
  };
  /// The measured values a state's transition tests read.
  struct StateCheck {
    State state = State::STAND;
    float state_time = 0.0f;
    float upright = 1.0f;  ///< chest up axis . world up (blended toward the pelvis's)
    float height = 0.95f;  ///< pelvis height above the ground (m)
    bool grounded = true;
    bool airborne = false;
    bool legs_ok = true;
    float stun = 0.0f;
    float settle_t = 0.0f;
    float drag_w = 0.0f;
    glm::vec3 vh{0.0f};     ///< horizontal pelvis velocity
    glm::vec3 v_des{0.0f};  ///< desired horizontal velocity
    float pelvis_speed = 0.0f;
    GetupPhase getup_phase = GetupPhase::NONE;
    float balance = 1.0f;
    float getup_t = 0.0f;
    bool aid_or_arm = false;  ///< the mind is aiding or arming
    bool rise = false;        ///< a lying body wants up and is able to rise
  };
  /// The state change of one tick, by the branch of the state in force.
  static Change state_change(const StateCheck& c);

  /// What the level-of-detail choice reads.
  struct LodCheck {
    bool lod_enabled = true;
    State state = State::STAND;
    State lod_state = State::STAND;  ///< the state when the level was last chosen
    bool conscious = true;
    bool aided = false;  ///< a valid ragdoll aids this one
    float hurt_t = 99.0f;
    float stun = 0.0f;
    bool shoving = false;
    float drag_w = 0.0f;
    bool clutch = false;
    Mode mode = Mode::WANDER;
    int physics_lod = 0;
    float distance = 0.0f;  ///< nearest of the viewer and the players (m)
    bool has_goal = false;
    float crouch_w = 0.0f;
    float alert = 0.0f;
    float fear = 0.0f;
    float pelvis_speed = 0.0f;
    float v_des = 0.0f;        ///< |desired velocity|
    bool gun_fight = false;    ///< holds a gun with a target, not watched by a team eye
    int players = 0;           ///< nodes in the group "player"
    bool out_of_view = false;  ///< the centre lies beyond the margin outside the current camera's view
  };
  /// 0 full, 1 heavy steps every second tick, 2 every third.
  static int lod_pick(const LodCheck& c);
  /// Whether a reduced body must return to level 0 at once.
  static bool lod_wake(const LodCheck& c);

  ActiveRagdoll();

  /// Knocks the ragdoll along a horizontal direction with a blow on its chest (nothing when dead).
  void shove_off(const glm::vec3& dir);

  // Reactions. Distances in metres.
  /// Hearing range of a shot of loudness 1.
  static constexpr float HEAR_SHOT = 45.0f;
  /// How far a friend's hit is noticed; nearer than HIT_NEAR_MISS it is as if the bullet passed.
  static constexpr float SEE_FRIEND_HIT = 20.0f;
  static constexpr float HIT_NEAR_MISS = 5.0f;
  /// Below this loudness factor a team ragdoll takes a shot as far away.
  static constexpr float BATTLE_FAR_SHOT = 0.5f;
  /// Factor on the fright of an armed team fighter: the battle is its trade.
  static constexpr float BATTLE_SCARE = 0.35f;
  /// Friends within this of a death see it (if they can see the body).
  static constexpr float SEE_FRIEND_DIE = 15.0f;
  /// The sight of a dying friend: only ahead (horizontal dot 0), or within this.
  static constexpr float DIE_SEE_CONE = 0.0f, DIE_SEE_CLOSE = 6.0f;

  /// A shot or explosion at `at` of loudness `loud`; `threat` is where the danger is when not at
  /// `at` (unset: none); `ally` says a friend fired. Nothing for a non-finite point or a loudness
  /// at or below 0, nor for a ragdoll dead, unconscious or with its mind off.
  void heard_shot(const glm::vec3& at, float loud = 1.0f, const glm::vec3& threat = UNSET,
                  bool ally = false) override;
  /// A bullet from `from` passed close (nothing for a dead body or a non-finite point).
  void near_miss(const glm::vec3& from) override;
  /// The watched target's body: an eye's owner, or the body a player drives.
  bool _is_target_body(const RagdollPhysiology* r) const override;
  /// A friend was seen hit; `src` is where the shot came from.
  void saw_friend_hit(ActiveRagdoll& friend_body, const glm::vec3& src);
  /// A friend within sight died.
  void saw_friend_die(ActiveRagdoll& friend_body);
  /// Four times a second, while upright: live grenades, dead and downed friends, and a panic
  /// spreading from a frightened comrade in cover. The first that finds something ends it.
  void _scan_environment();
  /// Running to cover or to a gun: such a ragdoll does not flinch at near misses and shots.
  bool _on_the_run() const;

  // The think step. Times in seconds, distances in metres.
  /// s between a team fighter's choices of enemy.
  static constexpr float ENEMY_LOOK = 0.5f;
  /// A team fighter not shot at nor hit for BATTLE_CALM s calms BATTLE_CALM_K times as fast.
  static constexpr float BATTLE_CALM = 4.0f;
  static constexpr float BATTLE_CALM_K = 3.0f;
  /// Reach of a team fighter's look for a gun while it hides or makes for the objective.
  static constexpr float ARM_NEAR = 2.5f;
  /// Fear keeps the alert at least this many times the fear.
  static constexpr float FEAR_ALERT = 2.5f;
  /// A coward suspicious beyond PANIC_SUSPICION panics at a watched target nearer than
  /// PANIC_NEAR that it sees; after a panic with nowhere to go it waits PANIC_WAIT before the
  /// next, so a cornered coward does not panic on every tick.
  static constexpr float PANIC_SUSPICION = 0.4f, PANIC_NEAR = 8.0f, PANIC_WAIT = 2.0f;
  /// The surrender thresholds of `_aimed_t` in WANDER: a coward's, and base minus k x fear for
  /// the others (AGGRESSIVE, CURIOUS).
  static constexpr float SURRENDER_COWARD = 0.2f;
  static constexpr float SURRENDER_AGGRESSIVE = 2.5f, SURRENDER_AGGRESSIVE_K = 1.5f;
  static constexpr float SURRENDER_CURIOUS = 0.5f, SURRENDER_CURIOUS_K = 0.3f;
  /// The surrender thresholds of `_aimed_t` in hiding (COWARD, AGGRESSIVE, CURIOUS).
  static constexpr float COVER_SURRENDER[3] = {1.0f, 3.0f, 1.0f};
  /// s not aimed at before a surrender ends (COWARD, AGGRESSIVE, CURIOUS), plus k x fear.
  static constexpr float SURRENDER_RELEASE[3] = {5.5f, 1.5f, 3.0f};
  static constexpr float SURRENDER_RELEASE_K = 4.0f;
  /// s since a hit before a wanderer (in hiding: a hider) may surrender.
  static constexpr float SURRENDER_HURT = 1.2f, COVER_SURRENDER_HURT = 2.0f;
  /// A coward suspicious beyond this flees instead of surrendering; an aggressive one beyond
  /// DEFY_SUSPICION defies the aim with an alert of DEFY_ALERT.
  static constexpr float FLEE_SUSPICION = 0.35f, DEFY_SUSPICION = 0.45f, DEFY_ALERT = 8.0f;
  /// The alert beyond which a wanderer hides (a coward's, the others').
  static constexpr float HIDE_ALERT_COWARD = 2.5f, HIDE_ALERT = 4.0f;
  /// Reasons to hide: a hit within HIDE_HURT s, a flinch beyond HIDE_FLINCH, a near miss within
  /// HIDE_SHOT_AT s, suspicion beyond HIDE_SUSPICION.
  static constexpr float HIDE_HURT = 6.0f, HIDE_FLINCH = 0.5f, HIDE_SHOT_AT = 0.55f, HIDE_SUSPICION = 0.4f;
  /// s between a wounded wanderer's looks at whether it is exposed.
  static constexpr float WOUND_LOOK = 2.0f;
  /// The wander idle: uniform in WANDER_IDLE s, times 1 + WANDER_IDLE_FEAR x fear.
  static constexpr float WANDER_IDLE[2] = {2.0f, 6.0f};
  static constexpr float WANDER_IDLE_FEAR = 2.0f;
  /// The idle after a surrender ends.
  static constexpr float SURRENDER_IDLE = 1.5f;
  /// Rates per second: a wanderer's or surrenderer's crouch to 0, an armer's, the hands.
  static constexpr float UNCROUCH_RATE = 2.0f, ARM_UNCROUCH_RATE = 3.0f, HANDS_RATE = 2.5f;
  /// The hands-up pose runs while the hands' weight exceeds this.
  static constexpr float HANDS_MIN = 0.05f;

  // Wandering.
  /// Free floor needed on every side of a wander spot, and how near a map point must lie to each
  /// side's probe.
  static constexpr float WANDER_CLEAR = 0.8f, WANDER_CLEAR_MISS = 0.3f;
  /// Reach of the search for a hiding spot when wandering while afraid.
  static constexpr float COVER_STAY = 12.0f;
  /// A wanderer this afraid, with a threat known, strolls to cover instead.
  static constexpr float WANDER_FEAR = 0.15f;
  /// Already within this of that spot, it stays.
  static constexpr float WANDER_AT_COVER = 1.0f;
  static constexpr int WANDER_TRIES = 16;
  /// A danger push longer than this steers a try, with chance WANDER_PUSH_CHANCE, within
  /// WANDER_PUSH_SPREAD rad of its heading.
  static constexpr float WANDER_PUSH_MIN = 0.08f, WANDER_PUSH_CHANCE = 0.7f, WANDER_PUSH_SPREAD = 0.75f;
  /// A try's distance, the least it must move, the most its spot may miss the point, the danger
  /// that spoils it, and its path's most length (k x distance + extra).
  static constexpr float WANDER_DIST[2] = {1.2f, 6.0f};
  static constexpr float WANDER_MIN_MOVE = 1.0f, WANDER_SPOT_MISS = 0.3f, WANDER_DANGER = 0.2f;
  static constexpr float WANDER_PATH_K = 1.5f, WANDER_PATH_EXTRA = 1.0f;
  /// The stroll's pace (m/s) and stop radius.
  static constexpr float WANDER_SPEED = 0.9f, WANDER_STOP = 0.5f;

  // Hands up and shoves.
  /// Farthest horizontal distance from the chest to the target at which a shove starts, the
  /// nearest (closer there is no direction), and the least facing (dot) toward it.
  static constexpr float SHOVE_REACH = 0.8f, SHOVE_NEAREST = 0.05f, SHOVE_FACING = 0.2f;
  /// s between the starts of two shoves.
  static constexpr float SHOVE_COOLDOWN = 2.5f;
  /// Gap at or below which a shoving part touches the target.
  static constexpr float SHOVE_CONTACT = 0.05f;
  /// The shove's progress between which contact counts; past the last, it missed.
  static constexpr float SHOVE_HIT_FROM = 0.35f, SHOVE_MISS_AFTER = 0.75f;
  /// The radius of each part that can land a shove.
  static constexpr float SHOVE_HAND_R = 0.05f, SHOVE_FOREARM_R = 0.045f, SHOVE_CHEST_R = 0.12f;
  /// The target's body as an upright capsule: its radius and its height above its position.
  static constexpr float PLAYER_R = 0.32f, PLAYER_H = 1.8f;
  /// A landed shove: the target's push out and up (m/s), its view's shake, the chest's recoil
  /// impulse (N s).
  static constexpr float SHOVE_PUSH_V = 6.5f, SHOVE_LIFT_V = 1.8f, SHOVE_SHAKE = 0.6f, SHOVE_RECOIL = 28.0f;
  /// The shoving arm's impulse (N s): push x out + up x lift, for both arms, one arm, the shoulder.
  static constexpr float SHOVE_BOTH_OUT = 25.0f, SHOVE_BOTH_UP = 8.0f;
  static constexpr float SHOVE_ARM_OUT = 35.0f, SHOVE_ARM_UP = 10.0f;
  static constexpr float SHOVE_SHOULDER_OUT = 35.0f, SHOVE_SHOULDER_UP = 6.0f;
  /// The hands-up pose: the shoulder in the chest's frame (x for the right side), the hand's
  /// goal above and out from it, the tremble, the spring and damping (1/s^2, 1/s), the mass the
  /// force is reckoned for (kg), its cap (N); the torques (N m) that tilt a body with one arm or
  /// none to rise.
  static constexpr glm::vec3 HANDS_SHOULDER{0.245f, 0.11f, 0.0f};
  static constexpr float HANDS_UP = 0.4f, HANDS_OUT = 0.13f, HANDS_FWD = 0.05f, HANDS_TREMBLE = 0.012f;
  static constexpr float HANDS_K = 90.0f, HANDS_D = 12.0f, HANDS_MASS = 1.6f, HANDS_FORCE_MAX = 140.0f;
  static constexpr float HANDS_ONE_ARM_TORQUE = 18.0f, HANDS_NO_ARM_TORQUE = 25.0f;
  /// An upper arm below this capacity cannot rise nor shove.
  static constexpr float ARM_CAP = 0.5f;

  /// The parts that can land the shove under way (at most two).
  struct ShoveParts {
    std::array<int, 2> part{-1, -1};
    int count = 0;
  };

  /// The force (N) of the hands-up pose on a hand at `hand` moving at `hand_vel` toward `goal`,
  /// its chest moving at `chest_vel`, with the hands' weight `w`: a damped spring, capped.
  static glm::vec3 hands_up_force(const glm::vec3& goal, const glm::vec3& hand, const glm::vec3& hand_vel,
                                  const glm::vec3& chest_vel, float w);
  /// The gap between a sphere of radius `r` at `p` and the upright capsule of a target standing
  /// at `base`.
  static float capsule_gap(const glm::vec3& base, const glm::vec3& p, float r);

  /// One step of the hands-up pose.
  void _hands_up();
  /// Tries to start a shove at the watched target (reach, facing, cooldown).
  void _shove_player();
  /// The parts that can land the shove under way.
  ShoveParts _shove_parts() const;
  /// The gap between a sphere of radius `r` at `p` and the watched target's capsule; infinite
  /// without a target.
  float _gap_to_player(const glm::vec3& p, float r) const;
  /// Picks a spot to stroll to and walks there; stays when none passes.
  void _pick_wander();
  /// Whether the floor is open WANDER_CLEAR round `spot` in the four axis directions.
  bool _open_floor(const glm::vec3& spot);
  /// s left before the next shove may start.
  float shove_cooldown() const { return _shove_t; }
  /// s without being aimed at while surrendering.
  float not_aimed_time() const { return _not_aimed_t; }

  /// The health the body starts with; every part's hit points are reckoned against it.
  float max_health() const { return _max_health; }
  /// A body of `hp` hit points, filled up to them now (a tuned body, before or after it enters
  /// the scene). A value that is not a finite number, or is negative, changes nothing.
  void set_max_health(float hp);
  /// Whether the personality is drawn when the body enters the scene.
  bool random_personality() const { return _random_personality; }
  /// A corpse that has come to rest.
  bool dead_settled() const { return _dead_settled; }
  /// Draw the personality when the body enters the scene (on), or keep the one set (off).
  void set_random_personality(bool on) { _random_personality = on; }
  /// Whether the physics level of detail may reduce this body.
  bool lod_enabled() const { return _lod_enabled; }
  /// 0 full, 1 heavy steps every second tick, 2 every third.
  int physics_lod() const { return _physics_lod; }
  /// A body in a player's hands runs at full detail, every tick (on); off hands it back to the
  /// level of detail.
  void hold_full_detail(bool on);

  /// Above this desired speed (m/s) a standing body reads as walking.
  static constexpr float WALKING_SPEED = 0.1f;
  /// A wound bleeding more than this (ml/s) gets a line of its own in the readout.
  static constexpr float LISTED_BLEED = 0.3f;

  /// The readout of the body and mind that the HUD's telemetry panel, the follow panel, the LAN
  /// clients and the tools show, its keys in a fixed order: "id", "personality", "state" (what
  /// the body is doing, or whom it aids), "blood", "oxygen", "shock", "effort" (percent),
  /// "bleed" (ml/s), "adrenaline" (percent), "legs" (left, right percent; 0 when paralysed),
  /// "wounds" (tissue lines, cracked plates, then "PART - SEVERITY BLEED" for each wound on the
  /// body bleeding over LISTED_BLEED, oldest first; "bleed" sums them all), "last_hit", "cause"
  /// (of death, or empty), "paralyzed", "suspicion", "fear" (percent), "gun" ("NAME mag+reserve"
  /// or empty). Values are left unformatted.
  nlohmann::ordered_json telemetry() const;
  /// The same readout written over `into`, reusing what it already holds: a record kept from
  /// frame to frame (the HUD's) is refreshed without new storage once its lines are known.
  virtual void telemetry_into(nlohmann::ordered_json& into) const;
  /// Each part's condition: its damage against its hit points (scaled by `max_health`), its tissue,
  /// whether it hangs, its organs and its bleeding; `PartConditionMap::GONE` for a part that came
  /// off. A LAN puppet reports the copy it receives instead.
  virtual PartConditionMap part_conditions() const;
  /// The word the readout uses for a body state ("STANDING", "DOWN", "DEAD" ...).
  static const char* state_word(State s);

 protected:
  void on_enter_tree() override;
  void tick(double dt) override;
  /// Conscious, legs usable, health, stun and shock low enough to get up.
  bool _able_to_rise() const;
  /// On its feet: STAND or STAGGER (what the mind calls upright).
  bool _standing_up() const { return state() == State::STAND || state() == State::STAGGER; }

  // The mind.
  /// Advances the mind's timers and, when its think timer runs out, decides what to do.
  void _think(float step);
  /// While a shove is under way, applies it once the shoving hand reaches the target.
  void _update_shove_hit();
  /// Lets a settled corpse rest: neutral pose, sleeping parts, motors off.
  void _dead_settle();

  // The hooks through which the physiology and the body ask the mind.
  void _on_shot(const glm::vec3& point, const glm::vec3& dir) override;
  void _on_hit_seen(const glm::vec3& point, const glm::vec3& dir) override;
  void _on_blast(float k) override;
  void _on_died() override;
  bool _dragging() const override;
  bool _may_walk() const override;
  bool _steers_round_danger() const override;

  /// The onlookers of a hit at `point` along `dir`: friends near it take it as a near miss,
  /// farther ones within SEE_FRIEND_HIT may see it.
  void _alarm_onlookers(const glm::vec3& point, const glm::vec3& dir);
  /// A dead body seen: remembered, glanced at, feared, marked as a fatality, and taken by
  /// personality.
  void _react_to_body(ActiveRagdoll& other);
  /// A live grenade spotted at `dist` m along `to_g`: a coward near it dives, others hide.
  void _on_grenade_spotted(SpatialNode& g, const glm::vec3& to_g, float dist);

 private:
  struct Measures {
    float height = 0.0f;
    float upright = 1.0f;
    glm::vec3 vh{0.0f};
  };

  void _construct();
  // The four checks of the surroundings scan; true when one found something.
  bool _scan_grenades(const glm::vec3& chest, MindQueries& q);
  bool _scan_dead_friends(const glm::vec3& chest, const glm::vec3& fwd, MindQueries& q);
  void _scan_downed_friends(const glm::vec3& chest, const glm::vec3& fwd, MindQueries& q);
  bool _scan_panic(const glm::vec3& chest, MindQueries& q);
  /// The readout's tissue lines: parts severed or blown apart (in that order, while their parent
  /// is on the body), limbs hanging by tissue, badly torn joints.
  /// Each is written over entry `n` on of `wounds`, `n` counting on.
  void _tissue_lines(nlohmann::ordered_json& wounds, size_t& n) const;
  /// The readout's lines for the vest's plates that are cracked or broken (front, then back).
  void _plate_lines(nlohmann::ordered_json& wounds, size_t& n) const;
  /// The lines of the wounds on the body bleeding over LISTED_BLEED, written as the tissue lines are.
  void _wound_lines(nlohmann::ordered_json& lines, size_t& n) const;
  /// What all the wounds still on the body bleed together (ml/s).
  float _bleeding() const;
  /// What the body is doing, in the readout's words, by body state.
  const char* _body_text() const;
  /// The readout's "state": the aid under way, else the body's doing and who helps it.
  void _state_text(char* buf, size_t size) const;
  /// The held gun as "NAME mag+reserve", or empty.
  void _gun_text(char* buf, size_t size) const;
  /// Where the viewer is: the current camera, else the walk target, else the first player, else zero.
  glm::vec3 _viewer_pos() const;
  int _lod_pick();
  bool _lod_wake();
  void _settled_corpse_tick(float delta);
  void _lod_step(float delta);
  Measures _measure() const;
  void _state_machine(float delta, const Measures& m);
  void _down(float delta, const Measures& m);
  void _dead(float delta);
  void _heavy_steps(float step);
  StateCheck _state_check(const Measures& m) const;
  /// The body's own flags of a level check; the distances and the view are left at their defaults.
  LodCheck _lod_flags() const;
  LodCheck _lod_check();

  // The think step's pieces, in its order.
  void _think_clocks(float delta);
  void _fade_feelings(float delta);
  void _out_of_action();
  void _team_duties(float delta);
  void _learned_fear_panic();
  void _mode_step(float delta);
  void _wander(float delta);
  void _wander_aimed();
  bool _wander_alarmed();
  void _surrender(float delta);
  void _surrender_from_cover();
  void _hands_step(float delta);
  void _scan_step();
  /// The aim `_aimed_t` beyond which a wanderer surrenders.
  float _surrender_threshold() const;
  /// One try of the wander search; true when it found the spot and the walk began.
  bool _wander_try(const glm::vec3& p, const glm::vec3& here, const glm::vec3& push);
  /// The watched target's position, or none when there is no valid target or its position is no
  /// number.
  std::optional<glm::vec3> _target_pos() const;
  /// Sets the walk's pace and stop radius, keeping its goal and waypoints.
  void _pace(float speed, float stop);
  /// The chest's forward, horizontal and unit (the facing's when the chest looks straight up).
  glm::vec3 _flat_forward() const;

  float _shove_t = 0.0f;                    ///< s of shove cooldown
  float _not_aimed_t = 0.0f;                ///< s not aimed at while surrendering
  glm::vec3 _shove_dir{0.0f, 0.0f, -1.0f};  ///< horizontal unit way to the target at the shove's start
  bool _shove_hit_done = true;              ///< the shove's contact test has answered
  float _panic_wait_t = 0.0f;               ///< s before a cornered coward may panic again
  std::vector<glm::vec3> _wander_path;      ///< scratch of the wander search's paths
  /// Reused list of the other "npc" bodies that a hit or a death alarms.
  std::vector<Handle<ActiveRagdoll>> _onlookers;

  bool _constructed = false;
  float _max_health = DEFAULT_MAX_HEALTH;
  bool _random_personality = true;
  bool _pool_done = false;     ///< the death pool has been made
  bool _dead_settled = false;  ///< the corpse is settled
  bool _crawl_want = true;
  float _crawl_check_t = 0.0f;
  int _physics_lod = 0;
  /// False for a body in a player's hands.
  bool _lod_enabled = true;
  int _lod_tick = 0;
  float _lod_check_t = 0.0f;
  /// s not yet given to the heavy steps.
  float _lod_accum_delta = 0.0f;
  State _lod_state = State::STAND;

  friend class RagdollInspector;
};
