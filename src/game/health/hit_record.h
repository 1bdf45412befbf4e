#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/body/gear.h"
#include "game/body/wound_record.h"
#include "game/core/calibers.h"
#include "game/health/anatomy.h"
#include "platform/math/transform3d.h"

class RigidBody;

/// One round or blade stab on its way through one part of a body, filled in stage by stage:
/// where it struck, what the armour made of it, what its path met inside the part, and what it
/// did to the body.
struct HitRecord {
  // ---------------------------------------------------------------- the strike
  RigidBody* body = nullptr;  ///< the struck part's body (borrowed for the hit)
  int part = -1;
  glm::vec3 point{0.0f};   ///< world entry point
  glm::vec3 normal{0.0f};  ///< world surface normal at the entry
  glm::vec3 dir{0.0f};     ///< unit world direction of travel
  /// The round as it enters the flesh: the weakened copy when armour let it through.
  CaliberRecord cal;
  Transform3D xf;     ///< the part's transform at the hit
  float pain = 1.0f;  ///< the pain factor on every effect of the hit

  // ---------------------------------------------------------------- the armour
  Gear::Zone zone = Gear::Zone::NONE;  ///< the worn layer met, NONE for bare skin
  bool weakened = false;               ///< a layer let the round through weakened

  // ---------------------------------------------------------------- the path
  bool has_exit = false;  ///< the part's far side was found
  glm::vec3 exit_pos{0.0f};
  float thickness = 0.0f;  ///< m of the part on the path
  bool exits = false;      ///< the round leaves the part on its far side
  glm::vec3 end{0.0f};     ///< the exit point, else where the round stopped
  /// The organs met along the path, in order (owned by the body's anatomy).
  std::vector<Anatomy::Organ*> met;

  // ---------------------------------------------------------------- the harm
  float dmg = 0.0f;   ///< hit points taken
  float rate = 0.0f;  ///< ml/s of the wound before the bleed factor
  bool arterial = false;
  std::string organ_id;  ///< the organ that bleeds the most, "" for none
  /// The wound opened, null when the body's list was full.
  std::shared_ptr<WoundRecord> wound;

  /// The round's penetration left after the part (m).
  float pen_left() const { return std::max(cal.pen - thickness, 0.0f); }
};
