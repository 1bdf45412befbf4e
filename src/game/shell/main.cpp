// The session root: choosing the mode and building the session in its fixed order.
#include "game/shell/main.h"

#include <memory>

#include "game/ai/ai_debug.h"
#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "game/lan/lan_client.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_session.h"
#include "game/modes/battle.h"
#include "game/modes/cemetery.h"
#include "game/modes/custom_level.h"
#include "game/modes/day_sky.h"
#include "game/modes/halloween_mode.h"
#include "game/modes/level.h"
#include "game/modes/map_pieces.h"
#include "game/modes/zemro_spawner.h"
#include "game/player/arm_presets.h"
#include "game/player/arsenal.h"
#include "game/player/player.h"
#include "game/player/workbench.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/hud.h"
#include "game/shell/input_actions.h"
#include "game/shell/pause_menu.h"
#include "game/touch/battle_touch.h"
#include "game/touch/touch_controls.h"
#include "game/weapons/grenade.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_stream.h"
#include "platform/render/camera_3d.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/environment.h"
#include "platform/render/render_world.h"
#include "platform/render/spot_light_3d.h"
#include "platform/scene/scene.h"
#include "platform/ui/canvas_layer.h"
#include "platform/ui/label.h"

namespace {
// The look generator's seed is derived from the gear generator's and this text, so a test
// seed fixes both.
uint64_t text_hash(std::string_view text) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : text) h = (h ^ uint8_t(c)) * 1099511628211ull;
  return h;
}
}  // namespace

Main::Main() : SpatialNode("Main") {}

Main::~Main() = default;

void Main::show_hud(bool shown) {
  if (hud) hud->set_visible(shown);
}

void Main::capture_pointer(bool captured) {
  if (!player) return;
  captured ? player->capture_mouse() : player->release_mouse();
}

void Main::toggle_ai_debug() {
  if (ai_debug) ai_debug->toggle();
}

bool Main::ai_debug_shown() const {
  return ai_debug && ai_debug->visible();
}

void Main::show_battle_hud() {
  if (!hud) return;
  // The first take-over of a phone battle brings the first-person controls; they stay for the
  // rest of the battle and show and hide with the HUD.
  if (GameSettings::phone && !touch) touch = hud->add_child(std::make_unique<TouchControls>(this));
  hud->set_process_mode(ProcessMode::INHERIT);
  hud->set_visible(true);
  hud->battle_view();
}

void Main::show_night_score(const std::string& score) {
  if (!hud) return;
  hud->halloween_mode();
  hud->set_score(score);
}

void Main::show_lan_title(const std::string& title) {
  if (hud) hud->lan_mode(title);
}

void Main::show_lan_players(const std::string& text) {
  if (hud && hud->lan_players) hud->lan_players->set_text(text);
}

void Main::on_enter_tree() {
  SpatialNode::on_enter_tree();
  if (_built) return;
  _built = true;
  _seed();
  Game::get().reset();
  InputActions::bind(GameSettings::phone);
  spooky = _decide_night();
  if (spooky) {
    Cemetery::night_environment(this);
  } else {
    _build_day_environment();
  }
  if (auto* rw = world3d()->find_service<RenderWorld>()) _environment = rw->environment();
  _build_arena(_decide_map());
  _prepare_looks();
  _build_player();
  hud = add_child(std::make_unique<Hud>(this));
  ai_debug = make_child<AiDebug>();
  player->hit_confirmed.connect(hud, [h = hud](bool killed) { h->hit(killed); });
  if (spooky) _mount_torch();

  // The mode's controller is made now, so that the parts built next see which one it is, and
  // added last, when the mode starts.
  std::unique_ptr<Battle> new_battle;
  std::unique_ptr<LanController> new_lan;
  if (battle_mode && pause_enabled) {
    new_battle = std::make_unique<Battle>(this);
  } else if (pause_enabled && lan_mode == LanMode::HOST) {
    new_lan = std::make_unique<LanHost>(this);
  } else if (pause_enabled && lan_mode == LanMode::CLIENT) {
    new_lan = std::make_unique<LanClient>(this);
  }
  battle = new_battle.get();
  lan = new_lan.get();
  if (!new_battle && lan_mode == LanMode::SOLO) {
    spawner = add_child(std::make_unique<ZemroSpawner>(this));
    workbench = add_child(std::make_unique<Workbench>(this));
    arsenal = add_child(std::make_unique<Arsenal>(this));
  }
  if (!new_battle && GameSettings::phone && pause_enabled)
    touch = hud->add_child(std::make_unique<TouchControls>(this));
  if (pause_enabled) {
    auto menu = std::make_unique<PauseMenu>(this);
    menu->set_name("PauseMenu");
    pause_menu = add_child(std::move(menu));
  }
  if (!spooky) _start_room_tone();
  set_input_handling(true);
  _start_mode(std::move(new_battle), std::move(new_lan));
}

