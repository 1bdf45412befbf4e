#include "game/health/ragdoll_physiology.h"

#include <algorithm>

#include "game/shell/game_settings.h"
#include "game/shell/sfx.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

bool RagdollPhysiology::bleeds_out() {
  return GameSettings::bleeds_out();
}

void RagdollPhysiology::_physiology(float delta) {
  (void)delta;
}

void RagdollPhysiology::_bleed(float delta) {
  // Hands dry and print cooldowns run down; the wound loop itself is not here yet.
  for (Side side : SIDES) {
    _bloody_hand[side] = std::max(0.0f, _bloody_hand[side] - delta);
    _print_t[side] = std::max(0.0f, _print_t[side] - delta);
  }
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

int RagdollPhysiology::_game_ms() {
  const Scene* scene = Scene::main();
  return scene ? int(scene->ticks_done() * 1000 / Scene::TICKS_PER_SECOND) : 0;
}

void RagdollPhysiology::blunt_hit(RigidBody* body, const glm::vec3& impulse, const glm::vec3& at) {
  if (!body) return;
  body->apply_impulse(impulse, at - body->global_position());
  if (body->has_meta("bit")) return;  // a loose piece takes nothing more
  int part = -1;
  for (int i = 0; i < PART_COUNT; ++i)
    if (parts[i] == body) part = i;
  if (part < 0) return;
  const float strength_of_blow = glm::length(impulse);
  const float blow = strength_of_blow * 0.012f;
  const uint64_t frame = scene() ? scene()->ticks_done() : 0;
  if (frame != _blow_frame) {
    _blow_frame = frame;
    _blow_stun = 0.0f;
  }
  if (blow > _blow_stun) {
    stun = std::min(1.0f, stun + (blow - _blow_stun));
    _blow_stun = blow;
  }
  limb_strength[part] = 0.3f;
  _alert = 6.0f;
  const int now = _game_ms();
  if (now - _grunt_ms >= GRUNT_GAP) {
    _grunt_ms = now;
    Sfx::get().play_at("grunt", at, 1.0f, _rng.randf_range(0.85f, 1.15f));
  }
  if (state == State::STAND || state == State::STAGGER) {
    if (strength_of_blow > BLOW_FELLS)
      _fall();
    else
      _enter(State::STAGGER);
  }
}
