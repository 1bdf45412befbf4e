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
  /// What log lines call an objective that was given no name.
  static constexpr const char* OBJECTIVE_NAME = "the point";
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
  void near_miss(const glm::vec3& from);
  /// A friend was seen hit; `src` is where the shot came from.
  void saw_friend_hit(ActiveRagdoll& friend_body, const glm::vec3& src);
  /// A friend within sight died.
  void saw_friend_die(ActiveRagdoll& friend_body);
  /// Four times a second, while upright: live grenades, dead and downed friends, and a panic
  /// spreading from a frightened comrade in cover. The first that finds something ends it.
  void _scan_environment();
  /// Running to cover or to a gun: such a ragdoll does not flinch at near misses and shots.
  bool _on_the_run() const;

  /// The health the body starts with; every part's hit points are reckoned against it.
  float max_health() const { return _max_health; }
  /// A body of `hp` hit points, filled up to them now (a tuned body, before or after it enters
  /// the scene). A value that is not a finite number, or is negative, changes nothing.
  void set_max_health(float hp);
  /// Whether the personality is drawn when the body enters the scene.
  bool random_personality() const { return _random_personality; }
  /// A corpse that has come to rest.
  bool dead_settled() const { return _dead_settled; }
  /// The point a team fighter captures or makes for (unset: none), and its name in log lines.
  const std::optional<glm::vec3>& objective() const { return _objective; }
  const std::string& objective_name() const { return _objective_name; }
  /// Gives the fighter a point to make for (unset: none) under the name its log lines use.
  void set_objective(const std::optional<glm::vec3>& at, const std::string& name = OBJECTIVE_NAME) {
    _objective = at;
    _objective_name = name;
  }
  /// Draw the personality when the body enters the scene (on), or keep the one set (off).
  void set_random_personality(bool on) { _random_personality = on; }
  /// Whether the physics level of detail may reduce this body.
  bool lod_enabled() const { return _lod_enabled; }
  /// 0 full, 1 heavy steps every second tick, 2 every third.
  int physics_lod() const { return _physics_lod; }
  /// A body in a player's hands runs at full detail, every tick (on); off hands it back to the
  /// level of detail.
  void hold_full_detail(bool on);

  /// The readout of the body that the HUD's telemetry panel and the tools show: "id",
  /// "personality", "state", "blood", "oxygen", "shock", "adrenaline" (percent), "bleed" (ml/s),
  /// "legs" (left, right percent; 0 when paralysed), "wounds" (the tissue lines, then
  /// "PART - SEVERITY BLEED" for each wound on the body bleeding over 0.3 ml/s, oldest first;
  /// "bleed" sums them all), "paralyzed", "cause" (of death, or empty). The mind's readouts join
  /// it when the mind reports them.
  virtual nlohmann::json telemetry() const;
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
  void _tissue_lines(nlohmann::json& wounds) const;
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

  bool _constructed = false;
  float _max_health = DEFAULT_MAX_HEALTH;
  bool _random_personality = true;
  std::optional<glm::vec3> _objective;
  std::string _objective_name = OBJECTIVE_NAME;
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
