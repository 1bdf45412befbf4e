// Whose body the watched target is: below this layer only a team eye's owner is known; here a
// player's walk target also names the ragdoll body it drives.
#include "game/body/walk_target.h"
#include "game/ragdoll/active_ragdoll.h"

bool ActiveRagdoll::_is_target_body(const RagdollPhysiology* r) const {
  if (RagdollGun::_is_target_body(r)) return true;
  if (aim_override()) return false;
  const auto* wt = dynamic_cast<const WalkTarget*>(steering().walk_target.get());
  const ActiveRagdoll* body = wt ? wt->target_body() : nullptr;
  return body && r && body == r;
}
