/*
 * Connects a scene node to its playback: works out whether the voices must hold, passes that on
 * with each play and sync, and emits `finished` for voices the playback still knew.
 */
#include "platform/audio/audio_player.h"

#include "platform/audio/audio_sync.h"
#include "platform/scene/scene.h"

AudioPlayer::AudioPlayer(std::string name) : Node(std::move(name)), playback_(this) {}

AudioPlayer::~AudioPlayer() = default;

void AudioPlayer::on_enter_tree() {
  scene()->world().service<AudioSync>();
}

void AudioPlayer::play(double from_s) {
  playback_.play(from_s, held());
}

void AudioPlayer::seek(double to_s) {
  if (!playback_.is_playing()) return;
  // Forgets the old voices, so a seek doesn't raise `finished`.
  playback_.stop();
  playback_.play(to_s, held());
}

void AudioPlayer::set_stream_paused(bool paused) {
  stream_paused_ = paused;
  playback_.sync(held());
}

void AudioPlayer::audio_sync() {
  if (playback_.has_voices()) playback_.sync(held());
}

void AudioPlayer::audio_voice_finished(VoiceId id) {
  if (playback_.take_finished(id)) finished.emit();
}
