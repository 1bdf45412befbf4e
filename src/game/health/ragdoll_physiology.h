#pragma once
#include <array>
#include <string>
#include <vector>

#include "game/body/ragdoll_body.h"

/// Stand-in for the vital signs of a ragdoll (health, blood, oxygen, adrenaline, wounds,
/// consciousness, death): it holds the fields and steps that the body and its driver read at
/// their neutral values, a whole, conscious body that never bleeds.
class RagdollPhysiology : public RagdollBody {
 public:
  static constexpr float BLOOD_MAX = 5000.0f;  ///< ml
  /// Game time between two grunts of one body (ms).
  static constexpr int GRUNT_GAP = 300;
  /// Above this impulse (N s) a blow fells a standing body; a lighter one staggers it.
  static constexpr float BLOW_FELLS = 60.0f;

  /// Whether dead bodies and their wounds keep bleeding (the blood level "HIGH").
  static bool bleeds_out();
  /// Whether a part's tissue kind has a toughness entry (every part but the pelvis).
  static bool has_tissue(int part) { return part != PELVIS; }

  // Steps the driver calls every tick.
  /// The per-tick vital signs.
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
  /// While down, now and then a hand goes to a wound.
  void _down_clutch(float delta);
  /// Builds the organs over the parts.
  void _build_anatomy();

  /// A kick or shove: an impulse (N s) at a world point of one part. It stuns (only the strongest
  /// blow of a physics frame counts), weakens the part for a moment, alerts, grunts, and fells or
  /// staggers a standing body. It deals no damage.
  void blunt_hit(RigidBody* body, const glm::vec3& impulse, const glm::vec3& at);
  /// Physics frames so far in whole milliseconds of game time.
  static int _game_ms();

  // Hooks for the layers above.
  /// Factor on every adrenaline rise.
  virtual float _rush_gain() const { return 1.0f; }
  /// A round or fragment reached this body.
  virtual void _on_shot(const glm::vec3& point, const glm::vec3& dir) {
    (void)point;
    (void)dir;
  }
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
  /// Whether a friend presses this wound.
  virtual bool _pressed_by_friend(const WoundRecord& wound) const {
    (void)wound;
    return false;
  }

  float health = 100.0f;  ///< hit points
  float blood = BLOOD_MAX;
  float oxygen = 100.0f;
  float adrenaline = 0.0f;  ///< 0..1
  std::string death_cause;
  std::array<float, PART_COUNT> part_dmg{};
  /// Tissue integrity per part, 1 = whole; -1 where the part has no entry.
  std::array<float, PART_COUNT> integrity;
  float tissue_mult = 1.0f;
  float bleed_mult = 1.0f;
  float pain_mult = 1.0f;
  uint64_t _blow_frame = ~uint64_t(0);  ///< physics frame of the last blow (none yet)
  float _blow_stun = 0.0f;              ///< the strongest blow of that frame
  int _grunt_ms = -100000;

  RagdollPhysiology() { integrity.fill(-1.0f); }
};
