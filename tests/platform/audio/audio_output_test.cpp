#include <SDL_timer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "audio_test_kit.h"
#include "platform/audio/audio_player.h"
#include "platform/system/system.h"

using namespace audio_test;

namespace {
// Sets SDL_AUDIODRIVER for one test and puts the old value back.
class AudioDriver {
 public:
  explicit AudioDriver(const char* name) {
    if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old, had_ = true;
    setenv("SDL_AUDIODRIVER", name, 1);
  }
  ~AudioDriver() {
    if (had_) {
      setenv("SDL_AUDIODRIVER", old_.c_str(), 1);
    } else {
      unsetenv("SDL_AUDIODRIVER");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

// Plays a 50 ms sound and steps the scene in real time until it says it finished; true when it
// did within a generous wait.
bool plays_to_the_end(Scene& scene) {
  auto* p = scene.root()->make_child<AudioPlayer>();
  p->set_stream(dc_stream(0.1f, 0.05));
  bool finished = false;
  p->finished.connect([&] { finished = true; });
  p->play();
  const int64_t give_up = System::ticks_msec() + 5000;
  while (!finished && System::ticks_msec() < give_up) {
    scene.step();
    SDL_Delay(2);
  }
  p->free_later();
  scene.step();
  return finished;
}
}  // namespace

// With SDL's dummy driver a device opens and its thread pulls the mix in real time.
TEST(AudioOutput, DeviceThreadPullsTheMix) {
  AudioDriver driver("dummy");
  Scene scene;
  EXPECT_EQ(AudioServer::get().start(), "");
  EXPECT_EQ(AudioServer::get().output(), AudioServer::Output::DEVICE);
  EXPECT_GT(AudioServer::get().mix_rate(), 0);
  EXPECT_TRUE(plays_to_the_end(scene));
  // The offline pull is refused while the device thread owns the mix.
  std::vector<float> out(64, 1.0f);
  AudioServer::get().render(out.data(), 32);
  EXPECT_EQ(out, std::vector<float>(64, 0.0f));
  AudioServer::get().shutdown();
  EXPECT_EQ(AudioServer::get().output(), AudioServer::Output::STOPPED);
}

// No audio device at all: the server says why, then runs silent, and sounds still start, run
// their length and finish as if heard.
TEST(AudioOutput, WithoutADeviceTheGameRunsSilent) {
  AudioDriver driver("no-such-driver");
  Scene scene;
  AudioServer::get().add_bus("Sfx");
  EXPECT_NE(AudioServer::get().start(), "");
  EXPECT_EQ(AudioServer::get().output(), AudioServer::Output::SILENT);
  EXPECT_EQ(AudioServer::get().bus_index("Sfx"), 1);  // starting keeps the bus graph
  EXPECT_TRUE(plays_to_the_end(scene));
  AudioServer::get().shutdown();
}

// The first player that needs the server starts it: here on the device.
TEST(AudioOutput, FirstUseStartsTheServer) {
  AudioDriver driver("dummy");
  Scene scene;
  ASSERT_EQ(AudioServer::get().output(), AudioServer::Output::STOPPED);
  EXPECT_TRUE(plays_to_the_end(scene));
  EXPECT_EQ(AudioServer::get().output(), AudioServer::Output::DEVICE);
  AudioServer::get().shutdown();
}
