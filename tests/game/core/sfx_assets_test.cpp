// The sound assets the build synthesizes into its assets/ folder: every file the sound service
// and the menus load by path is there, is a plain 16-bit PCM WAV, and sounds like a finished
// asset rather than a mistake (silence, clipping, three identical takes, a click at a loop's seam).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <glm/gtc/constants.hpp>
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

// The loudest K-weighted window of `window_s` (LUFS) and the frame it starts at. K weighting:
// the broadcast loudness curve, a +4 dB shelf above about 1.7 kHz and a high-pass at 38 Hz.
struct Loudest {
  double lufs;
  size_t at;
};
Loudest loudest_window(const Wav& w, double window_s) {
  constexpr double PI = glm::pi<double>();
  struct Section {
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
      const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = x, y2 = y1, y1 = y;
      return y;
    }
  };
  const double ks = std::tan(PI * 1681.974450955533 / w.rate), qs = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
  const double as = 1 + ks / qs + ks * ks;
  Section shelf{(vh + vb * ks / qs + ks * ks) / as, 2 * (ks * ks - vh) / as,
                (vh - vb * ks / qs + ks * ks) / as, 2 * (ks * ks - 1) / as, (1 - ks / qs + ks * ks) / as};
  const double kh = std::tan(PI * 38.13547087602444 / w.rate), qh = 0.5003270373238773;
  const double ah = 1 + kh / qh + kh * kh;
  Section high_pass{1, -2, 1, 2 * (kh * kh - 1) / ah, (1 - kh / qh + kh * kh) / ah};
  std::vector<double> sums(w.frames() + 1, 0.0);
  for (size_t f = 0; f < w.frames(); ++f) {
    const double y = high_pass.run(shelf.run(w.samples[f * size_t(w.channels)] / 32768.0));
    sums[f + 1] = sums[f] + y * y;
  }
  const size_t n = size_t(std::lround(window_s * w.rate));
  Loudest best{-200.0, 0};
  double most = 0.0;
  for (size_t at = 0; at + n <= w.frames(); ++at)
    if (sums[at + n] - sums[at] > most) {
      most = sums[at + n] - sums[at];
      best.at = at;
    }
  if (most > 0.0) best.lufs = -0.691 + 10.0 * std::log10(most / double(n));
  return best;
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
      EXPECT_GT(peak(w), 4000) << name << " is nearly silent";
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

// A shot is the loudest sound of a fight: body sounds and impacts sit 6 to 10 dB below the
// pistol on their loudest 50 ms, and a take played at the moment of contact has its main event
// (its loudest 10 ms) within 30 ms of its start.
TEST(SfxAssets, TakesStandByLoudnessBelowTheShotAndStartAtTheirEvent) {
  struct Case {
    const char* stem;
    int takes;
    double below_lo, below_hi;  // dB under the pistol's mean
    bool at_contact;            // its main event must open the take
  };
  const Case cases[] = {
      {"pistol", 3, -0.5, 0.5, true},
      {"rifle", 3, -2.0, 0.5, true},  // the rifle as loud or louder
      {"concrete_hit", 4, 6.0, 10.0, true},
      {"katana_wall", 3, 6.0, 10.0, true},
      {"katana_swing", 3, 6.0, 10.0, true},
      {"kick", 3, 6.0, 10.0, true},
      // A grunt answers a blow: its voice swells after the breath, it does not make the contact.
      {"grunt", 3, 6.0, 10.0, false},
  };
  double shot = 0.0;
  for (int t = 1; t <= 3; ++t)
    shot +=
        loudest_window(read_wav(assets_dir() + "sfx/pistol_" + std::to_string(t) + ".wav"), 0.05).lufs / 3.0;
  for (const Case& c : cases)
    for (int t = 1; t <= c.takes; ++t) {
      const std::string name = std::string(c.stem) + "_" + std::to_string(t);
      const Wav w = read_wav(assets_dir() + "sfx/" + name + ".wav");
      ASSERT_EQ(w.error, "") << name;
      const double below = shot - loudest_window(w, 0.05).lufs;
      EXPECT_GE(below, c.below_lo) << name;
      EXPECT_LE(below, c.below_hi) << name;
      if (c.at_contact) {
        EXPECT_LE(double(loudest_window(w, 0.01).at) / w.rate, 0.03) << name;
      }
    }
}
