#pragma once
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/lan/lan_mode.h"
#include "game/modes/map_record.h"
#include "game/modes/mode_host.h"
#include "game/modes/sandbox_setup_record.h"
#include "platform/random/rng.h"
#include "platform/scene/handle.h"
#include "platform/scene/spatial_node.h"

class ActiveRagdoll;
class AiDebug;
class Arsenal;
class Battle;
class Environment;
class Hud;
class InputEvent;
class LanController;
class Level;
class PauseMenu;
class Player;
class TouchControls;
class BattleTouch;
class Workbench;
class ZemroSpawner;
struct Outfit;

/// The root of a play session (the view "scenes/main"). When it enters the tree it builds the
/// whole session in a fixed order (seeds, input actions, lighting, arena, player, HUD, overlay,
/// the mode's controller, touch controls, pause menu, room tone) and starts the mode. Every
/// controller of the session is handed this root at construction and reaches the others
/// through its fields. It also spawns ragdolls for everybody, picks crowd spots, runs the
/// session keys and restarts the session.
class Main : public SpatialNode, public ModeHost {
 public:
  // Gear dice of a geared ragdoll.
  static constexpr float VEST_CHANCE = 0.35f;
  static constexpr float HELMET_CHANCE = 0.3f;
  /// Chance that a worn vest, or helmet, has the newer look.
  static constexpr float NEW_LOOK_CHANCE = 0.5f;
  /// Chance of a belt (then full or light at even odds).
  static constexpr float BELT_CHANCE = 0.3f;
  static constexpr float BACKPACK_CHANCE = 0.2f;
  static constexpr float PADS_CHANCE = 0.3f;
  /// Shuffled spawn points handed out before `start_spots` inserts the arena's high spots.
  static constexpr int HIGH_SPOTS = 8;
  static constexpr float CROWD_STEP = 1.3f;  ///< m between the rings of crowd spots
  static constexpr float CROWD_GAP = 1.0f;   ///< m least horizontal distance of two crowd spots
  static constexpr const char* ROOM_TONE = "assets/sfx/room_tone";
  static constexpr float ROOM_TONE_DB = 0.0f;
  static constexpr const char* BLADE_SCRIPT = "scripts/blade_zemro";
  /// Shift+N places the ragdoll this far ahead of the player (m) and this high.
  static constexpr float QUICK_SPAWN_AHEAD = 3.5f;
  static constexpr float QUICK_SPAWN_UP = 0.05f;
  /// Below this horizontal length the view is taken as straight up or down.
  static constexpr float FLAT_EPSILON = 1e-4f;
  static constexpr double DROP_SHOVE_DELAY = 0.8;  ///< s from the drop-test spawn to its shove
  static constexpr float SLOWMO_SCALE = 0.25f;
  /// Crowd spots: rings grown, the standing capsule tested, the floor height allowed to differ.
  static constexpr int CROWD_RINGS = 3;
  static constexpr float CROWD_RADIUS = 0.35f;
  static constexpr float CROWD_HEIGHT = 1.7f;
  static constexpr float CROWD_FLOOR_TOLERANCE = 0.1f;
  // Day lighting.
  static constexpr float AMBIENT_ENERGY = 0.65f;
  static constexpr float SSAO_RADIUS = 1.0f;
  static constexpr float SSAO_INTENSITY = 2.0f;
  static constexpr float SSIL_RADIUS = 4.0f;
  static constexpr float SSIL_INTENSITY = 0.8f;
  inline static const glm::vec3 FOG_COLOR{0.85f, 0.86f, 0.88f};
  static constexpr float FOG_DENSITY = 0.004f;
  inline static const glm::vec3 TORCH_OFFSET{0.18f, -0.12f, 0.0f};
  inline static const glm::vec3 BATTLE_PARK{0.0f, -40.0f, 0.0f};

  // The mode, chosen before the view opens; kept for the whole run, so a restart repeats it.
  inline static bool battle_mode = false;
  /// The sandbox start; none means the default spawning.
  inline static std::optional<SandboxSetupRecord> sandbox_setup;
  inline static LanMode lan_mode = LanMode::SOLO;
  inline static bool halloween = false;
  /// The menu backdrop is the night cemetery.
  inline static bool menu_night = false;
  /// The map to play; none means the default hall.
  inline static std::optional<MapRecord> custom_map;
  /// When set, builds the arena that stands in for the default hall (developer tools that
  /// measure on arenas of their own).
  inline static std::function<std::unique_ptr<Level>()> hall_override;

  Main();
  ~Main() override;

  /// Ragdolls of the default spawning; the menu backdrop sets 0 before the root enters.
  int initial_specimens = 8;
  /// False makes this root the passive menu backdrop: no mode, pause menu or touch controls.
  bool pause_enabled = true;

