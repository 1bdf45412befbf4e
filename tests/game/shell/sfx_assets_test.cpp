// The sound assets the build synthesizes into its assets/ folder: every file the sound service
// and the menus load by path is there, is a plain 16-bit PCM WAV, and sounds like a finished
// asset rather than a mistake (silence, clipping, three identical takes, a click at a loop's seam).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/system/system.h"

namespace {
struct Wav {
  std::string error;  // "" when the file parsed
  int channels = 0, rate = 0, bits = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
  double seconds() const { return rate ? double(frames()) / rate : 0.0; }
};

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
  return v;
}

Wav failed(const std::string& why) {
  Wav w;
  w.error = why;
  return w;
}

Wav read_wav(const std::string& path) {
  Wav w;
  std::ifstream in(path, std::ios::binary);
  if (!in) return failed("missing");
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return failed("not RIFF WAVE");
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
    const uint32_t size = le(b, at + 4, 4);
    if (at + 8 + size > b.size()) return failed("truncated chunk " + id);
    if (id == "fmt ") {
      if (le(b, at + 8, 2) != 1) return failed("not integer PCM");
      w.channels = int(le(b, at + 10, 2));
      w.rate = int(le(b, at + 12, 4));
      w.bits = int(le(b, at + 22, 2));
    } else if (id == "data") {
      for (size_t i = 0; i + 1 < size; i += 2) w.samples.push_back(int16_t(le(b, at + 8 + i, 2)));
    }
    at += 8 + size + (size & 1);
  }
  if (w.channels == 0 || w.samples.empty()) return failed("no format or no data");
  return w;
}

// The build folder: named by the test environment, else the parent of the tests' own folder.
std::string assets_dir() {
  const std::string build = System::env("ZEMRO_BUILD_DIR");
  return (build.empty() ? System::executable_dir() + "/.." : build) + "/assets/";
}

int peak(const Wav& w) {
  int p = 0;
  for (int16_t s : w.samples) p = std::max(p, std::abs(int(s)));
  return p;
}

double rms_dbfs(const Wav& w) {
  double sum = 0.0;
  for (int16_t s : w.samples) sum += double(s) * s;
  return 20.0 * std::log10(std::sqrt(sum / double(w.samples.size())) / 32768.0 + 1e-12);
}

// The jump from the last frame back to the first, against the biggest jump inside the file.
void expect_seamless(const Wav& w, const std::string& name) {
  for (int c = 0; c < w.channels; ++c) {
    auto at = [&](size_t f) { return int(w.samples[f * size_t(w.channels) + size_t(c)]); };
    double mean = 0.0;
    for (size_t f = 1; f < w.frames(); ++f) mean += std::abs(at(f) - at(f - 1));
    mean /= double(w.frames() - 1);
    EXPECT_LE(std::abs(at(0) - at(w.frames() - 1)), 4.0 * mean + 2) << name << " channel " << c;
  }
}

struct Family {
  const char* stem;
  int takes;
  double min_s, max_s;
};
// Every recorded name of the sound service with its takes.
const Family FAMILIES[] = {
    {"pistol", 3, 0.5, 1.2},      {"rifle", 3, 0.8, 2.0},         {"concrete_hit", 4, 0.2, 0.8},
    {"katana_wall", 3, 0.4, 1.5}, {"katana_swing", 3, 0.25, 0.8}, {"kick", 3, 0.2, 0.8},
    {"grunt", 3, 0.25, 0.8},
};
}  // namespace

TEST(SfxAssets, EveryRecordedTakeIsAMonoClipOfItsOwn) {
  for (const Family& f : FAMILIES) {
    std::vector<Wav> takes;
    for (int t = 1; t <= f.takes; ++t) {
      const std::string name = std::string(f.stem) + "_" + std::to_string(t);
      Wav w = read_wav(assets_dir() + "sfx/" + name + ".wav");
      ASSERT_EQ(w.error, "") << name;
      EXPECT_EQ(w.channels, 1) << name;
      EXPECT_EQ(w.bits, 16) << name;
      EXPECT_GE(w.seconds(), f.min_s) << name;
      EXPECT_LE(w.seconds(), f.max_s) << name;
      EXPECT_GT(peak(w), 8000) << name << " is nearly silent";
      EXPECT_LT(peak(w), 32767) << name << " clips";
      // A one-shot starts and ends quietly, or it clicks.
      EXPECT_LT(std::abs(int(w.samples.back())), 64) << name;
      takes.push_back(std::move(w));
    }
    for (size_t a = 0; a < takes.size(); ++a)
      for (size_t b = a + 1; b < takes.size(); ++b) EXPECT_NE(takes[a].samples, takes[b].samples) << f.stem;
  }
}

TEST(SfxAssets, HoverIsAShortSoftTick) {
  const Wav w = read_wav(assets_dir() + "sfx/menu_hover.wav");
  ASSERT_EQ(w.error, "");
  EXPECT_EQ(w.channels, 1);
  EXPECT_LE(w.seconds(), 0.15);
  EXPECT_GT(peak(w), 4000);
  EXPECT_LT(peak(w), 20000);  // well below full scale: it is feedback, not an alarm
}

TEST(SfxAssets, RoomToneIsAQuietSeamlessLoop) {
  const Wav w = read_wav(assets_dir() + "sfx/room_tone.wav");
  ASSERT_EQ(w.error, "");
  EXPECT_GE(w.seconds(), 5.0);
  EXPECT_LT(rms_dbfs(w), -35.0);
  EXPECT_GT(rms_dbfs(w), -60.0);
  expect_seamless(w, "room_tone");
}

TEST(SfxAssets, MenuMusicIsALongStereoSeamlessLoop) {
  const Wav w = read_wav(assets_dir() + "music/beneath_a_heavy_sky.wav");
  ASSERT_EQ(w.error, "");
  EXPECT_EQ(w.channels, 2);
  EXPECT_GE(w.seconds(), 90.0);
  EXPECT_LT(peak(w), 32767);
  EXPECT_GT(rms_dbfs(w), -30.0);
  expect_seamless(w, "beneath_a_heavy_sky");
}
