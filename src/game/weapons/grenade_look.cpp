// The explosion's flash, fireball and smoke, and the smoke texture.

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/core/game.h"
#include "game/weapons/grenade.h"
#include "platform/math/math_util.h"
#include "platform/random/rng.h"
#include "platform/render/image.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"
#include "platform/render/particle_burst.h"
#include "platform/render/primitive_mesh.h"
#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/scene/tween.h"

std::shared_ptr<Image> Grenade::_smoke_tex;

namespace {

// A smooth 2D gradient noise of about -1..1: lattice gradients hashed from the seed, blended with
// a quintic fade.
float gradient_noise(float x, float y, uint32_t seed) {
  // The angle depends on the corner's own coordinates and the seed, so the cells that share a
  // corner agree on its gradient and the noise has no seams. The low 16 bits of the hash become an
  // angle: 16384 is a quarter turn, the gradient is then (0, 1) and the result is simply dy.
  auto grad = [seed](int ix, int iy, float dx, float dy) {
    // The casts to unsigned let negative corners and overflowing products wrap modulo 2^32, where
    // signed overflow would be undefined.
    uint32_t h = uint32_t(ix) * 0x27d4eb2du ^ uint32_t(iy) * 0x165667b1u ^ seed * 0x9e3779b9u;
    h ^= h >> 15;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    const float a = float(h & 0xffffu) * (kTau / 65536.0f);
    return std::cos(a) * dx + std::sin(a) * dy;
  };
  // Runs from 0 to 1 with zero slope and curvature at both ends, so no crease shows where cells
  // meet; 0.5 maps to 0.5.
  auto fade = [](float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); };
  // Rounding down keeps the fraction in 0..1 for negative input too: -0.5 gives cell -1 and
  // fraction 0.5, where a plain cast would give cell 0 and fraction -0.5.
  const int ix = int(std::floor(x)), iy = int(std::floor(y));
  const float fx = x - float(ix), fy = y - float(iy);
  const float u = fade(fx), v = fade(fy);
  const float a = grad(ix, iy, fx, fy), b = grad(ix + 1, iy, fx - 1.0f, fy);
  const float c = grad(ix, iy + 1, fx, fy - 1.0f), d = grad(ix + 1, iy + 1, fx - 1.0f, fy - 1.0f);
  const float top = a + (b - a) * u, bottom = c + (d - c) * u;
  // A gradient lattice peaks near 0.71: scaled out to about -1..1.
  return std::clamp(1.41f * (top + (bottom - top) * v), -1.0f, 1.0f);
}

// Created on the first call rather than at program start, because it needs the Game object. Later
// blasts go on with the same sequence instead of repeating the first one's numbers.
Rng& look_rng() {
  static Rng rng = [] {
    Rng r;
    Game::get().randomize_rng(r);
    return r;
  }();
  return rng;
}

}  // namespace

// A ragged puff: the noise (at most 0.3 either way) shifts the first factor, and the power term
// pulls the rim down to zero. The centre pixel (32, 32) has d = 0, its first factor clamps to 1
// and alpha is 1. At (48, 32) d = 0.5: the first factor lies between 0.3 and 1, the second is
// about 0.435, so alpha is between 0.13 and 0.435.
float Grenade::smoke_alpha(int x, int y) {
  const float half = float(SMOKE_TEX) * 0.5f;
  const float d = std::hypot(float(x) - half, float(y) - half) / half;
  // The power term would be zero here anyway; this spares the noise for pixels on or outside the
  // circle, such as (0, 32) with d = 32 / 32.
  if (d >= 1.0f) return 0.0f;
  const float n = gradient_noise(float(x) * SMOKE_FREQ, float(y) * SMOKE_FREQ, SMOKE_SEED) * 0.3f;
  return std::clamp((1.0f - d + n) * 1.5f, 0.0f, 1.0f) * std::pow(std::clamp(1.0f - d, 0.0f, 1.0f), 1.2f);
}

std::shared_ptr<Image> Grenade::get_smoke_texture() {
  if (_smoke_tex) return _smoke_tex;
  auto img = std::make_shared<Image>(SMOKE_TEX, SMOKE_TEX, ImageFormat::RGBA8);
  img->mipmaps = true;
  // One pointer walks all 64 x 64 x 4 = 16384 bytes, which relies on rows stored without padding.
  uint8_t* p = img->data();
  for (int y = 0; y < SMOKE_TEX; ++y)
    for (int x = 0; x < SMOKE_TEX; ++x, p += 4) {
      // White even where alpha is 0, so filtering and mipmaps blend no dark fringe into the edge.
      p[0] = p[1] = p[2] = 255;
      p[3] = uint8_t(std::lround(smoke_alpha(x, y) * 255.0f));
    }
  _smoke_tex = img;
  return _smoke_tex;
}

void Grenade::prepare_looks(RenderWorld& world) {
  world.prepare_texture(get_smoke_texture());
}

