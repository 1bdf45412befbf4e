/*
 * Feeds WAV images built in memory to the decoder, and files written to a temporary folder to the
 * stream loader, then compares samples, rate, channels and length with known values. Table-driven
 * cases carry a label that is printed on failure, so one loop serves many layouts. Refusals are
 * checked on both levels: the decoder and loader must return a reason, and the loader must also
 * leave the caller's pointer null. The MP3 test needs an external encoder and is skipped where
 * there is none.
 */
#include "platform/audio/audio_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "audio_test_kit.h"
#include "platform/audio/wav_decoder.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"

using namespace audio_test;

namespace {
// The stream closes when the function returns, so the bytes are flushed before a caller loads the
// file. Binary mode keeps them unchanged.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies the values' memory as it lies, so T must be trivially copyable and the host
// little-endian, as WAV data is.
template <class T>
std::vector<uint8_t> bytes_of(const std::vector<T>& values) {
  std::vector<uint8_t> b(values.size() * sizeof(T));
  std::memcpy(b.data(), values.data(), b.size());
  return b;
}

// Zero crossings per second over the middle of a decoded tone, halved: its frequency.
double tone_hz(const AudioStream& s) {
  const auto& x = s.samples();
  const size_t ch = size_t(s.channels());
  // The middle half leaves out both ends, where an MP3 carries encoder padding.
  const size_t from = s.frames() / 4, to = 3 * s.frames() / 4;
  int crossings = 0;
  // Reads the first channel only. Zero counts as positive, so a sample of exactly 0 between two
  // signs gives one crossing, not two.
  for (size_t f = from + 1; f < to; ++f) crossings += (x[f * ch] >= 0) != (x[(f - 1) * ch] >= 0);
  // For 1 s at 44100 Hz the span is 22050 frames, or 0.5 s; 440 crossings make 220 cycles, hence
  // 440 Hz.
  return crossings / 2.0 / (double(to - from) / s.mix_rate());
}
}  // namespace

// Every layout the reader takes ends as the same 16-bit samples.
TEST(AudioStream, WavFormatsDecodeToSixteenBits) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int channels;
    std::vector<int16_t> expect;
  };
  // Six samples divide evenly into mono and stereo frames, and include both ends of the 16-bit
  // range.
  const std::vector<int16_t> pcm = {0, 16384, -16384, 32767, -32768, 100};
  // Expected values follow from scaling: 8-bit 192 is (192 - 128) * 256 = 16384, and float -1.5 is
  // clamped. The 24-bit 0xBFFFFF is -4194305, which over 256 lies just below -16384; the tolerance
  // of 1 below admits either rounding.
  const Case cases[] = {
      {"16-bit mono", wav_bytes(1, 1, 22050, 16, pcm16_bytes(pcm)), 1, pcm},
      {"16-bit stereo", wav_bytes(1, 2, 22050, 16, pcm16_bytes(pcm)), 2, pcm},
      {"8-bit unsigned",
       wav_bytes(1, 1, 22050, 8, {128, 192, 64, 255, 0}),
       1,
       {0, 16384, -16384, 32512, -32768}},
      {"24-bit", wav_bytes(1, 1, 22050, 24, {0x00, 0x00, 0x40, 0xFF, 0xFF, 0xBF}), 1, {16384, -16385}},
      {"32-bit integer", wav_bytes(1, 1, 22050, 32, {0, 0, 0, 0x40, 0, 0, 0, 0xC0}), 1, {16384, -16384}},
      {"32-bit float",
       wav_bytes(3, 1, 22050, 32, bytes_of(std::vector<float>{0.5f, -1.5f, 0.0f})),
       1,
       {16384, -32767, 0}},
      {"64-bit float", wav_bytes(3, 1, 22050, 64, bytes_of(std::vector<double>{-0.5})), 1, {-16384}},
      {"extensible 16-bit", wav_bytes(0xFFFE, 2, 22050, 16, pcm16_bytes(pcm), 1), 2, pcm},
      {"truncated data keeps whole frames",
       [&] {
         auto f = wav_bytes(1, 2, 22050, 16, pcm16_bytes(pcm));
         // Leaves 9 of the 12 data bytes while the header still promises 12: two stereo frames of
         // 4 bytes survive and the odd byte is dropped.
         f.resize(f.size() - 3);
         return f;
       }(),
       2,
       {0, 16384, -16384, 32767}},
  };
  for (const Case& c : cases) {
    DecodedAudio out;
    ASSERT_EQ(WavDecoder::decode(c.file, out), "") << c.what;
    EXPECT_EQ(out.channels, c.channels) << c.what;
    EXPECT_EQ(out.mix_rate, 22050) << c.what;
    // Must stop the test on a mismatch, since the loop below indexes the output by the expected
    // length.
    ASSERT_EQ(out.samples.size(), c.expect.size()) << c.what;
    for (size_t i = 0; i < c.expect.size(); ++i)
      EXPECT_NEAR(out.samples[i], c.expect[i], 1) << c.what << " " << i;
  }
}