void Main::on_exit_tree() {
  // The lighting lives in the world, which outlives the view: leave it bare for the next one.
  if (auto* rw = world3d()->find_service<RenderWorld>())
    if (_environment && rw->environment() == _environment) rw->set_environment(nullptr);
  SpatialNode::on_exit_tree();
}

void Main::_seed() {
  Game& game = Game::get();
  game.seed_global_rng();
  game.randomize_rng(_rng);
  game.randomize_rng(_gear_rng);
  if (game.test_seed < 0) {
    _look_rng.randomize();
  } else {
    _look_rng.set_seed(Rng::hash_seed(_gear_rng.seed(), text_hash("look")));
  }
}

bool Main::_decide_night() const {
  if (!pause_enabled) return menu_night;
  if (battle_mode) return false;
  if (lan_mode != LanMode::SOLO) {
    const LanSession* s = scene() ? LanSession::find(*scene()) : nullptr;
    if (!s || !s->game.is_object()) return false;
    const auto mode = s->game.find("mode");
    return mode != s->game.end() && mode->is_string() && mode->get<std::string>() == "halloween";
  }
  return halloween;
}

std::optional<MapRecord> Main::_decide_map() const {
  if (!pause_enabled || spooky) return std::nullopt;
  if (lan_mode == LanMode::SOLO) return custom_map;
  const LanSession* s = scene() ? LanSession::find(*scene()) : nullptr;
  if (!s || !s->game.is_object()) return std::nullopt;
  const auto map = s->game.find("map");
  // A map from a peer passes the sanitiser; one that is not a record counts as none, and an
  // empty record is the default hall.
  if (map == s->game.end() || !map->is_object() || map->empty()) return std::nullopt;
  return MapPieces::clean(*map);
}

void Main::_prepare_looks() {
  RenderWorld* rw = world3d()->find_service<RenderWorld>();
  if (!rw) return;
  Blood::get().prepare_looks(*rw);
  Grenade::prepare_looks(*rw);
}

void Main::_build_day_environment() {
  std::shared_ptr<Environment> env = DaySky::environment(AMBIENT_ENERGY);
  env->ssao_enabled = GameSettings::ssao;
  env->ssao_radius = SSAO_RADIUS;
  env->ssao_intensity = SSAO_INTENSITY;
  env->ssil_enabled = GameSettings::ssil;
  env->ssil_radius = SSIL_RADIUS;
  env->ssil_intensity = SSIL_INTENSITY;
  env->fog_enabled = true;
  env->fog_color = FOG_COLOR;
  env->fog_density = FOG_DENSITY;
  world3d()->service<RenderWorld>().set_environment(env);

  auto* sun = make_child<DirectionalLight3D>("Sun");
  sun->set_rotation(DaySky::SUN_ROTATION);
  sun->energy = 0.9f;
  sun->color = {1.0f, 0.97f, 0.92f};
  sun->angular_size_deg = 1.5f;
  sun->shadow_opacity = 0.8f;
  sun->shadow_enabled = !GameSettings::phone;
  sun->shadow_max_distance = 60.0f;
}

