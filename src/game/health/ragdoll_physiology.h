#pragma once
#include <array>
#include <cassert>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/body/ragdoll_body.h"
#include "game/core/calibers.h"
#include "game/core/enum_names.h"
#include "game/health/anatomy.h"
#include "game/health/physiology_tuning.h"
#include "game/health/slicer.h"
#include "game/health/vital_signs.h"
#include "game/health/wounds.h"

class BloodFilm;
struct HitEffects;
struct HitRecord;

/// The vital signs of one simulated person: health, blood volume, oxygen, heart and lungs,
/// pulse, shock, adrenaline and pain, the bleeding wounds, consciousness, and death with a named
/// cause. The second layer of the ragdoll chain; the driver calls its step once per physics tick
/// before the body state machine.
class RagdollPhysiology : public RagdollBody {
 public:
  // ---------------------------------------------------------------- per-part tables
  /// Per tissue kind: toughness (tearing and blasts), hit points of the part, bleeding of a
  /// stump (ml/s) and the blood a severed piece holds (ml). The pelvis has no toughness, stump
  /// or piece: -1.
  struct TissueRow {
    Tissue kind;
    float tissue;
    float part_hp;
    float stump_bleed;
    float piece_blood;
  };
  // clang-format off
  static constexpr std::array<TissueRow, TISSUE_COUNT> TISSUE_TABLE = {{
      // kind              TISSUE  PART_HP  STUMP_BLEED  PIECE_BLOOD
      {Tissue::PELVIS,     -1.0f,  90.0f,   -1.0f,       -1.0f},
      {Tissue::ABDOMEN,    220.0f, 90.0f,   120.0f,      2200.0f},
      {Tissue::CHEST,      220.0f, 110.0f,  100.0f,      1600.0f},
      {Tissue::HEAD,       110.0f, 60.0f,   50.0f,       350.0f},
      {Tissue::UPPERARM,   80.0f,  45.0f,   30.0f,       250.0f},
      {Tissue::FOREARM,    60.0f,  38.0f,   14.0f,       110.0f},
      {Tissue::HAND,       30.0f,  22.0f,   5.0f,        35.0f},
      {Tissue::THIGH,      120.0f, 70.0f,   55.0f,       550.0f},
      {Tissue::SHIN,       80.0f,  55.0f,   18.0f,       200.0f},
      {Tissue::FOOT,       35.0f,  28.0f,   6.0f,        50.0f},
  }};
  // clang-format on
  static const TissueRow& tissue_row(int part) { return TISSUE_TABLE[size_t(TISSUE_OF[_checked(part)])]; }
  /// Whether a part's tissue kind has a toughness entry (every part but the pelvis).
  static bool has_tissue(int part) { return tissue_row(part).tissue >= 0.0f; }

  /// Labels of the parts, in part order.
  static constexpr std::array<const char*, PART_COUNT> PART_LABELS = {
      "PELVIS",        "ABDOMEN",      "CHEST",      "HEAD",      "RIGHT UPPER ARM", "LEFT UPPER ARM",
      "RIGHT FOREARM", "LEFT FOREARM", "RIGHT HAND", "LEFT HAND", "RIGHT THIGH",     "LEFT THIGH",
      "RIGHT SHIN",    "LEFT SHIN",    "RIGHT FOOT", "LEFT FOOT"};
  /// The joint above each limb part, in part order ("" for the trunk and the head).
  static constexpr std::array<const char*, PART_COUNT> JOINT_LABELS = {"",
                                                                       "",
                                                                       "",
                                                                       "",
                                                                       "RIGHT SHOULDER",
                                                                       "LEFT SHOULDER",
                                                                       "RIGHT ELBOW",
                                                                       "LEFT ELBOW",
                                                                       "RIGHT WRIST",
                                                                       "LEFT WRIST",
                                                                       "RIGHT HIP",
                                                                       "LEFT HIP",
                                                                       "RIGHT KNEE",
                                                                       "LEFT KNEE",
                                                                       "RIGHT ANKLE",
                                                                       "LEFT ANKLE"};
  /// Bleeding of a cut artery (ml/s) by organ id; other arteries go by their id without the
  /// side prefix in `ARTERY_BLEED_BY_KIND`, else `ARTERY_BLEED_OTHER`.
  static constexpr std::array<std::pair<std::string_view, float>, 6> ARTERY_BLEED = {{{"aorta", 140.0f},
                                                                                      {"abd_aorta", 120.0f},
                                                                                      {"carotid_r", 70.0f},
                                                                                      {"carotid_l", 70.0f},
                                                                                      {"iliac_r", 55.0f},
                                                                                      {"iliac_l", 55.0f}}};
  static constexpr std::array<std::pair<std::string_view, float>, 2> ARTERY_BLEED_BY_KIND = {
      {{"femoral", 45.0f}, {"brachial", 25.0f}}};
  static constexpr float ARTERY_BLEED_OTHER = 40.0f;
  /// The bleeding of a cut artery with that organ id (ml/s).
  static float artery_bleed(std::string_view id);
  /// Why a body died, as the log and the telemetry name it; NONE ("") while alive.
  enum class DeathCause {
    NONE,
    HEADSHOT,
    BRAINSTEM,
    TRAUMA,
    CARDIAC_ARREST,
    ASPHYXIA,
    HYPOXIA,
    BLOOD_LOSS,
    BLAST,
    DECAPITATION,
    BISECTED,
    BLOWN_APART,
    OUT_OF_ACTION,
  };
  static constexpr std::array<std::string_view, 13> DEATH_CAUSE_NAMES{
      "",           "HEADSHOT", "BRAINSTEM",    "TRAUMA",   "CARDIAC ARREST", "ASPHYXIA",     "HYPOXIA",
      "BLOOD LOSS", "BLAST",    "DECAPITATION", "BISECTED", "BLOWN APART",    "OUT OF ACTION"};
  static constexpr std::string_view name_of(DeathCause c) { return enum_name(DEATH_CAUSE_NAMES, c); }
  static constexpr std::optional<DeathCause> parse_death_cause(std::string_view text) {
    return enum_parse<DeathCause>(DEATH_CAUSE_NAMES, text);
  }
  /// Worn-gear meshes that come off a part blown apart.
  static constexpr std::array<const char*, 7> GEAR_NAMES = {"Helmet",  "Vest",     "Backpack", "Belt",
                                                            "KneePad", "ElbowPad", "Pumpkin"};
  /// The katana's calibre.
  static const CaliberRecord BLADE;
  // clang-format off
  static constexpr PoseTable POSE_DYING{"dying", {-0.45f, 0.0f, 0.0f}, {-0.25f, 0.0f, 0.0f}, {-0.6f, 0.0f, 0.0f},
                                        {0.6f, 0.0f, 0.1f}, {1.6f, 0.0f, 0.0f}, {}, {}, {}, {}};
  // clang-format on

