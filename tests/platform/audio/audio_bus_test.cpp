#include <gtest/gtest.h>

#include <algorithm>

#include "audio_test_kit.h"
#include "platform/audio/audio_effect_limiter.h"
#include "platform/audio/audio_effect_low_pass.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_player.h"

using namespace audio_test;

namespace {
class AudioBusTest : public OfflineAudio {
 protected:
  // A player of a constant 0.25 on `bus`, started.
  AudioPlayer* dc_player(const std::string& bus, float level = 0.25f) {
    auto* p = scene.root()->make_child<AudioPlayer>();
    p->set_stream(dc_stream(level, 1.0, kRate, true));
    p->set_bus(bus);
    p->play();
    return p;
  }
  // Level of the left channel once ramps have settled.
  // The level once the longest volume glide is over.
  double settled_level() {
    const size_t n = size_t(AudioMixer::MAX_RAMP_S * kRate) + 2048;
    const auto mix = render(n);
    return mix[2 * (n - 1)];
  }
};
}  // namespace

TEST_F(AudioBusTest, VolumeInDecibelsScalesAs20Log10) {
  struct Case {
    float db;
    double gain;
  };
  const Case cases[] = {{0.0f, 1.0},    {-6.0206f, 0.5}, {-20.0f, 0.1}, {6.0206f, 2.0},
                        {-40.0f, 0.01}, {-80.0f, 0.0},   {-120.0f, 0.0}};
  server().add_bus("Test");
  dc_player("Test", 0.25f);
  for (const Case& c : cases) {
    ASSERT_EQ(server().set_bus_volume_db("Test", c.db), "");
    EXPECT_NEAR(settled_level(), 0.25 * c.gain, 1e-4) << c.db << " dB";
  }
}

TEST_F(AudioBusTest, SendsChainVolumesAndMuteSilencesEverythingBelow) {
  // Leaf -> Mid -> Master, and a player on each level below Master.
  server().add_bus("Mid");
  server().add_bus("Leaf");
  ASSERT_EQ(server().set_bus_send("Leaf", "Mid"), "");
  EXPECT_EQ(server().bus_send("Leaf"), "Mid");
  EXPECT_EQ(server().bus_send("Mid"), "Master");
  server().set_bus_volume_db("Mid", -6.0206f);
  server().set_bus_volume_db("Leaf", -6.0206f);
  AudioPlayer* leaf = dc_player("Leaf", 0.4f);
  EXPECT_NEAR(settled_level(), 0.1, 1e-4);  // both halvings apply

  server().set_bus_mute("Mid", true);
  EXPECT_TRUE(server().is_bus_mute("Mid"));
  EXPECT_NEAR(settled_level(), 0.0, 1e-6);  // a muted parent silences its children

  // Re-routing the leaf past the muted bus brings it back, with its own volume only.
  ASSERT_EQ(server().set_bus_send("Leaf", "Master"), "");
  EXPECT_NEAR(settled_level(), 0.2, 1e-4);

  // A player on a bus that does not exist plays on Master; once the bus appears it moves there.
  leaf->stop();
  dc_player("Later", 0.3f);
  EXPECT_NEAR(settled_level(), 0.3, 1e-4);
  server().add_bus("Later");
  server().set_bus_mute("Later", true);
  scene.step();  // players re-resolve their bus when the layout changes
  EXPECT_NEAR(settled_level(), 0.0, 1e-6);
}

TEST_F(AudioBusTest, GraphRefusesLoopsAndKeepsExistingBuses) {
  EXPECT_EQ(server().bus_count(), 1);
  EXPECT_EQ(server().bus_name(0), "Master");
  const int a = server().add_bus("A");
  const int b = server().add_bus("B");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  ASSERT_EQ(server().set_bus_send("B", "A"), "");
  server().set_bus_volume_db("A", -3.0f);
  EXPECT_EQ(server().add_bus("A"), a);  // already there: unchanged
  EXPECT_FLOAT_EQ(server().bus_volume_db("A"), -3.0f);

  EXPECT_NE(server().set_bus_send("A", "B"), "");  // A -> B -> A
  EXPECT_NE(server().set_bus_send("A", "A"), "");
  EXPECT_NE(server().set_bus_send("Master", "A"), "");
  EXPECT_NE(server().set_bus_send("A", "Nowhere"), "");
  EXPECT_NE(server().set_bus_volume_db("Nowhere", 0.0f), "");
  EXPECT_EQ(server().bus_send("A"), "Master");
  EXPECT_EQ(server().bus_index("Nowhere"), -1);

  server().shutdown();  // back to Master alone
  EXPECT_EQ(server().bus_count(), 1);
}

