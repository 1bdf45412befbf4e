// Counts every allocation of the program, to show that playing sound allocates nothing once
// players and streams exist.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "audio_test_kit.h"
#include "platform/audio/audio_effect_limiter.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_player_3d.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Every operator new of the program lands in malloc; counting there leaves new and delete as
// the library made them (replacing them trips GCC's new/free pairing check). Sanitizers bring
// their own malloc, so under them nothing is counted and the test is skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCounting = false;
#else
constexpr bool kCounting = true;
extern "C" void* __libc_malloc(std::size_t n);
extern "C" void* malloc(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
#endif

using namespace audio_test;

namespace {
class AudioSteadyState : public OfflineAudio {};
}  // namespace

// Ticks with moving positional players, plays and stops, finishing sounds, and the mix itself.
TEST_F(AudioSteadyState, TicksAndMixingAllocateNothing) {
  if (!kCounting) GTEST_SKIP() << "allocations are not counted under a sanitizer";
  server().add_bus("Sfx");
  server().add_bus_effect("Sfx", std::make_unique<AudioEffectLimiter>(-1.0f));
  auto shot = dc_stream(0.05f, 0.02);
  auto hum = sine_stream(220.0, 0.1f, 4800);
  std::vector<AudioPlayer3D*> sources;
  for (int i = 0; i < 32; ++i) {
    auto* p = scene.root()->make_child<AudioPlayer3D>();
    p->set_stream(hum);
    p->set_bus("Sfx");
    p->set_reference_distance(6.0f);
    p->set_air_absorption_db(-4.0f);
    p->set_position({float(i), 0, -10});
    p->play();
    sources.push_back(p);
  }
  auto* effect = scene.root()->make_child<AudioPlayer>();
  effect->set_stream(shot);
  effect->set_max_polyphony(4);
  int finished = 0;
  effect->finished.connect([&] { ++finished; });
  std::vector<float> out(2 * 400);
  auto run = [&](int ticks) {
    for (int t = 0; t < ticks; ++t) {
      for (size_t i = 0; i < sources.size(); ++i)
        sources[i]->set_position({float(i), 0.1f * float(t % 50), -10});
      if (t % 10 == 0) effect->play();
      if (t % 37 == 0) sources[size_t(t) % sources.size()]->play();
      server().set_listener(Transform3D::looking_at({0, 1.7f, 0}, {float(t % 7), 1.7f, -10}));
      scene.step();
      server().render(out.data(), 400);
    }
  };
  run(240);  // warm up: lists, signal slots and scratch buffers reach their size
  const long before = g_allocations.load();
  run(480);
  EXPECT_EQ(g_allocations.load() - before, 0);
  EXPECT_GT(finished, 0);
}
