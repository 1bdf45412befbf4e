#pragma once
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/health/ragdoll_physiology.h"
#include "platform/scene/handle.h"

class MindQueries;
class WalkTarget;

/// What the mind knows: the personality's rates of learning, forgetting and fright; whether the
/// watched target aims at the ragdoll, is heard or is in sight; whether another ragdoll can be
/// seen; whether the ragdoll stands exposed to a threat; where a bullet came from; which ragdolls
/// are near; and what it has already witnessed. It also holds the mode, the team eye, the hurt
/// and shot clocks and who aids whom, which the layers above read.
class RagdollSenses : public RagdollPhysiology {
 public:
  /// Room the lists of other bodies (hearers, onlookers) take from the start: a fight of forty
  /// then fills them without growing them mid-tick; a larger crowd grows them once.
  static constexpr size_t CROWD_ROOM = 64;

  RagdollSenses();

  /// What a ragdoll is doing; the names are shown to the user.
  enum class Mode { WANDER, SURRENDER, COVER, AID, ARM, FIGHT, HUNT, CAPTURE };
  /// The texts of `Mode`, in value order.
  static constexpr std::array<std::string_view, 8> MODE_NAMES{"WANDER", "SURRENDER", "COVER", "AID",
                                                              "ARM",    "FIGHT",     "HUNT",  "CAPTURE"};
  /// Where an aid stands: walking to the casualty, dragging it to cover, kneeling by it, standing
  /// up to approach again, rising to leave; NONE when not aiding.
  enum class AidPhase { NONE, GO, DRAG, KNEEL, REGOAL, UP };
  static constexpr std::array<std::string_view, 6> AID_PHASE_NAMES{"", "go", "drag", "kneel", "regoal", "up"};
  /// Where the fetching of a loose gun stands: walking to it, kneeling and reaching, rising; NONE
  /// when not arming.
  enum class ArmPhase { NONE, GO, KNEEL, UP };
  static constexpr std::array<std::string_view, 4> ARM_PHASE_NAMES{"", "go", "kneel", "up"};
  static std::string_view aid_phase_name(AidPhase p) { return AID_PHASE_NAMES[size_t(p)]; }
  static std::string_view arm_phase_name(ArmPhase p) { return ARM_PHASE_NAMES[size_t(p)]; }
  static constexpr float NEIGHBOR_REFRESH = 0.25f;  ///< s
  static constexpr float NEIGHBOR_RADIUS = 7.0f;    ///< m
  /// s between scans of the surroundings (sight, hearing and aim rays unless engaged).
  static constexpr float SCAN_PERIOD = 0.25f;

