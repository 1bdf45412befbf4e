#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/audio/voice_mix.h"

class AudioStream;
class AudioVoiceOwner;

/// What a player plays and how: stream, volume, pitch, bus, polyphony, and the voices it has
/// running on the audio server. Both player nodes keep one and add their own part of the mix
/// (the positional player its panning, distance gain and air filter).
class AudioPlayback {
 public:
  static constexpr int MAX_POLYPHONY = 32;

  /// The owner takes part in the audio server's updates for as long as this playback lives.
  explicit AudioPlayback(AudioVoiceOwner* owner);
  /// Stops whatever plays and takes the owner out of the updates.
  ~AudioPlayback();
  AudioPlayback(const AudioPlayback&) = delete;
  AudioPlayback& operator=(const AudioPlayback&) = delete;

  /// Stops whatever plays.
  void set_stream(std::shared_ptr<const AudioStream> stream);
  const std::shared_ptr<const AudioStream>& stream() const { return stream_; }
  void set_volume_db(float db);
  float volume_db() const { return volume_db_; }
  /// Speed factor: 2 plays an octave up in half the time.
  void set_pitch_scale(float scale);
  float pitch_scale() const { return pitch_scale_; }
  /// The bus by name; an unknown name plays on Master until a bus of that name exists.
  void set_bus(std::string bus);
  const std::string& bus() const { return bus_; }
  /// How many voices may overlap (1 to MAX_POLYPHONY); beyond that the oldest is cut off.
  void set_max_polyphony(int voices);
  int max_polyphony() const { return max_polyphony_; }

  /// Starts the stream at `from_s` seconds, paused if `paused` (it then waits for `sync`).
  void play(double from_s, bool paused);
  void stop();
  bool is_playing() const;
  /// Seconds into the stream of the newest voice; 0 when nothing plays.
  double position_s() const;
  int voice_count() const;
  /// Whether any voice is still kept (it may have ended unnoticed since): with none there is
  /// nothing to pause or mix, so the owner's update has nothing to do.
  bool has_voices() const { return count_ > 0; }
  /// The owner's part of the mix: gains as factors on the volume, the voice filter, mono folding.
  void set_shape(const VoiceMix& shape);
  /// Sends the pause state and mix to the voices where they changed.
  void sync(bool paused);
  /// Forgets a voice that ended; true when it was one of these.
  bool take_finished(VoiceId id);

 private:
  VoiceMix composed();
  void send_mix();
  void prune();
  void drop_oldest();

  AudioVoiceOwner* owner_;
  std::shared_ptr<const AudioStream> stream_;
  float volume_db_ = 0.0f;
  float pitch_scale_ = 1.0f;
  std::string bus_ = "Master";
  int bus_index_ = 0;
  uint64_t bus_version_ = 0;  // layout version `bus_index_` was resolved against
  int max_polyphony_ = 1;
  VoiceMix shape_;
  VoiceMix sent_;
  bool paused_ = false;
  std::array<VoiceId, MAX_POLYPHONY> voices_{};  // oldest first
  int count_ = 0;
};
