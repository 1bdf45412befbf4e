#pragma once
#include "game/health/anatomy.h"
#include "game/ragdoll/active_ragdoll.h"

/// The one door through which tests and the probe set up and read what no player can reach in a
/// ragdoll: the state its layers keep to themselves. Game code never uses it; it goes through the
/// layers' own calls. Each accessor is named for the field it opens (without its underscore).
class RagdollInspector {
 public:
  // ---------------------------------------------------------------- the body
  /// The walk asked of a body, to write as it stands (a script may drop the goal and keep the
  /// waypoints, which no intent call does).
  static Steering& steering(RagdollBody& body) { return body._steering; }
  /// The hand on a wound, to press one without the body choosing it.
  static WoundClutch& clutch(RagdollBody& body) { return body._clutch; }
  static Rng& rng(RagdollBody& body) { return body._rng; }

  /// The body state and its clock, set without the transition that leads there.
  static RagdollBody::State& state(RagdollBody& body) { return body.state_; }
  static float& state_time(RagdollBody& body) { return body.state_time_; }
  /// Each limb's motor strength, 0..1.
  static std::array<float, RagdollBody::PART_COUNT>& limb_strength(RagdollBody& body) {
    return body.limb_strength_;
  }
  /// The parts' state as this tick read it, to place a part without moving it.
  static std::array<RagdollBody::PartState, RagdollBody::PART_COUNT>& ps(RagdollBody& body) {
    return body._ps;
  }
  /// The worn plates' condition.
  static Gear::Plates& plates(RagdollBody& body) { return body.plates_; }
  // Motor control as the scripts and tests set it: the tone, the heading and the stun.
  static float& strength(RagdollBody& body) { return body.strength_; }
  static float& balance(RagdollBody& body) { return body.balance_; }
  static float& stun(RagdollBody& body) { return body.stun_; }
  static float& facing(RagdollBody& body) { return body.facing_; }
  static float& fear(RagdollBody& body) { return body.fear_; }
  /// How hard the chest flinches from the last hit.
  static float hit_flinch(const RagdollBody& body) { return body._hit_flinch; }
  // What the physiology leaves on the body.
  static float& vital(RagdollBody& body) { return body._tissue.now_.vital; }
  static float& shock(RagdollBody& body) { return body._tissue.now_.shock; }
  static float& limb_cap(RagdollBody& body, int part) { return body._tissue.now_.limb_cap.at(size_t(part)); }
  static BySide<float>& leg_hp(RagdollBody& body) { return body._tissue.now_.leg_hp; }
  static bool& paralyzed(RagdollBody& body) { return body._tissue.now_.paralyzed; }
  static bool& conscious(RagdollBody& body) { return body._tissue.now_.conscious; }
  static bool& cut(RagdollBody& body, int part) { return body._tissue.now_._cut.at(size_t(part)); }
  static bool& hanging(RagdollBody& body, int part) { return body._tissue.now_._hanging.at(size_t(part)); }
  static float& wet(RagdollBody& body) { return body._tissue.now_._wet; }
  static BySide<float>& bloody_hand(RagdollBody& body) { return body._bloody_hand; }
  static BySide<float>& print_t(RagdollBody& body) { return body._print_t; }

