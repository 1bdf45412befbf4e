// The physics level of detail: which bodies may run their heavy steps at a lower rate.

#include "game/body/active_ragdoll.h"

int ActiveRagdoll::lod_pick(const LodCheck& c) {
  if (!c.lod_enabled) return 0;
  if (c.state == State::DOWN && !c.conscious && !c.aided) return 2;
  if (c.state != State::STAND || !c.conscious || c.hurt_t < 1.0f || c.stun > 0.1f || c.shoving ||
      c.drag_w > 0.1f || c.clutch || c.mode == Mode::AID || c.mode == Mode::SURRENDER)
    return 0;
  // A body already reduced stays so until it comes this much nearer.
  const float near = c.physics_lod > 0 ? LOD_HYST : 0.0f;
  const bool idle = c.mode == Mode::WANDER && !c.has_goal && c.crouch_w < 0.1f && c.alert <= 0.01f &&
                    c.fear <= 0.01f && c.pelvis_speed < 0.3f && c.v_des < 0.1f;
  if (idle && c.distance > LOD_DIST_IDLE - near) return 1;
  if (c.gun_fight) return 0;
  if (c.distance > LOD_DIST_FAR - near) return 1;
  if (c.distance > LOD_DIST_OFF - near && c.players <= 1 && c.out_of_view) return 1;
  return 0;
}

bool ActiveRagdoll::lod_wake(const LodCheck& c) {
  if (c.physics_lod >= 2) return c.state != c.lod_state || c.conscious || c.aided || c.hurt_t < 0.1f;
  if (c.physics_lod == 1)
    return c.state != c.lod_state || c.hurt_t < 0.1f || c.stun > 0.2f || c.shoving || c.mode == Mode::AID ||
           c.mode == Mode::SURRENDER;
  return false;
}
