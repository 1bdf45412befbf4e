#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/audio_effect_limiter.h"
#include "platform/audio/audio_effect_low_pass.h"
#include "platform/audio/audio_player_3d.h"
#include "platform/audio/audio_server.h"
#include "platform/audio/audio_stream.h"
#include "platform/random/rng.h"
#include "platform/scene/scene.h"

// 128 positional players sounding at once around a moving listener, mixed into 48 kHz stereo:
// the game's own bus layout (limited effects bus, two filtered buses feeding it), sounds at the
// game's synthesis rate of 22050 Hz with air absorption, and the players' updates at 120 Hz as
// in a running session. One iteration is one second of audio.
static void BM_Mix128Positional(benchmark::State& state) {
  constexpr int kRate = 48000;
  constexpr int kPlayers = 128;
  constexpr int kTicksPerSecond = 120;
  constexpr int kFramesPerTick = kRate / kTicksPerSecond;
  AudioServer& server = AudioServer::get();
  server.start_offline(kRate);
  const char* buses[] = {"Sfx", "SfxShaded", "SfxMuffled"};
  for (const char* b : buses) server.add_bus(b);
  server.set_bus_send("SfxShaded", "Sfx");
  server.set_bus_send("SfxMuffled", "Sfx");
  server.add_bus_effect("Sfx", std::make_unique<AudioEffectLimiter>(-1.0f));
  server.add_bus_effect("SfxShaded", std::make_unique<AudioEffectLowPass>(2500.0f));
  server.add_bus_effect("SfxMuffled", std::make_unique<AudioEffectLowPass>(900.0f));

  // A noisy looping sound, mono like the synthesized effects.
  Rng rng(7);
  std::vector<int16_t> samples(22050);
  for (auto& s : samples) s = int16_t(rng.randf_range(-8000.0f, 8000.0f));
  auto stream = AudioStream::from_pcm16(std::move(samples), 1, 22050);
  stream->set_loop(true);

  Scene scene;
  std::vector<AudioPlayer3D*> players;
  for (int i = 0; i < kPlayers; ++i) {
    auto* p = scene.root()->make_child<AudioPlayer3D>();
    p->set_stream(stream);
    p->set_bus(buses[i % 3]);
    p->set_reference_distance(6.0f);
    p->set_air_absorption_db(-4.0f);
    const float a = float(i) * 0.37f;
    p->set_position({std::cos(a) * (3.0f + float(i % 20)), 1.0f, std::sin(a) * (3.0f + float(i % 20))});
    p->set_pitch_scale(0.9f + 0.2f * float(i % 11) / 10.0f);
    p->play(double(i) * 0.01);
    players.push_back(p);
  }
  std::vector<float> out(2 * kFramesPerTick);
  int tick = 0;
  for (auto _ : state) {
    for (int t = 0; t < kTicksPerSecond; ++t, ++tick) {
      const float yaw = float(tick) * 0.01f;
      server.set_listener(Transform3D::looking_at({0, 1.7f, 0}, {std::sin(yaw), 1.7f, -std::cos(yaw)}));
      scene.step();
      server.render(out.data(), kFramesPerTick);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = double(server.playing_voice_count());
  for (auto* p : players) p->free_later();
  scene.step();
  server.shutdown();
}
BENCHMARK(BM_Mix128Positional)->Unit(benchmark::kMillisecond);