  // The pose weights, the alarm and the clocks.
  static float& crouch_w(RagdollBody& body) { return body._crouch_w; }
  static float& hands_w(RagdollBody& body) { return body._hands_w; }
  static float& lean(RagdollBody& body) { return body._lean; }
  static float& drag_w(RagdollBody& body) { return body._drag_w; }
  static float& alert(RagdollBody& body) { return body._alert; }
  /// The radius of the ring a hunter closes on (0 while the ring still forms).
  static float& hunt_radius(ActiveRagdoll& body) { return body._hunt_r; }
  // The battle order under way and the spot on the objective.
  static bool& order_done(ActiveRagdoll& body) { return body._order_done; }
  static bool& order_new(ActiveRagdoll& body) { return body._order_new; }
  static glm::vec3& adv_spot(ActiveRagdoll& body) { return body._adv_spot; }
  static glm::vec3& obj_spot(ActiveRagdoll& body) { return body._obj_spot; }
  static float& obj_hold_t(ActiveRagdoll& body) { return body._obj_hold_t; }
  static float& settle_t(RagdollBody& body) { return body._settle_t; }
  static float& noise_t(RagdollBody& body) { return body._noise_t; }
  static bool& peeking(RagdollBody& body) { return body._peeking; }
  static float& idle_w(RagdollBody& body) { return body._idle_w; }
  // Where the head looks.
  static float& glance_t(RagdollBody& body) { return body._glance_t; }
  static glm::vec3& glance_at(RagdollBody& body) { return body._glance_at; }
  static glm::vec3& last_threat_pos(RagdollBody& body) { return body._last_threat_pos; }
  static float& threat_memory_t(RagdollBody& body) { return body._threat_memory_t; }
  // Falls, the ground, the get-up and the crawl.
  static const PoseTable*& base_pose(RagdollBody& body) { return body._base_pose; }
  static bool& instant_death(RagdollBody& body) { return body._instant_death; }
  static glm::vec3& fall_dir(RagdollBody& body) { return body._fall_dir; }
  static float& tumble_t(RagdollBody& body) { return body._tumble_t; }
  static glm::vec3& ground_normal(RagdollBody& body) { return body._ground_normal; }
  static RagdollBody::GetupPhase& getup_phase(RagdollBody& body) { return body._rise._getup_phase; }
  static float& getup_t(RagdollBody& body) { return body._rise._getup_t; }
  static float& roll_dir(RagdollBody& body) { return body._rise._roll_dir; }
  // Balance, stepping and steering.
  static bool& running(RagdollBody& body) { return body._balancing._running; }
  static float& hip_yaw(RagdollBody& body) { return body._balancing._hip_yaw; }
  static float& hip_turn(RagdollBody& body) { return body._balancing._hip_turn; }
  static float& twist(RagdollBody& body) { return body._balancing._twist; }
  static float& twist_max(RagdollBody& body) { return body._balancing._twist_max; }
  static std::optional<Side>& limp_side(RagdollBody& body) { return body._balancing._limp_side; }
  static float& limp_amt(RagdollBody& body) { return body._balancing._limp_amt; }
  static float& bump_cooldown(RagdollBody& body) { return body._balancing._bump_cooldown; }
  static BySide<bool>& wall_touch(RagdollBody& body) { return body._wall_touch; }
  static float& stuck_t(RagdollBody& body) { return body._stuck_t; }
  // The muscles and the arms a gun or a drag lets hang.
  static std::array<glm::quat, RagdollBody::PART_COUNT>& targets(RagdollBody& body) { return body.targets_; }
  static std::array<Joint6DOF*, RagdollBody::PART_COUNT>& joints(RagdollBody& body) { return body.joints_; }
  static int mj_count(const RagdollBody& body) { return body._mj_count; }
  static float last_limit(const RagdollBody& body, int part) {
    return body._last_limit[RagdollBody::checked(part)];
  }
  static std::optional<Side>& soft_shoulder(RagdollBody& body) { return body._soft_shoulder; }
  static std::optional<Side>& soft_arm(RagdollBody& body) { return body._soft_arm; }
  // The looks.
  static const std::shared_ptr<Material>& shirt_mat(const RagdollBody& body) { return body._shirt_mat; }

  // The mind's senses.
  static float& suspicion(RagdollSenses& body) { return body._suspicion; }
  static float& aimed_t(RagdollSenses& body) { return body._aimed_t; }
  static float& think_t(RagdollSenses& body) { return body._think_t; }
  /// Entries of the four memories (dead bodies, grenades, hurt friends, casualties checked).
  static size_t memories(const RagdollSenses& body) {
    return body._witnessed.size() + body._witnessed_grenades.size() + body._seen_hurt.size() +
           body._checked.size();
  }

