#pragma once
#include <array>
#include <glm/glm.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/modes/battle_log.h"
#include "game/modes/battle_rules.h"
#include "platform/scene/handle.h"
#include "platform/scene/node.h"

class ActiveRagdoll;
class AdvancedPanel;
class Camera3D;
class InputEvent;
class BattleSetupPanel;
class CanvasLayer;
class KitPanel;
class Label3D;
class Material;
class MeshInstance3D;
class SpatialNode;
class Label;
class Level;
class VBoxContainer;
class ModeHost;

/// One placed fighter: the outfit keys of a kit record ("personality", "weapon", "melee",
/// "build" and the gear), its floor spot "pos" ([x, y, z]), its heading "yaw", its "team" and
/// the five tuning keys "health", "tissue", "shred", "bleed", "pain".
using FighterSpec = nlohmann::json;

/// The controller of the two-team battle: RED (team 0) and BLUE (team 1) are placed in the
/// setup, then fight for one capture point until a side takes it, is out of action or the
/// time runs out. Fighters are children of the session root; the battle keeps them with their
/// records, index for index.
class Battle : public Node {
 public:
  enum class Phase { SETUP, FIGHT, OVER };

  static constexpr int MAX_TEAM = 20;
  /// m: the smallest gap across between a new placement and a fighter's chest.
  static constexpr float SPACING = 0.7f;
  /// m: how far the walkable end of a path may lie from a moved point, across or up.
  static constexpr float POINT_NAV_OFF = 0.8f;
  /// m: a placement stands this far above the picked floor.
  static constexpr float PLACE_UP = 0.02f;
  /// s: a placed fighter's idle timer stays parked this long, so it stands until woken.
  static constexpr float IDLE_PARKED = 999.0f;
  /// s: the idle timer of a woken fighter.
  static constexpr float IDLE_WOKEN = 0.5f;
  /// Real time runs at least this fast against game time when the frame time is turned back.
  static constexpr float MIN_SCALE = 0.05f;
  /// px: the log's width and margin at the top right; the help line's size and lift.
  static constexpr float LOG_W = 460, LOG_MARGIN = 16, LOG_SIZE = 15;
  static constexpr float HELP_SIZE = 15, HELP_UP = 56;
  static constexpr glm::vec4 HELP_COLOR{1, 1, 1, 0.7f};
  static constexpr glm::vec4 OUTLINE{0, 0, 0, 0.8f};
  static constexpr float OUTLINE_W = 4;
  /// The camera: its start offset from the point, its lens, the free flight and the look.
  inline static const glm::vec3 CAM_START{0.0f, 13.0f, 20.5f};
  /// m: the start keeps this far inside the arena's half side behind the point.
  static constexpr float CAM_START_WALL = 2.0f;
  static constexpr float CAM_FOV = 70.0f, CAM_NEAR = 0.05f;
  static constexpr float CAM_SPEED = 8.0f, CAM_FAST = 3.0f, TOUCH_FLY = 1.5f;
  static constexpr float CAM_WALL = 0.5f, CAM_LOW = 0.3f, CAM_HIGH = 30.0f;
  static constexpr float LOOK_SENS = 0.0035f, PITCH_MAX = 1.5f, PITCH_START = -0.55f;
  static constexpr float PINCH_FLY = 0.02f;
  /// px: a right press released within this much movement is a click.
  static constexpr float CLICK_PX = 6.0f;
  /// m: the floor pick's reach, and the least upward part of a floor's normal.
  static constexpr float PICK_RANGE = 200.0f, FLOOR_UP = 0.8f;
  /// m: a fighter is picked when the ray passes this near his head, chest or pelvis.
  static constexpr float PICK_NEAR = 0.35f;
  /// The point marker: the disc (thickness, lift, segments), the ring (inner radius, lift,
  /// flattening), the label's height, and the opacities of the disc.
  static constexpr float DISC_THICK = 0.01f, DISC_UP = 0.008f;
  static constexpr int DISC_SEGMENTS = 64;
  static constexpr float RING_INNER = 3.9f, RING_UP = 0.02f, RING_FLAT = 0.3f;
  static constexpr float LABEL_UP = 3.0f, LABEL_PIXEL = 0.0009f;
  static constexpr int LABEL_FONT = 40;
  /// The small ghost's radii, the lift of both ghosts, and the small ghost's opacity.
  static constexpr float GHOST_INNER = 0.28f, GHOST_OUTER = 0.36f, GHOST_THICK = 0.02f, GHOST_UP = 0.03f;
  static constexpr float GHOST_A = 0.9f;
  static constexpr float DISC_NEUTRAL_A = 0.12f, DISC_A = 0.2f, DISC_A_MORE = 0.15f;
  static constexpr std::array<const char*, 2> TEAM_NAMES{"RED", "BLUE"};
  static constexpr const char* TEAM_FULL = "%s team is full (%d max)";
  static constexpr const char* POINT_UNREACHABLE =
      "The Zemros can't get there - the point goes on floor they walk on";
  static constexpr const char* BATTLE_ON = "The battle is on: %d red against %d blue%s";
  static constexpr const char* DM_SUFFIX = ", first to %d kills";
  static constexpr const char* WINS = "%s team wins: %s";
  static constexpr const char* DRAW = "Draw: %s";
  static constexpr const char* HALL_KEY = "hall";
  static constexpr const char* MAP_KEY = "map:";
  static constexpr const char* OBJECTIVE = "the point";

