#pragma once
#include <string>

#include "sound.h"

/// Writes a sound as a RIFF WAVE file of 16-bit signed PCM.
class WavFile {
 public:
  /// Writes to a temporary name and renames it, so an interrupted build never leaves half a
  /// file that looks finished. Returns "" on success, else what went wrong.
  static std::string write(const std::string& path, const Sound& sound);
};
