/*
 * Keeps the game thread's record of voices and buses and turns changes to them into commands for
 * the mixer. Commands leave through `send`, which queues them in `overflow_` when the mixer's ring
 * is full; news of ended voices comes back in `drain_events`, which frees the slot and tells the
 * owner. A stopped voice is no longer `playing` but stays `busy` until the mixer reports its end.
 * `start`, `start_offline` and `shutdown` close the device before resetting the mixer. `update`
 * has to run regularly, or ended voices keep their slots.
 */
#include "platform/audio/audio_server.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/audio/audio_effect.h"
#include "platform/audio/audio_stream.h"
#include "platform/audio/audio_voice_owner.h"
#include "platform/math/math_util.h"
#include "platform/system/system.h"

namespace {
const std::string kNoName;
constexpr double kFixedOne = 4294967296.0;  // 1.0 in 32.32 fixed point
}  // namespace

AudioServer& AudioServer::get() {
  // Never destroyed: SDL's audio thread may still run into the exit sequence.
  static AudioServer* server = new AudioServer();
  return *server;
}

// Slots and Master must exist before `restart_mixer`, which walks both. Master sits at index 0
// with parent -1, and other code relies on that: index 0 is the fallback bus and the end of each
// send chain.
AudioServer::AudioServer() : mixer_(std::make_unique<AudioMixer>()) {
  slots_.resize(MAX_VOICES);
  overflow_.reserve(1024);
  owners_.reserve(256);
  buses_.push_back(BusInfo{MASTER, -1, 0.0f, false, {}});
  restart_mixer(DEFAULT_MIX_RATE);
}

// ---- output ---------------------------------------------------------------------------------

std::string AudioServer::start(int mix_rate) {
  // The old device goes first: its callback mixes from the object that `restart_mixer` resets.
  close_device();
  restart_mixer(mix_rate);
  // Set before anything can fail, so each early return below leaves a server that runs on the
  // clock. It also means `ensure_started` does not try the device again on every call.
  output_ = Output::SILENT;
  silent_clock_usec_ = System::ticks_usec();
  silent_frames_owed_ = 0.0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("no audio: ") + SDL_GetError();
  sdl_audio_started_ = true;

  static_assert(std::is_same_v<SDL_AudioDeviceID, decltype(device_)>, "device_ holds SDL's device id");
  SDL_AudioSpec want{};
  want.freq = mix_rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = DEVICE_FRAMES;
  want.callback = &AudioServer::device_callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // SDL converts format and channels itself; a different native rate we mix at directly.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) return std::string("no audio device: ") + SDL_GetError();
  // The device starts paused, so the rate is settled before its thread first calls back.
  if (have.freq != mixer_->mix_rate()) restart_mixer(have.freq);
  output_ = Output::DEVICE;
  SDL_PauseAudioDevice(device_, 0);
  return "";
}

void AudioServer::start_offline(int mix_rate) {
  close_device();
  restart_mixer(mix_rate);
  output_ = Output::OFFLINE;
}

void AudioServer::shutdown() {
  close_device();
  output_ = Output::STOPPED;
  listener_ = Transform3D();
  // Clearing the buses destroys their effects, to which the mixer was given raw pointers, so this
  // waits until `close_device` has ended the audio thread.
  buses_.clear();
  buses_.push_back(BusInfo{MASTER, -1, 0.0f, false, {}});
  ++layout_version_;
  restart_mixer(mixer_->mix_rate());
}

void AudioServer::close_device() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // returns once the audio thread has stopped
    device_ = 0;
  }
  if (sdl_audio_started_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_started_ = false;
  }
}

// Only while no audio thread runs: every voice ends unheard, the bus graph carries over.
void AudioServer::restart_mixer(int mix_rate) {
  mixer_->reset(std::clamp(mix_rate, AudioStream::MIN_MIX_RATE, AudioStream::MAX_MIX_RATE));
  // Owners get no finished call for these voices. `next_generation_` runs on across the reset, so
  // an old id does not match the next voice in the same slot.
  for (Slot& s : slots_) {
    s.stream.reset();
    s.owner = nullptr;
    s.busy = s.playing = false;
  }
  overflow_.clear();
  for (int i = 0; i < bus_count(); ++i) {
    send_bus(i);
    for (const auto& effect : buses_[size_t(i)].effects) send_effect(i, effect.get());
  }
}