  // Aim sensing. Distances in metres from the target's camera to the chest.
  /// Beyond this the aim is not sensed at all (and counts as not aiming).
  static constexpr float AIM_RANGE = 35.0f;
  /// The aim cone: this many degrees plus the angle of a disc of AIM_DISC m round the chest.
  static constexpr float AIM_CONE_DEG = 3.0f;
  static constexpr float AIM_DISC = 0.3f;
  /// Aiming down the sights above this counts as aiming; nearer than HIP_AIM_NEAR the hip does.
  static constexpr float ADS_AIMING = 0.3f;
  static constexpr float HIP_AIM_NEAR = 7.0f;
  /// Hearing reach, each growing with suspicion (base + k x suspicion): fast movement, a reload,
  /// plain nearness.
  static constexpr float HEAR_MOVE = 7.0f, HEAR_MOVE_K = 5.0f;
  static constexpr float HEAR_RELOAD = 8.0f, HEAR_RELOAD_K = 4.0f;
  static constexpr float HEAR_NEAR = 2.0f, HEAR_NEAR_K = 2.5f;
  /// m/s above which movement is loud: a run, not a walk.
  static constexpr float LOUD_SPEED = 5.5f;
  /// Alert a heard target raises, and the threat memory it gives (base + k x suspicion, s).
  static constexpr float HEARD_ALERT = 4.0f;
  static constexpr float HEARD_MEMORY = 8.0f, HEARD_MEMORY_K = 10.0f;
  /// A target heard but unseen is placed off by clamp(HEAR_ERR_K x d, MIN, MAX) m times a draw
  /// in HEAR_ERR_DRAW: the nearer, the truer.
  static constexpr float HEAR_ERR_K = 0.2f, HEAR_ERR_MIN = 0.3f, HEAR_ERR_MAX = 2.5f;
  static constexpr float HEAR_ERR_DRAW[2] = {0.5f, 1.0f};
  /// Awareness: facing the target (horizontal dot above FACE_DOT - FACE_DOT_K x suspicion), or
  /// alert above AWARE_ALERT with the aim within AWARE_DEG + AWARE_DEG_K x suspicion degrees, or
  /// suspicion above AWARE_SUSPICION.
  static constexpr float FACE_DOT = 0.15f, FACE_DOT_K = 0.25f;
  static constexpr float AWARE_ALERT = 1.5f;
  static constexpr float AWARE_DEG = 15.0f, AWARE_DEG_K = 20.0f;
  static constexpr float AWARE_SUSPICION = 0.65f;
  /// Suspicion per second of being aimed at; the threat memory an aim gives (base + k x suspicion).
  static constexpr float AIMED_SUSPICION = 0.12f;
  static constexpr float AIMED_MEMORY = 12.0f, AIMED_MEMORY_K = 12.0f;
  /// `_aimed_t` grows by (1 + AIMED_GROW_K x suspicion) per second aimed at, falls AIMED_FALL.
  static constexpr float AIMED_GROW_K = 1.5f;
  static constexpr float AIMED_FALL = 2.0f;
  /// A shooter whose muzzle (or eye) lies within acos(SOURCE_DOT), about 18 degrees, of a
  /// bullet's way back fired it; with none, the bullet came from SOURCE_BACK m back.
  static constexpr float SOURCE_DOT = 0.95f;
  static constexpr float SOURCE_BACK = 3.0f;
  /// Sight of another ragdoll: the cone (horizontal dot) and the range within which every
  /// direction counts.
  static constexpr float SEE_CONE = -0.2f, SEE_CLOSE = 8.0f;

  // ---------------------------------------------------------------- personality
  /// Factor on every rise of suspicion.
  float _learn_rate() const;
  /// Suspicion's fall per second while calm.
  float _suspicion_decay_rate() const;
  /// Factor on every fright.
  float _fear_gain() const;
  /// Fear's fall per second while calm.
  float _fear_decay() const;
  /// Fear above which an alert ragdoll seeks cover (and under which, plus 0.1, it leaves it).
  float _cover_fear() const;
  /// Fear rises by `amount` x `_fear_gain()`, held within 0..1: the only way fear rises.
  void _scare(float amount);
  /// Suspicion rises by `amount` x `_learn_rate()`, held within 0..1.
  void _suspect(float amount);

  // ---------------------------------------------------------------- senses
  /// Aim sensing, once per think step: sight of the watched target, its hearing, and whether it
  /// aims at this ragdoll (`_aimed_t`).
  void _update_aim(float delta);
  /// While true the sight ray is cast every think step, not on scans only.
  virtual bool _watching() const { return false; }
  /// Whether this ragdoll sees the other: within `close` m in every direction, farther only
  /// within the horizontal cone, and along a clear ray from the head to its centre.
  bool _can_see(const RagdollBody& other, float cone = SEE_CONE, float close = SEE_CLOSE) const;
  /// A threat is known and this ragdoll is exposed to it (`_exposed_to`).
  bool _exposed(bool whole = false);
  /// A clear ray runs from `tp` to the chest (with `whole`, to the chest or the pelvis).
  bool _exposed_to(const glm::vec3& tp, bool whole = false) const;
  /// Where the bullet that struck or passed `point` along `dir` came from. A zero or non-finite
  /// direction gives the point itself.
  glm::vec3 _shot_source(const glm::vec3& point, const glm::vec3& dir) const;
  /// Every NEIGHBOR_REFRESH s refills the neighbour list with the other ragdolls of the group
  /// "npc" (the dead included) whose centre is within NEIGHBOR_RADIUS, and drops freed objects
  /// from the memories.
  void _refresh_neighbors(float delta);
  /// The muzzle of the gun this ragdoll holds, or none.
  virtual std::optional<glm::vec3> _muzzle() const { return std::nullopt; }

