#include "game/health/ragdoll_physiology.h"

#include "game/shell/game_settings.h"

bool RagdollPhysiology::bleeds_out() {
  return GameSettings::bleeds_out();
}

void RagdollPhysiology::_physiology(float delta) {
  (void)delta;
}

void RagdollPhysiology::_bleed(float delta) {
  (void)delta;
}

void RagdollPhysiology::_soak_in_blood(float delta) {
  (void)delta;
}

void RagdollPhysiology::_jiggle_tick(float delta) {
  (void)delta;
}

void RagdollPhysiology::_smear_floor(float delta) {
  (void)delta;
}

void RagdollPhysiology::_make_pool() {}

void RagdollPhysiology::_down_clutch(float delta) {
  (void)delta;
}

void RagdollPhysiology::_build_anatomy() {}
