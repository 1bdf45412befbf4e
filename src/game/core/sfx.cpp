/*
 * Synthesizes and loads the game's sounds, then plays them through pools of reused players. One
 * instance is made on the first get(), stays detached until install() gives it to a scene, and
 * later moves between scenes with its streams. Each effect draws a take and varies its pitch; a
 * positional one also asks the hall for its route. For names in the echo list the hall then
 * reflects that same take at that same pitch. Interface sounds go their own way, with a separate
 * bus, player and cache.
 */
#include "game/core/sfx.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include "game/core/game.h"
#include "game/core/hall_acoustics.h"
#include "platform/audio/audio_effect_limiter.h"
#include "platform/audio/audio_effect_low_pass.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_player_3d.h"
#include "platform/audio/audio_server.h"
#include "platform/audio/audio_stream.h"
#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"

// clang-format off
const std::vector<Sfx::Recorded> Sfx::RECORDED = {
    {"pistol",      {"sfx/pistol_1", "sfx/pistol_2", "sfx/pistol_3"}},
    {"rifle",       {"sfx/rifle_1", "sfx/rifle_2", "sfx/rifle_3"}},
    {"concrete",    {"sfx/concrete_hit_1", "sfx/concrete_hit_2", "sfx/concrete_hit_3", "sfx/concrete_hit_4"}},
    {"katana_wall", {"sfx/katana_wall_1", "sfx/katana_wall_2", "sfx/katana_wall_3"}},
    {"swish",       {"sfx/katana_swing_1", "sfx/katana_swing_2", "sfx/katana_swing_3"}},
    {"kick",        {"sfx/kick_1", "sfx/kick_2", "sfx/kick_3"}},
    {"grunt",       {"sfx/grunt_1", "sfx/grunt_2", "sfx/grunt_3"}},
};
// clang-format on

std::string Sfx::asset_dir;

namespace {
std::unique_ptr<Sfx> g_detached;
Sfx* g_instance = nullptr;

const std::vector<std::shared_ptr<const AudioStream>> NO_TAKES;
}  // namespace

Sfx& Sfx::get() {
  if (!g_instance) {
    g_detached = std::make_unique<Sfx>();
    g_instance = g_detached.get();
  }
  return *g_instance;
}

void Sfx::install(Scene& scene) {
  Sfx& sfx = get();
  if (sfx.scene() == &scene) return;
  if (g_detached) {
    scene.root()->add_child(std::move(g_detached));
    return;
  }
  // Already in another tree: remove_child returns ownership and the new root takes it, so nothing
  // is loaded again.
  if (sfx.parent()) scene.root()->add_child(sfx.parent()->remove_child(&sfx));
}

Sfx::Sfx() : Node("Sfx") {
  if (!g_instance) g_instance = this;
  // A folder set before construction wins; it has to be settled here because _load_recorded reads
  // from it below.
  if (asset_dir.empty()) asset_dir = System::executable_dir() + "/assets";
  // Seeded before _make_synthesized draws from it; likewise the buses are made before the players
  // assigned to them.
  Game::get().randomize_rng(_rng);
  _make_buses();
  _make_players();
  _make_synthesized();
  _load_recorded();
}

Sfx::~Sfx() {
  // Otherwise the next get() would return a destroyed object instead of making a new one.
  if (g_instance == this) g_instance = nullptr;
  if (g_detached.get() == this) g_detached.release();
}

void Sfx::_make_buses() {
  AudioServer& audio = AudioServer::get();
  struct Bus {
    const char* name;
    const char* send;
    float cutoff_hz;  // a low-pass added when the bus is new; 0 for none
  };
  // BUS stands ahead of the two filtered buses, so it exists by the time they are set to send to
  // it.
  const Bus buses[] = {
      {BUS, AudioServer::MASTER, 0.0f},       {UI_BUS, AudioServer::MASTER, 0.0f},
      {MUSIC_BUS, AudioServer::MASTER, 0.0f}, {SHADED_BUS, BUS, SHADED_CUTOFF_HZ},
      {MUFFLED_BUS, BUS, MUFFLED_CUTOFF_HZ},
  };
  for (const Bus& b : buses) {
    if (audio.bus_index(b.name) >= 0) continue;  // someone made it already: theirs as it is
    audio.add_bus(b.name);
    audio.set_bus_send(b.name, b.send);
    if (b.cutoff_hz > 0.0f) audio.add_bus_effect(b.name, std::make_unique<AudioEffectLowPass>(b.cutoff_hz));
  }
  // Everything on the effect buses ends in this limiter, the filtered buses included.
  if (audio.bus_effect_count(BUS) == 0)
    audio.add_bus_effect(BUS, std::make_unique<AudioEffectLimiter>(LIMIT_CEILING_DB));
}

