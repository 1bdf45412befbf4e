/*
 * Resets a pooled mark in two halves: identity and record on retiring, look and visibility on
 * reuse.
 */
#include "game/health/blood_decal.h"

BloodDecal::BloodDecal() : ProjectedDecal("BloodDecal") {}

void BloodDecal::retire() {
  set_visible(false);
  renew_id();
  cancel_free();
  take_new_serial();
  _kind = Blood::DecalKind::SPLAT;
  _net_id.reset();
  _cell.reset();
  _run.reset();
}

void BloodDecal::reuse() {
  reset_look();
  set_visible(true);
}
