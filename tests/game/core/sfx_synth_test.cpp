#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "game/core/sfx.h"
#include "platform/random/rng.h"

namespace {
const Sfx::SynthSound& sound(const std::string& name) {
  for (const Sfx::SynthSound& s : Sfx::SYNTHESIZED)
    if (name == s.name) return s;
  ADD_FAILURE() << "no synthesized sound " << name;
  return Sfx::SYNTHESIZED[0];
}

int loudest(const Sfx::Samples& v) {
  int p = 0;
  for (int16_t s : v) p = std::max(p, std::abs(int(s)));
  return p;
}
}  // namespace

TEST(SfxSynth, LengthsAreTheWholePartOfRateTimesSeconds) {
  // No sound runs past its length, and none is a whole sample short of it.
  Rng rng(7);
  for (const Sfx::SynthSound& s : Sfx::SYNTHESIZED) {
    const double samples = double(Sfx::synthesize(s, rng).size());
    EXPECT_LE(samples, Sfx::RATE * s.length_s) << s.name;
    EXPECT_GT(samples + 1.0, Sfx::RATE * s.length_s) << s.name;
  }
  // Known lengths: 1.6 s of blast, and the clang, whose 22050 x 0.7 is 15434.999... in double
  // precision, one sample short of 15435.
  EXPECT_EQ(Sfx::synthesize(sound("boom"), rng).size(), 35280u);
  EXPECT_EQ(Sfx::synthesize(sound("clang"), rng).size(), 15434u);
}

TEST(SfxSynth, NoSampleExceedsItsGeneratorsScale) {
  const std::map<Sfx::Synth, int> scale = {
      {Sfx::Synth::SHOT, 32000}, {Sfx::Synth::THUD, 30000},  {Sfx::Synth::CLICK, 22000},
      {Sfx::Synth::BEEP, 14000}, {Sfx::Synth::SLICE, 28000}, {Sfx::Synth::CLANG, 26000},
  };
  for (uint64_t seed : {1u, 2u, 3u, 99u}) {
    Rng rng(seed);
    for (const Sfx::SynthSound& s : Sfx::SYNTHESIZED) {
      const int peak = loudest(Sfx::synthesize(s, rng));
      EXPECT_LE(peak, scale.at(s.kind)) << s.name << " seed " << seed;
      EXPECT_GT(peak, scale.at(s.kind) / 8) << s.name << " is nearly silent";
    }
  }
  // The full-volume shots are clamped: they reach the scale and stop there.
  Rng rng(5);
  EXPECT_EQ(loudest(Sfx::synthesize(sound("boom"), rng)), 32000);
}

TEST(SfxSynth, NoisySoundsTakeFreshNoiseAndTheBeepNone) {
  for (const Sfx::SynthSound& s : Sfx::SYNTHESIZED) {
    Rng shared(42), fresh(42), replay(42);
    const Sfx::Samples first = Sfx::synthesize(s, shared);
    const Sfx::Samples second = Sfx::synthesize(s, shared);
    if (s.kind == Sfx::Synth::BEEP) {
      // The beep leaves the generator where it was.
      EXPECT_EQ(first, second);
      EXPECT_EQ(shared.next_u32(), fresh.next_u32());
      continue;
    }
    // A second sound from the same generator does not reuse the first one's noise, and the pair
    // is the same again from the same seed.
    EXPECT_NE(first, second) << s.name;
    EXPECT_EQ(Sfx::synthesize(s, replay), first) << s.name;
    EXPECT_EQ(Sfx::synthesize(s, replay), second) << s.name;
  }
}

TEST(SfxSynth, SameSeedSameSoundOtherSeedOtherNoise) {
  Rng a(11), b(11), c(12);
  const Sfx::SynthSound& flesh = sound("flesh");
  const Sfx::Samples first = Sfx::synthesize(flesh, a);
  EXPECT_EQ(first, Sfx::synthesize(flesh, b));
  EXPECT_NE(first, Sfx::synthesize(flesh, c));
  // The beep has no noise: it starts from silence and is the same whatever the generator.
  const Sfx::Samples beep = Sfx::synthesize(sound("beep"), a);
  EXPECT_EQ(beep, Sfx::synthesize(sound("beep"), c));
  EXPECT_EQ(beep.front(), 0);
}
