/*
 * Keeps the list of voices one player has on the audio server and brings them up to date when its
 * settings change. Setters store a value and call send_mix(), which composes the full mix from
 * shape, volume, pitch and bus and sends it only if it differs from the last one sent. Voices can
 * end on the server unnoticed, so prune() clears out dead ids before the list is counted against
 * the polyphony limit or synced.
 */
#include "platform/audio/audio_playback.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_server.h"
#include "platform/audio/audio_stream.h"
#include "platform/math/math_util.h"

AudioPlayback::AudioPlayback(AudioVoiceOwner* owner) : owner_(owner) {
  AudioServer::get().register_owner(owner_);
}

AudioPlayback::~AudioPlayback() {
  // Stops the voices while the owner is still registered.
  stop();
  AudioServer::get().unregister_owner(owner_);
}

void AudioPlayback::set_stream(std::shared_ptr<const AudioStream> stream) {
  stop();
  stream_ = std::move(stream);
}

void AudioPlayback::set_volume_db(float db) {
  // A NaN or infinite volume would spread into the gains, so it is replaced by a very quiet level.
  volume_db_ = std::isfinite(db) ? db : -80.0f;
  send_mix();
}

void AudioPlayback::set_pitch_scale(float scale) {
  pitch_scale_ = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
  send_mix();
}

void AudioPlayback::set_bus(std::string bus) {
  bus_ = std::move(bus);
  // Makes the stored index stale, so composed() looks the new name up. This relies on the server's
  // layout version not being 0.
  bus_version_ = 0;
  send_mix();
}

void AudioPlayback::set_max_polyphony(int voices) {
  max_polyphony_ = std::clamp(voices, 1, MAX_POLYPHONY);
  prune();
  while (count_ > max_polyphony_) drop_oldest();
}

VoiceMix AudioPlayback::composed() {
  AudioServer& server = AudioServer::get();
  if (bus_version_ != server.bus_layout_version()) {
    // A negative index, for a name not found, becomes 0. The lookup is repeated once the layout
    // version changes.
    bus_index_ = std::max(server.bus_index(bus_), 0);
    bus_version_ = server.bus_layout_version();
  }
  const float gain = db_to_linear(volume_db_);
  VoiceMix m = shape_;
  m.gain_l *= gain;
  m.gain_r *= gain;
  m.pitch = pitch_scale_;
  m.bus = bus_index_;
  return m;
}

void AudioPlayback::play(double from_s, bool paused) {
  if (!stream_) return;
  // Without this, voices that have already ended would count towards the limit and a sounding one
  // could be cut off.
  prune();
  while (count_ >= max_polyphony_) drop_oldest();
  const VoiceMix mix = composed();
  const VoiceId id = AudioServer::get().start_voice(owner_, stream_, from_s, mix, paused);
  if (id.is_null()) return;
  voices_[size_t(count_++)] = id;
  sent_ = mix;
  paused_ = paused;
}

void AudioPlayback::stop() {
  AudioServer& server = AudioServer::get();
  for (int i = 0; i < count_; ++i) server.stop_voice(voices_[size_t(i)]);
  // The ids are forgotten at once, so take_finished() returns false for voices stopped here.
  count_ = 0;
}

bool AudioPlayback::is_playing() const {
  const AudioServer& server = AudioServer::get();
  for (int i = 0; i < count_; ++i)
    if (server.is_voice_playing(voices_[size_t(i)])) return true;
  return false;
}

double AudioPlayback::position_s() const {
  const AudioServer& server = AudioServer::get();
  for (int i = count_; i-- > 0;)
    if (server.is_voice_playing(voices_[size_t(i)])) return server.voice_position_s(voices_[size_t(i)]);
  return 0.0;
}

int AudioPlayback::voice_count() const {
  const AudioServer& server = AudioServer::get();
  int n = 0;
  for (int i = 0; i < count_; ++i) n += server.is_voice_playing(voices_[size_t(i)]) ? 1 : 0;
  return n;
}

void AudioPlayback::set_shape(const VoiceMix& shape) {
  shape_ = shape;
  send_mix();
}

void AudioPlayback::sync(bool paused) {
  prune();
  if (count_ == 0) {
    // No voice to tell, but the state is kept for comparison in later calls.
    paused_ = paused;
    return;
  }
  AudioServer& server = AudioServer::get();
  if (paused != paused_) {
    paused_ = paused;
    for (int i = 0; i < count_; ++i) server.set_voice_paused(voices_[size_t(i)], paused);
  }
  send_mix();
}

void AudioPlayback::send_mix() {
  if (count_ == 0) return;
  const VoiceMix mix = composed();
  if (mix == sent_) return;
  sent_ = mix;
  AudioServer& server = AudioServer::get();
  for (int i = 0; i < count_; ++i) server.set_voice_mix(voices_[size_t(i)], mix);
}

bool AudioPlayback::take_finished(VoiceId id) {
  for (int i = 0; i < count_; ++i) {
    if (voices_[size_t(i)] != id) continue;
    // Closes the gap by shifting later ids down, which keeps the oldest first as drop_oldest()
    // expects.
    std::copy(voices_.begin() + i + 1, voices_.begin() + count_, voices_.begin() + i);
    --count_;
    return true;
  }
  return false;
}

// Drops ids whose voices ended or were stopped, keeping the order.
void AudioPlayback::prune() {
  const AudioServer& server = AudioServer::get();
  int kept = 0;
  for (int i = 0; i < count_; ++i)
    if (server.is_voice_playing(voices_[size_t(i)])) voices_[size_t(kept++)] = voices_[size_t(i)];
  count_ = kept;
}

void AudioPlayback::drop_oldest() {
  if (count_ == 0) return;
  AudioServer::get().stop_voice(voices_[0]);
  std::copy(voices_.begin() + 1, voices_.begin() + count_, voices_.begin());
  --count_;
}
