/*
 * Checks the synthesized sounds by running each entry of the sound table through the synthesizer
 * with a seeded generator. The tests compare sample counts, peak levels, random draws and
 * repeatability, so no audio file or device is involved. The generator is passed by reference and
 * advances, which makes its state part of what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "game/shell/sfx.h"
#include "platform/random/rng.h"

namespace {
const Sfx::SynthSound& sound(const std::string& name) {
  for (const Sfx::SynthSound& s : Sfx::SYNTHESIZED)
    if (name == s.name) return s;
  // A non-fatal failure: the test goes on with the first table entry, because a reference has to
  // be returned.
  ADD_FAILURE() << "no synthesized sound " << name;
  return Sfx::SYNTHESIZED[0];
}

// Widening to int first lets -32768 count as 32768; an empty sound gives 0.
int loudest(const Sfx::Samples& v) {
  int p = 0;
  for (int16_t s : v) p = std::max(p, std::abs(int(s)));
  return p;
}
}  // namespace

TEST(SfxSynth, LengthsAreTheWholePartOfRateTimesSeconds) {
  // 22050 x 0.7 is 15434.999... in double precision: the clang is one sample short of 15435.
  const std::map<std::string, size_t> expected = {
      {"shotgun", 13230}, {"sniper", 19845},     {"boom", 35280},  {"suppressed", 4851},
      {"flesh", 3969},    {"impact_hard", 4851}, {"hit", 1764},    {"reload", 1102},
      {"beep", 1984},     {"slice", 4851},       {"clang", 15434},
  };
  ASSERT_EQ(std::size(Sfx::SYNTHESIZED), expected.size());
  Rng rng(7);
  for (const Sfx::SynthSound& s : Sfx::SYNTHESIZED) {
    // Stops before at() below would throw on an unlisted name.
    ASSERT_TRUE(expected.count(s.name)) << s.name;
    EXPECT_EQ(Sfx::synthesize(s, rng).size(), expected.at(s.name)) << s.name;
  }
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
      // The floor is an eighth of the scale: a beep must peak above 14000 / 8 = 1750.
      EXPECT_GT(peak, scale.at(s.kind) / 8) << s.name << " is nearly silent";
    }
  }
  // The full-volume shots are clamped: they reach the scale and stop there.
  Rng rng(5);
  EXPECT_EQ(loudest(Sfx::synthesize(sound("boom"), rng)), 32000);
}

TEST(SfxSynth, EachNoisySampleDrawsOneValueAndTheBeepNone) {
  for (const Sfx::SynthSound& s : Sfx::SYNTHESIZED) {
    // Twin generators from one seed: equal next values at the end show that synthesis advanced its
    // generator by exactly the counted draws, 3969 for "flesh".
    Rng used(42), counted(42);
    const size_t n = Sfx::synthesize(s, used).size();
    const size_t draws = s.kind == Sfx::Synth::BEEP ? 0 : n;
    for (size_t i = 0; i < draws; ++i) counted.randf_range(-1.0f, 1.0f);
    EXPECT_EQ(used.next_u32(), counted.next_u32()) << s.name;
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
  // By now a and c differ in seed and have both advanced, so equal beeps cannot come from equal
  // generator states.
  EXPECT_EQ(beep, Sfx::synthesize(sound("beep"), c));
  EXPECT_EQ(beep.front(), 0);
}