void Main::_build_arena(const std::optional<MapRecord>& map) {
  std::unique_ptr<Level> arena;
  if (spooky) {
    arena = std::make_unique<Cemetery>();
  } else if (map) {
    arena = std::make_unique<CustomLevel>(*map, false);
  } else if (hall_override) {
    arena = hall_override();
  } else {
    arena = std::make_unique<Level>();
  }
  arena->set_name("Level");
  level = add_child(std::move(arena));
}

void Main::_build_player() {
  // The hands hold each gun by the user's active pose from the first frame, whichever view
  // opened the session.
  ArmPresets::load_saved();
  auto p = std::make_unique<Player>();
  p->set_name("Player");
  p->start_as_arms(GameSettings::play_as == GameSettings::PLAY_AS_ARMS && lan_mode == LanMode::SOLO &&
                   !battle_mode && pause_enabled);
  p->set_net_view(lan_mode == LanMode::CLIENT && pause_enabled);
  player = add_child(std::move(p));
  player->set_global_position(level->player_spawn);
  player->set_spawn_point(level->player_spawn);
}

void Main::_mount_torch() {
  auto* torch = player->cam()->make_child<SpotLight3D>("Torch");
  torch->set_position(TORCH_OFFSET);
  torch->color = {1.0f, 0.93f, 0.8f};
  torch->energy = 2.2f;
  torch->range = 24.0f;
  torch->spot_angle_deg = 26.0f;
  torch->spot_angle_attenuation = 1.6f;
  torch->attenuation = 0.9f;
  torch->shadow_enabled = !GameSettings::phone;
}

void Main::_start_room_tone() {
  auto* tone = make_child<AudioPlayer>("RoomTone");
  tone->set_bus(Sfx::BUS);
  tone->set_volume_db(ROOM_TONE_DB);
  tone->set_process_mode(ProcessMode::ALWAYS);  // the room does not fall silent in the pause menu
  // A missing recording leaves the room silent.
  const std::shared_ptr<AudioStream> stream = Sfx::get().asset(ROOM_TONE);
  if (!stream) return;
  stream->set_loop(true);
  tone->set_stream(stream);
  tone->play();
}

void Main::_start_mode(std::unique_ptr<Battle> new_battle, std::unique_ptr<LanController> new_lan) {
  if (new_battle) {
    _start_battle(std::move(new_battle));
    return;
  }
  if (new_lan) {
    new_lan->set_name("LanMatch");
    lan = add_child(std::move(new_lan));
    return;
  }
  if (spooky) {
    if (!pause_enabled) return;  // the backdrop has no night mode
    player->set_blade_slot(true);
    add_child(std::make_unique<HalloweenMode>(this));
    Game::get().log_event("Night at the cemetery");
    return;
  }
  _sandbox_spawn();
}

void Main::_start_battle(std::unique_ptr<Battle> new_battle) {
  keys_enabled = false;
  hud->set_visible(false);
  hud->set_process_mode(ProcessMode::DISABLED);
  player->release_mouse();
  player->set_process_mode(ProcessMode::DISABLED);
  player->hide();
  player->remove_from_group("player");
  player->set_collision_layer(0);
  player->set_global_position(BATTLE_PARK);
  const std::vector<Node*> guns = scene()->nodes_in_group("weapon");
  for (Node* gun : guns) gun->free_later();
  new_battle->set_name("Battle");
  battle = add_child(std::move(new_battle));
  // The battle's touch controls sit at the top of its interface layer, over the setup panel and
  // the results screen, and hide with that layer while the battle is paused.
  if (GameSettings::phone && battle->ui())
    battle_touch = battle->ui()->add_child(std::make_unique<BattleTouch>(battle));
}