  // Physiology
  /// The vital signs to write as they stand (a body drained of blood, a stopped heart), past the
  /// physiology's own steps.
  static VitalSigns::Levels& vitals(RagdollPhysiology& body) { return body._vitals.now_; }
  /// Damage per part, to set a part's condition without a hit.
  static std::array<float, RagdollBody::PART_COUNT>& part_dmg(RagdollPhysiology& body) {
    return body.part_dmg;
  }
  /// Blood left in each severed piece (ml; -1: no store).
  static std::array<float, RagdollBody::PART_COUNT>& piece_blood(RagdollPhysiology& body) {
    return body._piece_blood;
  }
  /// How wet each sole is, 0..1.
  static BySide<float>& sole_wet(RagdollPhysiology& body) { return body._sole_wet; }
  /// The organs, to hurt one without a round.
  static Anatomy* anatomy(RagdollPhysiology& body) { return body.anatomy.get(); }
  /// The wobble of each part, to read its amplitude and axis.
  static const std::optional<RagdollPhysiology::JiggleRecord>& jiggle(const RagdollPhysiology& body,
                                                                      int part) {
    return body._jiggles[RagdollPhysiology::_checked(part)];
  }
  /// Knocked-off gear, spilled gut links and the gibs of parts blown apart, in the order made.
  static const std::vector<Handle<RigidBody>>& knocked_gear(const RagdollPhysiology& body) {
    return body._knocked_gear;
  }
  static const std::vector<Handle<RigidBody>>& gut_links(const RagdollPhysiology& body) {
    return body._gut_links;
  }
  static const std::vector<Handle<RigidBody>>& blow_gibs(const RagdollPhysiology& body) {
    return body._blow_gibs;
  }
  /// The tuning knobs one by one, as a script sets them (the probe checks their ranges).
  static float& tissue_mult(ActiveRagdoll& body) { return body.tissue_mult; }
  static float& shred_at(ActiveRagdoll& body) { return body.shred_at; }
  static float& bleed_mult(ActiveRagdoll& body) { return body.bleed_mult; }
  static float& pain_mult(ActiveRagdoll& body) { return body.pain_mult; }
  /// The raw flesh, bone and organ materials of a body's gore (null until first needed).
  static const std::shared_ptr<Material>& flesh_mat(const RagdollPhysiology& body) { return body._flesh_mat; }
  static const std::shared_ptr<Material>& bone_mat(const RagdollPhysiology& body) { return body._bone_mat; }
  static const std::shared_ptr<Material>& organ_mat(const RagdollPhysiology& body, Anatomy::Kind kind) {
    return body._organ_mats[size_t(kind)];
  }
  /// The wounds, to close them all between the cases of a test.
  static Wounds& wounds(RagdollPhysiology& body) { return body._wounds; }
  /// Opens a wound as a round does, without the round.
  static std::shared_ptr<WoundRecord> open_wound(RagdollPhysiology& body, int part, RigidBody* on,
                                                 const glm::vec3& local, const glm::vec3& normal, float rate,
                                                 bool arterial, const std::string& organ = "") {
    return body._add_wound(part, on, local, normal, rate, arterial, organ);
  }
  /// A standing body's free hand goes to its worst torso or thigh wound now.
  static void hold_wound(RagdollPhysiology& body) { body._hold_wound(); }
  /// Kicks a wobble of a part's flesh, and runs the wobble on by `dt` s, without a hit.
  static void wobble(RagdollPhysiology& body, int part, const glm::vec3& dir, float amp) {
    body._jiggle(part, dir, amp);
  }
  static void wobble_tick(RagdollPhysiology& body, float dt) { body._jiggle_tick(dt); }
  /// One step of a wound's arterial jet at a world point and normal.
  static void spurt(RagdollPhysiology& body, WoundRecord& w, const glm::vec3& p, const glm::vec3& n,
                    float dt) {
    body._spurt(w, p, n, dt);
  }
  /// One step of the smears a body leaves on the floor's film.
  static void smear_floor(RagdollPhysiology& body, float dt) { body._smear_floor(dt); }
  /// A part's look block in the world.
  static Transform3D block_world(const RagdollPhysiology& body, int part) { return body._block_world(part); }
  /// The most health a body is reckoned against, to write without the refill.
  static float& max_health(ActiveRagdoll& body) { return body._max_health; }
  /// One think step, outside the driver's tick.
  static void think(ActiveRagdoll& body, float dt) { body._think(dt); }
  static float& shove_t(ActiveRagdoll& body) { return body._shove_t; }
  /// Where the level of detail takes the viewer to be.
  static glm::vec3 viewer_pos(const ActiveRagdoll& body) { return body._viewer_pos(); }
  /// s not yet given to the heavy steps of a reduced body.
  static float lod_accum_delta(const ActiveRagdoll& body) { return body._lod_accum_delta; }
};
