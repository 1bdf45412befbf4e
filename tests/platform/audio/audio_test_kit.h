#pragma once
// Helpers for the audio tests: an offline server per test, generated streams, and measures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <glm/gtc/constants.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_server.h"
#include "platform/audio/audio_stream.h"
#include "platform/scene/scene.h"

namespace audio_test {

constexpr int kRate = 48000;
constexpr double kTwoPi = glm::two_pi<double>();

/// A constant mono stream: the simplest signal whose level reads straight off the output.
inline std::shared_ptr<AudioStream> dc_stream(float level, double seconds, int rate = kRate,
                                              bool loop = false) {
  std::vector<int16_t> s(size_t(seconds * rate), int16_t(std::lround(level * 32768.0f)));
  auto stream = AudioStream::from_pcm16(std::move(s), 1, rate);
  stream->set_loop(loop);
  return stream;
}

/// A mono sine of `hz`, starting at `phase` (rad).
inline std::shared_ptr<AudioStream> sine_stream(double hz, float level, size_t frames, int rate = kRate,
                                                bool loop = true, double phase = 0.0) {
  std::vector<int16_t> s(frames);
  for (size_t i = 0; i < frames; ++i)
    s[i] = int16_t(std::lround(level * 32767.0 * std::sin(kTwoPi * hz * double(i) / rate + phase)));
  auto stream = AudioStream::from_pcm16(std::move(s), 1, rate);
  stream->set_loop(loop);
  return stream;
}

/// A rising ramp from 0 to `top`: its value tells where in the stream playback is.
inline std::shared_ptr<AudioStream> ramp_stream(float top, size_t frames, int rate = kRate) {
  std::vector<int16_t> s(frames);
  for (size_t i = 0; i < frames; ++i) s[i] = int16_t(std::lround(top * 32767.0 * double(i) / double(frames)));
  return AudioStream::from_pcm16(std::move(s), 1, rate);
}

/// Root mean square of one channel (0 left, 1 right) over frames [from, to).
inline double rms(const std::vector<float>& mix, int channel, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t f = from; f < to; ++f)
    sum += double(mix[2 * f + size_t(channel)]) * mix[2 * f + size_t(channel)];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

inline double db(double ratio) {
  return 20.0 * std::log10(ratio);
}

/// Base of the tests: an offline server for the test's length, and a scene to put players in.
class OfflineAudio : public ::testing::Test {
 protected:
  void SetUp() override { server().start_offline(kRate); }
  void TearDown() override { server().shutdown(); }

  static AudioServer& server() { return AudioServer::get(); }
  /// The next `frames` frames of the mix, interleaved L R.
  std::vector<float> render(size_t frames) {
    std::vector<float> out(2 * frames);
    server().render(out.data(), int(frames));
    return out;
  }
  /// Renders in chunks of `chunk` frames with one scene step after each (players update).
  std::vector<float> render_stepping(size_t frames, size_t chunk = 480) {
    std::vector<float> out(2 * frames);
    for (size_t at = 0; at < frames; at += chunk) {
      const size_t n = std::min(chunk, frames - at);
      server().render(out.data() + 2 * at, int(n));
      scene.step();
    }
    return out;
  }

  Scene scene;
};

/// The bytes of a WAV file: `format` 1 (integer PCM) or 3 (float), or 0xFFFE (extensible) with
/// `sub_format` naming the coding. `body` is the data chunk's content.
inline std::vector<uint8_t> wav_bytes(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                                      const std::vector<uint8_t>& body, uint16_t sub_format = 1) {
  std::vector<uint8_t> b;
  auto put = [&](const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  };
  auto u16 = [&](uint16_t v) { put(&v, 2); };
  auto u32 = [&](uint32_t v) { put(&v, 4); };
  const bool ext = format == 0xFFFE;
  const uint32_t fmt_size = ext ? 40 : 16;
  put("RIFF", 4);
  u32(uint32_t(4 + 8 + fmt_size + 8 + body.size()));
  put("WAVE", 4);
  put("LIST", 4);  // a chunk the reader must step over
  u32(3);
  put("abc\0", 4);  // odd size, padded
  put("fmt ", 4);
  u32(fmt_size);
  u16(format);
  u16(channels);
  u32(rate);
  u32(rate * channels * bits / 8);
  u16(uint16_t(channels * bits / 8));
  u16(bits);
  if (ext) {
    u16(22);
    u16(bits);
    u32(channels == 2 ? 3 : 4);
    u16(sub_format);
    put("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  put("data", 4);
  u32(uint32_t(body.size()));
  put(body.data(), body.size());
  return b;
}

/// 16-bit samples as little-endian bytes.
inline std::vector<uint8_t> pcm16_bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b(samples.size() * 2);
  std::memcpy(b.data(), samples.data(), b.size());
  return b;
}

}  // namespace audio_test
