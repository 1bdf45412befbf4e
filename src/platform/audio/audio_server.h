#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/voice_mix.h"
#include "platform/math/transform3d.h"

class AudioEffect;
class AudioStream;
class AudioVoiceOwner;

/// The process-wide mixer: the bus graph, the voices that players start, and the output. Its
/// methods are for the game thread only. Mixing happens in `AudioMixer` on SDL's audio thread;
/// the two meet through lock-free rings, so nothing here ever waits for the audio thread (a
/// mutex shared with the callback could stall a frame for as long as one mix block takes).
class AudioServer {
 public:
  static constexpr int DEFAULT_MIX_RATE = 48000;
  /// Frames SDL asks for per callback: about 11 ms at 48 kHz.
  static constexpr int DEVICE_FRAMES = 512;
  static constexpr const char* MASTER = "Master";
  static constexpr int MAX_VOICES = AudioMixer::MAX_VOICES;
  static constexpr int MAX_BUSES = AudioMixer::MAX_BUSES;
  /// A silent run catches up at most this much time per update (a stalled frame is dropped).
  static constexpr double MAX_SILENT_CATCH_UP_S = 0.25;
  /// Pitch is held within this range.
  static constexpr float MIN_PITCH = 1.0f / 64.0f;
  static constexpr float MAX_PITCH = 64.0f;

  enum class Output {
    STOPPED,  ///< not started; starts with a device on first use
    DEVICE,   ///< SDL's audio thread pulls the mix
    SILENT,   ///< no device: voices run in time with the clock, unheard
    OFFLINE,  ///< the mix is pulled by `render` (tests, tools)
  };

  /// The one server of the process.
  static AudioServer& get();

  /// Opens SDL's default audio device. Without one (no driver, no card) the server runs silent
  /// and the game goes on unchanged. "" when a device plays, else why there is no sound.
  /// Voices playing before end; the buses and their effects carry over.
  std::string start(int mix_rate = DEFAULT_MIX_RATE);
  /// Starts without a device: nothing sounds until `render` pulls the mix. Voices playing
  /// before end; the buses carry over.
  void start_offline(int mix_rate = DEFAULT_MIX_RATE);
  /// Closes the device and forgets every voice, effect and bus but Master (whose settings
  /// reset), and the listener.
  /// Players keep their settings; their voices are gone.
  void shutdown();
  Output output() const { return output_; }
  int mix_rate() const { return mixer_->mix_rate(); }

  /// Offline only: mixes the next `frames` interleaved stereo frames (L, R) into `out`.
  void render(float* out, int frames);
  /// Once per tick and per frame (through `AudioSync`): hands ended voices to their owners, lets
  /// every player follow the pause rule and its position, and keeps a silent run in time.
  void update();

  // ---- buses ----
  int bus_count() const { return int(buses_.size()); }
  /// Index of the bus with this name, or -1.
  int bus_index(std::string_view name) const;
  const std::string& bus_name(int index) const;
  /// Appends a bus sending to Master and returns its index; an existing bus of that name is left
  /// as it is and its index returned. -1 when the graph is full.
  int add_bus(const std::string& name);
  /// Where a bus sends its output. "" on success; Master sends nowhere, and a send that would
  /// close a loop is refused.
  std::string set_bus_send(const std::string& bus, const std::string& parent);
  /// The bus a bus sends to ("" for Master or an unknown name).
  std::string bus_send(const std::string& bus) const;
  /// Volume in dB (as 20 log10 of the gain; -80 dB and below is silence). "" on success.
  std::string set_bus_volume_db(const std::string& bus, float db);
  float bus_volume_db(const std::string& bus) const;
  std::string set_bus_mute(const std::string& bus, bool mute);
  bool is_bus_mute(const std::string& bus) const;
  /// Appends an effect to a bus's chain (the server owns it from now on). A bus runs its chain
  /// on the sum of its inputs, then applies its volume and mute. "" on success.
  std::string add_bus_effect(const std::string& bus, std::unique_ptr<AudioEffect> effect);
  int bus_effect_count(const std::string& bus) const;
  /// The effect at `index` of a bus's chain (to change its settings), or null.
  AudioEffect* bus_effect(const std::string& bus, int index) const;
  /// Grows whenever a bus is added (players re-resolve their bus names then).
  uint64_t bus_layout_version() const { return layout_version_; }

