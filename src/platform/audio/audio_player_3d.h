#pragma once
#include <memory>
#include <string>

#include "platform/audio/audio_playback.h"
#include "platform/audio/audio_voice_owner.h"
#include "platform/scene/signal.h"
#include "platform/scene/spatial_node.h"

class AudioStream;

/// Plays a stream from its place in the world, heard from the audio server's listener: quieter
/// with distance past the reference distance, duller with distance through air absorption, and
/// panned by the direction from the listener. Stereo streams are folded to mono first. Follows
/// the tree's pause rule like `AudioPlayer`.
class AudioPlayer3D : public SpatialNode, public AudioVoiceOwner {
 public:
  /// How gain falls past the reference distance d0 at distance d.
  enum class Attenuation {
    INVERSE,         ///< d0 / d: 6 dB quieter per doubling of distance
    INVERSE_SQUARE,  ///< (d0 / d)^2: 12 dB per doubling
    NONE,            ///< no fall-off (the maximum distance still cuts off)
  };
  /// A source straight to one side still reaches the far ear a little, as around a head:
  /// panning uses this share of the full left-right swing.
  static constexpr float PAN_WIDTH = 0.8f;
  /// Air absorption is specified as the loss at this frequency.
  static constexpr float AIR_REFERENCE_HZ = 8000.0f;
  /// The air filter closes no further than this loss at the reference frequency.
  static constexpr float MAX_AIR_LOSS_DB = -40.0f;

  explicit AudioPlayer3D(std::string name = "");
  ~AudioPlayer3D() override;

  /// Stops whatever plays.
  void set_stream(std::shared_ptr<const AudioStream> stream) { playback_.set_stream(std::move(stream)); }
  const std::shared_ptr<const AudioStream>& stream() const { return playback_.stream(); }
  /// Volume at (or within) the reference distance.
  void set_volume_db(float db) { playback_.set_volume_db(db); }
  float volume_db() const { return playback_.volume_db(); }
  void set_pitch_scale(float scale) { playback_.set_pitch_scale(scale); }
  float pitch_scale() const { return playback_.pitch_scale(); }
  /// An unknown bus name plays on Master.
  void set_bus(std::string bus) { playback_.set_bus(std::move(bus)); }
  const std::string& bus() const { return playback_.bus(); }
  void set_max_polyphony(int voices) { playback_.set_max_polyphony(voices); }
  int max_polyphony() const { return playback_.max_polyphony(); }

  /// Distance (m) within which the sound plays at full volume; attenuation starts beyond it.
  void set_reference_distance(float m);
  float reference_distance() const { return reference_distance_; }
  /// Beyond this distance (m) the sound is silent; 0 for no limit.
  void set_max_distance(float m);
  float max_distance() const { return max_distance_; }
  void set_attenuation(Attenuation model);
  Attenuation attenuation() const { return attenuation_; }
  /// High-frequency loss (dB, 0 or below) per reference distance travelled past the reference
  /// distance, measured at AIR_REFERENCE_HZ: a low-pass that closes as the source moves away.
  void set_air_absorption_db(float db);
  float air_absorption_db() const { return air_absorption_db_; }

  /// Starts the stream at `from_s` seconds (alongside earlier plays, up to the polyphony).
  void play(double from_s = 0.0);
  void stop() { playback_.stop(); }
  bool is_playing() const { return playback_.is_playing(); }
  double playback_position() const { return playback_.position_s(); }
  /// Restarts the playing stream at `to_s` (cutting off any overlapping plays).
  void seek(double to_s);
  int voice_count() const { return playback_.voice_count(); }

  /// The mix this player would send now from where it stands relative to the listener.
  VoiceMix spatial_mix() const;

  /// A play reached the end of the stream (not raised by `stop` or a cut-off).
  Signal<> finished;

  void audio_sync() override;
  void audio_voice_finished(VoiceId id) override;

 protected:
  void on_enter_tree() override;

 private:
  bool held() const { return !can_process(); }
  float distance_gain(float distance_m) const;
  float air_cutoff_hz(float distance_m) const;

  AudioPlayback playback_;
  float reference_distance_ = 1.0f;
  float max_distance_ = 0.0f;
  Attenuation attenuation_ = Attenuation::INVERSE;
  float air_absorption_db_ = 0.0f;
};
