#pragma once
#include "game/health/anatomy.h"
#include "game/ragdoll/active_ragdoll.h"

/// The one door through which tests and the probe set up and read what no player can reach in a
/// ragdoll: the state its layers keep to themselves. Game code never uses it; it goes through the
/// layers' own calls.
class RagdollInspector {
 public:
  /// The walk asked of a body, to write as it stands (a script may drop the goal and keep the
  /// waypoints, which no intent call does).
  static Steering& steering(RagdollBody& body) { return body._steering; }
  /// The hand on a wound, to press one without the body choosing it.
  static WoundClutch& clutch(RagdollBody& body) { return body._clutch; }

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
  /// Where the level of detail takes the viewer to be.
  static glm::vec3 viewer_pos(const ActiveRagdoll& body) { return body._viewer_pos(); }
  /// s not yet given to the heavy steps of a reduced body.
  static float lod_accum_delta(const ActiveRagdoll& body) { return body._lod_accum_delta; }
};
