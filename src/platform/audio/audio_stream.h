#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A sound held whole in memory: interleaved 16-bit samples, mono or stereo, at its own rate
/// (the mixer resamples it to the output rate). Shared read-only by every player that plays it.
class AudioStream {
 public:
  static constexpr int MIN_MIX_RATE = 1000;
  static constexpr int MAX_MIX_RATE = 384000;

  /// A stream over interleaved samples; null when the channel count (1 or 2) or the rate is
  /// out of range. A trailing half frame of a stereo buffer is dropped.
  static std::shared_ptr<AudioStream> from_pcm16(std::vector<int16_t> samples, int channels, int mix_rate);
  /// Loads a WAV or MP3 file (told apart by their contents, not the name) into `out`.
  /// "" on success, else why the file cannot be played (and `out` is left alone).
  static std::string load(const std::string& path, std::shared_ptr<AudioStream>& out);

  const std::vector<int16_t>& samples() const { return samples_; }
  int channels() const { return channels_; }
  int mix_rate() const { return mix_rate_; }
  /// Number of sample frames (one sample per channel each).
  uint64_t frames() const { return samples_.size() / size_t(channels_); }
  double length_s() const { return double(frames()) / mix_rate_; }
  /// Whether players run it forward in a loop over the whole stream. Read when a voice starts.
  bool loop() const { return loop_; }
  void set_loop(bool on) { loop_ = on; }

 private:
  AudioStream(std::vector<int16_t> samples, int channels, int mix_rate);

  std::vector<int16_t> samples_;
  int channels_;
  int mix_rate_;
  bool loop_ = false;
};