TEST(AudioStream, BrokenOrUnsupportedWavFilesAreRefusedWithAReason) {
  const auto body = pcm16_bytes({1, 2, 3, 4});
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  auto without = [&](const char* chunk) {
    auto f = wav_bytes(1, 1, 8000, 16, body);
    // Starts behind the 12-byte RIFF header and renames only the chunk's id. Its size stays valid,
    // so a reader can still step over it.
    for (size_t i = 12; i + 4 <= f.size(); ++i)
      if (std::memcmp(f.data() + i, chunk, 4) == 0) std::memcpy(f.data() + i, "junk", 4);
    return f;
  };
  const Case cases[] = {
      {"empty", {}},
      {"not RIFF", std::vector<uint8_t>(64, 'x')},
      {"no format", without("fmt ")},
      {"no data", without("data")},
      {"compressed (ADPCM)", wav_bytes(2, 1, 8000, 4, body)},
      {"12-bit", wav_bytes(1, 1, 8000, 12, body)},
      {"six channels", wav_bytes(1, 6, 8000, 16, body)},
      {"no channels", wav_bytes(1, 0, 8000, 16, body)},
      {"rate 0", wav_bytes(1, 1, 0, 16, body)},
      {"cut inside the header",
       [&] {
         auto f = wav_bytes(1, 1, 8000, 16, body);
         // The format chunk starts at byte 24, so 30 bytes end halfway through its size field.
         f.resize(30);
         return f;
       }()},
  };
  for (const Case& c : cases) {
    DecodedAudio out;
    EXPECT_NE(WavDecoder::decode(c.file, out), "") << c.what;
  }
  // Through the stream loader: a missing file and a rate the mixer cannot take.
  TempDir dir;
  std::shared_ptr<AudioStream> s;
  EXPECT_NE(AudioStream::load(dir.file("missing.wav"), s), "");
  write_file(dir.file("slow.wav"), wav_bytes(1, 1, 10, 16, body));
  EXPECT_NE(AudioStream::load(dir.file("slow.wav"), s), "");
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(AudioStream::from_pcm16({1, 2}, 3, 22050), nullptr);
  EXPECT_EQ(AudioStream::from_pcm16({1, 2}, 1, 999), nullptr);
}

// Names of sounds that are not regular files (a folder, a FIFO nobody writes to, a device)
// are refused with a reason, never thrown out of the loader and never waited on.
TEST(AudioStream, NamesThatAreNotFilesAreRefusedWithoutBlocking) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder.wav"));
  // Opening a FIFO for reading normally blocks until a writer opens it, and none ever does here.
  ASSERT_EQ(::mkfifo(dir.file("fifo.wav").c_str(), 0600), 0);
  const std::string names[] = {dir.file("folder.wav"), dir.file("fifo.wav"), "/dev/zero"};
  // Lives until the end of the test, so it spans every load; reading /dev/zero to its end would
  // never return either.
  Watchdog guard("sound names that are not files", std::chrono::seconds(60));
  for (const std::string& name : names) {
    std::shared_ptr<AudioStream> s;
    std::string why;
    EXPECT_NO_THROW(why = AudioStream::load(name, s)) << name;
    EXPECT_NE(why, "") << name;
    EXPECT_EQ(s, nullptr) << name;
  }
}

// A WAV file and the MP3 that Debian's encoder makes of it load by content alone (no name
// extension) and carry the same tone of the same length.
TEST(AudioStream, WavAndMp3FilesLoadWithTheirRateChannelsAndLength) {
  if (std::system("command -v lame > /dev/null 2>&1") != 0) GTEST_SKIP() << "lame is not installed";
  TempDir dir;
  const int rate = 44100;
  std::vector<int16_t> tone(size_t(rate) * 2);  // 1 s of stereo 440 Hz
  for (size_t f = 0; f < tone.size() / 2; ++f)
    tone[2 * f] = tone[2 * f + 1] = int16_t(12000 * std::sin(kTwoPi * 440.0 * double(f) / rate));
  write_file(dir.file("tone.wav"), wav_bytes(1, 2, rate, 16, pcm16_bytes(tone)));
  const std::string cmd = "lame --quiet -b 128 '" + dir.file("tone.wav") + "' '" + dir.file("tone") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  std::shared_ptr<AudioStream> wav, mp3;
  ASSERT_EQ(AudioStream::load(dir.file("tone.wav"), wav), "");
  ASSERT_EQ(AudioStream::load(dir.file("tone"), mp3), "");
  for (const AudioStream* s : {wav.get(), mp3.get()}) {
    EXPECT_EQ(s->channels(), 2);
    EXPECT_EQ(s->mix_rate(), rate);
    // 0.03 s is 1323 frames at this rate, room for a little more than one MP3 frame of 1152
    // samples.
    EXPECT_NEAR(s->length_s(), 1.0, 0.03);
    EXPECT_NEAR(tone_hz(*s), 440.0, 3.0);
    EXPECT_FALSE(s->loop());
  }
  // Anything else is not taken for MP3.
  write_file(dir.file("notes.txt"), std::vector<uint8_t>(4000, 'a'));
  std::shared_ptr<AudioStream> junk;
  // The letter is 0x61, so the file holds no run of eleven set bits, with which an MP3 frame
  // header begins.
  EXPECT_NE(AudioStream::load(dir.file("notes.txt"), junk), "");
  EXPECT_EQ(junk, nullptr);
}
