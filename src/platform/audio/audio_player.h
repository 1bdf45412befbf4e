#pragma once
#include <memory>
#include <string>

#include "platform/audio/audio_playback.h"
#include "platform/audio/audio_voice_owner.h"
#include "platform/scene/node.h"
#include "platform/scene/signal.h"

class AudioStream;

/// Plays a stream without position: the same in both ears. Follows the tree's pause rule: while
/// the node may not process (the game is paused and it is not set to ALWAYS, or it is outside
/// the tree) its voices hold where they are, and they resume from there.
class AudioPlayer : public Node, public AudioVoiceOwner {
 public:
  explicit AudioPlayer(std::string name = "");
  ~AudioPlayer() override;

  /// Stops whatever plays.
  void set_stream(std::shared_ptr<const AudioStream> stream) { playback_.set_stream(std::move(stream)); }
  const std::shared_ptr<const AudioStream>& stream() const { return playback_.stream(); }
  void set_volume_db(float db) { playback_.set_volume_db(db); }
  float volume_db() const { return playback_.volume_db(); }
  /// Speed factor: 2 plays an octave up in half the time.
  void set_pitch_scale(float scale) { playback_.set_pitch_scale(scale); }
  float pitch_scale() const { return playback_.pitch_scale(); }
  /// An unknown bus name plays on Master.
  void set_bus(std::string bus) { playback_.set_bus(std::move(bus)); }
  const std::string& bus() const { return playback_.bus(); }
  /// How many plays may overlap; another play cuts off the oldest.
  void set_max_polyphony(int voices) { playback_.set_max_polyphony(voices); }
  int max_polyphony() const { return playback_.max_polyphony(); }

  /// Starts the stream at `from_s` seconds (alongside earlier plays, up to the polyphony).
  void play(double from_s = 0.0);
  void stop() { playback_.stop(); }
  bool is_playing() const { return playback_.is_playing(); }
  /// Seconds into the stream of the newest play; 0 when nothing plays.
  double playback_position() const { return playback_.position_s(); }
  /// Restarts the playing stream at `to_s` (cutting off any overlapping plays).
  void seek(double to_s);
  /// Holds playback where it is, apart from the pause rule.
  void set_stream_paused(bool paused);
  bool is_stream_paused() const { return stream_paused_; }
  /// Voices of this player sounding now.
  int voice_count() const { return playback_.voice_count(); }

  /// A play reached the end of the stream (not raised by `stop` or a cut-off).
  Signal<> finished;

  void audio_sync() override;
  void audio_voice_finished(VoiceId id) override;

 protected:
  void on_enter_tree() override;

 private:
  bool held() const { return stream_paused_ || !can_process(); }

  AudioPlayback playback_;
  bool stream_paused_ = false;
};
