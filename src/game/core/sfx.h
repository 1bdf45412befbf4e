#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/random/rng.h"
#include "platform/scene/node.h"

class AudioPlayer;
class AudioPlayer3D;
class AudioStream;
class HallAcoustics;
class Scene;

/// The one sound service of the program: every effect is asked for by name. It builds the
/// buses, synthesizes the short effects in memory, loads the recorded takes and plays them on
/// fixed pools of players. Positional sounds are announced to LAN peers through `Game`.
/// Its effect players pause with the game; only the interface player plays on.
class Sfx : public Node {
 public:
  /// Sample rate of the synthesized sounds, Hz.
  static constexpr int RATE = 22050;
  static constexpr int POOL_2D_SIZE = 24;
  static constexpr int POOL_3D_SIZE = 32;
  static constexpr const char* BUS = "Sfx";
  static constexpr const char* UI_BUS = "UI";
  static constexpr const char* MUSIC_BUS = "Music";
  /// Air absorption of the positional players, dB.
  static constexpr float AIR_DB = -4.0f;
  /// Filtered buses for sounds heard around or through an obstacle; both pass the limiter of BUS.
  static constexpr const char* SHADED_BUS = "SfxShaded";
  static constexpr const char* MUFFLED_BUS = "SfxMuffled";
  static constexpr float LIMIT_CEILING_DB = -1.0f;
  static constexpr float SHADED_CUTOFF_HZ = 2500.0f;
  static constexpr float MUFFLED_CUTOFF_HZ = 900.0f;
  /// Players of positional sounds are at full volume within this distance, m.
  static constexpr float REFERENCE_DISTANCE = 6.0f;
  /// Overlapping sounds of the interface player.
  static constexpr int UI_POLYPHONY = 4;
  /// Every play varies the caller's pitch by a uniform factor in these ranges.
  static constexpr float PITCH_VARY_2D = 0.07f;
  static constexpr float PITCH_VARY_3D = 0.1f;
  /// The echoes of the local player's own sounds start this far in front of the camera, m.
  static constexpr float ECHO_AHEAD_M = 0.5f;

  /// Sounds that get room echoes.
  static constexpr const char* ECHOES[] = {"pistol", "rifle",    "shotgun",    "sniper",
                                           "boom",   "flesh",    "kick",       "impact_hard",
                                           "grunt",  "concrete", "katana_wall"};

  /// The generators of the synthesized sounds.
  enum class Synth { SHOT, THUD, CLICK, BEEP, SLICE, CLANG };
  struct SynthSound {
    const char* name;
    Synth kind;
    double length_s;
    double freq_hz;  ///< a shot's cut-off, a thud's or a beep's frequency; unused by the others
    double volume;   ///< a shot's volume; unused by the others
  };
  // clang-format off
  static constexpr SynthSound SYNTHESIZED[] = {
      {"shotgun",     Synth::SHOT,  0.6,  500.0,  1.0},
      {"sniper",      Synth::SHOT,  0.9,  1800.0, 1.0},
      {"boom",        Synth::SHOT,  1.6,  260.0,  1.0},
      {"suppressed",  Synth::SHOT,  0.22, 2600.0, 0.35},
      {"flesh",       Synth::THUD,  0.18, 140.0,  0.0},
      {"impact_hard", Synth::THUD,  0.22, 60.0,   0.0},
      {"hit",         Synth::CLICK, 0.08, 0.0,    0.0},
      {"reload",      Synth::CLICK, 0.05, 0.0,    0.0},
      {"beep",        Synth::BEEP,  0.09, 2900.0, 0.0},
      {"slice",       Synth::SLICE, 0.22, 0.0,    0.0},
      {"clang",       Synth::CLANG, 0.7,  0.0,    0.0},
  };
  // clang-format on

  /// A recorded name and its takes, by path below the asset folder without extension.
  struct Recorded {
    const char* name;
    std::vector<const char*> takes;
  };
  static const std::vector<Recorded> RECORDED;

  /// The interface sounds: file below the asset folder and playing volume.
  struct UiSound {
    const char* name;
    const char* path;
    float volume_db;
  };
  static constexpr UiSound UI_SOUNDS[] = {{"hover", "sfx/menu_hover", -6.0f}};

  /// Where assets are looked up: the folder "assets" beside the executable, unless set before
  /// the service is built (tests).
  static std::string asset_dir;

  /// The instance; built on first use (outside any tree).
  static Sfx& get();
  /// Puts the instance under `scene`'s root, so its players follow that scene's pause.
  static void install(Scene& scene);

  Sfx();
  ~Sfx() override;

