#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/decoded_audio.h"

/// Decodes a whole MP3 file through libmpg123 into 16-bit samples (the sounds are short effects
/// and a music track, so decoding once at load beats streaming from disk while playing).
class Mp3Decoder {
 public:
  /// Decodes a file held in memory. "" on success, else why it is not playable MP3 audio.
  static std::string decode(const std::vector<uint8_t>& bytes, DecodedAudio& out);
};