  // ---------------------------------------------------------------- scalar constants
  static constexpr float BLOOD_MAX = VitalSigns::BLOOD_MAX;  ///< ml
  static constexpr float PART_BLEED = 60.0f;  ///< ml/s of wounds that take a part's condition to its floor
  /// Share of the rates a dead body bleeds while bleeding out is on.
  static constexpr float DEAD_DRAIN_HIGH = 0.6f;
  static constexpr float ADRENALINE_HIT = 0.55f;
  /// A standing body staggers from a hit that leaves it stunned more than this.
  static constexpr float STAGGER_STUN = 0.3f;
  /// s of body age between two logs of armour stopping rounds.
  static constexpr float ARMOR_LOG_GAP = 0.2f;
  static constexpr float ADRENALINE_DULL = 0.6f;  ///< how much a full rush dulls pain
  static constexpr float SHRED_AT = PhysiologyTuning::SHRED_AT;
  /// Game time between two grunts of one body (ms).
  static constexpr int64_t GRUNT_GAP = 300;
  /// A grunt's pitch varies by this either way, so that repeats do not sound alike.
  static constexpr float GRUNT_PITCH_SPREAD = 0.15f;
  /// dB of a grunt.
  static constexpr float GRUNT_DB = 1.0f;
  /// Above this impulse (N s) a blow fells a standing body; a lighter one staggers it.
  static constexpr float BLOW_FELLS = 60.0f;
  /// Stun per N s of a blow: the heaviest blow of a tick counts, not their sum.
  static constexpr float BLOW_STUN = 0.012f;
  /// The struck part's strength right after a blow: it goes slack, then recovers.
  static constexpr float BLOW_LIMP = 0.3f;
  /// s a struck body stays alert.
  static constexpr float BLOW_ALERT = 6.0f;

  // ---------------------------------------------------------------- hits
  static constexpr float HIT_STUN_IMPULSE = 0.018f;
  static constexpr float HIT_STUN_DMG = 0.006f;
  static constexpr float LEG_HIT_STUN = 0.2f;
  /// Share of a round's organ damage a bone takes.
  static constexpr float BONE_TOUGH = 0.6f;
  /// A blade cuts across a part when its plane normal leans this far into the part's long axis.
  static constexpr float BLADE_ACROSS = 0.5f;
  static constexpr float BLADE_KICK = 1.6f;      ///< m/s given to the upper body cut at the waist
  static constexpr float BLADE_TORSO_T = 0.25f;  ///< s of body age between two torso cuts
  /// Parts a lengthwise cut may take a slab off.
  static constexpr std::array<int, 5> LEAF_PARTS = {HEAD, R_HAND, L_HAND, R_FOOT, L_FOOT};
  static constexpr float BLAST_TEAR = 160.0f;
  static constexpr float BLAST_TEAR_R = 2.5f;     ///< m of tearing reach at tear 1
  static constexpr float BLAST_SPIN_ARM = 14.0f;  ///< rad/s
  static constexpr float BLAST_SPIN_LEG = 7.0f;   ///< rad/s
  /// A foot higher than this above the ground (m) is not planted: its leg does not spin.
  static constexpr float BLAST_SPIN_FOOT_UP = 0.2f;
  static constexpr float BLAST_PART = 60.0f;
  static constexpr float BLOW_APART = 1.8f;
  /// Distance of the exit ray's start beyond the entry, and where it ends (m along the shot).
  static constexpr float EXIT_RAY_FAR = 0.6f;
  static constexpr float EXIT_RAY_NEAR = 0.005f;
  static constexpr int EXIT_RAY_TRIES = 8;  ///< bodies the exit search may skip in front of the part
  /// Depth a round is taken to cross when no exit is found (m).
  static constexpr float NO_EXIT_DEPTH = 0.3f;

