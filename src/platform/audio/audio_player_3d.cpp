#include "platform/audio/audio_player_3d.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_server.h"
#include "platform/audio/audio_sync.h"
#include "platform/math/math_util.h"
#include "platform/scene/scene.h"

namespace {
constexpr float kMinDistance = 1e-3f;  // closer than this the direction is unknown: centre
}

AudioPlayer3D::AudioPlayer3D(std::string name) : SpatialNode(std::move(name)), playback_(this) {
  VoiceMix shape;
  shape.mono = true;
  playback_.set_shape(shape);
}

AudioPlayer3D::~AudioPlayer3D() = default;

void AudioPlayer3D::on_enter_tree() {
  scene()->world().service<AudioSync>();
}

void AudioPlayer3D::set_reference_distance(float m) {
  reference_distance_ = std::isfinite(m) ? std::max(m, 0.01f) : 1.0f;
}

void AudioPlayer3D::set_max_distance(float m) {
  max_distance_ = std::isfinite(m) ? std::max(m, 0.0f) : 0.0f;
}

void AudioPlayer3D::set_attenuation(Attenuation model) {
  attenuation_ = model;
}

void AudioPlayer3D::set_air_absorption_db(float db) {
  air_absorption_db_ = std::isfinite(db) ? std::min(db, 0.0f) : 0.0f;
}

void AudioPlayer3D::play(double from_s) {
  playback_.set_shape(spatial_mix());  // the first block already sounds from the right place
  playback_.play(from_s, held());
}

void AudioPlayer3D::seek(double to_s) {
  if (!playback_.is_playing()) return;
  playback_.stop();
  play(to_s);
}

float AudioPlayer3D::distance_gain(float d) const {
  if (max_distance_ > 0.0f && d > max_distance_) return 0.0f;
  if (d <= reference_distance_) return 1.0f;
  const float ratio = reference_distance_ / d;
  switch (attenuation_) {
    case Attenuation::INVERSE:
      return ratio;
    case Attenuation::INVERSE_SQUARE:
      return ratio * ratio;
    default:
      return 1.0f;
  }
}

// A one-pole low-pass loses 10 log10(1 + (f / fc)^2) dB at f; solved for the cut-off fc that
// loses the wanted amount at the reference frequency.
float AudioPlayer3D::air_cutoff_hz(float d) const {
  if (air_absorption_db_ >= 0.0f || d <= reference_distance_) return 0.0f;
  const float loss_db =
      std::max(air_absorption_db_ * (d - reference_distance_) / reference_distance_, MAX_AIR_LOSS_DB);
  if (loss_db > -0.05f) return 0.0f;
  return AIR_REFERENCE_HZ / std::sqrt(std::pow(10.0f, -loss_db / 10.0f) - 1.0f);
}

VoiceMix AudioPlayer3D::spatial_mix() const {
  // The listener is a rigid camera placement, so its inverse is the transpose.
  const glm::vec3 rel = AudioServer::get().listener().xform_inv(global_position());
  const float d = glm::length(rel);
  const float pan = d > kMinDistance ? std::clamp(rel.x / d, -1.0f, 1.0f) * PAN_WIDTH : 0.0f;
  // Equal-power panning, scaled so a source straight ahead has unit gain in both ears.
  const float angle = (pan + 1.0f) * 0.25f * kPi;
  const float gain = distance_gain(d);
  VoiceMix m;
  m.gain_l = gain * std::sqrt(2.0f) * std::cos(angle);
  m.gain_r = gain * std::sqrt(2.0f) * std::sin(angle);
  m.lowpass_hz = air_cutoff_hz(d);
  m.mono = true;
  return m;
}

void AudioPlayer3D::audio_sync() {
  if (!playback_.has_voices()) return;
  const bool hold = held();
  if (!hold && playback_.voice_count() > 0) playback_.set_shape(spatial_mix());
  playback_.sync(hold);
}

void AudioPlayer3D::audio_voice_finished(VoiceId id) {
  if (playback_.take_finished(id)) finished.emit();
}
