// The main menu: start-up, the music, starting a mode, the theme switch, the map editor, the
// cancel chain and the way out.
#include "game/shell/menu.h"

#include <cstdio>
#include <cstdlib>

#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/core/view_paths.h"
#include "game/health/blood.h"
#include "game/lan/lan_menu.h"
#include "game/lan/lan_session.h"
#include "game/modes/battle_setup.h"
#include "game/modes/halloween_setup.h"
#include "game/modes/map_editor.h"
#include "game/modes/map_store.h"
#include "game/modes/sandbox_setup.h"
#include "game/player/arm_presets.h"
#include "game/player/arms_bench.h"
#include "game/player/workbench.h"
#include "game/shell/main.h"
#include "game/shell/settings_menu.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_stream.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/system/system.h"
#include "platform/ui/button.h"
#include "platform/ui/vbox_container.h"

#ifndef ZEMRO_PRIVACY_URL
#define ZEMRO_PRIVACY_URL ""
#endif

namespace {
// The session root takes its map as the stored record; a map id that does not load plays the hall.
nlohmann::json chosen_map(const std::string& id) {
  const std::optional<MapRecord> map = MapStore::load_map(id);
  return map ? nlohmann::json(map->to_json()) : nlohmann::json();
}
}  // namespace

std::function<std::string(const std::string&)> Menu::open_local_page = System::open_local_file;
std::function<std::string(const std::string&)> Menu::open_web_page = System::open_url;

const char* Menu::privacy_url() {
  return ZEMRO_PRIVACY_URL;
}

Menu::Menu() : Node("Menu") {
  // The interface, the music and the fades go on while a bench pauses the backdrop; the
  // backdrop's own rules check the pause themselves.
  set_process_mode(ProcessMode::ALWAYS);
  set_ticking(true);
  set_frame_updating(true);
  set_input_handling(true);
}

Menu::~Menu() = default;

void Menu::on_enter_tree() {
  Node::on_enter_tree();
  if (_built) return;
  _built = true;
  Main::lan_mode = LanMode::SOLO;
  Main::halloween = false;
  Main::custom_map = nullptr;
  MapEditor::testing = false;
  if (LanSession* lan = LanSession::find(*scene())) lan->leave();
  GameSettings::load_and_apply();
  Workbench::load_saved();
  ArmPresets::load_saved();
  SandboxSetup::load_saved();
  // The first shots and steps of the backdrop are not to be heard behind the cover.
  Sfx::get().mute(true);
  _start_music();
  _night = GameSettings::menu_theme == GameSettings::THEME_HALLOWEEN;
  Main::menu_night = _night;
  _build_backdrop();
  _build_interface();
  _next_zemro();

  const bool to_creative = creative_on_return;
  creative_on_return = false;
  scene()->call_deferred(
      [this, to_creative] {
        if (to_creative) {
          _show_creative(_map_editor_button);
        } else {
          _show_main(_start_test);
        }
        // The last LAN match ended with an error: the page shows it at once.
        if (!LanSession::last_error.empty()) _open_lan();
      },
      this);
}

void Menu::on_exit_tree() {
  Sfx::get().mute(false);
  Node::on_exit_tree();
}

void Menu::_start_music() {
  auto player = std::make_unique<AudioPlayer>("Music");
  player->set_bus(Sfx::MUSIC_BUS);
  player->set_process_mode(ProcessMode::ALWAYS);  // plays on while a bench pauses the game
  _music = add_child(std::move(player));
  // Loaded once for the run by the sound service; a missing file leaves the menu silent.
  const std::shared_ptr<AudioStream> stream = Sfx::get().asset(MUSIC);
  if (stream) {
    stream->set_loop(true);
    _music->set_stream(stream);
  }
  if (_music_at >= 0) {
    // A theme switch: the music goes on where it was, at its level.
    _music->set_volume_db(MUSIC_DB);
    if (stream) _music->play(_music_at);
    _music_at = -1;
    return;
  }
  _music->set_volume_db(MUSIC_LOW_DB);
  if (stream) _music->play();
  _fade_in = FadeIn::WAITING;
}