  // ---------------------------------------------------------------- flesh wobble
  static constexpr float JIGGLE_HZ = 6.0f;
  static constexpr float JIGGLE_DAMP = 7.0f;  ///< 1/s
  static constexpr float JIGGLE_MAX = 0.22f;
  static constexpr float JIGGLE_BULGE = 0.6f;
  static constexpr float JIGGLE_BULLET = 0.012f;  ///< amplitude per N s of calibre impulse
  static constexpr float JIGGLE_BLUNT = 0.0015f;  ///< amplitude per N s of blow impulse
  /// A wobble whose envelope falls below this is over.
  static constexpr float JIGGLE_DONE = 0.003f;
  /// A kick weaker than this starts nothing.
  static constexpr float JIGGLE_MIN = 0.005f;

  /// Where a round ended up: "exited" the part on its far side, "pos" the exit point (else where
  /// it stopped), "pen" the metres of body it may still pass.
  struct BulletExit {
    bool exited = false;
    glm::vec3 pos{0.0f};
    float pen = 0.0f;
  };
  /// One wobbling part: each body-layer mesh with its undeformed local transform, the amplitude,
  /// the seconds since the last kick and the squash axis (unit, part frame).
  struct JiggleRecord {
    std::vector<std::pair<Handle<MeshInstance3D>, Transform3D>> base;
    float amp = 0.0f;
    float t = 0.0f;
    glm::vec3 axis{0.0f, 1.0f, 0.0f};
  };

  /// A round or fragment hits one of this body's parts at a world point with its surface normal,
  /// travelling along `dir` (any length). A bad argument, or a body that is not a part of this
  /// ragdoll, changes nothing and reads as stopped.
  BulletExit bullet_hit(RigidBody* body, const glm::vec3& point, const glm::vec3& normal,
                        const glm::vec3& dir, const CaliberRecord& cal, bool first_of_shot = true);
  /// The katana: false only when armour stopped it. `blade_spawned` then lists the bodies it made.
  bool blade_hit(RigidBody* body, const glm::vec3& point, const glm::vec3& normal, const glm::vec3& dir,
                 const glm::vec3& plane_normal);
  /// An explosion at `origin` of strength k (0..1) at the body; `tear` scales tearing and reach.
  void blast(const glm::vec3& origin, float k, float tear = 1.0f);
  /// Turns the arms, and the planted legs, about their shoulder or hip away from a blast.
  void _blast_spin(const glm::vec3& origin, float k);
  /// Kicks a wobble of a part's meshes; dir in world space.
  void _jiggle(int part, const glm::vec3& dir, float amp);
  /// One organ on a round's path: lowers its hp and applies its effect; gives the bleed (ml/s)
  /// and whether it is arterial.
  std::pair<float, bool> _organ_hit(Anatomy::Organ& organ, const CaliberRecord& cal, float p);
  /// A broken bone: weakens the legs or the part and those below it, and logs.
  void _break_bone(const Anatomy::Organ& bone);

  // ---------------------------------------------------------------- tissue
  static constexpr float JOINT_TEAR_AT = 0.65f;  ///< integrity below which a limb's joint is badly torn
  static constexpr float HANG_AT = 0.35f;        ///< integrity below which a limb hangs by tissue
  static constexpr float TORN_JOINT_CAP = 0.35f;
  static constexpr float TORN_LEG_HP = 0.45f;
  static constexpr float SHRED_KICK = 0.4f;  ///< speed factor of the gibs of a shredded part
  static constexpr std::array<int, 2> TORSO_CUTS = {ABDOMEN, CHEST};
  static constexpr float STUMP_SWING = 0.9f;  ///< rad each way on every axis of a stump joint
  /// Share of the stump rate a severed piece bleeds while bleeding out is on (else 0.15).
  static constexpr float PIECE_DRAIN_HIGH = 0.35f;
  static constexpr float PIECE_DRAIN_LOW = 0.15f;
  static constexpr float HANG_LIMIT = 2.6f;  ///< rad each way of a hanging limb's joint
  /// The middle (Y) axis of a joint must stay off +-pi/2, where X and Z flip: torn and hanging
  /// limits are held within this (rad).
  static constexpr float Y_LIMIT_MAX = 1.45f;
  /// A slice plane this close to the joint anchor is refused (m).
  static constexpr float SLICE_NEAR = 0.005f;
  static constexpr float CUT_MIN_MASS = 0.05f;  ///< kg of either side of a cut at least
  static constexpr float CHOP_KICK = 0.6f;      ///< m/s a chopped chunk leaves with

