#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/audio/mix_command.h"
#include "platform/audio/spsc_ring.h"
#include "platform/audio/voice_mix.h"

class AudioEffect;

/// The audio thread's half of the audio server: the voices and buses as they sound, fed by
/// commands from the game thread and reporting ended voices back, both through lock-free rings.
/// `mix` runs on one thread at a time (SDL's audio thread, or the caller's in offline and silent
/// runs) and never allocates, locks or frees.
class AudioMixer {
 public:
  static constexpr int MAX_VOICES = 256;
  static constexpr int MAX_BUSES = 32;
  static constexpr int MAX_EFFECTS_PER_BUS = 8;
  /// The mix runs in blocks of at most this many frames: gains and filters ramp per block.
  static constexpr int BLOCK_FRAMES = 256;
  /// A new voice or bus volume glides over the time since that volume last changed, at least
  /// one block and at most this long (s): a volume set once a frame then glides from frame to
  /// frame at any frame rate, and a lone change still takes effect at once to the ear. One frame
  /// at 5 frames a second: a 0.6 s fade-out drops 17 dB in its last such frame, which a shorter
  /// glide would turn into steps of almost 2 dB.
  static constexpr double MAX_RAMP_S = 0.2;
  static constexpr size_t COMMAND_RING = 8192;
  /// Each slot has at most one unacknowledged end in flight, so this never fills.
  static constexpr size_t EVENT_RING = 2 * MAX_VOICES;

  AudioMixer();

  /// With no thread mixing: takes the output rate and forgets every voice, bus and queued item.
  void reset(int mix_rate);
  int mix_rate() const { return mix_rate_; }
  /// Applies the queued commands, then mixes `frames` interleaved stereo frames into `out`. With
  /// `out` null the voices only advance (and end) as if heard: the silent run without a device.
  void mix(float* out, int frames);

  /// Game thread: queues a command; false when the ring is full.
  bool send(const MixCommand& command) { return commands_.push(command); }
  /// Game thread: the next voice that ended, if any.
  bool receive(MixEvent& event) { return events_.pop(event); }
  /// Game thread: the stream frame a voice has reached, as of the last mixed block. False while
  /// the mixer has not yet started that voice.
  bool position(VoiceId id, uint64_t& frame) const;

 private:
  struct Voice {
    const int16_t* samples = nullptr;
    uint64_t frames = 0;
    uint64_t pos = 0;   // 32.32 fixed point, stream frames
    uint64_t step = 0;  // 32.32 fixed point, stream frames per output frame
    uint32_t generation = 0;
    float gain_l = 0, gain_r = 0;      // now
    float target_l = 0, target_r = 0;  // reached after `ramp_left` more frames
    int ramp_left = 0;                 // frames of the glide toward the targets still to go
    uint64_t changed_at = 0;           // mix clock at the last change of the targets
    float lp_a = 1.0f;                 // one-pole coefficient, 1 = open
    float lp_l = 0, lp_r = 0;          // one-pole state
    int16_t bus = 0;
    uint8_t channels = 1;
    bool active = false;
    bool paused = false;
    bool pausing = false;   // fading out over one block, then paused
    bool stopping = false;  // fading out over one block, then ended
    bool loop = false;
    bool mono = false;
    bool unreported = false;  // ended, but the event ring had no room yet
    bool natural = false;
  };
  struct Bus {
    bool used = false;
    int16_t parent = 0;
    float gain = 1.0f;
    float target = 1.0f;
    int ramp_left = 0;
    uint64_t changed_at = 0;
    std::array<AudioEffect*, MAX_EFFECTS_PER_BUS> effects{};
    int effect_count = 0;
    alignas(16) std::array<float, 2 * BLOCK_FRAMES> buffer{};
  };
  /// How a fast run reads and filters its stream.
  enum class Read { MONO, STEREO, FOLDED };

  void apply(const MixCommand& c);
  /// Frames a volume change made now glides over, given when the volume last changed; marks now
  /// as the last change.
  int ramp_frames(uint64_t& changed_at) const;
  /// The gain `frames` further along a glide from `from` to `to` that has `left` frames to go:
  /// even steps in decibels between audible levels, so a fade sounds even at every level.
  static float glide(float from, float to, int frames, int left);
  /// Moves every bus gain `frames` along its glide (a silent run mixes no bus).
  void advance_bus_gains(int frames);
  void mix_block(float* out, int frames);
  void advance_block(int frames);
  void mix_voice(Voice& v, float* dst, int frames);
  /// Mixes frames whose next sample lies inside the stream: no bounds checks on the way.
  template <Read R, bool FILTER>
  static void mix_run(Voice& v, float* dst, int frames, float& gl, float& gr, float dgl, float dgr);
  /// Mixes one frame at the stream's end, where the next sample wraps (loop) or is silence.
  static void mix_edge_frame(Voice& v, float* dst, float gl, float gr);
  void end_voice(int slot, bool natural);
  void report_pending();
  void order_buses();
  int parent_of(int bus) const;
  void publish(int slot);

  int mix_rate_ = 48000;
  uint64_t clock_ = 0;  // frames mixed since the reset
  std::array<Voice, MAX_VOICES> voices_{};
  std::array<Bus, MAX_BUSES> buses_{};
  std::array<int, MAX_BUSES> order_{};  // used buses, every child before its parent
  int order_count_ = 0;
  bool any_unreported_ = false;
  SpscRing<MixCommand, COMMAND_RING> commands_;
  SpscRing<MixEvent, EVENT_RING> events_;
  // Per slot: the low 16 bits of the generation over 48 bits of stream frame.
  std::array<std::atomic<uint64_t>, MAX_VOICES> positions_{};
};