void Menu::_fade_music_in() {
  _fade_in = FadeIn::NONE;
  AudioPlayer* music = _music;
  Tween* fade = scene()->create_tween(this);
  fade->set_ignore_time_scale(true);
  fade->tween_float([music](float db) { music->set_volume_db(db); }, MUSIC_LOW_DB, MUSIC_DB, MUSIC_IN)
      .set_trans(TransitionType::SINE)
      .set_ease(EaseType::OUT);
  _music_tween = fade;
}

void Menu::_fade_music_out(std::function<void()> then) {
  _fade_in = FadeIn::NONE;
  if (Tween* old = _music_tween.get()) old->kill();
  AudioPlayer* music = _music;
  Tween* fade = scene()->create_tween(this);
  fade->set_ignore_time_scale(true);
  fade->tween_float([music](float db) { music->set_volume_db(db); }, music->volume_db(), MUSIC_LOW_DB,
                    MUSIC_OUT)
      .set_trans(TransitionType::SINE)
      .set_ease(EaseType::IN);
  fade->tween_callback(std::move(then));
  _music_tween = fade;
}

void Menu::_leave_for(const std::string& path) {
  scene()->set_time_scale(1.0);
  Blood::get().clear(false);
  scene()->change_view(path);
}

// ---- starting ----------------------------------------------------------------------------

void Menu::_on_start(bool battle, LanMode lan, bool spooky) {
  if (_starting) return;
  _starting = true;
  Main::battle_mode = battle;
  Main::lan_mode = lan;
  Main::halloween = spooky;
  Main::custom_map = nullptr;
  _rules = false;
  _fade_music_out([this] { _leave_for(ViewPaths::MAIN); });
}

// The mode handlers refuse a late start themselves: a second start during the fade must not
// change the fields of the first.
void Menu::_start_sandbox() {
  if (_starting) return;
  Main::sandbox_setup = _sandbox->settings();
  _on_start(false, LanMode::SOLO, false);
  Main::custom_map = chosen_map(SandboxSetup::map_id);
}

void Menu::_start_battle() {
  if (_starting) return;
  _on_start(true, LanMode::SOLO, false);
  Main::custom_map = chosen_map(BattleSetup::map_id);
}

void Menu::_next_theme() {
  if (_starting) return;
  _starting = true;
  GameSettings::menu_theme = (GameSettings::menu_theme + 1) % int(GameSettings::THEME_NAMES.size());
  GameSettings::save();
  _rules = false;
  _fade_to(1.0f, [this] {
    _music_at = _music ? _music->playback_position() : -1;
    Blood::get().clear(false);
    scene()->reload_view();
  });
}

void Menu::_open_map_editor() {
  if (_starting) return;
  _starting = true;
  creative_on_return = true;
  _rules = false;
  _fade_music_out([this] { _leave_for(ViewPaths::MAP_EDITOR); });
}

void Menu::_quit() {
  if (quit_program) {
    quit_program();
    return;
  }
  // Every setting is written when it changes, so nothing is lost by stopping here.
  std::_Exit(EXIT_SUCCESS);
}

void Menu::_open_privacy_policy() {
  const std::string url = privacy_url();
  const std::string err = url.empty() ? open_local_page(PRIVACY_PAGE) : open_web_page(url);
  if (!err.empty()) std::fprintf(stderr, "zemro: cannot open the privacy policy: %s\n", err.c_str());
}

// ---- the cancel chain ----------------------------------------------------------------------

void Menu::unhandled_input(InputEvent& event) {
  if (event.handled || !event.is_action_pressed(CANCEL_ACTION) || event.echo) return;
  if (cancel()) event.set_handled();
}

bool Menu::cancel() {
  if (!_ui) return false;
  if (_settings->handle_cancel()) return true;
  if (!_starting) {
    if (_sandbox->handle_cancel() || _battle->handle_cancel() || _halloween->handle_cancel() ||
        _lan->handle_cancel())
      return true;
  }
  if (_modes_column->is_visible()) {
    _show_main(_start_test);
    return true;
  }
  const bool bench_open = (_workbench && _workbench->is_open()) || (_arms && _arms->is_open());
  if (_creative_column->is_visible() && !bench_open) {
    _show_main(_creative_button);
    return true;
  }
  return false;
}