  /// Where a blade cut a part off: the cut point and the unit direction toward the piece.
  struct CutRecord {
    glm::vec3 at{0.0f};
    glm::vec3 out{0.0f, 1.0f, 0.0f};
  };

  /// Tears tissue of a part; `from` is where the force came from (none: nan). A non-finite or
  /// negative amount, or a part the body does not have, does nothing.
  void _tear(int part, float amount, const glm::vec3& from);
  /// The integrity at or below which a sourced tear shreds a part.
  float _bits_at() const;
  void _tear_joint(int part);
  void _hang(int part);
  /// Detaches a part with everything below it; `cause` names the death if this kills, `quiet`
  /// spares the log line and the gut spill.
  void _sever(int part, DeathCause cause = DeathCause::NONE, bool quiet = false,
              const std::optional<CutRecord>& cut = std::nullopt);
  /// Adds a velocity to a part and every part below it.
  void _carry(int part, const glm::vec3& kick);
  /// Where a cut of an already loose part keeps: the anchor of a still-jointed child, else the
  /// part's centre.
  glm::vec3 _kept_end(int part) const;
  /// A new empty stump body at the part's transform and velocity, added to `blade_spawned`.
  RigidBody* _bit_body(RigidBody* body, int part);
  /// The bone line of a limb part in its own frame; none for other kinds.
  std::optional<Slicer::BoneAxis> _bone_axis(int part) const;
  /// The part and all parts below it, in part order.
  /// A list of parts, held in place.
  struct PartList {
    std::array<int, PART_COUNT> at{};
    size_t count = 0;
    const int* begin() const { return at.data(); }
    const int* end() const { return at.data() + count; }
  };
  PartList _piece_parts(int part) const;
  /// Flesh gibs of a part blown apart; `away` is unit.
  void _gibs(int part, const Transform3D& xf, const glm::vec3& lv, const glm::vec3& av, const glm::vec3& away,
             float kick);
  /// The organ pieces of a part blown apart (no arteries or bones); `away` is unit.
  void _organ_gibs(int part, const Transform3D& xf, const glm::vec3& lv, const glm::vec3& away, float kick);
  /// Caps a torn stump on `body` (part `part`) at a world point, facing `out`, radius r.
  void _stump_on(RigidBody* body, int part, const glm::vec3& at, const glm::vec3& out, float r);
  /// The nearest point of a part's collision shape to a point of its frame.
  glm::vec3 _closest_on_part(int part, const glm::vec3& local) const;
  static constexpr int GUT_LINKS = 4;
  static constexpr glm::vec3 GUT_LINK{0.05f, 0.08f, 0.05f};  ///< m
  /// Hangs a chain of gut from the abdomen of a body torn in two (`cut` ABDOMEN or CHEST).
  void _spill_guts(int cut);
  /// The gut's colour (its pieces and the spilled chain); other organs keep their own.
  static constexpr glm::vec4 GUT_LOOK{0.84f, 0.52f, 0.47f, 1.0f};
  static constexpr glm::vec4 FLESH_COLOR{0.45f, 0.04f, 0.05f, 1.0f};
  static constexpr float FLESH_ROUGHNESS = 0.35f;
  static constexpr glm::vec4 BONE_COLOR{0.93f, 0.89f, 0.8f, 1.0f};
  static constexpr float BONE_ROUGHNESS = 0.5f;
  static constexpr float ORGAN_ROUGHNESS = 0.3f;
  /// Makes the raw flesh and bone materials of this body on first need (they fade with x-ray).
  void _raw_mats();
  /// The material of the organ pieces of a kind, made on first need (it fades with x-ray).
  std::shared_ptr<Material> _organ_mat(Anatomy::Kind kind);
  /// Turns a worn gear mesh into a loose body of its own flying at `velocity`; the new body.
  RigidBody* _knock_off(MeshInstance3D* mesh, const glm::vec3& velocity);
  /// Density of knocked-off gear (kg/m^3) and the bounds of its mass (kg).
  static constexpr float GEAR_DENSITY = 250.0f;
  static constexpr float GEAR_MASS_MIN = 0.3f;
  static constexpr float GEAR_MASS_MAX = 3.0f;
  /// Least side of a knocked-off gear body's box (m).
  static constexpr float GEAR_SIDE_MIN = 0.02f;
  /// How many flesh gibs a part bursts into.
  int _gib_count(int part) const;
  /// Volume of look block per flesh gib (m^3).
  static constexpr float GIB_VOLUME = 0.0015f;
  /// Bursts a part into gibs away from `origin`.
  void _blow_apart(int part, const glm::vec3& origin, float kick = 1.0f);
  /// A blade cut across a limb; true when it cut.
  bool _slice_off(int part, const glm::vec3& plane_point, const glm::vec3& plane_normal,
                  const glm::vec3& dir);
  /// Cuts a chunk off a part or stump body, keeping the side of `keep`; the chunk, or null.
  RigidBody* _split_off(RigidBody* body, const glm::vec3& plane_point, const glm::vec3& plane_normal,
                        const glm::vec3& keep);
  /// A round or blade on a loose piece: a push, a wound mark, a little spray and a sound.
  void _bit_hit(RigidBody* body, const glm::vec3& point, const glm::vec3& normal, const glm::vec3& dir,
                float impulse);
  /// The katana meets armour at `zone` (the helmet or a vest zone).
  void _blade_stopped(RigidBody* body, int part, const glm::vec3& point, const glm::vec3& normal,
                      const glm::vec3& dir, Gear::Zone zone);

