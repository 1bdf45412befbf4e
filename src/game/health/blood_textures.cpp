// The generated textures of splats, holes, wounds, runs, hand and foot prints and the soft dot.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "game/health/blood.h"
#include "platform/math/math_util.h"
#include "platform/render/image.h"
#include "platform/render/render_world.h"

namespace {
// A smooth 2D gradient noise in -1..1: two octaves of lattice gradients with a quintic fade,
// hashed from its own seed so that every texture draws a fresh field.
struct Noise {
  uint32_t seed;
  float frequency;

  // Unsigned arithmetic wraps, so negative cells hash too. The same corner and seed give the same
  // value, which lets neighbouring cells agree along their shared edge.
  static uint32_t hash(int x, int y, uint32_t s) {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ s * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
  }
  static float grad(int x, int y, uint32_t s, float dx, float dy) {
    const float a = float(hash(x, y, s) & 0xffffu) * (kTau / 65536.0f);
    return std::cos(a) * dx + std::sin(a) * dy;
  }
  static float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
  static float octave(float x, float y, uint32_t s) {
    // floor, not a plain cast, keeps the fractions in 0..1 for negative input: -0.3 falls in cell
    // -1 with a fraction of 0.7. The second octave's offset of -9.4 does reach below zero.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    const float u = fade(fx), v = fade(fy);
    const float a = grad(ix, iy, s, fx, fy), b = grad(ix + 1, iy, s, fx - 1.0f, fy);
    const float c = grad(ix, iy + 1, s, fx, fy - 1.0f), d = grad(ix + 1, iy + 1, s, fx - 1.0f, fy - 1.0f);
    // A 2D gradient lattice peaks near 0.71: scale it out to about -1..1.
    return 1.41f * lerpf(lerpf(a, b, u), lerpf(c, d, u), v);
  }
  // The weights add up to 1. The finer octave has its own offset and seed so that its lattice
  // points, where such noise is always zero, do not line up with the coarse ones.
  float at(float px, float py) const {
    const float x = px * frequency, y = py * frequency;
    const float n =
        octave(x, y, seed) * 0.7f + octave(x * 2.03f + 17.1f, y * 2.03f - 9.4f, seed ^ 0x9e3779b9u) * 0.3f;
    return std::clamp(n, -1.0f, 1.0f);
  }
};

// A round blob: in pixels for the splats, in fractions of the image for the hand.
struct Disc {
  glm::vec2 c;
  float r;
};

uint8_t byte(float v) {
  return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

void put(Image& img, int x, int y, const glm::vec3& rgb, float a) {
  uint8_t* p = img.data() + (size_t(y) * size_t(img.width()) + size_t(x)) * 4;
  if (a <= 0.0f) {
    p[0] = p[1] = p[2] = p[3] = 0;
    return;
  }
  p[0] = byte(rgb.x);
  p[1] = byte(rgb.y);
  p[2] = byte(rgb.z);
  p[3] = byte(a);
}

std::shared_ptr<Image> rgba(int w, int h, bool mipmaps = true) {
  auto img = std::make_shared<Image>(w, h, ImageFormat::RGBA8);
  img->mipmaps = mipmaps;
  return img;
}

float sole_value(const Image& sole, int x, int y) {
  float f;
  // Copied out with memcpy because the image hands out raw bytes; _make_sole stores one float per
  // pixel the same way.
  std::memcpy(&f, sole.data() + (size_t(y) * size_t(sole.width()) + size_t(x)) * 4, sizeof f);
  return f;
}
}  // namespace

// Each sole has to exist before its prints, which are cut from it at every level. The random
// textures draw from the shared _rng, so reordering the calls changes what a given seed yields.
void Blood::_make_textures() {
  for (auto& t : _tex.round) t = _make_splat(false);
  for (auto& t : _tex.streak) t = _make_splat(true);
  _tex.hole = _make_hole();
  _tex.wound = _make_wound();
  for (auto& t : _tex.run) t = _make_run();
  for (int side = 0; side < 2; ++side) _tex.hand[size_t(side)] = _make_hand(side == 1);
  for (int side = 0; side < 2; ++side) {
    _tex.sole[size_t(side)] = _make_sole(side == 1);
    for (size_t l = 0; l < FOOT_LEVELS.size(); ++l)
      _tex.foot[size_t(side)][l] = _print_of(*_tex.sole[size_t(side)], FOOT_LEVELS[l]);
  }
  _tex.soft_dot = _make_soft_dot();
}

// The soles are left out because they are only the source of the foot prints. Call after
// _make_textures has filled _tex.
void Blood::prepare_looks(RenderWorld& world) const {
  auto decal = [&world](const std::shared_ptr<Image>& image) { world.prepare_decal_image(image); };
  for (const auto& t : _tex.round) decal(t);
  for (const auto& t : _tex.streak) decal(t);
  decal(_tex.hole);
  decal(_tex.wound);
  for (const auto& t : _tex.run) decal(t);
  for (const auto& t : _tex.hand) decal(t);
  for (const auto& side : _tex.foot)
    for (const auto& t : side) decal(t);
  world.prepare_texture(_tex.soft_dot);
}

// Adds up r*r / d*d over all discs and paints where the sum passes 1, so discs close together melt
// into one shape. Noise aside, a lone disc fades in at its radius and is at full strength from
// 0.87 of it inwards, where the sum is 1.33.
std::shared_ptr<Image> Blood::_make_splat(bool streak) {
  const int res = 128;
  const float fr = float(res);
  const glm::vec2 c(fr / 2.0f);
  std::vector<Disc> discs;
  auto U = [this](float a, float b) { return _rng.randf_range(a, b); };
  auto angle = [&] { return U(0.0f, kTau); };
  if (!streak) {
    discs.push_back({c, fr * U(0.17f, 0.22f)});
    for (int i = 0; i < 5; ++i) {
      const float a = angle();
      const float d = fr * U(0.08f, 0.16f);
      discs.push_back({c + glm::vec2(std::cos(a), std::sin(a)) * d, fr * U(0.07f, 0.12f)});
    }
    for (int i = 0; i < 16; ++i) {
      const float a = angle();
      const float d = fr * U(0.25f, 0.46f);
      discs.push_back({c + glm::vec2(std::cos(a), std::sin(a)) * d, fr * U(0.008f, 0.03f)});
    }
  } else {
    // The head sits at -x and the tail runs toward +x.
    discs.push_back({c + glm::vec2(-0.22f * fr, 0.0f), 0.13f * fr});
    for (int i = 0; i < 14; ++i) {
      // Toward the tail the discs shrink and scatter wider: up to 4.6 pixels to the side at t = 0,
      // 20 at t = 1.
      const float t = U(0.0f, 1.0f);
      const glm::vec2 at =
          c + glm::vec2(lerpf(-0.2f * fr, 0.45f * fr, t), U(-1.0f, 1.0f) * 0.12f * fr * (0.3f + t));
      discs.push_back({at, fr * lerpf(0.07f, 0.02f, t) * U(0.6f, 1.2f)});
    }
  }
  const Noise noise{_noise_seed(), 0.09f};
  auto img = rgba(res, res);
  const glm::vec3 dark(0.25f, 0.0f, 0.01f);
  for (int y = 0; y < res; ++y) {
    for (int x = 0; x < res; ++x) {
      const glm::vec2 p{float(x), float(y)};
      float f = 0.0f;
      // Beyond 61 pixels from the centre f stays 0, which keeps the image's border transparent
      // whatever the discs and noise add.
      if (glm::distance(p, c) <= 0.96f * fr / 2.0f) {
        for (const Disc& d : discs) {
          const glm::vec2 q = p - d.c;
          // The floor of 0.5 avoids a division by zero on a pixel right at a disc's centre.
          f += d.r * d.r / std::max(glm::dot(q, q), 0.5f);
        }
        f += 0.35f * noise.at(p.x, p.y);
      }
      // f = 1.2 gives 0.6, stored as 0.57; the colour reaches full dark at f = 4, so thick middles
      // are darker than rims.
      const float a = std::clamp((f - 1.0f) * 3.0f, 0.0f, 1.0f);
      put(*img, x, y, glm::mix(BLOOD_COLOR, dark, std::clamp(f * 0.25f, 0.0f, 1.0f)), a * 0.95f);
    }
  }
  return img;
}

std::shared_ptr<Image> Blood::_make_hole() {
  const int res = 64;
  const glm::vec2 c(float(res) / 2.0f);
  auto img = rgba(res, res);
  for (int y = 0; y < res; ++y) {
    for (int x = 0; x < res; ++x) {
      const float d = glm::distance(glm::vec2(float(x), float(y)), c) / 32.0f;
      if (d < 0.18f) {
        put(*img, x, y, glm::vec3(0.0f), 1.0f);
      } else if (d < 1.0f) {
        const float k = 1.0f - (d - 0.18f) / 0.82f;
        put(*img, x, y, glm::vec3(0.08f), k * k * 0.8f * _rng.randf_range(0.7f, 1.0f));
      } else {
        put(*img, x, y, glm::vec3(0.0f), 0.0f);
      }
    }
  }
  // A 7 cm hole is two or three pixels across at 10 m: averaged down, its black core would fade
  // into the wall; kept at its peak it stays a dark dot.
  img->mips_keep_peak = true;
  return img;
}

std::shared_ptr<Image> Blood::_make_wound() {
  const int res = 64;
  const glm::vec2 c(float(res) / 2.0f);
  auto img = rgba(res, res);
  for (int y = 0; y < res; ++y) {
    for (int x = 0; x < res; ++x) {
      // The jitter of 0.05 moves each pixel's distance by up to 1.6 pixels, so both the dark core
      // and the outer rim come out ragged.
      const float d =
          glm::distance(glm::vec2(float(x), float(y)), c) / 32.0f + _rng.randf_range(-0.05f, 0.05f);
      if (d < 0.2f)
        put(*img, x, y, glm::vec3(0.05f, 0.0f, 0.0f), 1.0f);
      else if (d < 1.0f)
        put(*img, x, y, glm::vec3(0.32f, 0.0f, 0.02f), std::pow(1.0f - (d - 0.2f) / 0.8f, 1.4f));
      else
        put(*img, x, y, glm::vec3(0.0f), 0.0f);
    }
  }
  return img;
}

std::shared_ptr<Image> Blood::_make_run() {
  const int w = 32, h = 256;
  std::array<float, 3> beads{};
  for (float& b : beads) b = _rng.randf_range(0.25f, 0.8f);
  const Noise noise{_noise_seed(), 0.02f};
  auto img = rgba(w, h);
  const glm::vec3 dark(0.28f, 0.0f, 0.01f);
  for (int y = 0; y < h; ++y) {
    const float v = float(y) / float(h);
    const float centre = 16.0f + noise.at(float(y), 0.5f) * 32.0f * 0.18f;
    // Half-width in pixels: 7 at the top, about 2.9 just past v = 0.08, then 1.6 from the middle
    // down.
    float half = v < 0.08f ? lerpf(7.0f, 3.2f, v / 0.08f) : lerpf(3.2f, 1.6f, std::min(2.0f * v, 1.0f));
    for (float b : beads) {
      const float k = (v - b) * 40.0f;
      half += 1.6f * std::exp(-k * k);
    }
    if (v > 0.86f) {
      // A round drop at the lower end.
      const float k = (v - 0.92f) / 0.06f;
      // Replaces the width instead of adding to it: 3.4 pixels at v = 0.92, none at 0.86 and 0.98.
      // The max keeps rounding from handing sqrt a negative number.
      half = v < 0.98f ? 3.4f * std::sqrt(std::max(1.0f - k * k, 0.0f)) : 0.0f;
    }
    for (int x = 0; x < w; ++x) {
      const float d = std::abs(float(x) - centre);
      const float a = std::clamp(half - d + 0.5f, 0.0f, 1.0f) * 0.92f;
      const float t = 0.4f + 0.4f * (1.0f - d / std::max(half, 0.5f));
      put(*img, x, y, glm::mix(BLOOD_COLOR, dark, t), a);
    }
  }
  return img;
}

std::shared_ptr<Image> Blood::_make_hand(bool left) {
  const int res = 64;
  std::vector<Disc> discs;
  discs.push_back({{0.5f, 0.66f}, 0.17f});
  for (int i = 0; i < 4; ++i) {
    const float u = 0.36f + 0.095f * float(i);
    // The two middle fingertips reach v = 0.185, the outer two 0.235; the chains end at 0.5, where
    // the palm disc takes over.
    const float v0 = 0.16f + 0.05f * std::abs(float(i) - 1.5f);
    for (int k = 0; k < 5; ++k) discs.push_back({{u, lerpf(v0, 0.5f, float(k) / 4.0f)}, 0.045f});
  }
  for (int k = 0; k < 4; ++k)
    discs.push_back({glm::mix(glm::vec2(0.33f, 0.66f), glm::vec2(0.18f, 0.46f), float(k) / 3.0f), 0.05f});
  auto img = rgba(res, res);
  for (int y = 0; y < res; ++y) {
    for (int x = 0; x < res; ++x) {
      float u = float(x) / float(res);
      // The discs describe one hand; reading them mirrored gives the other.
      if (left) u = 1.0f - u;
      const glm::vec2 p(u, float(y) / float(res));
      float f = 0.0f;
      for (const Disc& d : discs) {
        const glm::vec2 q = p - d.c;
        f += d.r * d.r / std::max(glm::dot(q, q), 0.0004f);
      }
      // The finger discs overlap heavily, so the sum is scaled down to keep the fingers apart; the
      // palm disc alone now shows only to 0.10 instead of 0.17.
      f *= 0.35f;
      const float a = std::clamp((f - 1.0f) * 2.5f, 0.0f, 1.0f) * _rng.randf_range(0.85f, 1.0f) * 0.9f;
      put(*img, x, y, BLOOD_COLOR, a);
    }
  }
  return img;
}

// Makes a pressure map, not a picture: 0 off the sole, up to 1 where it presses hardest, toe at v
// = 0. _print_of cuts the visible prints out of it.
std::shared_ptr<Image> Blood::_make_sole(bool left) {
  const int w = 48, h = 112;
  const Noise noise{_noise_seed(), 0.12f};
  auto img = std::make_shared<Image>(w, h, ImageFormat::RF);
  img->mipmaps = false;
  for (int y = 0; y < h; ++y) {
    const float v = (float(y) + 0.5f) / float(h);
    float half = lerpf(0.42f, 0.27f, smoothstep(0.36f, 0.58f, v));
    half = lerpf(half, 0.35f, smoothstep(0.6f, 0.76f, v));
    const float toe = std::max(0.16f - v, 0.0f) / 0.16f;
    const float heel = std::max(v - 0.78f, 0.0f) / 0.2f;
    // Rounds the ends as ellipses: at v = 0.08 toe is 0.5 and the width keeps 0.87. Past v = 0.98
    // the clamp holds the heel's width at 0.
    half *= std::sqrt(std::clamp(1.0f - toe * toe, 0.0f, 1.0f));
    half *= std::sqrt(std::clamp(1.0f - heel * heel, 0.0f, 1.0f));
    const float mid = 0.5f + 0.07f * smoothstep(0.36f, 0.56f, v) * (1.0f - smoothstep(0.62f, 0.78f, v));
    for (int x = 0; x < w; ++x) {
      float u = (float(x) + 0.5f) / float(w);
      if (left) u = 1.0f - u;
      const float off = std::abs(u - mid) / std::max(half, 0.001f);
      float value = 0.0f;
      if (off <= 1.0f && v <= 0.99f) {
        const float rib = 0.5f + 0.5f * std::cos(v * kTau * 11.0f + (u - 0.5f) * 2.0f);
        const float groove = lerpf(0.72f, 1.0f, smoothstep(0.15f, 0.4f, rib));
        const float a = (v - 0.25f) / 0.2f, b = (v - 0.86f) / 0.12f;
        // Full weight at the ball (v = 0.25) and the heel (v = 0.86), falling toward 0.4
        // elsewhere.
        const float weight = std::max(std::exp(-a * a), std::exp(-b * b)) * 0.6f + 0.4f;
        value = groove * (0.75f * weight + 0.25f * (0.5f * noise.at(float(x), float(y)) + 0.5f)) *
                (1.0f - smoothstep(0.9f, 1.0f, off));
      }
      std::memcpy(img->data() + (size_t(y) * size_t(w) + size_t(x)) * 4, &value, sizeof value);
    }
  }
  return img;
}

std::shared_ptr<Image> Blood::_print_of(const Image& sole, float level) {
  const int w = sole.width(), h = sole.height();
  // Level 1 cuts at 0.10 with no noise and prints nearly the whole sole; level 0.5 cuts at 0.525,
  // and level 0 at 0.95 with the strongest noise, leaving scattered patches.
  const float cut = 0.95f - 0.85f * level;
  const Noise noise{_noise_seed(), 0.08f};
  auto img = rgba(w, h);
  const glm::vec3 wet(0.36f, 0.012f, 0.025f), dry(0.2f, 0.004f, 0.014f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float f = sole_value(sole, x, y);
      float a = 0.0f;
      if (f > 0.0f)
        a = std::clamp((f + noise.at(float(x), float(y)) * 0.9f * (1.0f - level) - cut) * 6.0f, 0.0f, 1.0f);
      put(*img, x, y, glm::mix(wet, dry, smoothstep(0.75f, 0.95f, f)), a);
    }
  }
  return img;
}

std::shared_ptr<Image> Blood::_make_soft_dot() {
  const int res = 32;
  const glm::vec2 c(float(res) / 2.0f);
  auto img = rgba(res, res, false);
  for (int y = 0; y < res; ++y) {
    for (int x = 0; x < res; ++x) {
      const float d = glm::distance(glm::vec2(float(x), float(y)), c);
      // Half way out, at 8 pixels, the alpha is 0.5 to the power 1.5, about 0.35; the corners lie
      // past 16 pixels and are clamped to 0 before pow.
      put(*img, x, y, glm::vec3(1.0f), std::pow(std::clamp(1.0f - d / 16.0f, 0.0f, 1.0f), 1.5f));
    }
  }
  return img;
}
