#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/decoded_audio.h"

/// Reads RIFF WAVE files: integer PCM of 8, 16, 24 or 32 bits and 32- or 64-bit float, plain or
/// in the extensible header, mono or stereo. Everything becomes 16-bit samples.
class WavDecoder {
 public:
  /// Whether the bytes start like a RIFF WAVE file.
  static bool looks_like_wav(const std::vector<uint8_t>& bytes);
  /// Decodes a whole file held in memory. "" on success, else what is wrong with it.
  /// A data chunk cut short by the end of the file keeps the whole frames that are there.
  static std::string decode(const std::vector<uint8_t>& bytes, DecodedAudio& out);

 private:
  static constexpr uint16_t FORMAT_PCM = 1;
  static constexpr uint16_t FORMAT_FLOAT = 3;
  static constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
};