  // Kept for the whole run: across restarts and visits to the main menu.
  /// The records at the last start of a fight.
  inline static std::vector<FighterSpec> last_setup;
  /// The tuning values at the latest placement ("ai" included).
  inline static nlohmann::json last_adv = nlohmann::json::object();
  /// The next battle places `last_setup` and starts at once.
  inline static bool rematch = false;
  /// Arena key to the capture point last set there.
  inline static std::map<std::string, glm::vec3> points;
  /// Back to the start of a run (tests).
  static void init();

  explicit Battle(ModeHost* host);
  ~Battle() override;

  /// The player is playing a battle fighter (taken over).
  bool playing = false;
  bool paused = false;

  /// Hides the battle's own interface while on; while playing it hides or shows the HUD too.
  void set_paused(bool on);
  /// Gives a taken-over fighter back to its AI; nothing unless playing.
  void _release_control();

  ModeHost* host() const { return host_; }

  // ---- placing ----
  /// Makes the record's fighter and keeps it with the record; the fighter, or null.
  ActiveRagdoll* _place(const FighterSpec& spec);
  /// A floor point picked in the setup: moves the point, or places a fighter of `sel_team`.
  void _try_place(const glm::vec3& at);
  /// Moves the point to a floor point the fighters can walk to.
  void _try_place_point(const glm::vec3& at);
  /// Moves the point (and its marker).
  void _set_point(const glm::vec3& at);
  /// Removes a fighter of the list with its record; nothing for another ragdoll.
  void _remove(ActiveRagdoll* fighter);
  void _clear_all();
  void _repeat_last();
  void _start_fight();
  int _team_count(int team) const;
  /// The battle is over: `team` wins (-1: a draw) for `reason`.
  void _end(int team, const std::string& reason);
  /// The fighter of a record, not yet in the lists.
  ActiveRagdoll* _make(const FighterSpec& spec);
  void _wake(ActiveRagdoll* fighter);
  /// The rules tick: counting, team labels, capture, out timers and end tests.
  void _rules_tick(float delta);
  /// One frame's update in real seconds: the camera, the point marker and the log.
  void _frame(float real_dt);

  /// The setup panel's team chips: new placements join `team`.
  void _pick_team(int team);
  /// MOVE POINT: the next floor pick moves the point (or no longer does).
  void _toggle_point();
  void set_placing_point(bool on);