  /// Whether dead bodies and their wounds keep bleeding (the blood level "HIGH").
  static bool bleeds_out();

  // ---------------------------------------------------------------- steps the driver calls
  /// The per-tick vital signs: heart, bleeding, oxygen, vitality, shock, consciousness, coughing
  /// and the death checks.
  void _physiology(float delta);
  /// The wound loop, pools under the body and smears on the floor.
  void _bleed(float delta);
  /// Soaking in the floor's blood film.
  void _soak_in_blood(float delta);
  /// The flesh wobble of hit parts.
  void _jiggle_tick(float delta);
  void _smear_floor(float delta);
  /// The pool under a corpse, once after death.
  void _make_pool();

  // ---------------------------------------------------------------- blood output
  static constexpr float SPURT_T = 0.12f;  ///< s, the length of one arterial jet
  static constexpr float PUDDLE_GROW = 0.05f;
  static constexpr float PUDDLE_MAX = 2.2f;  ///< m
  static constexpr float SOAK_EVERY = 1.0f / 30.0f;
  static constexpr float SOAK_REACH = 0.05f;  ///< m a block's underside may lie above the film
  static constexpr float SOLE_KEEP = 0.78f;   ///< share of its wetness a sole keeps per print
  static constexpr float SOLE_DRY = 90.0f;    ///< s for a soaked sole to dry

  /// Where one wound part's blood gathers on the floor: the floor point, seconds it stayed
  /// within 0.1 m, where the last puddle or splat was laid (unset: none), that puddle and the
  /// ml fed into it.
  struct PoolSource {
    glm::vec3 at{0.0f};
    float still = 0.0f;
    glm::vec3 pooled_at = UNSET;
    Handle<Object> puddle;
    float ml = 0.0f;
  };
  /// One arterial jet of a wound at world point p, normal n.
  void _spurt(WoundRecord& w, const glm::vec3& p, const glm::vec3& n, float delta);
  /// The run of blood down the skin from a wound while the body is upright.
  void _grow_streak(WoundRecord& w, RigidBody* body, const glm::vec3& p, const glm::vec3& n, float delta);
  /// Puddles, splats and pours under the wounds of a lying body or on severed pieces.
  void _pool_under(float delta);
  /// The largest value (0 for none).
  static float _most(const std::vector<float>& values);
  /// A part's look block in the world.
  Transform3D _block_world(int part) const;
  /// While down, now and then a hand goes to a wound (about 0.6 times a second).
  void _down_clutch(float delta);
  /// Builds the organs over the parts.
  void _build_anatomy();

  // ---------------------------------------------------------------- wounds, pain, death
  /// Adds dmg to the part's damage.
  void _part_hurt(int part, float dmg);
  /// The factor on every hit's shock, stun and weakness.
  float _pain() const;
  /// Raises adrenaline by `amount` times `_rush_gain()`, at most to 1.
  void _rush(float amount);
  /// Sum of the nominal rates of the wounds not on severed pieces (ml/s).
  float bleed_rate() const { return _wounds.bleed_rate(); }
  /// Bleeding over 2 ml/s or shock over 0.3.
  bool _wounded() const;
  /// A standing body's free hand clutches its worst torso or thigh wound.
  void _hold_wound();
  /// Opens a wound as a round does: severity from the rate, the rate times `bleed_mult`, only
  /// while the list holds fewer than the wounds' `round_max`. A rate, point or normal that is not
  /// finite, or a negative rate, adds nothing. Null when nothing was added.
  std::shared_ptr<WoundRecord> _add_wound(int part, RigidBody* body, const glm::vec3& local,
                                          const glm::vec3& normal, float rate, bool arterial,
                                          const std::string& organ = "");
  /// A corpse's wounds that have as good as stopped (0.3 ml/s or less) are closed.
  void _drop_spent_wounds() { _wounds.drop_spent(); }
  /// Every wound is closed: a corpse that no longer bleeds.
  void _stop_bleeding() { _wounds.clear(); }
  /// Death of the body; `part` HEAD makes it instant, -1 names no part. Nothing for a dead body.
  void _die(int part = -1);
  /// Death of a living body of a named cause (a fighter taken out of action), as `_die`.
  void die_of(DeathCause cause, int part = -1);
  /// Whether a hand clutches this wound (same body, within 0.12 m of the wound point).
  bool _clutched(const WoundRecord& w) const;

  /// A kick or shove: an impulse (N s) at a world point of one part. It stuns (only the strongest
  /// blow of a physics frame counts), weakens the part for a moment, alerts, grunts, and fells or
  /// staggers a standing body. It deals no damage.
  void blunt_hit(RigidBody* body, const glm::vec3& impulse, const glm::vec3& at);
  /// Physics frames so far in whole milliseconds of game time.
  static int64_t _game_ms();

