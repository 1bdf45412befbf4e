// The cemetery's materials, its flame flicker and the night's sky, light and fog.
#include <cmath>
#include <memory>

#include "game/core/game_settings.h"
#include "game/modes/cemetery.h"
#include "game/modes/gradient_noise.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/environment.h"
#include "platform/render/image.h"
#include "platform/render/material.h"
#include "platform/render/omni_light_3d.h"
#include "platform/render/render_world.h"
#include "platform/render/shader.h"
#include "platform/scene/world3d.h"
#include "platform/system/system.h"

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr int kNoiseOctaves = 3;
constexpr float kNoiseFrequency = 0.05f;
constexpr float kNoiseRadius = 20.0f;  // of the circles the texture's coordinates run round

// The night, as the renderer gets it.
const glm::vec3 kAmbient{0.32f, 0.38f, 0.6f};
constexpr float kAmbientEnergy = 0.32f;
constexpr float kExposure = 1.15f;
constexpr float kExposureOpenGl = 0.8f;  // the compatibility renderer draws brighter
const glm::vec3 kFog{0.05f, 0.065f, 0.11f};
// The grass fade distances in the header go with this density: exponential fog leaves exp(-0.032 *
// 15) = 0.62 of a tuft's colour at 15 m and exp(-0.032 * 42) = 0.26 at 42 m. Change them together.
constexpr float kFogDensity = 0.032f;
constexpr float kFogSky = 0.55f;
// The gradient behind the sky program gives reflections and is the fallback background: the
// program's mean colours.
const glm::vec3 kSkyTop{0.02f, 0.03f, 0.07f};
const glm::vec3 kSkyHorizon{0.08f, 0.09f, 0.14f};
const glm::vec3 kGroundBottom{0.01f, 0.012f, 0.02f};

const glm::vec3 kMoonRotation{-32.0f * kPi / 180.0f, 155.0f * kPi / 180.0f, 0.0f};
const glm::vec3 kMoonColour{0.62f, 0.72f, 1.0f};
constexpr float kMoonEnergy = 0.42f;
constexpr float kMoonSizeDeg = 0.8f;
constexpr float kMoonShadowOpacity = 0.85f;
constexpr float kMoonShadowDistance = 50.0f;

// Scales to 0..1 without converting to linear, so the values stay sRGB.
glm::vec3 srgb8(const glm::ivec3& c) {
  return glm::vec3(c) / 255.0f;
}
}  // namespace

// Must run before the pieces are built, as they are handed these pointers. The noise takes its own
// seeds, so nothing is drawn from _rng and the layout does not depend on the textures.
void Cemetery::_make_cemetery_materials() {
  _ground_mat = _noise_mat({34, 40, 26}, {52, 58, 34}, {46, 38, 28}, 3.0f, 0.95f, 11);
  _path_mat = _noise_mat({84, 80, 72}, {104, 100, 92}, {70, 66, 60}, 1.2f, 0.9f, 12);
  _dirt_mat = _noise_mat({52, 40, 30}, {66, 52, 38}, {40, 32, 25}, 1.5f, 0.95f, 13);
  _stone_mat = _noise_mat({120, 122, 124}, {138, 140, 140}, {100, 102, 104}, 2.0f, 0.92f, 14);
  _dark_stone_mat = _noise_mat({88, 90, 92}, {104, 106, 108}, {72, 74, 76}, 2.0f, 0.92f, 15);
  _door_mat = Material::lit(glm::vec4(srgb8({14, 14, 16}), 1.0f), 0.95f);
}

std::shared_ptr<Material> Cemetery::_noise_mat(const glm::ivec3& a, const glm::ivec3& b, const glm::ivec3& c,
                                               float repeat_m, float roughness, uint64_t seed) {
  const int n = int(NOISE_SIZE);
  auto img = std::make_shared<Image>(n, n, ImageFormat::RGBA8);
  img->repeat = true;
  img->mipmaps = true;
  img->anisotropic = true;
  // The last argument of _noise_mat seeds the pattern alone; equal arguments give equal textures.
  const GradientNoise noise(seed, kNoiseOctaves, kNoiseFrequency);
  const glm::vec3 ca = srgb8(a), cb = srgb8(b), cc = srgb8(c);
  uint8_t* px = img->data();
  for (int y = 0; y < n; ++y) {
    const float v = 2.0f * kPi * float(y) / float(n);
    for (int x = 0; x < n; ++x) {
      const float u = 2.0f * kPi * float(x) / float(n);
      const float r = kNoiseRadius;
      // u and v enter only through their sines and cosines, so the last column and row run on into
      // the first and the texture tiles. With three axes for two circles, f has to mirror itself
      // along v and g along u; using both hides either mirror.
      const float f = noise.at({r * std::cos(u), r * std::sin(u), r * std::cos(v) + 7.0f * std::sin(v)});
      const float g = noise.at({r * std::cos(v) + 50.0f, r * std::sin(v), r * std::sin(u)});
      // Mixes a into b: f = 0 gives an even mix, and beyond about +-0.36 one colour is left. The
      // third colour enters where g is above zero and covers fully from 0.625.
      const float k = glm::clamp(1.4f * f + 0.5f, 0.0f, 1.0f);
      const glm::vec3 col = glm::mix(glm::mix(ca, cb, k), cc, glm::clamp(1.6f * g, 0.0f, 1.0f));
      uint8_t* p = px + (y * n + x) * 4;
      for (int i = 0; i < 3; ++i) p[i] = uint8_t(std::lround(glm::clamp(col[i], 0.0f, 1.0f) * 255.0f));
      p[3] = 255;
    }
  }
  // The pixels were written through a raw pointer, so the image has to be told.
  img->mark_changed();
  auto m = std::make_shared<Material>();
  m->albedo_texture = img;
  m->triplanar = true;
  // One tile per repeat_m metres: 3 m for the ground gives a scale of 0.33, about 2.3 cm a texel.
  m->uv_scale = glm::vec3(1.0f / repeat_m);
  m->roughness = roughness;
  return m;
}

