#include "platform/audio/audio_player.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio_test_kit.h"
#include "platform/audio/audio_mixer.h"

using namespace audio_test;

namespace {
class AudioPlayerTest : public OfflineAudio {
 protected:
  AudioPlayer* player(std::shared_ptr<AudioStream> stream) {
    auto* p = scene.root()->make_child<AudioPlayer>();
    p->set_stream(std::move(stream));
    return p;
  }
};

// Index of the last frame whose left sample is not silent, plus one.
size_t sounding_frames(const std::vector<float>& mix) {
  for (size_t f = mix.size() / 2; f-- > 0;)
    if (std::fabs(mix[2 * f]) > 1e-6f) return f + 1;
  return 0;
}
}  // namespace

// A one-second sound at its own rate of 22050 Hz lasts one second at the 48 kHz output, half
// that at pitch 2, twice that at pitch 0.5; it says `finished` once, at its end.
TEST_F(AudioPlayerTest, PitchScalesDurationAndFinishedFiresOnceAtTheEnd) {
  struct Case {
    float pitch;
    double seconds;
  };
  for (const Case c : {Case{1.0f, 1.0}, Case{2.0f, 0.5}, Case{0.5f, 2.0}}) {
    AudioPlayer* p = player(dc_stream(0.25f, 1.0, 22050));
    p->set_pitch_scale(c.pitch);
    int finished = 0;
    p->finished.connect([&] { ++finished; });
    p->play();
    EXPECT_TRUE(p->is_playing());
    const auto mix = render_stepping(size_t(2.5 * kRate));
    EXPECT_NEAR(double(sounding_frames(mix)) / kRate, c.seconds, 0.003) << "pitch " << c.pitch;
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(p->is_playing());
    EXPECT_DOUBLE_EQ(p->playback_position(), 0.0);
    p->free_later();
    scene.step();
  }
}

// A short tone looped many times must be the same continuous tone a long one would be: no
// gap, no jump at the seam, even though the loop length is not a whole number of output frames.
TEST_F(AudioPlayerTest, LoopPlaysOnWithoutAGapOrClickAtTheSeam) {
  const double hz = 441.0;  // 50 samples per cycle at 22050 Hz: the loop holds 44 whole cycles
  // Starting near its peak, so that reading silence or the wrong sample at the seam shows.
  AudioPlayer* p = player(sine_stream(hz, 0.5f, 2200, 22050, true, 1.2));
  p->play();
  const size_t frames = size_t(0.35 * kRate);  // three seams
  const auto mix = render_stepping(frames);
  double worst = 0.0;
  for (size_t f = 0; f < frames; ++f) {
    const double expected = 0.5 * std::sin(kTwoPi * hz * double(f) / kRate + 1.2);
    worst = std::max(worst, std::fabs(mix[2 * f] - expected));
  }
  EXPECT_LT(worst, 0.01);  // linear interpolation of this tone stays within 0.5 %
  EXPECT_TRUE(p->is_playing());
}

TEST_F(AudioPlayerTest, PolyphonyLimitCutsOffTheOldestPlay) {
  struct Case {
    int polyphony;
    int plays;
    int sounding;
  };
  for (const Case c : {Case{1, 3, 1}, Case{3, 5, 3}, Case{4, 2, 2}}) {
    AudioPlayer* p = player(dc_stream(0.1f, 1.0));
    p->set_max_polyphony(c.polyphony);
    for (int i = 0; i < c.plays; ++i) p->play();
    const auto mix = render(2048);
    EXPECT_NEAR(mix[2 * 2047], 0.1 * c.sounding, 1e-4) << c.polyphony << " voices, " << c.plays << " plays";
    EXPECT_EQ(p->voice_count(), c.sounding);
    EXPECT_EQ(server().playing_voice_count(), c.sounding);
    p->stop();
    render(1024);
    scene.step();
    EXPECT_EQ(server().playing_voice_count(), 0);
    p->free_later();
    scene.step();
  }
}

TEST_F(AudioPlayerTest, PlayFromAPositionStopAndSeek) {
  AudioPlayer* p = player(ramp_stream(0.8f, 2 * kRate));  // 0 to 0.8 over 2 s
  int finished = 0;
  p->finished.connect([&] { ++finished; });
  p->play(1.0);
  EXPECT_DOUBLE_EQ(p->playback_position(), 1.0);  // before the mixer has begun it
  auto mix = render(480);
  EXPECT_NEAR(mix[0], 0.0, 1e-6);  // a start inside the stream rises over the first block
  EXPECT_NEAR(mix[2 * 300], 0.4 + 0.4 * 300.0 / kRate, 1e-3);
  EXPECT_NEAR(p->playback_position(), 1.01, 1e-3);

  p->seek(1.5);
  mix = render(1024);
  EXPECT_NEAR(mix[2 * 1000], 0.6 + 0.8 * 1000.0 / (2 * kRate), 2e-3);

  p->stop();
  EXPECT_FALSE(p->is_playing());
  mix = render(1024);
  EXPECT_NEAR(mix[2 * 1023], 0.0, 1e-6);
  render_stepping(kRate);
  EXPECT_EQ(finished, 0);  // stopping is not finishing
  p->seek(0.5);
  EXPECT_FALSE(p->is_playing());  // seeking does not start a stopped player
}