  /// A bloody hand print through the blood service.
  void _print_hand(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up, bool left,
                   float alpha, Object* carrier) override;

  // ---------------------------------------------------------------- hooks for the layers above
  /// A shot or explosion at `at` of loudness `loud`; `threat` is where the danger is when it is
  /// not at `at` (INF: none); `ally` says a friend fired. A body without a mind hears nothing.
  virtual void heard_shot(const glm::vec3& at, float loud = 1.0f, const glm::vec3& threat = UNSET,
                          bool ally = false) {
    (void)at, (void)loud, (void)threat, (void)ally;
  }
  /// Whether a mind drives this body now (its layers say so while switched on).
  virtual bool _mind_on() const { return false; }
  /// Factor on every adrenaline rise.
  virtual float _rush_gain() const { return 1.0f; }
  /// s alive (the life time that shunned enemies and other timers count in).
  double age() const { return _age; }
  /// Wet hands and soles and foot prints in the floor's blood film.
  virtual void _tread(BloodFilm* film, float dt);
  /// A round or fragment reached this body.
  virtual void _on_shot(const glm::vec3& point, const glm::vec3& dir) {
    (void)point;
    (void)dir;
  }
  /// What a living body does after armour stopped a round or a blade: onlookers notice, the
  /// blow's trauma may kill, a standing body staggers when stunned enough.
  void _react_to_stopped_hit(int part, const glm::vec3& point, const glm::vec3& dir);
  /// A hit that onlookers may notice.
  virtual void _on_hit_seen(const glm::vec3& point, const glm::vec3& dir) {
    (void)point;
    (void)dir;
  }
  virtual void _on_blast(float k) { (void)k; }
  virtual void _on_died() {}
  /// A part and the parts below it came off.
  virtual void _on_severed(int part, const std::vector<int>& piece_parts) {
    (void)part;
    (void)piece_parts;
  }
  /// Whether a friend presses this very wound (matched by identity).
  virtual bool _pressed_by_friend(const WoundRecord& wound) const {
    (void)wound;
    return false;
  }

  // ---------------------------------------------------------------- what others read and ask
  /// The vital signs, to read.
  const VitalSigns& vitals() const { return _vitals; }
  /// The bleeding wounds, oldest first, to read.
  const Wounds& wounds() const { return _wounds; }
  float health() const { return _vitals.health(); }
  float blood() const { return _vitals.blood(); }  ///< ml
  float oxygen() const { return _vitals.oxygen(); }
  float lung_func() const { return _vitals.lung_func(); }
  bool heart_ok() const { return _vitals.heart_ok(); }
  /// The heart-beat wave 0..1 (a LAN puppet shows the one its host reports).
  virtual float pulse() const { return _vitals.pulse(); }
  float adrenaline() const { return _vitals.adrenaline(); }
  /// The hit points now: a refill or a raise (a tough menu crawler, a tuned body). A value that is
  /// not a finite number changes nothing.
  void set_health(float hp) { _vitals.set_health(hp); }
  /// Keeps at least `ml` of blood in the body (at most `BLOOD_MAX`), as a show that must not bleed
  /// out does; a value that is not a finite number changes nothing.
  void top_up_blood(float ml) { _vitals.top_up_blood(ml); }

  /// Why the body died; NONE while alive.
  DeathCause cause_of_death() const { return death_cause; }
  /// The tuning knobs in force.
  PhysiologyTuning tuning() const { return {tissue_mult, shred_at, bleed_mult, pain_mult}; }
  /// Sets the tuning knobs, before the body enters the scene. A knob that is not a finite number
  /// or is negative keeps its value; `shred_at` is held within 0..SHRED_AT.
  void tune(const PhysiologyTuning& t);

  /// Labels of the organs the last round crossed, or the part's label when it crossed none.
  const std::vector<std::string>& last_hit_labels() const { return last_hit; }
  /// Damage taken per part.
  const std::array<float, PART_COUNT>& part_damage() const { return part_dmg; }
  /// Tissue integrity per part, 1 = whole; -1 where the part has no entry.
  const std::array<float, PART_COUNT>& tissue_integrity() const { return integrity; }
  /// The organs; null before the body is built.
  const Anatomy* organs() const { return anatomy.get(); }
  /// The bodies the last blade hit made (stumps and pieces).
  const std::vector<Handle<RigidBody>>& blade_pieces() const { return blade_spawned; }
  /// Severed parts in the order they came off.
  const std::vector<int>& cut_order() const { return _cut_order; }
  /// Whether a part was blown apart (hidden and replaced by gibs).
  bool blown_apart(int part) const { return _blown[_checked(part)]; }
  /// Whether a part's joint is badly torn.
  bool joint_torn(int part) const { return _joint_torn[_checked(part)]; }
  /// Whether a part's flesh wobbles from a hit now.
  bool wobbling(int part) const { return _jiggles[_checked(part)].has_value(); }

  RagdollPhysiology();
  ~RagdollPhysiology() override;