// Adds three children to `root` and returns at once; tweens and a timer free them later, so the
// caller has nothing to clean up. A centre with a NaN or infinite coordinate draws nothing, since
// it would spoil the transforms.
void Grenade::blast_look(Node* root, const glm::vec3& c) {
  if (!root || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return;
  Scene* scene = root->scene();

  // 1. The flash.
  auto* light = root->make_child<OmniLight3D>("BlastFlash");
  light->color = FLASH_COLOR;
  light->energy = FLASH_ENERGY;
  light->range = FLASH_RANGE;
  light->set_global_position(c + glm::vec3(0.0f, FLASH_RAISE, 0.0f));
  // The callbacks below run in later frames, when the node may already be gone, so they hold a
  // handle and test it instead of keeping the raw pointer.
  Handle<OmniLight3D> held_light(light);

  // 2. The fireball.
  static const std::shared_ptr<Mesh> ball = PrimitiveMesh::make(PrimitiveMesh::sphere(FIREBALL_R));
  // A new material for each blast, unlike the shared mesh: the fade rewrites its albedo, and a
  // shared one would recolour other fireballs still burning.
  auto mat = Material::unshaded(FIREBALL_COLOR);
  mat->transparency = Transparency::ALPHA;
  auto* fire = root->make_child<MeshInstance3D>("Fireball", ball);
  fire->set_material_override(mat);
  fire->set_cast_shadow(false);
  fire->set_global_transform(
      Transform3D(Basis::from_scale(glm::vec3(FIREBALL_SCALE0)), c + glm::vec3(0.0f, FIREBALL_RAISE, 0.0f)));
  Handle<MeshInstance3D> held_fire(fire);

  // 3. The smoke.
  auto smoke_mat = Material::unshaded(glm::vec4(1.0f));
  smoke_mat->transparency = Transparency::ALPHA;
  smoke_mat->vertex_color = true;
  smoke_mat->albedo_texture = get_smoke_texture();
  auto* smoke = root->make_child<ParticleBurst>("Smoke");
  smoke->amount = SMOKE_AMOUNT;
  smoke->explosiveness = SMOKE_EXPLOSIVENESS;
  smoke->lifetime = SMOKE_LIFETIME;
  smoke->quad_size = SMOKE_QUAD;
  smoke->material = smoke_mat;
  smoke->direction = glm::vec3(0.0f, 1.0f, 0.0f);
  smoke->spread = SMOKE_SPREAD;
  smoke->speed_min = 1.0f;
  smoke->speed_max = 5.0f;
  smoke->gravity = SMOKE_GRAVITY;
  smoke->damping_min = 2.0f;
  smoke->damping_max = 3.0f;
  smoke->scale_min = 1.0f;
  smoke->scale_max = 2.5f;
  smoke->color_at_birth = SMOKE_BIRTH;
  smoke->color_at_death = SMOKE_DEATH;
  smoke->set_global_position(c);
  smoke->start(look_rng());
  Handle<ParticleBurst> held_smoke(smoke);

  // With no scene there is nothing to run the tweens or the timer, so the nodes are released now
  // rather than left under `root`.
  if (!scene) {
    light->free_later();
    fire->free_later();
    smoke->free_later();
    return;
  }
  Tween* fade = scene->create_tween(light);
  fade->tween_float(
      [held_light](float e) {
        if (OmniLight3D* l = held_light.get()) l->energy = e;
      },
      FLASH_ENERGY, 0.0f, FLASH_FADE);
  fade->tween_callback([held_light] {
    if (OmniLight3D* l = held_light.get()) l->free_later();
  });

  // Each growth step replaces the whole transform, so the position has to be supplied again with
  // the scale.
  const glm::vec3 at = c + glm::vec3(0.0f, FIREBALL_RAISE, 0.0f);
  Tween* grow = scene->create_tween(fire);
  // Growth and fade start together. The ball's radius goes from 0.5 x 0.3 = 0.15 m to 0.5 x 3.2 =
  // 1.6 m in 0.25 s, and the colour fades for 0.1 s more.
  grow->set_parallel(true);
  grow->tween_float(
          [held_fire, at](float s) {
            if (MeshInstance3D* f = held_fire.get())
              f->set_global_transform(Transform3D(Basis::from_scale(glm::vec3(s)), at));
          },
          FIREBALL_SCALE0, FIREBALL_SCALE1, FIREBALL_GROW)
      .set_trans(TransitionType::EXPO)
      .set_ease(EaseType::OUT);
  grow->tween_vec4([mat](glm::vec4 col) { mat->albedo = col; }, FIREBALL_COLOR, FIREBALL_END, FIREBALL_FADE)
      .set_trans(TransitionType::LINEAR);
  // Back to running in sequence, so the release waits for both tweens; in parallel it would come
  // at their start and remove the fireball at once.
  grow->set_parallel(false);
  grow->tween_callback([held_fire] {
    if (MeshInstance3D* f = held_fire.get()) f->free_later();
  });

  // The 3 s wait outlasts the 2.5 s particle lifetime, so a particle born up to 0.5 s into the
  // burst can still finish.
  scene->after(SMOKE_FREE, smoke, [held_smoke] {
    if (ParticleBurst* p = held_smoke.get()) p->free_later();
  });
}
