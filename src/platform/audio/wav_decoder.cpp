/*
 * Turns an in-memory RIFF WAVE file into interleaved 16-bit samples. decode walks the chunks from
 * byte 12, picks up the format fields and the place of the sample data, checks them, and then
 * converts one sample at a time through read_sample. The checks come before the output is touched,
 * so a refused file leaves the caller's DecodedAudio as it was.
 */
#include "platform/audio/wav_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Joins the bytes low first, so neither the host's byte order nor the alignment of p matters.
uint16_t u16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Clamping first keeps the product inside int16_t: 1.0 and 2.5 both give 32767, and -1.0 gives
// -32767, so -32768 never comes out.
int16_t from_float(double v) {
  if (!(v == v)) return 0;  // NaN
  return int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

// One sample of `bits` at p, as 16 bits.
int16_t read_sample(const uint8_t* p, int bits, bool is_float) {
  if (is_float) {
    if (bits == 32) {
      float f;
      std::memcpy(&f, p, 4);
      return from_float(f);
    }
    double d;
    std::memcpy(&d, p, 8);
    return from_float(d);
  }
  switch (bits) {
    case 8:
      // Recentres on 128 and scales by 256: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
      return int16_t((int(p[0]) - 128) << 8);  // 8-bit WAV is unsigned
    case 16:
      return int16_t(u16(p));
    case 24:
      return int16_t(u16(p + 1));  // the top two bytes
    default:
      return int16_t(u16(p + 2));  // 32
  }
}
}  // namespace

bool WavDecoder::looks_like_wav(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
}

std::string WavDecoder::decode(const std::vector<uint8_t>& bytes, DecodedAudio& out) {
  if (!looks_like_wav(bytes)) return "not a RIFF WAVE file";
  const uint8_t* data = nullptr;
  size_t data_size = 0;
  uint16_t format = 0, channels = 0, bits = 0, block_align = 0;
  uint32_t rate = 0;
  bool have_fmt = false;

  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + at;
    const uint32_t size = u32(chunk + 4);
    const size_t body = at + 8;
    const size_t available = std::min<size_t>(size, bytes.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (available < 16) return "format chunk too short";
      const uint8_t* f = bytes.data() + body;
      format = u16(f);
      channels = u16(f + 2);
      rate = u32(f + 4);
      block_align = u16(f + 12);
      bits = u16(f + 14);
      if (format == FORMAT_EXTENSIBLE) {
        if (available < 26) return "extensible format chunk too short";
        format = u16(f + 24);  // the first two bytes of the sub-format GUID name the coding
      }
      have_fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The walk stops at the data, so a format chunk counts only when it comes first.
      data = bytes.data() + body;
      data_size = available;
      break;
    }
    // Steps by the declared size, not the clamped one. A 5-byte body at 20 gets one pad byte, so
    // the next chunk starts at 26.
    at = body + size_t(size) + (size & 1);  // chunks are padded to even sizes
  }
  if (!have_fmt) return "no format chunk";
  if (!data) return "no data chunk";
  const bool is_float = format == FORMAT_FLOAT;
  if (format != FORMAT_PCM && !is_float) return "compressed WAV data is not supported";
  if (is_float ? (bits != 32 && bits != 64) : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return "unsupported sample size of " + std::to_string(bits) + " bits";
  if (channels < 1 || channels > 2) return "unsupported channel count " + std::to_string(channels);
  const size_t bytes_per_sample = bits / 8;
  // A match also means block_align is at least 1, which the division below needs.
  if (block_align != channels * bytes_per_sample) return "inconsistent block size";
  if (rate == 0) return "sample rate of 0";

  const size_t frames = data_size / block_align;
  out.samples.resize(frames * channels);
  for (size_t i = 0; i < frames * channels; ++i)
    out.samples[i] = read_sample(data + i * bytes_per_sample, bits, is_float);
  out.channels = channels;
  out.mix_rate = int(std::min<uint32_t>(rate, 1u << 30));
  return "";
}