void Sfx::_make_players() {
  _ui = make_child<AudioPlayer>("UiPlayer");
  _ui->set_bus(UI_BUS);
  _ui->set_max_polyphony(UI_POLYPHONY);
  _ui->set_process_mode(ProcessMode::ALWAYS);
  for (int i = 0; i < POOL_2D_SIZE; ++i) {
    AudioPlayer* p = make_child<AudioPlayer>("Sfx2D" + std::to_string(i));
    p->set_bus(BUS);
    _pool_2d.push_back(p);
  }
  for (int i = 0; i < POOL_3D_SIZE; ++i) {
    AudioPlayer3D* p = make_child<AudioPlayer3D>("Sfx3D" + std::to_string(i));
    setup_positional(*p);
    _pool_3d.push_back(p);
  }
  _hall = make_child<HallAcoustics>();
}

// HallAcoustics sets up its echo players here too, so echoes fade with distance by the same law as
// direct sounds.
void Sfx::setup_positional(AudioPlayer3D& player) {
  player.set_bus(BUS);
  player.set_attenuation(AudioPlayer3D::Attenuation::INVERSE);
  player.set_reference_distance(REFERENCE_DISTANCE);
  player.set_air_absorption_db(AIR_DB);
}

void Sfx::_make_synthesized() {
  for (const SynthSound& s : SYNTHESIZED)
    streams[s.name] = AudioStream::from_pcm16(synthesize(s, _rng), 1, RATE);
}

void Sfx::_load_recorded() {
  for (const Recorded& r : RECORDED) {
    std::vector<std::shared_ptr<const AudioStream>> loaded;
    for (const char* path : r.takes)
      if (auto stream = _load(path)) loaded.push_back(std::move(stream));
    // A name whose takes all failed stays out of `streams`, and so plays nothing.
    if (loaded.empty()) continue;
    // Copied before the move below empties the list. An entry in streams is what play and play_at
    // test for, while _pick draws from _takes.
    streams[r.name] = loaded.front();
    _takes[r.name] = std::move(loaded);
  }
}

std::shared_ptr<AudioStream> Sfx::_load(const std::string& path) {
  const std::string base = asset_dir + "/" + path;
  std::string why;
  // A file that fails to load does not end the search. With a broken .wav and no .mp3, the message
  // gives the .wav's error; "no such file" appears only when neither exists.
  for (const char* ext : {".wav", ".mp3"}) {
    std::error_code ec;
    if (!std::filesystem::exists(base + ext, ec)) continue;
    std::shared_ptr<AudioStream> stream;
    why = AudioStream::load(base + ext, stream);
    if (why.empty()) return stream;
  }
  std::fprintf(stderr, "sfx: %s (.wav or .mp3): %s; it plays nothing\n", base.c_str(),
               why.empty() ? "no such file" : why.c_str());
  return nullptr;
}

const std::vector<std::shared_ptr<const AudioStream>>& Sfx::takes(const std::string& name) const {
  auto it = _takes.find(name);
  return it == _takes.end() ? NO_TAKES : it->second;
}

std::shared_ptr<const AudioStream> Sfx::_pick(const std::string& sound) {
  auto it = _takes.find(sound);
  if (it != _takes.end()) {
    const auto& takes = it->second;
    return takes[size_t(_rng.randi_range(0, int64_t(takes.size()) - 1))];
  }
  // Throws for an unknown name, so callers check streams first. Synthesized sounds end up here,
  // having no list of takes.
  return streams.at(sound);
}

bool Sfx::_echoed(const std::string& sound) {
  for (const char* name : ECHOES)
    if (sound == name) return true;
  return false;
}

