#pragma once
#include <cstdint>
#include <vector>

/// What a decoder hands back: interleaved 16-bit samples with their layout.
struct DecodedAudio {
  std::vector<int16_t> samples;
  int channels = 0;
  int mix_rate = 0;
};