 protected:
  /// Puts the line that `make_line()` gives in the event log. The line is made only when the log
  /// has someone to show it to: a fight logs many events, most with nobody listening.
  /// The line is best begun with `_tagged()`, so that it is built in the room of the last one.
  template <class MakeLine>
  static void _log_event(MakeLine&& make_line) {
    if (!_log_heard()) return;
    std::string line = make_line();
    _log_line(line);
    _keep_line_room(std::move(line));
  }
  static bool _log_heard();
  static void _log_line(const std::string& line);
  /// This body's tag, as the start of a log line, in the room the last line logged left.
  std::string _tagged() const;
  /// Keeps a logged line's room for the next line.
  static void _keep_line_room(std::string&& line);

  void _anatomy_xray(bool on) override;
  const WoundRecord* _wound_to_clutch(int part) const override;
  /// The start of a life as the body is built: `hp` hit points and whole tissue on every part
  /// that has an entry.
  void _start_life(float hp);
  /// A copy that is never simulated takes the consciousness its host reports.
  void _take_reported_consciousness(bool awake) { _tissue_state().set_conscious(awake); }
  /// Every part back to its full motor strength (a body freshly built).
  void _restore_limbs() { _tissue_state().restore_limbs(); }
  /// A part index, checked to lie within the parts.
  static size_t _checked(int part) {
    assert(part >= 0 && part < PART_COUNT && "part index out of range");
    return size_t(part);
  }

 private:
  // ---------------------------------------------------------------- data
  // The physiology's own state: its steps, the hits and the tissue change it; other layers read
  // it through the calls above, tests and the probe through `RagdollInspector`.
  VitalSigns _vitals;
  Wounds _wounds;
  /// Written before `_die`, which keeps it (NONE becomes TRAUMA).
  DeathCause death_cause = DeathCause::NONE;
  /// Labels of the organs the last round crossed, or the part's label when it crossed none.
  std::vector<std::string> last_hit;
  std::array<float, PART_COUNT> part_dmg{};
  /// Tissue integrity per part, 1 = whole; -1 where the part has no entry.
  std::array<float, PART_COUNT> integrity;
  /// s alive; summed in double, so whole ticks make whole seconds and a long life does not drift.
  double _age = 0.0;
  /// A brain or brainstem hit asks for an instant death.
  bool _pending_instant = false;
  double _armor_logged = -1.0;  ///< body age of the last armour-stop log line
  // The tuning knobs (see `PhysiologyTuning`).
  float tissue_mult = 1.0f;
  float shred_at = SHRED_AT;
  float bleed_mult = 1.0f;
  float pain_mult = 1.0f;
  std::vector<Handle<RigidBody>> blade_spawned;
  /// Blood left in each severed part's piece (ml); -1: no store.
  std::array<float, PART_COUNT> _piece_blood;
  std::shared_ptr<Anatomy> anatomy;
  uint64_t _blow_frame = ~uint64_t(0);  ///< physics frame of the last blow (none yet)
  float _blow_stun = 0.0f;              ///< the strongest blow of that frame
  int64_t _grunt_ms = -100000;
  double _torso_sliced = -99.0;  ///< body age of the last torso cut
  /// Parts blown apart (hidden and replaced by gibs).
  std::array<bool, PART_COUNT> _blown{};
  /// Wobbling parts.
  std::array<std::optional<JiggleRecord>, PART_COUNT> _jiggles;
  /// The mesh lists of ended wobbles, kept for the next wobble of each part.
  std::array<std::vector<std::pair<Handle<MeshInstance3D>, Transform3D>>, PART_COUNT> _jiggle_room;

  /// Knocked-off gear, in the order it came off.
  std::vector<Handle<RigidBody>> _knocked_gear;
  /// Raw flesh and bone of cut faces, caps and gibs; null until first needed.
  std::shared_ptr<Material> _flesh_mat;
  std::shared_ptr<Material> _bone_mat;
  /// Organ-piece materials by organ kind; null until first needed.
  std::array<std::shared_ptr<Material>, 10> _organ_mats;
  /// Severed parts in the order they came off.
  std::vector<int> _cut_order;
  /// The links of spilled gut, in chain order.
  std::vector<Handle<RigidBody>> _gut_links;
  /// The flesh and organ gibs made by blowing parts apart (organ pieces carry "organ" metadata).
  std::vector<Handle<RigidBody>> _blow_gibs;
  /// Joint badly torn, per part.
  std::array<bool, PART_COUNT> _joint_torn{};
  /// Pool sources by wound part (none where no wound of the part feeds a pool).
  std::array<std::optional<PoolSource>, PART_COUNT> _pool_src;
  float _soak_t = 0.0f;  ///< s since the last soak
  BySide<float> _sole_wet{0.0f, 0.0f};
  BySide<bool> _sole_down{true, true};
  /// Where each foot laid its last print (unset: none yet).
  BySide<glm::vec3> _print_from{UNSET, UNSET};
  /// Scratch of the x-ray tint: ids of the organs whose wounds bleed (kept between ticks).
  std::vector<std::string_view> _bleeding_organs;
  /// Scratch of a hit's exit ray: the bodies it passes over on its way back to the part.
  mutable std::vector<const PhysicsBody*> _exit_skip;
  /// The room a hit's list of organs met is lent between hits.
  std::vector<Anatomy::Organ*> _met_room;
  /// Part index of one of this body's part bodies, -1 for anything else.
  int _part_of(const RigidBody* body) const;
  /// The torso and thigh parts a hand may clutch.
  static bool _clutchable(int part);
  /// A hand on the wound at its world point.
  void _clutch_wound(const WoundRecord& w);