float Cemetery::flicker(double t_s, float phase) {
  // The weights add up to 1, so n stays within -1..1 and the factor within 0.82..1.18. The phase
  // is multiplied differently in each wave, so two lights differ in shape and not just in timing.
  // Double precision keeps the fraction of a second when the clock has run long.
  const double p = phase;
  const double n = 0.5 * std::sin(7.3 * t_s + p) + 0.3 * std::sin(13.1 * t_s + 2.1 * p) +
                   0.2 * std::sin(23.7 * t_s + 3.3 * p);
  return float(1.0 + double(LIGHT_FLICKER) * n);
}

void Cemetery::step_flicker(double t_s) {
  for (const Flame& f : _flames) {
    // Set from the base energy and not from the last value, so the flicker cannot drift. A light
    // that no longer exists is skipped.
    if (OmniLight3D* l = f.light.get()) l->energy = f.base * flicker(t_s, f.phase);
  }
}

void Cemetery::frame_update(double dt) {
  Level::frame_update(dt);
  // Uses the system clock rather than a sum of dt, so the flicker depends on the time and not on
  // the frame rate.
  step_flicker(double(System::ticks_usec()) * 1e-6);
}

std::shared_ptr<Environment> Cemetery::night_sky_environment(bool phone, bool opengl) {
  auto env = std::make_shared<Environment>();
  env->background = Environment::Background::SKY;
  std::string err;
  env->sky_shader = Shader::load(phone ? "shaders/night_sky_still" : "shaders/night_sky", &err);
  env->sky_top = kSkyTop;
  env->sky_horizon = kSkyHorizon;
  // The same colour as the sky's horizon, so the gradient has no seam there.
  env->ground_horizon = kSkyHorizon;
  env->ground_bottom = kGroundBottom;
  env->sun_disc = false;
  // Ambient light is a fixed colour, so changing the sky gradient does not change it.
  env->ambient_source = Environment::AmbientSource::COLOR;
  env->ambient_color = kAmbient;
  env->ambient_energy = kAmbientEnergy;
  env->tone_map = Environment::ToneMap::FILMIC;
  env->exposure = opengl ? kExposureOpenGl : kExposure;
  // SSAO and SSIL follow the settings as they are at this call, not the two arguments.
  env->ssao_enabled = GameSettings::ssao;
  env->ssao_radius = 1.0f;
  env->ssao_intensity = 2.0f;
  env->ssil_enabled = GameSettings::ssil;
  env->ssil_radius = 4.0f;
  env->ssil_intensity = 0.6f;
  env->fog_enabled = true;
  env->fog_color = kFog;
  env->fog_density = kFogDensity;
  env->fog_sky_affect = kFogSky;
  env->glow_enabled = true;
  env->glow_intensity = 0.9f;
  env->glow_bloom = 0.04f;
  env->glow_threshold = 0.9f;
  env->sun_soft_shadows = Environment::SoftShadows::SOFT_MEDIUM;
  return env;
}

// `parent` must already belong to a 3D world, because its render service is fetched through it.
// The parent owns the moon; the environment goes to the world.
void Cemetery::night_environment(Node* parent) {
  const bool opengl = GameSettings::running_renderer() == GameSettings::RENDERER_OPENGL;
  parent->world3d()->service<RenderWorld>().set_environment(
      night_sky_environment(GameSettings::phone, opengl));
  auto* moon = parent->make_child<DirectionalLight3D>("Moon");
  moon->set_rotation(kMoonRotation);
  moon->color = kMoonColour;
  moon->energy = kMoonEnergy;
  moon->angular_size_deg = kMoonSizeDeg;
  // The phone goes without the moon's shadows; the two shadow values below then have nothing to
  // act on.
  moon->shadow_enabled = !GameSettings::phone;
  moon->shadow_opacity = kMoonShadowOpacity;
  moon->shadow_max_distance = kMoonShadowDistance;
}