  Phase phase() const { return _phase; }
  bool deathmatch() const { return _deathmatch; }
  const glm::vec3& point() const { return _point; }
  float control() const { return _rules.control(); }
  float fight_t() const { return _fight_t; }
  const std::array<float, 2>& out_t() const { return _rules.out_t(); }
  const std::array<int, 2>& on_point() const { return _counts.on_point; }
  const std::array<std::vector<ActiveRagdoll*>, 2>& fit() const { return _fit; }
  const std::array<std::string, 2>& labels() const { return _labels; }
  int sel_team() const { return _sel_team; }
  bool placing_point() const { return _placing_point; }
  const std::vector<FighterSpec>& specs() const { return _specs; }
  /// The fighters, index for index with `specs`; a freed one reads as null.
  std::vector<ActiveRagdoll*> zemros() const;
  /// The battle log at the top right.
  const BattleLog& log() const { return _log; }
  /// The interface layer, the setup panel and the help line (null before the battle enters).
  CanvasLayer* ui() const { return _ui; }
  BattleSetupPanel* setup_panel() const { return _setup; }
  Label* help_line() const { return _help; }
  /// The order timer of the squad director (s).
  float order_t() const { return _order_t; }
  // ---- the spectator camera and the controls outside a fighter ----
  /// Turns the free camera by a pointer movement in pixels.
  void look(const glm::vec2& moved);
  /// A tap or click at a window point: in SETUP removes the fighter there or places at the floor.
  void tap(const glm::vec2& at);
  /// Two fingers parting by `pixels`: the free camera flies forward.
  void touch_zoom(float pixels);
  /// In SETUP, removes the fighter placed last.
  void undo();
  /// The session's slow motion on or off (T).
  void toggle_slowmo();
  /// The floor under a window point: the arena's world layer, surfaces facing up.
  std::optional<glm::vec3> _floor_at(const glm::vec2& at) const;
  /// The fighter whose head, chest or pelvis the window point's ray passes nearest ahead.
  ActiveRagdoll* _zemro_at(const glm::vec2& at) const;
  Camera3D* camera() const { return _cam; }
  /// The point marker: its disc, ring and label (null before the battle enters).
  SpatialNode* marker() const { return _marker; }
  Label3D* marker_label() const { return _marker_label; }
  /// The placement ghosts: where a click would place a fighter, or move the point.
  MeshInstance3D* ghost() const { return _ghost; }
  MeshInstance3D* point_ghost() const { return _point_ghost; }
  /// The marker's capture colour: white blended toward the leading side's team colour.
  glm::vec3 marker_color() const;
  float yaw() const { return _yaw; }
  float pitch() const { return _pitch; }
  /// Touch flight input: the stick (each axis -1..1) and the rise buttons (-1, 0, 1).
  glm::vec2 fly_stick{0.0f};
  float fly_rise = 0.0f;

  /// Sets who holds the point (the probe's fixtures).
  void set_control(float c) { _rules.set_control(c); }

  /// The key of the arena the battle runs on: "hall", or "map:" and a hash of the map record.
  std::string arena_key() const;
  /// Whether a fighter counts: it exists, lives, is conscious and stands on working legs.
  static bool is_fit(const ActiveRagdoll* r);
  /// The heading (yaw, 0 facing -Z) of a horizontal direction.
  static float heading(const glm::vec3& dir);

  /// A line in the battle log (shown for a while on screen).
  void _battle_log(const std::string& line);

 protected:
  void on_enter_tree() override;
  void tick(double dt) override;
  void frame_update(double dt) override;
  void unhandled_input(InputEvent& event) override;
  void input(InputEvent& event) override;

 private:
  Level* _level() const;
  FighterSpec _new_spec(const glm::vec3& at) const;
  bool _point_reachable(const glm::vec3& at) const;
  void _count();
  void _update_labels();
  void _refresh_setup();
  void _hover();
  void _build_ui();
  void _build_camera();
  void _build_point();
  void _update_point();
  void _build_ghosts();
  void _update_ghost();
  /// Whether a window point lies over the battle's own panel.
  bool _over_interface(const glm::vec2& at) const;
  void _free_camera(float real_dt);
  void _orient_camera();
  void _move_camera(const glm::vec3& by);
  void _mouse_button(InputEvent& event);
  void _key(InputEvent& event);
  bool _screen_ray(const glm::vec2& at, glm::vec3& from, glm::vec3& dir) const;
  void _show_log();
  /// Frame time in real seconds, whatever the slow motion.
  float _real(double dt) const;

  ModeHost* host_;
  Phase _phase = Phase::SETUP;
  bool _deathmatch = false;
  glm::vec3 _point{0.0f};
  BattleRules _rules;
  BattleRules::Counts _counts;
  std::array<std::vector<ActiveRagdoll*>, 2> _fit;
  std::array<std::string, 2> _labels;
  float _fight_t = 0.0f;
  float _order_t = 0.0f;
  int _sel_team = 0;
  bool _placing_point = false;
  bool _started = false;
  std::vector<Handle<ActiveRagdoll>> _zemros;
  std::vector<FighterSpec> _specs;
  BattleLog _log;
  Camera3D* _cam = nullptr;
  SpatialNode* _marker = nullptr;
  Label3D* _marker_label = nullptr;
  std::shared_ptr<Material> _disc_mat, _ring_mat, _ghost_mat;
  MeshInstance3D* _ghost = nullptr;
  MeshInstance3D* _point_ghost = nullptr;
  glm::vec2 _pointer{-1.0f};
  float _yaw = 0.0f;
  float _pitch = PITCH_START;
  bool _looking = false;
  float _look_moved = 0.0f;
  glm::vec2 _click_at{0.0f};
  CanvasLayer* _ui = nullptr;
  BattleSetupPanel* _setup = nullptr;
  VBoxContainer* _log_column = nullptr;
  Label* _help = nullptr;
};