  // ---------------------------------------------------------------- what the mind knows
  float suspicion() const { return _suspicion; }
  /// Suspicion falls by `amount`, not below 0 (the calm's fade).
  void _calm_suspicion(float amount) { _suspicion = std::max(0.0f, _suspicion - amount); }
  float aimed_t() const { return _aimed_t; }
  bool aim_los() const { return _aim_los; }
  bool hearing() const { return _hearing; }
  /// Horizontal error on the heard target's place; zero for none.
  const glm::vec3& hear_error() const { return _hear_err; }
  /// This ragdoll is scanning this think step (its scan countdown has run out).
  bool _scan_tick() const { return _think_t <= 0.0f; }
  /// Whether a dead body was reacted to, a live grenade spotted, a hurt friend noted (only those
  /// are candidates for first aid), a casualty checked.
  bool witnessed(const Object* o) const { return _has(_witnessed, o); }
  bool grenade_spotted(const Object* o) const { return _has(_witnessed_grenades, o); }
  bool seen_hurt(const Object* o) const { return _has(_seen_hurt, o); }
  bool checked(const Object* o) const { return _has(_checked, o); }
  void _witness(const Object* o) { _add(_witnessed, o); }
  void _spot_grenade(const Object* o) { _add(_witnessed_grenades, o); }
  void _note_hurt(const Object* o) { _add(_seen_hurt, o); }
  void _mark_checked(const Object* o) { _add(_checked, o); }

  Mode mode = Mode::WANDER;
  /// The team eye that offers this body as a walk target, or none.
  Handle<SpatialNode> eye;
  float _hurt_t = 99.0f;        ///< s since the last bullet hit or blast
  float _shot_heard_t = 99.0f;  ///< s since a shot was heard in earnest
  float _shot_at_t = 99.0f;     ///< s since the last near miss
  float _neighbors_t = 0.0f;    ///< s to the next neighbour refresh
  /// The ragdoll that aids this one, the body that this one aids, and its aid phase.
  Handle<RagdollSenses> aided_by;
  Handle<RagdollSenses> _aid;
  AidPhase _aid_phase = AidPhase::NONE;
  /// The phase of fetching a loose gun.
  ArmPhase arm_phase() const { return _arm_phase; }
  /// `helper` takes this body on as its casualty.
  void _helped_by(const RagdollSenses* helper) { aided_by = helper; }
  /// `helper` lets go of this body; a link to another helper stays.
  void _unhelped_by(const RagdollSenses* helper) {
    if (aided_by == helper) aided_by = {};
  }

 protected:
  /// s to the next scan; runs below 0 while the ragdoll is out of action.
  float _think_t = 0.0f;
  ArmPhase _arm_phase = ArmPhase::NONE;
  /// The watched target as a `WalkTarget`, or null.
  const WalkTarget* _watched() const;
  /// The query helper of this body's world, or null outside a world.
  MindQueries* _mind_queries() const;

 private:
  using Memory = std::vector<Handle<Object>>;
  /// Room a memory takes at its first entry: a mind in a fight of forty rarely remembers more
  /// than a dozen bodies at once, so the list seldom grows in play.
  static constexpr size_t MEMORY_ROOM = 16;
  static bool _has(const Memory& m, const Object* o);
  static void _add(Memory& m, const Object* o);
  static void _forget_freed(Memory& m);
  /// The hearing of the target at `d` m from the camera `cam_pos`; true when it was heard.
  bool _hear(const WalkTarget& wt, const glm::vec3& cam_pos, float d, bool was_hearing, MindQueries* q);
  /// A fresh error for a target heard at `d` m.
  glm::vec3 _draw_hear_error(float d);
  /// Whether the ragdoll is aware of a target at `cam_pos` whose aim is `ang` rad off its chest.
  bool _aware(const glm::vec3& cam_pos, float ang, float d) const;
  /// The best muzzle of an enemy along the bullet's way back, or none.
  std::optional<glm::vec3> _enemy_muzzle(const glm::vec3& point, const glm::vec3& back) const;

  float _suspicion = 0.0f;  ///< learned wariness of the watched target, 0..1
  float _aimed_t = 0.0f;
  bool _aim_los = false;  ///< the camera's line to the chest was clear at the last scan
  bool _hearing = false;
  glm::vec3 _hear_err{0.0f};
  Memory _witnessed;
  Memory _witnessed_grenades;
  Memory _seen_hurt;
  Memory _checked;

  friend class RagdollInspector;
};