  // The hit pipeline: the stages rounds, blades, blows and blasts share, over one HitRecord.
  /// Whether a body is a loose piece of this one.
  bool _own_bit(const RigidBody* body) const;
  /// Takes dmg off health and adds it to the part's damage.
  void _hurt(int part, float dmg);
  /// Shock of a hit's damage at pain p, at most 1.
  void _shock_by(float dmg, float p);
  /// Stun of a hit's push (N s) and damage at pain p, at most 1.
  void _stun_by(float impulse, float dmg, float p);
  /// A random pitch of the blade's slice.
  float _slice_pitch();
  /// The worn layer that covers a world point of an attached part, NONE without one.
  Gear::Zone _armor_zone(const RigidBody* body, int part, const glm::vec3& point,
                         const glm::vec3& normal) const;
  /// The round's push, the part's wobble, the chest's twist and the flinch.
  void _push_and_flinch(HitRecord& hit);
  /// Asks the worn armour; true when it stopped the round (its blunt harm then done), else the
  /// round goes on weakened.
  bool _resolve_armor(HitRecord& hit);
  /// What a round armour stopped does: a share of its damage as a blow, sparks, a line.
  void _armor_stopped(const HitRecord& hit, const std::string& by);
  /// The part's far side along the round, seen back from beyond it.
  void _find_exit(HitRecord& hit) const;
  /// How deep the round goes, where it ends and the organs on its way.
  void _trace_path(HitRecord& hit, bool first_of_shot);
  /// The round tears the part's tissue.
  void _tear_by_round(const HitRecord& hit);
  /// Health, shock, stun, strength, adrenaline and the legs after a round in the flesh.
  void _hurt_by_round(const HitRecord& hit);
  /// The organs' effects, the wound's rate and its record.
  void _open_round_wound(HitRecord& hit);
  /// The blood and sound of a round in the flesh.
  HitEffects _round_effects(const HitRecord& hit) const;
  /// Onlookers notice, the body dies, clutches the wound or staggers.
  void _react_to_round(const HitRecord& hit);
  /// A hit lung: the lungs' function and the double lung line.
  void _lung_hit();
  /// The blade on a loose piece: split by the plane (none: a stab), pushed and marked.
  void _blade_on_bit(RigidBody* body, const glm::vec3& point, const glm::vec3& normal, const glm::vec3& dir,
                     const glm::vec3* plane);
  /// The blade through the pelvis tears the body in two at the waist; true when it newly did.
  bool _cut_at_waist(const glm::vec3& dir);
  /// The blade's cut of an attached or loose part along a plane; true when it counts as a cut.
  bool _blade_cut(RigidBody* body, int part, const glm::vec3& point, const glm::vec3& plane,
                  const glm::vec3& dir);
  /// A blast tears or bursts the parts it reaches, and logs what burst.
  void _blast_tear(const glm::vec3& origin, float tear, float reach);
  /// What a blast does to the living: health, the parts, shock, stun, limpness, the fall.
  void _blast_harm(const glm::vec3& origin, float k, float reach);
  // Severing, in its stages.
  /// One flag per part.
  using PartMask = std::array<bool, PART_COUNT>;
  /// Frees a part's joint and rebuilds the muscle table at once.
  void _free_joint(int part);
  /// Caps the piece's parts at 0 and lets it collide with the body it left; the piece as a mask.
  PartMask _cut_loose(const std::vector<int>& piece);
  /// The wounds on the piece go with it.
  void _wounds_to_piece(int part, const PartMask& in_piece);
  /// The unit direction from a torn joint toward its piece.
  glm::vec3 _piece_out(const RigidBody* body, const glm::vec3& at) const;
  /// The stump wound a severed `part` leaves on the body `on` (part `on_part`), facing `out`.
  void _open_stump_wound(RigidBody* on, int on_part, int part, const glm::vec3& at, const glm::vec3& out);
  /// The wound of the severed piece itself, facing back into the stump.
  void _open_piece_wound(RigidBody* body, int part, const glm::vec3& at, const glm::vec3& out);
  /// The blood and the sound of a severing; a trunk torn in two also spills its gut unless quiet.
  void _sever_blood(int part, const glm::vec3& at, const glm::vec3& out, bool quiet);
  /// The log line of a severing.
  void _sever_line(int part);
  /// Whether the clutching hand, or the body it holds, went with the piece.
  bool _clutch_in(const PartMask& in_piece) const;
  /// Death by a lost head or trunk, else the shock, stun and fall of a lost limb.
  void _sever_harm(int part, DeathCause cause);

  friend class RagdollInspector;
};
