// Death.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/game.h"
#include "game/health/anatomy.h"
#include "game/health/ragdoll_physiology.h"

namespace {
// The death line counts whole seconds alive: a life that ends within half a tick of a whole
// second has lived it (the float tick length is not exactly 1/120 s).
constexpr double AGE_SLACK_S = 0.5 / 120.0;
}  // namespace

void RagdollPhysiology::die_of(DeathCause cause, int part) {
  if (is_dead()) return;
  death_cause = cause;
  _die(part);
}

void RagdollPhysiology::_die(int part) {
  if (is_dead()) return;
  _vitals.end_health();
  const bool instant =
      part == HEAD || _pending_instant || (death_cause == DeathCause::TRAUMA && _rng.randf() < 0.5f);
  _mark_instant_death(instant);
  _enter(State::DEAD);
  _stop_flinch();
  _tissue_state().set_conscious(false);
  if (death_cause == DeathCause::NONE) death_cause = DeathCause::TRAUMA;

  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " (%ds)", int(std::floor(_age + AGE_SLACK_S)));
  Game& game = Game::get();
  _log_event([&] { return _tagged() + " died - " + std::string(name_of(death_cause)) + seconds; });
  game.record_danger(center(), 6.5f, 1.0f, 32.0f, DangerZone::Type::FATALITY);
  if (anatomy) anatomy->clear_paths();
  _on_died();

  if (instant) {
    release_clutch();
    _hold_pose(&POSE_NEUTRAL);
    _limit_strength(0.3f);
    _twitch(1.0f);
  } else {
    _hold_pose(&POSE_DYING);
    _keep_strength(0.6f);  // the driver lets it run down
  }
}