// A loud sum on a limited bus, as when many shots overlap: the ceiling holds on every sample,
// and sound below the ceiling passes unchanged once the limiter has recovered.
TEST_F(AudioBusTest, LimiterNeverExceedsItsCeiling) {
  for (float ceiling_db : {-1.0f, -6.0f}) {
    server().shutdown();
    server().start_offline(kRate);
    server().add_bus("Sfx");
    ASSERT_EQ(server().add_bus_effect("Sfx", std::make_unique<AudioEffectLimiter>(ceiling_db)), "");
    EXPECT_EQ(server().bus_effect_count("Sfx"), 1);
    std::vector<AudioPlayer*> loud;
    for (int i = 0; i < 6; ++i) {
      auto* p = scene.root()->make_child<AudioPlayer>();
      p->set_stream(sine_stream(110.0 * (i + 1), 0.9f, kRate));
      p->set_volume_db(6.0f);  // about 6 x 1.8: far over full scale
      p->set_bus("Sfx");
      p->play();
      loud.push_back(p);
    }
    const auto mix = render(kRate / 2);
    const float ceiling = std::pow(10.0f, ceiling_db / 20.0f);
    float peak = 0.0f;
    for (float s : mix) peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, ceiling + 1e-5f) << ceiling_db;
    EXPECT_GT(peak, ceiling * 0.99f);  // and it is really limiting, not silencing

    for (auto* p : loud) p->free_later();
    scene.step();
    auto* quiet = dc_player("Sfx", 0.5f * ceiling);
    render(kRate);  // release
    EXPECT_NEAR(settled_level(), 0.5 * ceiling, 1e-3);
    quiet->free_later();
    scene.step();
  }
}

// The muffled bus of the game: a low-pass at 900 Hz leaves the body of a sound and takes its
// edge off.
TEST_F(AudioBusTest, LowPassCutsHighFrequenciesAndKeepsLowOnes) {
  server().add_bus("Muffled");
  server().add_bus_effect("Muffled", std::make_unique<AudioEffectLowPass>(900.0f));
  auto* p = scene.root()->make_child<AudioPlayer>();
  p->set_bus("Muffled");
  auto level_db = [&](double hz) {
    p->set_stream(sine_stream(hz, 0.5f, kRate));
    p->play();
    const auto mix = render(kRate / 4);
    p->stop();
    render(1024);  // let the stopped voice fade before the next tone
    return db(rms(mix, 0, kRate / 8, kRate / 4) / (0.5 / std::sqrt(2.0)));
  };
  const double low = level_db(200.0);
  const double high = level_db(8000.0);
  EXPECT_NEAR(low, 0.0, 0.5);
  EXPECT_LT(high, -30.0);
  // Moving the cut-off on the running effect takes effect.
  static_cast<AudioEffectLowPass*>(server().bus_effect("Muffled", 0))->set_cutoff_hz(20000.0f);
  EXPECT_NEAR(level_db(8000.0), 0.0, 1.0);
}

// The layout the game builds: filtered buses feed the limited effects bus, and muting that bus
// silences them while the interface bus plays on.
TEST_F(AudioBusTest, FilteredBusesPassTheLimiterOfTheirParent) {
  for (const char* name : {"Sfx", "UI", "Music", "SfxShaded", "SfxMuffled"}) server().add_bus(name);
  server().set_bus_send("SfxShaded", "Sfx");
  server().set_bus_send("SfxMuffled", "Sfx");
  server().add_bus_effect("Sfx", std::make_unique<AudioEffectLimiter>(-1.0f));
  server().add_bus_effect("SfxMuffled", std::make_unique<AudioEffectLowPass>(900.0f));
  auto* p = scene.root()->make_child<AudioPlayer>();
  p->set_stream(dc_stream(0.9f, 1.0, kRate, true));
  p->set_volume_db(12.0f);
  p->set_bus("SfxMuffled");
  p->play();
  const auto mix = render(kRate / 4);
  float peak = 0.0f;
  for (float s : mix) peak = std::max(peak, std::fabs(s));
  EXPECT_NEAR(peak, std::pow(10.0f, -1.0f / 20.0f), 1e-3);

  server().set_bus_mute("Sfx", true);
  dc_player("UI", 0.2f);
  EXPECT_NEAR(settled_level(), 0.2, 1e-4);
}