  // The session's parts, all descendants of this root (none where the mode has no such part).
  Level* level = nullptr;
  Player* player = nullptr;
  Hud* hud = nullptr;
  AiDebug* ai_debug = nullptr;
  Battle* battle = nullptr;
  /// The LAN match controller (a `LanHost` or a `LanClient`).
  LanController* lan = nullptr;
  ZemroSpawner* spawner = nullptr;
  Workbench* workbench = nullptr;
  Arsenal* arsenal = nullptr;
  /// On-screen controls, a child of the HUD on phones.
  TouchControls* touch = nullptr;
  /// The battle's own touch controls on phones, in the battle's interface layer.
  BattleTouch* battle_touch = nullptr;
  PauseMenu* pause_menu = nullptr;

  /// This session is the night cemetery.
  bool spooky = false;
  /// Slow motion is on (global time scale 0.25).
  bool slowmo = false;
  /// Ragdolls follow the player.
  bool npcs_walk = false;
  /// Ragdolls hunt the player.
  bool npcs_hunt = false;
  /// The session keys are read (off in a battle and in the menu backdrop).
  bool keys_enabled = true;

  /// Creates one ragdoll (a katana fighter when the kit's "melee" is 0 or more), adds it to the
  /// group "npc" and as a child, and returns it. `kit` is a `KitRecord`.
  ActiveRagdoll* spawn_npc(const glm::vec3& pos, float yaw, bool geared = false,
                           const nlohmann::json& kit = nlohmann::json(), bool pumpkin = false) override;
  /// A pumpkin-headed katana fighter that hunts the player, logged as rising from a grave.
  ActiveRagdoll* spawn_pumpkin(const glm::vec3& pos, float yaw) override;
  /// Up to `n` standing spots for a crowd: the shuffled spawn points (high spots after the
  /// eighth), then rings around them.
  std::vector<glm::vec3> start_spots(int n);
  /// Time scale 1, every blood mark gone, then the view reloads with the same mode.
  void restart() override;
  /// Hunting on turns walking off; both are written to every ragdoll.
  void set_hunt(bool on);
  /// A geared ragdoll at a random drop point, shoved over the edge after 0.8 s.
  void drop_test();
  /// Runs one session command by action name as a key press would (the first that applies).
  /// Returns whether the action was a session command here.
  bool session_command(const std::string& action, bool shift);
  /// Living members of the group "npc".
  int living_specimens() const;
  /// A record with at least one key (an empty or missing record means "none").
  static bool is_filled(const nlohmann::json& record) { return record.is_object() && !record.empty(); }

  /// The spawn-yaw generator (seeded first).
  Rng _rng;
  /// Vest and helmet dice (seeded second).
  Rng _gear_rng;
  /// Gear looks, belts, backpacks and pads (seeded from the gear generator's seed).
  Rng _look_rng;

  void unhandled_input(InputEvent& event) override;

  // What the screens and the modes ask of the session.
  void show_hud(bool shown) override;
  void capture_pointer(bool captured) override;
  Player* host_player() const override { return player; }
  Workbench* host_workbench() const override { return workbench; }
  Level* host_level() const override { return level; }
  void show_night_score(const std::string& score) override;
  void show_lan_title(const std::string& title) override;
  void show_lan_players(const std::string& text) override;
  void end_lan_mode() override { lan_mode = LanMode::SOLO; }
  bool in_lan_match() const override { return lan != nullptr; }
  bool slow_motion() const override { return slowmo; }
  void set_slow_motion(bool on) override;
  void toggle_ai_debug() override;
  bool ai_debug_shown() const override;
  void show_battle_hud() override;
  bool npcs_walking() const override { return npcs_walk; }
  bool npcs_hunting() const override { return npcs_hunt; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void _seed();
  bool _decide_night() const;
  std::optional<MapRecord> _decide_map() const;
  /// Hands the renderer what a shot or a blast first shows (the blood's images, the smoke), so
  /// that none of it is uploaded in the frame where it first appears.
  void _prepare_looks();
  void _build_day_environment();
  void _build_arena(const std::optional<MapRecord>& map);
  void _build_player();
  void _mount_torch();
  void _start_room_tone();
  void _start_battle(std::unique_ptr<Battle> b);
  void _start_mode(std::unique_ptr<Battle> b, std::unique_ptr<LanController> l);
  void _sandbox_spawn();
  void _dress_geared(Outfit& outfit);
  void _quick_spawn();
  void _toggle_walk();
  void _apply_walk_and_hunt();
  void _clear_blood();
  void _notice(const std::string& text);
  static void _shove_off(ActiveRagdoll* r, const glm::vec3& dir);

  bool _built = false;
  /// The lighting this session gave the world, taken back when it leaves.
  std::shared_ptr<Environment> _environment;
};
