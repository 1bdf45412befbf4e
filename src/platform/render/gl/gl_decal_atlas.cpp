#include "platform/render/gl/gl_decal_atlas.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/render/color_space.h"
#include "platform/render/image.h"

namespace {
constexpr int kLevels = 9;  // 256 down to 1
static_assert((1 << (kLevels - 1)) == GlDecalAtlas::LAYER_PX);

// Bilinear resampling of an RGBA8 image to LAYER_PX square, texel centres to texel centres.
void resample(const Image& image, std::vector<uint8_t>& out) {
  constexpr int N = GlDecalAtlas::LAYER_PX;
  out.resize(size_t(N) * N * 4);
  const int w = image.width(), h = image.height();
  const uint8_t* src = image.data();
  if (w == N && h == N) {
    std::copy(src, src + out.size(), out.begin());
    return;
  }
  for (int y = 0; y < N; ++y) {
    const float fy = std::clamp((float(y) + 0.5f) * float(h) / float(N) - 0.5f, 0.0f, float(h - 1));
    const int y0 = int(fy), y1 = std::min(y0 + 1, h - 1);
    const float ty = fy - float(y0);
    for (int x = 0; x < N; ++x) {
      const float fx = std::clamp((float(x) + 0.5f) * float(w) / float(N) - 0.5f, 0.0f, float(w - 1));
      const int x0 = int(fx), x1 = std::min(x0 + 1, w - 1);
      const float tx = fx - float(x0);
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int px, int py) { return float(src[(size_t(py) * w + px) * 4 + c]); };
        const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
        const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
        out[(size_t(y) * N + x) * 4 + c] = uint8_t(std::lround(top + (bottom - top) * ty));
      }
    }
  }
}

// One mipmap level from the RGBA8 level above it (`px` square): each texel the average of four,
// colour in linear light, alpha as it is; or, keeping the peak, alpha the largest of the four and
// colour their alpha-weighted mean (transparent texels lend the mark no colour).
void half_size(const std::vector<uint8_t>& above, int px, bool keep_peak, std::vector<uint8_t>& out) {
  static const auto to_linear = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = ColorSpace::to_linear(float(i) / 255.0f);
    return t;
  }();
  const int half = px / 2;
  out.resize(size_t(half) * half * 4);
  for (int y = 0; y < half; ++y)
    for (int x = 0; x < half; ++x) {
      const uint8_t* t[4];
      for (int k = 0; k < 4; ++k) t[k] = &above[(size_t(y * 2 + k / 2) * px + size_t(x * 2 + k % 2)) * 4];
      float alpha_sum = 0.0f, alpha_max = 0.0f;
      for (int k = 0; k < 4; ++k) {
        alpha_sum += float(t[k][3]) / 255.0f;
        alpha_max = std::max(alpha_max, float(t[k][3]) / 255.0f);
      }
      const bool weighted = keep_peak && alpha_sum > 0.0f;
      uint8_t* o = &out[(size_t(y) * half + x) * 4];
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += to_linear[t[k][c]] * (weighted ? float(t[k][3]) / 255.0f : 1.0f);
        const float mean = weighted ? sum / alpha_sum : sum * 0.25f;
        o[c] = uint8_t(std::lround(std::clamp(ColorSpace::to_srgb(mean), 0.0f, 1.0f) * 255.0f));
      }
      const float alpha = keep_peak ? alpha_max : alpha_sum * 0.25f;
      o[3] = uint8_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
    }
}
}  // namespace

GlDecalAtlas::GlDecalAtlas() {
  allocate(FIRST_LAYERS);
}

GlDecalAtlas::~GlDecalAtlas() {
  if (texture_) glDeleteTextures(1, &texture_);
}

void GlDecalAtlas::allocate(int layers) {
  if (texture_) glDeleteTextures(1, &texture_);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D_ARRAY, texture_);
  for (int level = 0; level < kLevels; ++level) {
    const int px = LAYER_PX >> level;
    glTexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_SRGB8_ALPHA8, px, px, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
  }
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, kLevels - 1);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  const int old = capacity_;
  capacity_ = layers;
  owners_.resize(size_t(layers));
  pixels_.resize(size_t(layers));
  keeps_peak_.resize(size_t(layers));
  // What the smaller array held goes into the new one.
  for (int l = 0; l < old; ++l)
    if (!owners_[size_t(l)].is_null()) upload(l);
}

// Uploads the layer with its mipmaps, each level the box average of the one above in linear
// light (as the sRGB texture filters), made here: a driver builds mipmaps for every layer of
// the array at once, which on a software rasteriser costs a tenth of a second a new image.
void GlDecalAtlas::upload(int layer) {
  glBindTexture(GL_TEXTURE_2D_ARRAY, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const std::vector<uint8_t>& base = pixels_[size_t(layer)];
  glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, LAYER_PX, LAYER_PX, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                  base.data());
  std::vector<uint8_t> above = base, below;
  for (int level = 1; level < kLevels; ++level) {
    const int px = LAYER_PX >> level;
    half_size(above, px * 2, keeps_peak_[size_t(layer)], below);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, level, 0, 0, layer, px, px, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                    below.data());
    above.swap(below);
  }
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

int GlDecalAtlas::layer_of(const Image& image, uint64_t frame) {
  auto it = entries_.find(image.id());
  if (it != entries_.end()) {
    Entry& e = it->second;
    e.last_frame = frame;
    if (e.version != image.version()) {
      e.version = image.version();
      resample(image, pixels_[size_t(e.layer)]);
      keeps_peak_[size_t(e.layer)] = image.mips_keep_peak;
      upload(e.layer);
    }
    return e.layer;
  }
  int layer = -1;
  for (int l = 0; l < capacity_ && layer < 0; ++l)
    if (owners_[size_t(l)].is_null()) layer = l;
  if (layer < 0 && capacity_ < MAX_LAYERS) {
    layer = capacity_;
    allocate(std::min(capacity_ * 2, MAX_LAYERS));
  }
  if (layer < 0) {
    // Full: take the layer of an image that no decal showed this frame.
    for (auto e = entries_.begin(); e != entries_.end(); ++e)
      if (e->second.last_frame != frame) {
        layer = e->second.layer;
        entries_.erase(e);
        break;
      }
    if (layer < 0) return -1;
  }
  owners_[size_t(layer)] = image.id();
  entries_[image.id()] = {layer, image.version(), frame};
  resample(image, pixels_[size_t(layer)]);
  keeps_peak_[size_t(layer)] = image.mips_keep_peak;
  upload(layer);
  return layer;
}