  /// A non-positional effect (the local player's own sounds).
  void play(const std::string& sound, float volume_db = 0.0f, float pitch = 1.0f);
  /// A positional effect at a world point (m); announced to LAN peers while the hook is set.
  void play_at(const std::string& sound, const glm::vec3& pos, float volume_db = 0.0f, float pitch = 1.0f);
  /// An interface sound; only "hover" exists, any other name plays nothing.
  void ui(const std::string& sound);
  /// Mutes or unmutes every effect (the bus BUS); interface sounds and music play on.
  void mute(bool on);
  /// A sound that its owner plays itself (the room tone, the menu music), by its path from the
  /// game's folder ("assets/sfx/room_tone"), WAV or MP3. Loaded on first use and kept for the
  /// run; null when missing, which is reported once on stderr.
  std::shared_ptr<AudioStream> asset(const std::string& path);

  /// Sound name to sound; for a recorded name its first take.
  std::map<std::string, std::shared_ptr<const AudioStream>> streams;
  /// The takes of a recorded name (empty for any other name).
  const std::vector<std::shared_ptr<const AudioStream>>& takes(const std::string& name) const;
  /// The players of the two pools and the interface player, for those who watch them.
  AudioPlayer* pool_2d(int i) const { return _pool_2d[size_t(i)]; }
  AudioPlayer3D* pool_3d(int i) const { return _pool_3d[size_t(i)]; }
  AudioPlayer* ui_player() const { return _ui; }
  /// The room acoustics child.
  HallAcoustics* hall() const { return _hall; }

  /// Mono 16-bit signed PCM at RATE.
  using Samples = std::vector<int16_t>;

  /// Sets up a positional player as all of the service's are: on BUS, with inverse fall-off
  /// past REFERENCE_DISTANCE and the air absorption AIR_DB.
  static void setup_positional(AudioPlayer3D& player);
  /// The first idle player of a pool, else the one at the rotating index (cut off), moving the
  /// index on.
  template <class P>
  static P* take_player(const std::vector<P*>& pool, int& idx);

  /// Samples in a sound of `length_s`: the whole part of RATE x length, in double precision.
  static int sample_count(double length_s);
  /// The sound of one table entry; the noise of its generator comes from `rng`.
  static Samples synthesize(const SynthSound& sound, Rng& rng);
  /// A gunshot or blast: low-passed noise and a falling tone under a two-stage decay (scale 32000).
  static Samples shot(Rng& rng, double length_s, double cutoff_hz, double volume);
  /// A body blow: a falling tone over heavily smoothed noise (scale 30000).
  static Samples thud(Rng& rng, double length_s, double freq_hz);
  /// A tick of a round on metal or of gun handling: noise and a 2.4 kHz tone (scale 22000).
  static Samples click(Rng& rng, double length_s);
  /// An electronic beep with its octave, 4 ms rise and 10 ms fall (scale 14000).
  static Samples beep(double length_s, double freq_hz);
  /// A cut: scraping high-passed noise, a soft body and a low falling tone (scale 28000).
  static Samples slice(Rng& rng, double length_s);
  /// A blade stopped by armour: a noise burst and five ringing metal partials (scale 26000).
  static Samples clang(Rng& rng, double length_s);

 private:
  void _make_buses();
  void _make_players();
  void _make_synthesized();
  void _load_recorded();
  /// A stream of a file below the asset folder, trying WAV then MP3; null (and one line on
  /// stderr) when neither loads.
  std::shared_ptr<AudioStream> _load(const std::string& path);
  /// The sound to play for a name: one of its takes at random, else the synthesized sound.
  std::shared_ptr<const AudioStream> _pick(const std::string& sound);
  /// Whether a name gets room echoes.
  static bool _echoed(const std::string& sound);

  std::map<std::string, std::vector<std::shared_ptr<const AudioStream>>> _takes;
  std::map<std::string, std::shared_ptr<const AudioStream>> _ui_streams;  // null: failed to load
  std::map<std::string, std::shared_ptr<AudioStream>> _assets;            // null: failed to load
  Rng _rng;
  std::vector<AudioPlayer*> _pool_2d;
  int _idx_2d = 0;
  std::vector<AudioPlayer3D*> _pool_3d;
  int _idx_3d = 0;
  AudioPlayer* _ui = nullptr;
  HallAcoustics* _hall = nullptr;
};

template <class P>
P* Sfx::take_player(const std::vector<P*>& pool, int& idx) {
  for (P* p : pool)
    if (!p->is_playing()) return p;
  P* stolen = pool[size_t(idx)];
  idx = (idx + 1) % int(pool.size());
  stolen->stop();
  return stolen;
}