void Sfx::play(const std::string& sound, float volume_db, float pitch) {
  if (!streams.count(sound)) return;
  AudioPlayer* p = take_player(_pool_2d, _idx_2d);
  const std::shared_ptr<const AudioStream> take = _pick(sound);
  const float varied = pitch * _rng.randf_range(1.0f - PITCH_VARY_2D, 1.0f + PITCH_VARY_2D);
  p->set_stream(take);
  p->set_volume_db(volume_db);
  p->set_pitch_scale(varied);
  p->play();
  // The player's own sound fills the room from just in front of the ear.
  const Camera3D* camera = _hall->ear();
  if (!camera || !_echoed(sound)) return;
  const Transform3D& view = camera->global_transform();
  // The camera looks along its negative z axis, hence the minus: an unrotated camera at the origin
  // puts the source at (0, 0, -ECHO_AHEAD_M).
  const glm::vec3 ahead = view.origin - safe_normalized(view.basis.z(), {0, 0, 1}) * ECHO_AHEAD_M;
  _hall->reflect(take, ahead, volume_db, varied);
}

void Sfx::play_at(const std::string& sound, const glm::vec3& pos, float volume_db, float pitch) {
  if (!streams.count(sound)) return;
  Game& game = Game::get();
  // Peers get the true position and the caller's volume and pitch, taken before routing and
  // variation, which depend on this listener and this draw.
  if (game.has_net_hook())
    game.net_fx("sfx", nlohmann::json::array({sound, {pos.x, pos.y, pos.z}, volume_db, pitch}));
  // Heard along its route: straight, around the obstacle in the way (from the bend's
  // direction, filtered) or through it (muffled).
  AudioPlayer3D* p = take_player(_pool_3d, _idx_3d);
  // A clear line leaves position and volume alone. A bend adding 0.2 m costs -4 - 2 * 0.2 = -4.4
  // dB on the shaded bus; one adding 1.5 m costs -7 dB on the muffled bus.
  const HallAcoustics::SoundRoute route = _hall->direct(pos);
  p->set_global_position(route.position);
  // Set on every play, since a pooled player still carries the bus of its previous route.
  p->set_bus(route.bus);
  const std::shared_ptr<const AudioStream> take = _pick(sound);
  const float varied = pitch * _rng.randf_range(1.0f - PITCH_VARY_3D, 1.0f + PITCH_VARY_3D);
  p->set_stream(take);
  p->set_volume_db(volume_db + route.gain_db);
  p->set_reference_distance(REFERENCE_DISTANCE);
  p->set_pitch_scale(varied);
  p->play();
  // The room answers from where the sound really is, at the caller's volume.
  if (_echoed(sound)) _hall->reflect(take, pos, volume_db, varied);
}

void Sfx::ui(const std::string& sound) {
  for (const UiSound& u : UI_SOUNDS) {
    if (sound != u.name) continue;
    // Loaded on first use and kept, a failure too: a missing file is reported once.
    auto it = _ui_streams.find(u.name);
    if (it == _ui_streams.end()) it = _ui_streams.emplace(u.name, _load(u.path)).first;
    if (!it->second) return;
    // Setting the stream stops the player: only on a change, so quick hovers overlap.
    if (_ui->stream() != it->second) _ui->set_stream(it->second);
    _ui->set_volume_db(u.volume_db);
    _ui->play();
    return;
  }
}

std::shared_ptr<AudioStream> Sfx::asset(const std::string& path) {
  static constexpr std::string_view kFolder = "assets/";
  // asset_dir already names the folder, so "assets/sfx/kick_1" and "sfx/kick_1" share one cache
  // entry. Paths come without an extension, which _load adds. A failed load is cached as null and
  // not tried again.
  const std::string below = path.starts_with(kFolder) ? path.substr(kFolder.size()) : path;
  // Keyed by where it was looked for: tests point the asset folder elsewhere.
  const std::string where = asset_dir + "/" + below;
  auto it = _assets.find(where);
  if (it == _assets.end()) it = _assets.emplace(where, _load(below)).first;
  return it->second;
}

void Sfx::mute(bool on) {
  // With the sends from _make_buses, the shaded and muffled buses fall silent too because they
  // feed BUS; interface sounds and music go straight to the master and stay audible.
  AudioServer::get().set_bus_mute(BUS, on);
}
