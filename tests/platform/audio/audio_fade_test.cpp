// Volumes set once a frame glide in the mixer from one frame's value to the next, so a fade
// driven by a slow frame rate sounds as smooth as one at 60 frames a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/gtc/constants.hpp>
#include <string>

#include "audio_test_kit.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_player.h"

using namespace audio_test;

namespace {
constexpr double kPi = glm::pi<double>();

class AudioFadeTest : public OfflineAudio {
 protected:
  // Renders `seconds` of a constant signal whose volume (dB, by time in s) is set every
  // `frame_s`, the way a tween sets it once a frame; returns the largest level change between
  // neighbouring 10 ms windows (dB).
  double worst_step(const std::function<void(float)>& set_db, const std::function<float(double)>& db_at,
                    double seconds, double frame_s) {
    const size_t frame = size_t(std::lround(frame_s * kRate));
    const size_t total = size_t(std::lround(seconds * kRate));
    std::vector<float> mix(2 * total);
    for (size_t at = 0; at < total; at += frame) {
      set_db(db_at(double(at) / kRate));
      scene.step();  // the players pass their volume on
      server().render(mix.data() + 2 * at, int(std::min(frame, total - at)));
    }
    const size_t window = kRate / 100;
    double worst = 0.0, last = 0.0;
    for (size_t w = 0; w + window <= total; w += window) {
      const double level = db(rms(mix, 0, w, w + window));
      if (w > 0) worst = std::max(worst, std::fabs(level - last));
      last = level;
    }
    return worst;
  }
};
}  // namespace

TEST_F(AudioFadeTest, AVolumeSetFiveTimesASecondGlidesInStepsBelowOneAndAHalfDecibels) {
  // The menu music's rise: -40 dB to -6 dB over 3 s on a sine curve easing out.
  const auto rise = [](double t) { return float(-40.0 + 34.0 * std::sin(std::min(t / 3.0, 1.0) * kPi / 2)); };
  // A fall of 30 dB over 1 s, even in decibels.
  const auto fall = [](double t) { return float(-6.0 - 30.0 * std::min(t, 1.0)); };
  // The menu music's fade-out: -6 dB to -40 dB over 0.6 s on a sine curve easing in, whose last
  // frame at 5 frames a second drops 17 dB.
  const auto fade_out = [](double t) {
    return float(-6.0 - 34.0 * (1.0 - std::cos(std::min(t / 0.6, 1.0) * kPi / 2)));
  };

  auto* player = scene.root()->make_child<AudioPlayer>();
  player->set_stream(dc_stream(0.5f, 1.0, kRate, true));
  player->set_volume_db(rise(0));
  player->play();
  EXPECT_LT(worst_step([player](float v) { player->set_volume_db(v); }, rise, 3.2, 0.2), 1.5);
  EXPECT_LT(worst_step([player](float v) { player->set_volume_db(v); }, fall, 1.2, 0.2), 1.5);
  player->set_volume_db(fade_out(0));
  scene.step();
  render(kRate);  // settled at the start of the fade-out
  EXPECT_LT(worst_step([player](float v) { player->set_volume_db(v); }, fade_out, 1.0, 0.2), 1.5);

  // A bus volume glides the same way.
  server().add_bus("Fades");
  server().set_bus_volume_db("Fades", rise(0));
  player->set_bus("Fades");
  player->set_volume_db(0);
  scene.step();
  render(kRate);  // settled at the start of the rise
  const auto bus = [this](float v) { server().set_bus_volume_db("Fades", v); };
  EXPECT_LT(worst_step(bus, rise, 3.2, 0.2), 1.5);

  // A lone change still lands within the longest glide.
  server().set_bus_volume_db("Fades", -20.0f);
  scene.step();
  render(kRate);  // long after the last change
  server().set_bus_volume_db("Fades", 0.0f);
  scene.step();
  const size_t glide = size_t(AudioMixer::MAX_RAMP_S * kRate);
  const std::vector<float> mix = render(glide + kRate / 10);
  EXPECT_NEAR(db(rms(mix, 0, glide, glide + kRate / 10) / 0.5), 0.0, 0.05);
  EXPECT_LT(db(rms(mix, 0, 0, kRate / 100) / 0.5), -10.0) << "a glide, not a jump";
}