void AudioServer::device_callback(void* self, uint8_t* stream, int len) {
  auto* server = static_cast<AudioServer*>(self);
  server->mixer_->mix(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

void AudioServer::ensure_started() {
  if (output_ == Output::STOPPED) start(DEFAULT_MIX_RATE);
}

void AudioServer::render(float* out, int frames) {
  if (frames <= 0) return;
  if (output_ != Output::OFFLINE) {
    std::fill_n(out, 2 * frames, 0.0f);  // the device thread owns the mixer
    return;
  }
  flush_overflow();
  mixer_->mix(out, frames);
}

void AudioServer::run_silent() {
  const int64_t now = System::ticks_usec();
  const double elapsed = std::min(double(now - silent_clock_usec_) * 1e-6, MAX_SILENT_CATCH_UP_S);
  silent_clock_usec_ = now;
  silent_frames_owed_ += elapsed * mixer_->mix_rate();
  // Whole frames are mixed and the fraction is carried over, so rounding adds no drift. At 48 kHz,
  // 10.01 ms owes 480.48 frames: 480 go now and 0.48 waits.
  const int frames = int(silent_frames_owed_);
  silent_frames_owed_ -= frames;
  mixer_->mix(nullptr, frames);
}

void AudioServer::update() {
  ensure_started();
  if (output_ == Output::SILENT) {
    flush_overflow();
    run_silent();
  }
  drain_events();
  ++walking_owners_;
  // Walks by index and rereads the size, since `audio_sync` may register owners and make the
  // vector reallocate. Owners that leave meanwhile become null entries and are skipped.
  for (size_t i = 0; i < owners_.size(); ++i)
    if (owners_[i]) owners_[i]->audio_sync();
  --walking_owners_;
  // An owner's handler may lead back into `update`, so only the outermost walk compacts the list.
  if (owners_dirty_ && walking_owners_ == 0) {
    std::erase(owners_, nullptr);
    owners_dirty_ = false;
  }
  flush_overflow();
}

void AudioServer::drain_events() {
  MixEvent e;
  while (mixer_->receive(e)) {
    if (e.slot >= slots_.size()) continue;
    Slot& s = slots_[e.slot];
    if (!s.busy || s.generation != e.generation) continue;
    // `stop_voice` has cleared `playing`, so a voice that reaches its natural end after being
    // stopped frees its slot without a finished call.
    const bool finished = e.natural && s.playing;
    AudioVoiceOwner* owner = s.owner;
    s.busy = s.playing = false;
    s.owner = nullptr;
    s.stream.reset();
    // Last: the owner may start a new voice from its finished handler.
    if (finished && owner) owner->audio_voice_finished({e.slot, e.generation});
  }
}

// ---- commands -------------------------------------------------------------------------------

void AudioServer::send(const MixCommand& c) {
  // A command may not overtake those already waiting, or a STOP could reach the mixer before its
  // own START. While anything is left in `overflow_`, new commands join its end.
  flush_overflow();
  if (!overflow_.empty() || !mixer_->send(c)) overflow_.push_back(c);
}

void AudioServer::flush_overflow() {
  size_t sent = 0;
  while (sent < overflow_.size() && mixer_->send(overflow_[sent])) ++sent;
  if (sent > 0) overflow_.erase(overflow_.begin(), overflow_.begin() + long(sent));
}

// ---- buses ----------------------------------------------------------------------------------

int AudioServer::bus_index(std::string_view name) const {
  for (size_t i = 0; i < buses_.size(); ++i)
    if (buses_[i].name == name) return int(i);
  return -1;
}

const std::string& AudioServer::bus_name(int index) const {
  return index >= 0 && index < bus_count() ? buses_[size_t(index)].name : kNoName;
}

AudioServer::BusInfo* AudioServer::find_bus(std::string_view name) {
  const int i = bus_index(name);
  return i < 0 ? nullptr : &buses_[size_t(i)];
}

const AudioServer::BusInfo* AudioServer::find_bus(std::string_view name) const {
  const int i = bus_index(name);
  return i < 0 ? nullptr : &buses_[size_t(i)];
}

void AudioServer::send_bus(int index) {
  const BusInfo& b = buses_[size_t(index)];
  MixCommand c;
  c.kind = MixCommand::Kind::BUS;
  c.slot = uint16_t(index);
  c.flag = true;
  c.parent = int16_t(std::max(b.parent, 0));
  // Mute sends zero gain but leaves `volume_db` alone, so unmuting brings the old level back.
  c.gain = b.mute ? 0.0f : db_to_linear(b.volume_db);
  send(c);
}

void AudioServer::send_effect(int index, AudioEffect* effect) {
  MixCommand c;
  c.kind = MixCommand::Kind::BUS_EFFECT;
  c.slot = uint16_t(index);
  c.effect = effect;
  send(c);
}

int AudioServer::add_bus(const std::string& name) {
  const int existing = bus_index(name);
  if (existing >= 0) return existing;
  if (bus_count() >= MAX_BUSES || name.empty()) return -1;
  buses_.push_back(BusInfo{name, 0, 0.0f, false, {}});
  ++layout_version_;
  send_bus(bus_count() - 1);
  return bus_count() - 1;
}

std::string AudioServer::set_bus_send(const std::string& bus, const std::string& parent) {
  const int b = bus_index(bus);
  const int p = bus_index(parent);
  if (b < 0) return "no bus named " + bus;
  if (p < 0) return "no bus named " + parent;
  if (b == 0) return "Master sends nowhere";
  // Follows the sends from the new parent towards Master; meeting `b` on the way means a loop.
  // With Drums (2) sending to Music (1), sending Music to Drums visits 2, then 1, and is refused.
  // A bus sent to itself is caught at the first step.
  for (int at = p; at > 0; at = buses_[size_t(at)].parent)
    if (at == b) return "sending " + bus + " to " + parent + " would close a loop";
  buses_[size_t(b)].parent = p;
  send_bus(b);
  return "";
}

std::string AudioServer::bus_send(const std::string& bus) const {
  const BusInfo* b = find_bus(bus);
  return b && b->parent >= 0 ? buses_[size_t(b->parent)].name : "";
}

std::string AudioServer::set_bus_volume_db(const std::string& bus, float db) {
  BusInfo* b = find_bus(bus);
  if (!b) return "no bus named " + bus;
  b->volume_db = std::isfinite(db) ? db : -80.0f;
  send_bus(bus_index(bus));
  return "";
}

float AudioServer::bus_volume_db(const std::string& bus) const {
  const BusInfo* b = find_bus(bus);
  return b ? b->volume_db : 0.0f;
}

std::string AudioServer::set_bus_mute(const std::string& bus, bool mute) {
  BusInfo* b = find_bus(bus);
  if (!b) return "no bus named " + bus;
  b->mute = mute;
  send_bus(bus_index(bus));
  return "";
}

bool AudioServer::is_bus_mute(const std::string& bus) const {
  const BusInfo* b = find_bus(bus);
  return b && b->mute;
}

std::string AudioServer::add_bus_effect(const std::string& bus, std::unique_ptr<AudioEffect> effect) {
  BusInfo* b = find_bus(bus);
  if (!b) return "no bus named " + bus;
  if (!effect) return "no effect given";
  if (int(b->effects.size()) >= AudioMixer::MAX_EFFECTS_PER_BUS) return "the chain of " + bus + " is full";
  // The mixer gets the bare pointer while the bus keeps ownership. Moving the `unique_ptr`, now or
  // when the vector grows, does not move the effect, so that pointer stays good.
  send_effect(bus_index(bus), effect.get());
  b->effects.push_back(std::move(effect));
  return "";
}

int AudioServer::bus_effect_count(const std::string& bus) const {
  const BusInfo* b = find_bus(bus);
  return b ? int(b->effects.size()) : 0;
}

AudioEffect* AudioServer::bus_effect(const std::string& bus, int index) const {
  const BusInfo* b = find_bus(bus);
  if (!b || index < 0 || index >= int(b->effects.size())) return nullptr;
  return b->effects[size_t(index)].get();
}

// ---- voices ---------------------------------------------------------------------------------

MixCommand AudioServer::mix_command(const Slot& slot, VoiceId id, const VoiceMix& mix) const {
  MixCommand c;
  c.kind = MixCommand::Kind::MIX;
  c.slot = id.slot;
  c.generation = id.generation;
  const float pitch = std::isfinite(mix.pitch) ? std::clamp(mix.pitch, MIN_PITCH, MAX_PITCH) : 1.0f;
  // Stream frames to advance per output frame: a 24000 Hz stream on a 48000 Hz mixer at pitch 1
  // gives 0.5, or 2147483648 in fixed point. The floor of 1 below keeps the step from becoming
  // zero.
  const double step = double(slot.stream->mix_rate()) / mixer_->mix_rate() * pitch;
  c.step = std::max<uint64_t>(uint64_t(step * kFixedOne), 1);
  auto gain = [](float g) { return std::isfinite(g) ? std::max(g, 0.0f) : 0.0f; };
  c.gain_l = gain(mix.gain_l);
  c.gain_r = gain(mix.gain_r);
  // One-pole low-pass: y += (x - y) * a, with a from the cut-off.
  c.lowpass_a = 1.0f;
  // A factor of 1 lets the sound through unfiltered; it is kept for no cut-off (0 or less) and for
  // cut-offs from 45% of the mix rate, 21600 Hz at 48 kHz. A 4800 Hz cut-off there gives 1 -
  // exp(-0.628), about 0.47.
  if (mix.lowpass_hz > 0.0f && mix.lowpass_hz < 0.45f * float(mixer_->mix_rate()))
    c.lowpass_a = 1.0f - std::exp(-kTau * mix.lowpass_hz / float(mixer_->mix_rate()));
  c.bus = int16_t(mix.bus >= 0 && mix.bus < bus_count() ? mix.bus : 0);
  c.mono = mix.mono;
  return c;
}

VoiceId AudioServer::start_voice(AudioVoiceOwner* owner, std::shared_ptr<const AudioStream> stream,
                                 double from_s, const VoiceMix& mix, bool paused) {
  ensure_started();
  if (!stream) return {};
  // Free slots are those the mixer reported back; search on from the last one taken so a slot
  // just released is the last to be reused.
  size_t index = slots_.size();
  for (size_t n = 0; n < slots_.size(); ++n) {
    const size_t i = (next_slot_ + n) % slots_.size();
    if (!slots_[i].busy) {
      index = i;
      break;
    }
  }
  if (index == slots_.size()) return {};
  next_slot_ = (index + 1) % slots_.size();

  Slot& s = slots_[index];
  const VoiceId id{uint16_t(index), next_generation_++};
  if (next_generation_ == 0) next_generation_ = 1;
  const uint64_t frames = stream->frames();
  // A negative or non-finite start means the beginning. In a loop the start wraps: 5 s into a 2 s
  // loop at 48 kHz is frame 240000 mod 96000 = 48000. Without a loop, a start past the end is
  // capped at the frame count.
  double from_frames = std::isfinite(from_s) ? std::max(from_s, 0.0) * stream->mix_rate() : 0.0;
  if (stream->loop() && frames > 0) from_frames = std::fmod(from_frames, double(frames));
  s.stream = std::move(stream);
  s.owner = owner;
  s.generation = id.generation;
  s.start_frame = uint64_t(std::min(from_frames, double(frames)));
  s.busy = s.playing = true;

  // START carries a full mix, so the voice has its gains, step and bus from its first block.
  // `samples` is a bare pointer; the `stream` held in the slot keeps it alive.
  MixCommand c = mix_command(s, id, mix);
  c.kind = MixCommand::Kind::START;
  c.samples = s.stream->samples().data();
  c.frames = frames;
  c.channels = uint8_t(s.stream->channels());
  c.loop = s.stream->loop();
  c.position = uint64_t(std::min(from_frames, double(frames)) * kFixedOne);
  c.fade_in = c.position > 0;
  c.flag = paused;
  send(c);
  return id;
}

const AudioServer::Slot* AudioServer::live_slot(VoiceId id) const {
  if (id.is_null() || id.slot >= slots_.size()) return nullptr;
  const Slot& s = slots_[id.slot];
  return s.busy && s.playing && s.generation == id.generation ? &s : nullptr;
}

void AudioServer::set_voice_mix(VoiceId id, const VoiceMix& mix) {
  if (const Slot* s = live_slot(id)) send(mix_command(*s, id, mix));
}

void AudioServer::set_voice_paused(VoiceId id, bool paused) {
  if (!live_slot(id)) return;
  MixCommand c;
  c.kind = MixCommand::Kind::PAUSE;
  c.slot = id.slot;
  c.generation = id.generation;
  c.flag = paused;
  send(c);
}

void AudioServer::stop_voice(VoiceId id) {
  if (!live_slot(id)) return;
  // `busy` stays set, so the slot is not reused while the mixer fades the voice. With the owner
  // cleared, `drain_events` has no one left to call for it, even if the owner is gone by then.
  slots_[id.slot].playing = false;
  slots_[id.slot].owner = nullptr;
  MixCommand c;
  c.kind = MixCommand::Kind::STOP;
  c.slot = id.slot;
  c.generation = id.generation;
  send(c);
}

bool AudioServer::is_voice_playing(VoiceId id) const {
  return live_slot(id) != nullptr;
}

double AudioServer::voice_position_s(VoiceId id) const {
  const Slot* s = live_slot(id);
  if (!s) return 0.0;
  uint64_t frame = s->start_frame;
  mixer_->position(id, frame);  // keeps the start frame until the mixer has begun the voice
  return double(frame) / s->stream->mix_rate();
}

int AudioServer::playing_voice_count() const {
  return int(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.busy && s.playing; }));
}

void AudioServer::register_owner(AudioVoiceOwner* owner) {
  if (owner && std::find(owners_.begin(), owners_.end(), owner) == owners_.end()) owners_.push_back(owner);
}

void AudioServer::unregister_owner(AudioVoiceOwner* owner) {
  // Runs before the lookup, so the voices stop even for an owner that was never registered.
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].owner == owner && slots_[i].busy) stop_voice({uint16_t(i), slots_[i].generation});
  auto it = std::find(owners_.begin(), owners_.end(), owner);
  if (it == owners_.end()) return;
  // Erasing during a walk would shift the entries and make `update` skip one, so the entry is only
  // blanked here and removed once the walk is over.
  if (walking_owners_ > 0) {
    *it = nullptr;
    owners_dirty_ = true;
  } else {
    owners_.erase(it);
  }
}