  // ---- listener ----
  /// Where positional players are heard from: the game sets it each frame from its camera
  /// (-Z is ahead, +X to the right).
  void set_listener(const Transform3D& listener) { listener_ = listener; }
  const Transform3D& listener() const { return listener_; }

  // ---- voices (the players' side) ----
  /// Starts a stream at `from_s` seconds (past 0 it fades in over one mix block); paused voices
  /// wait for `set_voice_paused(false)`.
  /// A null id when the stream is empty of data or every voice slot is taken.
  VoiceId start_voice(AudioVoiceOwner* owner, std::shared_ptr<const AudioStream> stream, double from_s,
                      const VoiceMix& mix, bool paused);
  void set_voice_mix(VoiceId id, const VoiceMix& mix);
  void set_voice_paused(VoiceId id, bool paused);
  /// Fades the voice out within one mix block; it is no longer playing from now on.
  void stop_voice(VoiceId id);
  /// Started, not stopped, and not yet reported at its end.
  bool is_voice_playing(VoiceId id) const;
  /// Seconds into its stream (looping wraps), as of the last mixed block; 0 for a dead id.
  double voice_position_s(VoiceId id) const;
  /// Voices playing now, over all owners.
  int playing_voice_count() const;
  /// Players take part in `update` from construction to destruction.
  void register_owner(AudioVoiceOwner* owner);
  /// Also stops the owner's voices.
  void unregister_owner(AudioVoiceOwner* owner);

 private:
  struct BusInfo {
    std::string name;
    int parent = 0;
    float volume_db = 0.0f;
    bool mute = false;
    std::vector<std::unique_ptr<AudioEffect>> effects;
  };
  struct Slot {
    std::shared_ptr<const AudioStream> stream;  // kept alive until the mixer lets go
    AudioVoiceOwner* owner = nullptr;
    uint32_t generation = 0;
    uint64_t start_frame = 0;
    bool busy = false;     // the mixer may still read the stream
    bool playing = false;  // as far as the game is concerned
  };

  AudioServer();
  ~AudioServer() = delete;  // lives for the whole process: SDL's thread may call into it to the end
  /// SDL's audio callback: fills `len` bytes of the device's stream with the mix.
  static void device_callback(void* self, uint8_t* stream, int len);

  void ensure_started();
  void close_device();
  void restart_mixer(int mix_rate);
  void send(const MixCommand& c);
  void flush_overflow();
  void send_bus(int index);
  void send_effect(int index, AudioEffect* effect);
  void drain_events();
  void run_silent();
  MixCommand mix_command(const Slot& slot, VoiceId id, const VoiceMix& mix) const;
  const Slot* live_slot(VoiceId id) const;
  BusInfo* find_bus(std::string_view name);
  const BusInfo* find_bus(std::string_view name) const;

  std::unique_ptr<AudioMixer> mixer_;
  Output output_ = Output::STOPPED;
  uint32_t device_ = 0;  // SDL's audio device id, 0 when none is open
  bool sdl_audio_started_ = false;
  int64_t silent_clock_usec_ = 0;
  double silent_frames_owed_ = 0.0;

  std::vector<BusInfo> buses_;
  uint64_t layout_version_ = 1;
  Transform3D listener_;

  std::vector<Slot> slots_;
  size_t next_slot_ = 0;
  uint32_t next_generation_ = 1;
  // Commands that found the ring full wait here, in order, for the next flush.
  std::vector<MixCommand> overflow_;
  std::vector<AudioVoiceOwner*> owners_;
  bool owners_dirty_ = false;  // null entries to drop once no walk is running
  int walking_owners_ = 0;
};
