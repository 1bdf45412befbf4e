#include "platform/audio/audio_player_3d.h"

#include <gtest/gtest.h>

#include "audio_test_kit.h"
#include "platform/audio/audio_mixer.h"
#include "platform/math/math_util.h"

using namespace audio_test;

namespace {
class AudioPlayer3DTest : public OfflineAudio {
 protected:
  AudioPlayer3D* player(std::shared_ptr<AudioStream> stream, glm::vec3 at) {
    auto* p = scene.root()->make_child<AudioPlayer3D>();
    p->set_stream(std::move(stream));
    p->set_position(at);
    p->set_reference_distance(6.0f);
    return p;
  }
  // Settled left and right levels of a constant stream after the players' next update.
  std::pair<double, double> levels() {
    scene.step();
    const size_t n = size_t(AudioMixer::MAX_RAMP_S * kRate) + 2048;  // past the volume glide
    const auto mix = render(n);
    return {mix[2 * (n - 1)], mix[2 * (n - 1) + 1]};
  }
};
}  // namespace

// Inverse-distance fall-off: full volume within the reference distance, then 6 dB less per
// doubling. The source moves while playing; each update follows it.
TEST_F(AudioPlayer3DTest, GainFallsSixDecibelsPerDoublingPastTheReference) {
  AudioPlayer3D* p = player(dc_stream(0.5f, 1.0, kRate, true), {0, 0, -3});
  p->play();
  EXPECT_NEAR(levels().first, 0.5, 1e-4);  // inside the reference distance
  double last = 0.0;
  for (float d : {6.0f, 12.0f, 24.0f, 48.0f}) {
    p->set_position({0, 0, -d});
    const auto [l, r] = levels();
    EXPECT_NEAR(l, r, 1e-6);  // straight ahead: centred
    if (d == 6.0f) {
      EXPECT_NEAR(l, 0.5, 1e-4);
    } else {
      EXPECT_NEAR(db(l / last), -6.02, 0.1) << d << " m";
    }
    last = l;
  }
  // Beyond the maximum distance: silent, and still playing.
  p->set_max_distance(40.0f);
  EXPECT_NEAR(levels().first, 0.0, 1e-6);
  EXPECT_TRUE(p->is_playing());
  // The square law falls twice as fast.
  p->set_max_distance(0.0f);
  p->set_attenuation(AudioPlayer3D::Attenuation::INVERSE_SQUARE);
  p->set_position({0, 0, -12});
  EXPECT_NEAR(db(levels().first / 0.5), -12.04, 0.1);
}

// Panning follows the listener: a source on the listener's right is louder in the right ear,
// and turning the listener round puts it on the left.
TEST_F(AudioPlayer3DTest, PansByTheDirectionFromTheListener) {
  AudioPlayer3D* p = player(dc_stream(0.5f, 1.0, kRate, true), {4, 0, 0});
  p->play();
  auto [l, r] = levels();
  EXPECT_GT(r, 2.0 * l);
  EXPECT_GT(l, 0.0);  // the far ear still hears it
  // Equal power: the two ears together carry what a centred source does.
  EXPECT_NEAR(l * l + r * r, 2.0 * 0.25, 1e-3);

  server().set_listener(Transform3D::looking_at({0, 0, 0}, {0, 0, 1}));  // now facing +Z
  const auto [l2, r2] = levels();
  EXPECT_NEAR(l2, r, 1e-4);
  EXPECT_NEAR(r2, l, 1e-4);

  // The listener moves too: standing next to the source, it is within the reference distance.
  server().set_listener(Transform3D::looking_at({4, 0, 5}, {4, 0, 0}));
  const auto [l3, r3] = levels();
  EXPECT_NEAR(l3, 0.5, 1e-3);
  EXPECT_NEAR(r3, 0.5, 1e-3);
}

// Air absorption: far away a sound loses its highs much more than its lows.
TEST_F(AudioPlayer3DTest, AirAbsorptionDullsDistantSounds) {
  auto level_db = [&](double hz, float distance, float air_db) {
    AudioPlayer3D* p = player(sine_stream(hz, 0.5f, kRate), {0, 0, -distance});
    p->set_attenuation(AudioPlayer3D::Attenuation::NONE);  // the filter alone
    p->set_air_absorption_db(air_db);
    p->play();
    const auto mix = render(kRate / 4);
    p->free_later();
    scene.step();
    render(1024);
    return db(rms(mix, 0, kRate / 8, kRate / 4) / (0.5 / std::sqrt(2.0)));
  };
  EXPECT_NEAR(level_db(8000.0, 30.0f, 0.0f), 0.0, 0.5);    // no absorption set
  EXPECT_NEAR(level_db(8000.0, 5.0f, -4.0f), 0.0, 0.5);    // within the reference distance
  EXPECT_NEAR(level_db(8000.0, 12.0f, -4.0f), -4.0, 1.5);  // one reference distance further
  const double far_high = level_db(8000.0, 30.0f, -4.0f);
  const double far_low = level_db(200.0, 30.0f, -4.0f);
  EXPECT_LT(far_high, -12.0);
  EXPECT_GT(far_low, -1.0);
}

// A stereo stream is folded to one source before it is placed.
TEST_F(AudioPlayer3DTest, StereoStreamIsPlacedAsOneSource) {
  std::vector<int16_t> s(2 * kRate);
  for (size_t i = 0; i < s.size(); i += 2) s[i] = 16384;  // all in the left channel
  AudioPlayer3D* p = player(AudioStream::from_pcm16(std::move(s), 2, kRate), {0, 0, -2});
  p->play();
  const auto [l, r] = levels();
  EXPECT_NEAR(l, 0.25, 1e-4);
  EXPECT_NEAR(r, 0.25, 1e-4);
}
