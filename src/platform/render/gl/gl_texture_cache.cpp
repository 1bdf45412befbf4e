/*
 * Keeps a GL texture for each image and colour reading drawn from main memory, and hands out its
 * id. A lookup goes from the image's id to an entry, whose version decides whether the pixels are
 * sent again first. Textures and owners share their keys, so the sweep can ask whether the image
 * behind a texture still lives. Uploads, sweeps and the destructor make GL calls and need the
 * context current.
 */
#include "platform/render/gl/gl_texture_cache.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/render/gpu_image.h"
#include "platform/render/image.h"

namespace {
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;
}

GlTextureCache::~GlTextureCache() {
  for (auto& [key, e] : textures_) glDeleteTextures(1, &e.id);
  if (white_) glDeleteTextures(1, &white_);
}

unsigned GlTextureCache::texture(const Image& image, bool srgb) {
  // A picture that lives on the GPU already is drawn from its own texture, as it is.
  if (const auto* gpu = dynamic_cast<const GpuImage*>(&image))
    return gpu->texture() ? gpu->texture() : white();
  // The low bit holds the colour reading: packed id 5 gives key 10 for the interface and 11 for
  // sRGB.
  const uint64_t key = image.id().packed() * 2 + (srgb ? 1 : 0);
  Entry& e = textures_[key];
  // A zero id marks an entry just made by the lookup; the version alone would miss an image still
  // at version 0.
  if (e.id == 0 || e.version != image.version()) {
    owners_[key] = image.id();
    upload(image, srgb, e);
  }
  return e.id;
}

unsigned GlTextureCache::white() {
  if (!white_) {
    const uint32_t px = 0xFFFFFFFFu;
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    // GL's default minifying filter expects mipmaps, and without them this texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  return white_;
}

void GlTextureCache::upload(const Image& image, bool srgb, Entry& e) {
  // A new version refills the same texture name, so ids already handed out stay valid.
  if (!e.id) glGenTextures(1, &e.id);
  e.version = image.version();
  glBindTexture(GL_TEXTURE_2D, e.id);
  GLint internal = GL_RGBA8;
  GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
  switch (image.format()) {
    case ImageFormat::RGBA8:
      internal = srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
      break;
    case ImageFormat::R8:
      internal = GL_R8;
      format = GL_RED;
      break;
    case ImageFormat::RF:
      internal = GL_R32F;
      format = GL_RED;
      type = GL_FLOAT;
      break;
    case ImageFormat::RGBAF:
      internal = GL_RGBA32F;
      type = GL_FLOAT;
      break;
  }
  // Rows are read without padding: an R8 image 3 pixels wide has 3-byte rows, which GL's default
  // alignment of 4 would step over as 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const bool empty = image.width() <= 0 || image.height() <= 0;
  glTexImage2D(GL_TEXTURE_2D, 0, internal, empty ? 1 : image.width(), empty ? 1 : image.height(), 0, format,
               type, empty ? nullptr : image.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const bool mips = image.mipmaps && !empty;
  if (mips) glGenerateMipmap(GL_TEXTURE_2D);
  const GLint mag = image.filter ? GL_LINEAR : GL_NEAREST;
  // A mipmap filter is chosen only when the levels were generated.
  const GLint min = mips ? (image.filter ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : mag;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  const GLint wrap = image.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  // The explicit 1 resets a reused texture whose image no longer asks for anisotropy.
  if (device_anisotropy_ > 1.0f)
    glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy,
                    image.anisotropic && mips ? std::clamp(anisotropy_, 1.0f, device_anisotropy_) : 1.0f);
}

void GlTextureCache::collect_garbage() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    auto owner = owners_.find(it->first);
    if (owner != owners_.end() && Object::is_alive(owner->second)) {
      ++it;
      continue;
    }
    glDeleteTextures(1, &it->second.id);
    if (owner != owners_.end()) owners_.erase(owner);
    // Erasing returns the next entry, so the loop advances only on the kept path.
    it = textures_.erase(it);
  }
}