// The pause rule: a player that may not process while the game is paused holds its place and
// resumes from it; one set to ALWAYS plays on through the pause.
TEST_F(AudioPlayerTest, PausedPausablePlayerResumesWhereItStopped) {
  AudioPlayer* pausable = player(ramp_stream(0.8f, 4 * kRate));  // 0.2 per second
  AudioPlayer* always = player(dc_stream(0.1f, 4.0));
  always->set_process_mode(ProcessMode::ALWAYS);
  always->set_bus("Always");
  server().add_bus("Always");
  server().set_bus_mute("Always", true);  // heard through positions only: the output is the ramp
  pausable->play();
  always->play();
  render_stepping(kRate / 2);

  scene.set_paused(true);
  scene.step();
  render(1024);  // the pausing voice fades out within one block
  const double held_at = pausable->playback_position();
  const double always_at = always->playback_position();
  EXPECT_NEAR(held_at, 0.5, 0.02);
  auto mix = render_stepping(kRate / 2);
  EXPECT_NEAR(rms(mix, 0, 0, mix.size() / 2), 0.0, 1e-6);
  EXPECT_DOUBLE_EQ(pausable->playback_position(), held_at);
  EXPECT_TRUE(pausable->is_playing());
  EXPECT_NEAR(always->playback_position(), always_at + 0.5, 0.02);

  scene.set_paused(false);
  scene.step();
  mix = render(2048);
  // After the fade-in block the ramp goes on from the held place.
  EXPECT_NEAR(mix[2 * 1024], 0.2 * (held_at + 1024.0 / kRate), 2e-3);
  EXPECT_NEAR(pausable->playback_position(), held_at + 2048.0 / kRate, 1e-3);

  // Playing while paused starts held, and so does a player kept paused by its own flag.
  scene.set_paused(true);
  scene.step();
  AudioPlayer* late = player(dc_stream(0.3f, 1.0));
  late->play();
  render(2048);
  EXPECT_NEAR(late->playback_position(), 0.0, 1e-9);
  scene.set_paused(false);
  late->set_stream_paused(true);
  scene.step();
  render(2048);
  EXPECT_NEAR(late->playback_position(), 0.0, 1e-9);
  late->set_stream_paused(false);
  render(2048);
  EXPECT_NEAR(late->playback_position(), 2048.0 / kRate, 1e-3);
}

// A stereo stream keeps its channels apart; changing volume while playing ramps to the new gain.
TEST_F(AudioPlayerTest, StereoStreamAndVolumeChangeWhilePlaying) {
  std::vector<int16_t> s(2 * kRate);
  for (size_t i = 0; i < s.size(); i += 2) {
    s[i] = 8192;       // 0.25 left
    s[i + 1] = -4096;  // -0.125 right
  }
  AudioPlayer* p = player(AudioStream::from_pcm16(std::move(s), 2, kRate));
  p->play();
  auto mix = render(512);
  EXPECT_NEAR(mix[2 * 300], 0.25, 1e-4);
  EXPECT_NEAR(mix[2 * 300 + 1], -0.125, 1e-4);
  p->set_volume_db(-6.0206f);
  const size_t n = size_t(AudioMixer::MAX_RAMP_S * kRate) + 512;  // past the volume glide
  mix = render(n);
  EXPECT_NEAR(mix[2 * (n - 1)], 0.125, 1e-4);
  EXPECT_NEAR(mix[2 * (n - 1) + 1], -0.0625, 1e-4);
  for (size_t f = 1; f < n; ++f)  // no step, a ramp
    EXPECT_LT(std::fabs(mix[2 * f] - mix[2 * f - 2]), 0.01f);
}

// Freeing a player ends its voices, and a stream dropped by the game stays alive in the mixer
// until the voice that reads it is done.
TEST_F(AudioPlayerTest, FreedPlayerEndsItsVoicesAndStreamsOutliveTheirPlayers) {
  std::weak_ptr<AudioStream> watch;
  {
    auto stream = dc_stream(0.2f, 1.0);
    watch = stream;
    AudioPlayer* p = player(stream);
    p->play();
    p->free_later();
  }
  EXPECT_FALSE(watch.expired());  // the queued start still points at the samples
  scene.step();
  EXPECT_FALSE(watch.expired());
  render(1024);
  scene.step();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(server().playing_voice_count(), 0);
}
