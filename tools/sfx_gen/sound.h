#pragma once
#include <string>
#include <vector>

/// A finished sound in floating point: interleaved frames of one or two channels, full scale 1.
class Sound {
 public:
  /// The rate of every generated asset, Hz.
  static constexpr int RATE = 44100;

  Sound() = default;
  Sound(int rate_hz, int channels, std::vector<double> samples)
      : rate_hz(rate_hz), channels(channels), samples(std::move(samples)) {}
  /// A mono sound made of one buffer.
  static Sound mono(int rate_hz, std::vector<double> samples) {
    return Sound(rate_hz, 1, std::move(samples));
  }
  /// A stereo sound interleaved from two buffers of one length.
  static Sound stereo(int rate_hz, const std::vector<double>& left, const std::vector<double>& right);

  size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
  double seconds() const { return double(frames()) / rate_hz; }
  double peak() const;
  double rms() const;

  /// Scales the whole sound so its loudest sample sits at `dbfs` (a silent sound stays silent).
  void normalize_peak(double dbfs);
  /// Scales the whole sound to an RMS level of `dbfs`.
  void normalize_rms(double dbfs);
  /// Scales the whole sound so its loudest K-weighted 50 ms window reads `lufs` (`Loudness`):
  /// one-shots then stand against each other as loud as they sound, not as their peaks say.
  void normalize_loudness(double lufs);
  /// Cuts the start of a take whose main event comes late, so that its loudest 10 ms window
  /// begins `lead_s` in: a sound played at the moment of contact is heard then. A short fade
  /// keeps the new start from clicking.
  void trim_lead_in(double lead_s);
  /// Raised-cosine fades at the ends, so a one-shot never starts or stops with a click.
  void fade_in(double seconds);
  void fade_out(double seconds);

  int rate_hz = RATE;
  int channels = 1;
  std::vector<double> samples;
};
