/*
 * Assembles the whole WAV image in memory, a 44-byte header followed by the samples, and only then
 * touches the disk. The header sizes are derived from the sample count up front, so nothing has to
 * be patched afterwards.
 */
#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
// Low byte first, as RIFF requires, whatever the byte order of the host.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v & 0xff));
  out.push_back(uint8_t((v >> 8) & 0xff));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}
void put_tag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}
}  // namespace

std::string WavFile::write(const std::string& path, const Sound& sound) {
  if (sound.channels < 1 || sound.channels > 2) return "only mono and stereo are written";
  const uint32_t data_bytes = uint32_t(sound.samples.size() * 2);
  const uint32_t block = uint32_t(sound.channels * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + data_bytes);
  put_tag(out, "RIFF");
  // 36 counts what follows this field before the samples: 4 for WAVE, 24 for the fmt chunk, 8 for
  // the data header.
  put32(out, 36 + data_bytes);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // integer PCM
  put16(out, uint32_t(sound.channels));
  put32(out, uint32_t(sound.rate_hz));
  put32(out, uint32_t(sound.rate_hz) * block);
  put16(out, block);
  put16(out, 16);
  put_tag(out, "data");
  put32(out, data_bytes);
  for (double v : sound.samples) {
    // Clamping keeps overshoots from wrapping around in 16 bits; -1.0 becomes -32767.
    const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
    put16(out, uint32_t(uint16_t(int16_t(q))));
  }

  const std::string tmp = path + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return "cannot create " + tmp;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose runs even after a short write, and its result counts because buffered bytes may fail
  // only then.
  if (std::fclose(f) != 0 || !ok) {
    std::remove(tmp.c_str());
    return "cannot write " + tmp;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return "cannot rename " + tmp + " to " + path;
  }
  return "";
}
