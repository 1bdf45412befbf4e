#pragma once
#include "platform/audio/voice_mix.h"

/// Whatever starts voices on the audio server (the players). The server calls it on the game
/// thread, from `AudioServer::update`.
class AudioVoiceOwner {
 public:
  virtual ~AudioVoiceOwner() = default;
  /// Once per update: follow the pause rule and send changed mix settings.
  virtual void audio_sync() = 0;
  /// A voice of this owner played to the end of its stream (never called for stopped voices).
  virtual void audio_voice_finished(VoiceId id) = 0;
};
