/*
 * Makes a new sky environment for each call, so a view can switch effects on in its own without
 * changing another's.
 */
#include "game/modes/day_sky.h"

#include "game/core/game_settings.h"
#include "platform/render/environment.h"

std::shared_ptr<Environment> DaySky::environment(float ambient) {
  auto env = std::make_shared<Environment>();
  env->background = Environment::Background::SKY;
  env->sky_top = {0.78f, 0.8f, 0.83f};
  env->sky_horizon = {0.86f, 0.87f, 0.88f};
  env->ground_horizon = {0.8f, 0.8f, 0.8f};
  env->ground_bottom = {0.5f, 0.5f, 0.5f};
  env->ambient_energy = ambient;
  env->tone_map = Environment::ToneMap::FILMIC;
  // Picked once from the renderer running now; an environment already made keeps its exposure.
  env->exposure = GameSettings::running_renderer() == GameSettings::RENDERER_OPENGL ? GL_EXPOSURE : 1.0f;
  env->ssao_enabled = false;
  env->ssil_enabled = false;
  env->fog_enabled = false;
  env->sun_soft_shadows = Environment::SoftShadows::SOFT_MEDIUM;
  return env;
}
