#include "game/modes/cemetery.h"

#include <memory>

#include "game/core/hall_acoustics.h"
#include "game/core/sfx.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/environment.h"
#include "platform/render/material.h"
#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"

namespace {
constexpr float GRAVE_ROW_Z[] = {-14.0f, -8.0f, 8.0f, 14.0f};
constexpr float GRAVE_STEP = 4.0f;
const glm::vec3 MAUSOLEUM{0.0f, 2.0f, -20.0f};
const glm::vec3 MAUSOLEUM_SIZE{8.0f, 4.0f, 5.0f};
}  // namespace

Cemetery::Cemetery() {
  player_spawn = {0.0f, 0.1f, 20.0f};
  // Six guns along the main path.
  weapon_points = {{{-3, 0, 16}, 0, 0.0f}, {{3, 0, 16}, 1, 0.0f},  {{-3, 0, 4}, 2, 1.0f},
                   {{3, 0, 4}, 3, -1.0f},  {{-3, 0, -4}, 4, 2.0f}, {{3, 0, -4}, 5, -2.0f}};
}

std::vector<std::shared_ptr<Material>> Cemetery::film_materials() const {
  return {ground_mat_, path_mat_};
}

void Cemetery::_build_geometry() {
  Sfx::get().hall()->outdoors = true;
  ground_mat_ = Material::lit({0.16f, 0.19f, 0.15f, 1.0f}, 0.95f);
  path_mat_ = Material::lit({0.3f, 0.28f, 0.26f, 1.0f}, 0.9f);
  auto stone = Material::lit({0.42f, 0.43f, 0.45f, 1.0f}, 0.8f);
  const float side = 2.0f * (HALF - 0.5f);
  box({side, 1, side}, {0, -0.5f, 0}, ground_mat_);
  look({3.0f, 0.02f, side}, {0, 0.01f, 0}, path_mat_);
  for (float z : GRAVE_ROW_Z) {
    for (float x = -18.0f; x <= 18.0f; x += GRAVE_STEP) {
      if (std::abs(x) < 4.0f) continue;  // the path
      box({0.7f, 1.0f, 0.2f}, {x, 0.5f, z - 1.1f}, stone, {}, false);
      look({0.9f, 0.12f, 2.0f}, {x, 0.06f, z}, path_mat_);
      rise_points_.push_back({x, 0.05f, z});
    }
  }
  box(MAUSOLEUM_SIZE, MAUSOLEUM, stone, {}, true);
  const float roof = MAUSOLEUM.y + MAUSOLEUM_SIZE.y * 0.5f + 0.05f;
  drop_points = {{{MAUSOLEUM.x - 3.2f, roof, MAUSOLEUM.z + 2.0f}, {0, 0, 1}},
                 {{MAUSOLEUM.x, roof, MAUSOLEUM.z + 2.0f}, {0, 0, 1}},
                 {{MAUSOLEUM.x + 3.2f, roof, MAUSOLEUM.z + 2.0f}, {0, 0, 1}}};
}

void Cemetery::_fill_spawn_points() {
  spawn_points = rise_points_;
}

void Cemetery::night_environment(Node* parent) {
  auto env = std::make_shared<Environment>();
  env->sky_top = {0.02f, 0.025f, 0.05f};
  env->sky_horizon = {0.08f, 0.08f, 0.12f};
  env->ground_horizon = {0.05f, 0.05f, 0.07f};
  env->ground_bottom = {0.01f, 0.01f, 0.02f};
  env->ambient_energy = 0.35f;
  env->sun_disc = false;
  env->tone_map = Environment::ToneMap::FILMIC;
  parent->world3d()->service<RenderWorld>().set_environment(env);
  auto* moon = parent->make_child<DirectionalLight3D>("Moon");
  moon->set_rotation({-0.7f, 0.5f, 0.0f});
  moon->color = {0.62f, 0.7f, 0.95f};
  moon->energy = 0.35f;
  moon->shadow_enabled = true;
  moon->shadow_max_distance = 50.0f;
}
