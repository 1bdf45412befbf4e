/*
 * Turns queued commands into sound: mix() applies them, then renders voices and buses in blocks of
 * up to BLOCK_FRAMES. A voice is resampled from its 16-bit samples into the buffer of its bus. The
 * buses then run their effects and add themselves to their parents, children first, until the
 * master buffer is clamped into the output. Results go back to the game thread through the event
 * ring and the packed positions. Slots are reused, so commands, events and positions carry a
 * generation that tells the successive voices of a slot apart.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_effect.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {
constexpr float kSampleScale = 1.0f / 32768.0f;
// Turns the low 32 bits of a 32.32 position into a fraction: 0x80000000 becomes 0.5.
constexpr float kFracScale = 1.0f / 4294967296.0f;
constexpr int kPositionBits = 48;

// Filters decaying towards silence produce denormal numbers, which are very slow on x86; while
// mixing they are flushed to zero. The caller's floating point mode is restored afterwards.
class DenormalGuard {
 public:
#if defined(__SSE__)
  DenormalGuard() : saved_(_mm_getcsr()) {
    // Only adds bits to the saved mode, so the caller's rounding and exception settings stay in
    // force during the mix.
    _mm_setcsr(saved_ | 0x8040);
  }
  ~DenormalGuard() {
    _mm_setcsr(saved_);
  }

 private:
  unsigned saved_;
#endif
};
}  // namespace

AudioMixer::AudioMixer() {
  reset(mix_rate_);
}

// Effects are only forgotten here, not deleted: the mixer holds plain pointers and never frees
// them. The rate is kept at 1 or more. The master must be marked used before order_buses() runs,
// or it would be missing from the mixing order.
void AudioMixer::reset(int mix_rate) {
  mix_rate_ = std::max(mix_rate, 1);
  clock_ = 0;
  commands_.clear();
  events_.clear();
  voices_.fill(Voice{});
  for (Bus& b : buses_) {
    b.used = false;
    b.parent = 0;
    b.gain = b.target = 1.0f;
    b.ramp_left = 0;
    b.changed_at = 0;
    b.effects.fill(nullptr);
    b.effect_count = 0;
  }
  buses_[0].used = true;  // the master bus always exists
  for (auto& p : positions_) p.store(0, std::memory_order_relaxed);
  any_unreported_ = false;
  order_buses();
}

bool AudioMixer::position(VoiceId id, uint64_t& frame) const {
  if (id.slot >= MAX_VOICES) return false;
  // Generation and frame share one atomic word, so a reader can't pair the frame of one voice with
  // the generation of another. Relaxed order is enough as no other data is read on the strength of
  // it.
  const uint64_t packed = positions_[id.slot].load(std::memory_order_relaxed);
  if ((packed >> kPositionBits) != (id.generation & 0xFFFF)) return false;
  frame = packed & ((uint64_t(1) << kPositionBits) - 1);
  return true;
}

void AudioMixer::publish(int slot) {
  const Voice& v = voices_[size_t(slot)];
  const uint64_t frame = std::min<uint64_t>(v.pos >> 32, (uint64_t(1) << kPositionBits) - 1);
  positions_[size_t(slot)].store((uint64_t(v.generation & 0xFFFF) << kPositionBits) | frame,
                                 std::memory_order_relaxed);
}

// ---- commands -------------------------------------------------------------------------------

void AudioMixer::apply(const MixCommand& c) {
  using K = MixCommand::Kind;
  if (c.kind == K::BUS || c.kind == K::BUS_EFFECT) {
    if (c.slot >= MAX_BUSES) return;
    Bus& b = buses_[c.slot];
    if (c.kind == K::BUS) {
      const bool was_used = b.used;
      const int16_t old_parent = b.parent;
      // Slot 0 stays used whatever the flag says, since voices and buses without a valid target
      // fall back to it.
      b.used = c.slot == 0 || c.flag;
      b.parent = c.parent;
      if (!was_used) {
        // A bus that was not in use has no earlier level to glide from, so it starts at its gain
        // at once.
        b.gain = c.gain;
        b.ramp_left = 0;
        b.changed_at = clock_;
      } else if (c.gain != b.target) {
        b.ramp_left = ramp_frames(b.changed_at);
      }
      b.target = c.gain;
      // A volume change (a slider being dragged) leaves the graph as it is.
      if (b.used != was_used || b.parent != old_parent) order_buses();
    } else if (c.effect && b.effect_count < MAX_EFFECTS_PER_BUS) {
      // Prepared before it joins the chain, so process() never runs on an effect that doesn't know
      // the mix rate. An effect beyond the limit is dropped.
      c.effect->prepare(mix_rate_);
      b.effects[size_t(b.effect_count++)] = c.effect;
    }
    return;
  }
  if (c.slot >= MAX_VOICES) return;
  Voice& v = voices_[c.slot];
  if (c.kind == K::START) {
    if (v.active) end_voice(c.slot, false);  // the game side never does this; stay consistent
    v = Voice{};
    v.samples = c.samples;
    v.frames = c.frames;
    v.pos = c.position;
    v.generation = c.generation;
    v.channels = c.channels == 2 ? 2 : 1;
    // An empty stream never loops: wrapping takes the position modulo the stream length, which
    // would divide by zero.
    v.loop = c.loop && c.frames > 0;
    v.paused = c.flag;
    v.active = true;
  } else if (!v.active || v.generation != c.generation) {
    return;  // a late command for a voice that already ended
  }
  switch (c.kind) {
    case K::START:
    case K::MIX:
      // At least 1, because mix_voice() divides by the step.
      v.step = std::max<uint64_t>(c.step, 1);
      if (c.kind == K::START) {
        // From the beginning the attack of the sound is part of it; from inside the stream a
        // cut into the waveform would click.
        v.gain_l = c.fade_in ? 0.0f : c.gain_l;
        v.gain_r = c.fade_in ? 0.0f : c.gain_r;
        v.ramp_left = BLOCK_FRAMES;
        v.changed_at = clock_;
      } else if (c.gain_l != v.target_l || c.gain_r != v.target_r) {
        // Must run before the targets are overwritten below, as the comparison needs the old ones.
        // Resending equal gains leaves a running glide alone.
        v.ramp_left = ramp_frames(v.changed_at);
      }
      v.target_l = c.gain_l;
      v.target_r = c.gain_r;
      v.lp_a = c.lowpass_a;
      v.bus = c.bus;
      v.mono = c.mono;
      // Makes position() answer for this voice before its first block has been mixed.
      publish(c.slot);
      break;
    case K::PAUSE:
      if (c.flag) {
        // Only asks for the pause: the next block fades the voice out and then sets `paused`.
        if (!v.paused) v.pausing = true;
      } else if (v.paused) {
        v.paused = false;
        v.gain_l = v.gain_r = 0.0f;  // fades back in over the next block
        v.ramp_left = BLOCK_FRAMES;
      } else {
        // Pause and resume arrived before the same block, so no fade has begun and the gains are
        // still right.
        v.pausing = false;
      }
      break;
    case K::STOP:
      if (v.paused) {
        end_voice(c.slot, false);  // silent already: no fade needed
      } else {
        v.stopping = true;
      }
      break;
    default:
      break;
  }
}

void AudioMixer::end_voice(int slot, bool natural) {
  Voice& v = voices_[size_t(slot)];
  v.active = false;
  v.natural = natural;
  // If the ring is full, the slot itself remembers the event and report_pending() tries again at
  // the next mix().
  if (!events_.push({uint16_t(slot), v.generation, natural})) {
    v.unreported = true;
    any_unreported_ = true;
  }
}

void AudioMixer::report_pending() {
  if (!any_unreported_) return;
  // Cleared first and set again by any push that still fails, so the scan over the slots is
  // repeated only while something waits.
  any_unreported_ = false;
  for (size_t i = 0; i < voices_.size(); ++i) {
    Voice& v = voices_[i];
    if (!v.unreported) continue;
    if (events_.push({uint16_t(i), v.generation, v.natural})) {
      v.unreported = false;
    } else {
      any_unreported_ = true;
    }
  }
}

// The bus that `bus` really feeds: a parent that is out of range, unused or the bus itself is
// replaced by the master.
int AudioMixer::parent_of(int bus) const {
  const int p = buses_[size_t(bus)].parent;
  return p >= 0 && p < MAX_BUSES && p != bus && buses_[size_t(p)].used ? p : 0;
}

// Children mix before their parents: deepest buses first, the master bus last, buses of one
// depth by index. Sorted by insertion, as std::stable_sort may allocate on the audio thread.
void AudioMixer::order_buses() {
  std::array<int, MAX_BUSES> depth{};
  order_count_ = 0;
  for (int b = 0; b < MAX_BUSES; ++b) {
    if (!buses_[size_t(b)].used) continue;
    int d = 0;
    // Depth counts the steps to the master: with 3 feeding 1 and 1 feeding 0, bus 3 has depth 2
    // and bus 1 depth 1. The limit on `d` ends the walk when parents form a ring that never
    // reaches 0.
    for (int at = b; at != 0 && d <= MAX_BUSES; at = parent_of(at)) ++d;
    depth[size_t(b)] = d;
    int i = order_count_++;
    // Moves shallower buses back by one place. The strict comparison leaves buses of equal depth
    // in index order.
    for (; i > 0 && depth[size_t(order_[size_t(i - 1)])] < d; --i) order_[size_t(i)] = order_[size_t(i - 1)];
    order_[size_t(i)] = b;
  }
}

// ---- mixing ---------------------------------------------------------------------------------

void AudioMixer::mix(float* out, int frames) {
  DenormalGuard guard;
  // Comes before the commands, since a START overwrites the slot along with its unreported flag.
  report_pending();
  MixCommand c;
  while (commands_.pop(c)) apply(c);
  while (frames > 0) {
    // A request for 600 frames is mixed as 256, 256 and 88, which keeps each block within the bus
    // buffers.
    const int n = std::min(frames, BLOCK_FRAMES);
    if (out) {
      mix_block(out, n);
      out += 2 * n;
    } else {
      advance_block(n);
      advance_bus_gains(n);
    }
    clock_ += uint64_t(n);
    frames -= n;
  }
}

// At 48000 Hz a volume changed again after 800 frames glides over 800, one changed after 10 frames
// over 256, and one left alone for seconds over 9600.
int AudioMixer::ramp_frames(uint64_t& changed_at) const {
  const uint64_t since = clock_ - changed_at;
  changed_at = clock_;
  const uint64_t longest = uint64_t(MAX_RAMP_S * mix_rate_);
  // The upper limit is raised to a block too: at a very low mix rate MAX_RAMP_S is shorter than
  // that, and std::clamp needs its bounds in order.
  return int(std::clamp<uint64_t>(since, BLOCK_FRAMES, std::max<uint64_t>(longest, BLOCK_FRAMES)));
}

float AudioMixer::glide(float from, float to, int frames, int left) {
  // Also covers `left` of 0, when no glide is running: the gain simply is its target.
  if (left <= frames) return to;
  const float k = float(frames) / float(left);
  // Below about -80 dB (and through silence) the glide is linear: a ratio to 0 has no steps.
  constexpr float AUDIBLE = 1e-4f;
  // From 1.0 to 0.01 with 1024 frames left, a block of 256 gives 0.01^0.25, about 0.316: 10 of the
  // 40 dB. The next block starts there with 768 left and reaches 0.1, another 10 dB.
  if (from > AUDIBLE && to > AUDIBLE) return from * std::pow(to / from, k);
  return from + (to - from) * k;
}

void AudioMixer::advance_bus_gains(int frames) {
  for (Bus& b : buses_) {
    if (!b.used || b.ramp_left <= 0) continue;
    b.gain = glide(b.gain, b.target, frames, b.ramp_left);
    b.ramp_left = std::max(0, b.ramp_left - frames);
  }
}

void AudioMixer::mix_block(float* out, int frames) {
  for (int i = 0; i < order_count_; ++i)
    std::fill_n(buses_[size_t(order_[size_t(i)])].buffer.begin(), 2 * frames, 0.0f);

  for (int s = 0; s < MAX_VOICES; ++s) {
    Voice& v = voices_[size_t(s)];
    if (!v.active || v.paused) continue;
    // Chosen anew for each block, so a voice whose bus goes out of use moves to the master.
    const int bus = v.bus >= 0 && v.bus < MAX_BUSES && buses_[size_t(v.bus)].used ? v.bus : 0;
    mix_voice(v, buses_[size_t(bus)].buffer.data(), frames);
    // Tested before the end of the stream: a stopped voice that also runs out in this block is not
    // reported as a natural end.
    if (v.stopping) {
      end_voice(s, false);
    } else if (!v.loop && (v.pos >> 32) >= v.frames) {
      end_voice(s, true);
    } else {
      if (v.pausing) {
        v.pausing = false;
        v.paused = true;
        v.gain_l = v.gain_r = 0.0f;
      }
      publish(s);
    }
  }

  const float inv = 1.0f / float(frames);
  for (int i = 0; i < order_count_; ++i) {
    const int b = order_[size_t(i)];
    Bus& bus = buses_[size_t(b)];
    float* buf = bus.buffer.data();
    // Effects run on the bus signal before its gain, so the bus volume doesn't change the level
    // they receive.
    for (int e = 0; e < bus.effect_count; ++e) bus.effects[size_t(e)]->process(buf, frames);
    float g = bus.gain;
    const float end = glide(bus.gain, bus.target, frames, bus.ramp_left);
    bus.ramp_left = std::max(0, bus.ramp_left - frames);
    const float dg = (end - g) * inv;
    // The master has no parent to add to and is scaled in place.
    float* dst = b == 0 ? nullptr : buses_[size_t(parent_of(b))].buffer.data();
    for (int f = 0; f < frames; ++f) {
      g += dg;
      if (dst) {
        dst[2 * f] += buf[2 * f] * g;
        dst[2 * f + 1] += buf[2 * f + 1] * g;
      } else {
        buf[2 * f] *= g;
        buf[2 * f + 1] *= g;
      }
    }
    // Stores the computed end rather than the summed `g`, so rounding doesn't build up from block
    // to block.
    bus.gain = end;
  }

  const float* master = buses_[0].buffer.data();
  for (int i = 0; i < 2 * frames; ++i) {
    const float s = master[i];
    out[i] = s == s ? std::clamp(s, -1.0f, 1.0f) : 0.0f;  // NaN never reaches the device
  }
}

// The silent counterpart of the voice loop in mix_block(): same ends, pauses and positions, but a
// whole block is one step and fades need no time.
void AudioMixer::advance_block(int frames) {
  for (int s = 0; s < MAX_VOICES; ++s) {
    Voice& v = voices_[size_t(s)];
    if (!v.active || v.paused) continue;
    if (v.stopping) {
      end_voice(s, false);
      continue;
    }
    if (v.pausing) {
      v.pausing = false;
      v.paused = true;
      continue;
    }
    v.pos += v.step * uint64_t(frames);
    v.gain_l = glide(v.gain_l, v.target_l, frames, v.ramp_left);
    v.gain_r = glide(v.gain_r, v.target_r, frames, v.ramp_left);
    v.ramp_left = std::max(0, v.ramp_left - frames);
    // The shift into 32.32 leaves 32 bits for whole frames, so a stream must be shorter than 2^32
    // frames.
    const uint64_t end = v.frames << 32;
    if (v.pos >= end) {
      if (!v.loop) {
        end_voice(s, true);
        continue;
      }
      v.pos %= end;
    }
    publish(s);
  }
}

void AudioMixer::mix_voice(Voice& v, float* dst, int frames) {
  const float inv = 1.0f / float(frames);
  // Stopping and pausing fade out within this block; otherwise the gains move along their glide.
  const bool ending = v.stopping || v.pausing;
  const float tl = ending ? 0.0f : glide(v.gain_l, v.target_l, frames, v.ramp_left);
  const float tr = ending ? 0.0f : glide(v.gain_r, v.target_r, frames, v.ramp_left);
  v.ramp_left = std::max(0, v.ramp_left - frames);
  // The scale from 16-bit samples to the range of -1 to 1 is folded into the gains, which saves a
  // multiplication per sample.
  float gl = v.gain_l * kSampleScale;
  float gr = v.gain_r * kSampleScale;
  const float dgl = (tl - v.gain_l) * inv * kSampleScale;
  const float dgr = (tr - v.gain_r) * inv * kSampleScale;
  const bool filter = v.lp_a < 1.0f;
  const Read read = v.channels == 1 ? Read::MONO : v.mono ? Read::FOLDED : Read::STEREO;
  const uint64_t end = v.frames << 32;
  // Interpolation reads the frame after the current one, so only positions before the last frame
  // may take the unchecked path.
  const uint64_t last_safe = v.frames > 0 ? (v.frames - 1) << 32 : 0;

  int i = 0;
  while (i < frames) {
    if (v.pos >= end) {
      if (!v.loop) break;  // ended inside this block
      // The modulo keeps the overshoot, fraction included, so a loop doesn't drift in time.
      v.pos %= end;
    }
    if (v.pos < last_safe) {
      // Counts the output frames that start before `last_safe`. With 100 stream frames, position
      // 98.0 and step 0.5 it gives 2, for 98.0 and 98.5; 99.0 is left to mix_edge_frame(). It is
      // at least 1, so the loop always moves on.
      const uint64_t fit = (last_safe - v.pos - 1) / v.step + 1;
      const int n = int(std::min<uint64_t>(fit, uint64_t(frames - i)));
      float* d = dst + 2 * i;
      switch (read) {
        case Read::MONO:
          filter ? mix_run<Read::MONO, true>(v, d, n, gl, gr, dgl, dgr)
                 : mix_run<Read::MONO, false>(v, d, n, gl, gr, dgl, dgr);
          break;
        case Read::STEREO:
          filter ? mix_run<Read::STEREO, true>(v, d, n, gl, gr, dgl, dgr)
                 : mix_run<Read::STEREO, false>(v, d, n, gl, gr, dgl, dgr);
          break;
        case Read::FOLDED:
          filter ? mix_run<Read::FOLDED, true>(v, d, n, gl, gr, dgl, dgr)
                 : mix_run<Read::FOLDED, false>(v, d, n, gl, gr, dgl, dgr);
          break;
      }
      i += n;
    } else {
      mix_edge_frame(v, dst + 2 * i, gl, gr);
      gl += dgl;
      gr += dgr;
      ++i;
    }
  }
  v.gain_l = tl;
  v.gain_r = tr;
}

// Needs at least one frame, and each position it reads must lie before the last stream frame;
// mix_voice() ensures both. The gains are references so that they carry on into the next run of
// the block.
template <AudioMixer::Read R, bool FILTER>
void AudioMixer::mix_run(Voice& v, float* dst, int frames, float& gl, float& gr, float dgl, float dgr) {
  const int16_t* samples = v.samples;
  uint64_t pos = v.pos;
  const uint64_t step = v.step;
  // The filter as lp = lp * keep + x * a: one multiply-add depends on the last output rather
  // than two steps, which halves the serial chain the loop waits on.
  const float a = v.lp_a;
  const float keep = 1.0f - a;
  float lp_l = v.lp_l, lp_r = v.lp_r;
  float l = 0, r = 0;
  for (int i = 0; i < frames; ++i) {
    const uint64_t idx = pos >> 32;
    const float frac = float(uint32_t(pos)) * kFracScale;
    if constexpr (R == Read::MONO) {
      const float s0 = samples[idx], s1 = samples[idx + 1];
      l = s0 + (s1 - s0) * frac;
      if constexpr (FILTER) l = lp_l = lp_l * keep + l * a;
      r = l;
    } else {
      const int16_t* p = samples + 2 * idx;
      l = float(p[0]) + float(p[2] - p[0]) * frac;
      r = float(p[1]) + float(p[3] - p[1]) * frac;
      if constexpr (R == Read::FOLDED) {
        l = r = 0.5f * (l + r);
        if constexpr (FILTER) l = r = lp_l = lp_l * keep + l * a;
      } else if constexpr (FILTER) {
        l = lp_l = lp_l * keep + l * a;
        r = lp_r = lp_r * keep + r * a;
      }
    }
    dst[2 * i] += l * gl;
    dst[2 * i + 1] += r * gr;
    gl += dgl;
    gr += dgr;
    pos += step;
  }
  v.pos = pos;
  // Without the filter its state follows the signal, so switching it on later does not click.
  if constexpr (!FILTER) {
    v.lp_l = l;
    v.lp_r = r;
  } else {
    v.lp_l = lp_l;
    v.lp_r = lp_r;
  }
}

void AudioMixer::mix_edge_frame(Voice& v, float* dst, float gl, float gr) {
  const uint64_t idx = v.pos >> 32;
  // Past the last frame a loop interpolates towards frame 0. Otherwise `next` is out of range and
  // reads as silence: a last sample of 1000 at fraction 0.25 gives 750.
  const uint64_t next = idx + 1 < v.frames ? idx + 1 : v.loop ? 0 : v.frames;
  const float frac = float(uint32_t(v.pos)) * kFracScale;
  auto at = [&](uint64_t frame, int channel) -> float {
    if (frame >= v.frames) return 0.0f;
    return v.channels == 1 ? v.samples[frame] : v.samples[2 * frame + uint64_t(channel)];
  };
  float l = at(idx, 0) + (at(next, 0) - at(idx, 0)) * frac;
  float r = v.channels == 1 ? l : at(idx, 1) + (at(next, 1) - at(idx, 1)) * frac;
  if (v.channels == 2 && v.mono) l = r = 0.5f * (l + r);
  if (v.lp_a < 1.0f) {
    // The same filter as in mix_run(), written as a step towards the input, so the state passes
    // between both paths without a jump.
    v.lp_l += (l - v.lp_l) * v.lp_a;
    v.lp_r = v.channels == 2 && !v.mono ? v.lp_r + (r - v.lp_r) * v.lp_a : v.lp_l;
    l = v.lp_l;
    r = v.lp_r;
  } else {
    v.lp_l = l;
    v.lp_r = r;
  }
  dst[0] += l * gl;
  dst[1] += r * gr;
  v.pos += v.step;
}
