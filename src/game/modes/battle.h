#pragma once
#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/modes/battle_log.h"
#include "game/modes/battle_rules.h"
#include "platform/input/key.h"
#include "platform/scene/handle.h"
#include "platform/scene/node.h"
#include "platform/scene/signal.h"

class ActiveRagdoll;
class AdvancedPanel;
class Button;
class CaptureBar;
class ColorRect;
class Control;
class Player;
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
class NavMap;
class WeaponPickup;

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
  static constexpr float HELP_SIZE = 15, HELP_UP = 56, HELP_UP_PLAYING = 108;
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
  /// The follow camera: the pivot's lift over the pelvis, the camera's offset to the right, the
  /// orbit's range and start, the heading's easing rate (1/s) and the gap kept off walls.
  static constexpr float FOLLOW_UP = 0.65f, FOLLOW_SIDE = 0.45f;
  static constexpr float FOLLOW_DIST_MIN = 1.5f, FOLLOW_DIST_MAX = 9.0f, ORBIT_DIST_START = 3.2f;
  static constexpr float ORBIT_PITCH_START = -0.2f, ORBIT_PITCH_MIN = -1.2f, ORBIT_PITCH_MAX = 0.5f;
  static constexpr float FOLLOW_EASE = 3.0f, FOLLOW_WALL = 0.2f;
  /// The wheel scales the orbit distance by these per step (up, down); a pinch by e^(-px x gain).
  static constexpr float WHEEL_IN = 0.88f, WHEEL_OUT = 1.12f, PINCH_GAIN = 0.004f;
  // ---- the squad director of a point battle ----
  /// s: the cadence of the orders (both kinds of battle).
  static constexpr float DIRECT_T = 1.0f;
  /// s: the moving half hands over once its clock exceeds this.
  static constexpr float BOUND_T = 9.0f;
  /// m: members this near the point (across) go onto it when the team pushes.
  static constexpr float CAPTURE_RANGE = 10.0f;
  /// s: after this much fight time a team always pushes.
  static constexpr float PUSH_T = 60.0f;
  /// m: the flank spot's distance from the point, across the approach.
  static constexpr float FLANK_OFF = 9.0f;
  /// Members a team needs to send a flanker.
  static constexpr size_t FLANK_MIN = 3;
  /// m: the flank is over once the flanker's chest is this near its spot (across).
  static constexpr float FLANK_ARRIVED = 3.0f;
  /// m: how far the walkable flank spot may lie from the raw spot across, and from the point's
  /// height; a spot that far off lies on other floor or beyond a wall.
  static constexpr float FLANK_ACROSS_TOL = 2.5f, FLANK_HEIGHT_TOL = 0.6f;
  /// m: with the team's centre this near the point there is no approach to flank.
  static constexpr float FLANK_APPROACH_MIN = 1.0f;
  /// s: how long a sighting shared by a team mate stays a member's threat.
  static constexpr float SHARED_MEMORY = 3.0f;
  /// m: the enemy centre, a floor-level mean of chests, is raised this much to serve as a threat.
  static constexpr float CENTRE_LIFT = 0.4f;
  // ---- the deathmatch ----
  /// s: the wait from a counted death to the respawn.
  static constexpr float RESPAWN_T = 5.0f;
  /// m: a fighter comes back at its own spot when no living enemy is nearer than this (across).
  static constexpr float RESPAWN_SAFE = 10.0f;
  /// Score against a respawn spot with a body lying on it: any free spot beats it.
  static constexpr float OCCUPIED_COST = 1000.0f;
  /// s: a fighter down for longer than this dies.
  static constexpr float DOWN_T = 20.0f;
  /// m: a fighter's objective moves only once its goal has moved farther than this.
  static constexpr float DM_RETARGET = 3.0f;
  /// s: the deathmatch's waits are sums of tick lengths, each 1/120 s rounded to a float (about
  /// 4e-10 s long, so 2400 ticks overshoot 20 s by 1e-6 s); a wait ends once it is past by more
  /// than this, well under a tick, so the rounding never ends it a tick early.
  static constexpr double WAIT_SLACK = 1e-4;
  /// The battle's tick comes after the fighters' own (0) in a deathmatch, so it counts the deaths
  /// and downs of this tick.
  static constexpr int DM_TICK_PRIORITY = 1;
  /// s: the view stays this long in the eyes of a taken-over fighter who died.
  static constexpr float YOU_OUT_T = 2.5f;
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
  /// The fight HUD: its column at the top centre, the sizes of its texts, the win plate and the
  /// results screen, the info panel at the bottom left.
  static constexpr float HUD_W = 660, HUD_TOP = 14, HUD_GAP = 6;
  static constexpr float TEAM_SIZE = 22, CLOCK_SIZE = 26, STATUS_SIZE = 16, NOTE_SIZE = 17;
  static constexpr float PLATE_TITLE_SIZE = 34, PLATE_REASON_SIZE = 16, PLATE_MARGIN = 18, PLATE_LINE = 3;
  static constexpr glm::vec4 PLATE_COLOR{0.03f, 0.03f, 0.04f, 0.9f};
  static constexpr float PLATE_BUTTON_SIZE = 18;
  static constexpr glm::vec2 PLATE_BUTTON_MIN{220, 44};
  static constexpr glm::vec4 DIM_COLOR{0, 0, 0, 0.6f};
  static constexpr float RESULTS_TITLE_SIZE = 56, RESULTS_REASON_SIZE = 20, RESULTS_BUTTON_SIZE = 24;
  static constexpr glm::vec2 RESULTS_BUTTON_MIN{320, 52};
  static constexpr float INFO_SIZE = 15, INFO_MARGIN = 16, INFO_W = 440;
  /// px: the info panel's bottom edge sits over the two lines of the help line below it.
  static constexpr float INFO_BOTTOM = HELP_UP + 2 * HELP_SIZE + INFO_MARGIN;
  static constexpr glm::vec4 INFO_BACK{0.03f, 0.03f, 0.04f, 0.7f};
  /// The info panel lists at most this many wounds.
  static constexpr size_t INFO_WOUNDS = 4;
  static constexpr const char* HELD_BY = "POINT HELD BY %s";
  static constexpr const char* CONTESTED = "POINT CONTESTED";
  static constexpr const char* TAKING = "%s TAKING THE POINT (%d ON IT)";
  static constexpr const char* NEUTRAL = "POINT NEUTRAL";
  static constexpr const char* FIRST_TO = "FIRST TO %d KILLS";
  static constexpr const char* WIN_TITLE = "%s TEAM WINS";
  static constexpr const char* DRAW_TITLE = "DRAW";
  static constexpr const char* WON_NOTE = "%s  -  ENTER  END THE BATTLE";
  static constexpr const char* END_BATTLE = "END BATTLE";
  static constexpr const char* KEEP_WATCHING = "KEEP WATCHING";
  static constexpr const char* REMATCH = "REMATCH";
  static constexpr const char* NEW_SETUP = "NEW SETUP";
  static constexpr const char* MAIN_MENU = "MAIN MENU";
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
  static constexpr const char* DM_OBJECTIVE = "the enemy";
  static constexpr const char* FLANKS = "%s goes round the flank";
  static constexpr const char* IS_BACK = "%s is back";
  static constexpr const char* DM_REASON = "first to %d kills";
  static constexpr const char* BACK_IN = "YOU'RE BACK IN %d";
  static constexpr const char* TAKE_OVER = "You take over %s";
  static constexpr const char* LET_GO = "You let %s go";

  // Kept for the whole run: across restarts and visits to the main menu.
  /// The records at the last start of a fight.
  inline static std::vector<FighterSpec> last_setup;
  /// The tuning values at the latest placement ("ai" included).
  inline static nlohmann::json last_adv = nlohmann::json::object();
  /// The next battle places `last_setup` and starts at once.
  inline static bool rematch = false;
  /// Arena key to the capture point last set there.
  inline static std::map<std::string, glm::vec3> points;
  /// Every line that a battle's log takes, whichever battle (tools print them).
  inline static Signal<const std::string&> log_shown;
  /// Back to the start of a run (tests).
  static void init();

  explicit Battle(ModeHost* host);
  ~Battle() override;

  /// The player is playing a battle fighter (taken over).
  bool playing = false;
  bool paused = false;

  /// Hides the battle's own interface while on; while playing it hides or shows the HUD too,
  /// frees the pointer and takes it again on resume (unless the plate or the results show).
  void set_paused(bool on);
  /// Gives a taken-over fighter back to its AI and follows him; nothing unless playing.
  void _release_control();
  /// Takes a living player body of the list over; nothing for anything else.
  void _take_control(ActiveRagdoll* fighter);
  /// The view back from the player to the battle camera; only while playing.
  void _leave_player();
  /// The slot of the fighter taken over, or -1.
  int you_slot() const { return _you_slot; }
  /// s the taken-over fighter has been dead while playing.
  float you_out_t() const { return _you_out_t; }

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
  float fight_t() const { return float(_fight_t); }
  const std::array<float, 2>& out_t() const { return _rules.out_t(); }
  const std::array<int, 2>& on_point() const { return _counts.on_point; }
  const std::array<std::vector<ActiveRagdoll*>, 2>& fit() const { return _fit; }
  const std::array<std::string, 2>& labels() const { return _labels; }
  int sel_team() const { return _sel_team; }
  bool placing_point() const { return _placing_point; }
  const std::vector<FighterSpec>& specs() const { return _specs; }
  /// The fighters, index for index with `specs`; a freed one reads as null.
  std::vector<ActiveRagdoll*> zemros() const;
  /// The same fighters as handles, read in place (the list above is built anew at each call).
  const std::vector<Handle<ActiveRagdoll>>& zemro_handles() const { return _zemros; }
  /// The battle log at the top right.
  const BattleLog& log() const { return _log; }
  /// The interface layer, the setup panel and the help line (null before the battle enters).
  CanvasLayer* ui() const { return _ui; }
  BattleSetupPanel* setup_panel() const { return _setup; }
  Label* help_line() const { return _help; }
  /// The order timer of the squad director (s).
  float order_t() const { return _order_t; }

  // ---- the squad director ----
  /// Deals each team's fighters into the two bounding halves by the distance of their chests to
  /// the point, nearest first, alternately.
  void _deal_halves();
  /// One team's orders of this second in a point battle.
  void _direct(int team);
  /// Shared sight: members that see no enemy take the nearest one a team mate sees, or the
  /// enemy's centre, as their threat.
  void _share_sight(const std::vector<ActiveRagdoll*>& members, const std::vector<ActiveRagdoll*>& foes);
  /// The flanker out of the rest group, or null.
  ActiveRagdoll* _pick_flanker(const std::vector<ActiveRagdoll*>& rest,
                               const std::vector<ActiveRagdoll*>& members) const;
  /// The spot beside the point across the team's approach, or none.
  std::optional<glm::vec3> _flank_spot(const std::vector<ActiveRagdoll*>& members,
                                       const std::vector<ActiveRagdoll*>& foes) const;
  /// The half a fighter was dealt (0 when it was dealt none).
  int half_of(const ActiveRagdoll* r) const;
  /// [red, blue]: the moving half and the seconds it has been moving.
  const std::array<int, 2>& moving() const { return _moving; }
  const std::array<float, 2>& moving_t() const { return _moving_t; }
  /// A team's flanker (null: none) and its flank spot (none until a flank was sent).
  ActiveRagdoll* flanker(int team) const;
  const std::optional<glm::vec3>& flank_at(int team) const { return _flank_at[size_t(team == 1)]; }

  // ---- the deathmatch ----
  /// Scores, slot timers, the fighters' goals and the battle's tick after theirs.
  void _start_deathmatch();
  /// One deathmatch tick: orders, downs, deaths counted, respawns, the winning score.
  void _deathmatch_tick(float delta);
  /// One team's deathmatch orders.
  void _direct_dm(int team);
  /// Where a fighter is sent: the goal for its team seen from its chest.
  glm::vec3 _dm_goal(const ActiveRagdoll* r) const;
  /// The nearest living enemy of `team` seen from `at` (fit ones first), else the mean of the
  /// enemy records' spots, else the point; on the navigation map once it is ready.
  glm::vec3 _dm_goal_at(int team, const glm::vec3& at) const;
  /// A new fighter of the slot's record at its respawn spot; the old body stays a corpse.
  void _respawn(int slot);
  /// The slot's own spot when safe and free, else its team's spot farthest from the enemy.
  glm::vec3 _spawn_spot(int slot) const;
  /// Clears the oldest corpses down to the most kept.
  void _trim_corpses();
  /// Frees a corpse with its unclaimed guns, and lets go of whatever pointed at it.
  void _clear_corpse(ActiveRagdoll* corpse);
  const std::array<int, 2>& score() const { return _score; }
  /// Sets both scores (the probe's fixtures); refused outside 0..DM_SCORE.
  bool set_score(int red, int blue);
  /// Per slot: s since its death was counted (-1: alive or not yet counted), s down while alive.
  const std::vector<double>& dead_t() const { return _dead_t; }
  const std::vector<double>& down_t() const { return _down_t; }
  /// The kept corpses, oldest first (a freed one reads as null).
  std::vector<ActiveRagdoll*> corpses() const;
  /// The gun remembered for a fighter, or null.
  WeaponPickup* remembered_gun(const ActiveRagdoll* r) const;
  /// The status line of a deathmatch: the player's countdown, or the score that wins.
  std::string dm_status() const;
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
  // ---- following ----
  /// Follows `fighter` over his right shoulder (none: nothing).
  void _follow(ActiveRagdoll* fighter);
  /// Back to the free camera, turned as the camera was.
  void _unfollow();
  /// Follows the next (+1) or previous (-1) living fighter of the list, wrapping.
  void _follow_next(int step);
  /// The fighter followed, or null.
  ActiveRagdoll* follow() const;
  float orbit_dist() const { return _orbit_dist; }
  /// The wheel: the orbit distance times 0.88 (up) or 1.12 (down), within its range.
  void wheel(bool up);
  // ---- the end on screen ----
  /// The win plate gives way to the won note; inside a fighter play goes on.
  void _keep_watching();
  /// END BATTLE: the view leaves the player and the results show.
  void _show_results();
  /// The results screen's buttons.
  void _rematch();
  void _new_setup();
  void _main_menu();
  /// The fight HUD's parts (null before the battle enters).
  Control* fight_hud() const { return _hud; }
  Label* team_label(int team) const { return _team_labels[size_t(team == 1)]; }
  Label* clock() const { return _clock; }
  CaptureBar* capture_bar() const { return _bar; }
  Label* status_line() const { return _status; }
  Label* won_note() const { return _won_note; }
  Control* win_plate() const { return _win_plate; }
  Label* win_title() const { return _win_title; }
  Label* win_reason() const { return _win_reason; }
  Control* results() const { return _over; }
  Label* results_title() const { return _over_title; }
  /// A button of the win plate or the results screen by its text, or null.
  Button* end_button(const std::string& text) const;
  Control* info_panel() const { return _info_panel; }
  Label* info() const { return _info; }
  /// The clock's text: the time left of a point battle (not below 0), or a deathmatch's time.
  static std::string clock_text(float fight_t, bool deathmatch);
  /// The status line of a point battle.
  static std::string status_text(float control, const std::array<int, 2>& on_point);
  /// The status line written into `buf` (at least `STATUS_ROOM` chars); `buf`, or a constant line.
  static const char* status_line(char* buf, float control, const std::array<int, 2>& on_point);
  static constexpr size_t STATUS_ROOM = 96;
  /// The info panel's lines for a fighter.
  static std::string info_text(const ActiveRagdoll& fighter);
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
  /// The fighter in the player's hands, or null.
  const ActiveRagdoll* _yours() const;
  /// The slot of a fighter, or -1.
  int _slot_of(const ActiveRagdoll* r) const;
  /// The world's navigation map once it has been synced, else null.
  const NavMap* _nav() const;
  /// Whether a corpse is the player's own body that the view still shows.
  bool _shown_body(const ActiveRagdoll* r) const;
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
  /// The keys while the player is inside a fighter.
  void _key_playing(InputEvent& event);
  /// A key that works in every phase and view (X, T, F3, F5, F11, H); whether it was one.
  bool _common_key(Key key);
  void _end_drag();
  void _follow_camera(float real_dt);
  void _into_his_eyes();
  Player* _player() const;
  /// The follow camera's pivot: the followed pelvis between ticks, raised.
  glm::vec3 _pivot(const ActiveRagdoll& r) const;
  /// The free yaw and pitch of a camera's forward.
  void _aim_free_camera(const glm::vec3& forward);
  void _build_hud();
  void _build_plate();
  void _build_results();
  void _build_info();
  void _update_hud();
  void _update_info();
  void _show_end();
  /// The help line: its text, and whether it sits over the setup's free part, at the centre or
  /// raised for play.
  void _set_help(const std::string& text);
  void _place_help();
  std::string _phase_help() const;
  std::unique_ptr<Button> _button(const std::string& text, std::function<void()> on_press) const;
  bool _screen_ray(const glm::vec2& at, glm::vec3& from, glm::vec3& dir) const;
  void _show_log();
  /// Gives a label a text only when it differs from what it shows: the readouts are written
  /// every frame, and a label copies every text it is given.
  static void _show_text(Label& label, std::string_view text);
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
  /// s; summed in double: 50400 float ticks of a whole battle would run about 10 ticks late.
  double _fight_t = 0.0;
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
  // Following and playing.
  Handle<ActiveRagdoll> _followed;
  float _follow_yaw = 0.0f;
  float _orbit_yaw = 0.0f;
  float _orbit_pitch = ORBIT_PITCH_START;
  float _orbit_dist = ORBIT_DIST_START;
  int _you_slot = -1;
  float _you_out_t = 0.0f;
  // The end.
  int _winner = -1;
  std::string _reason;
  // The fight HUD, the plate, the results and the info panel.
  Control* _hud = nullptr;
  std::array<Label*, 2> _team_labels{};
  Label* _clock = nullptr;
  CaptureBar* _bar = nullptr;
  Label* _status = nullptr;
  Label* _won_note = nullptr;
  Control* _win_plate = nullptr;
  Label* _win_title = nullptr;
  Label* _win_reason = nullptr;
  ColorRect* _dim = nullptr;
  Control* _over = nullptr;
  Label* _over_title = nullptr;
  Label* _over_reason = nullptr;
  Control* _info_panel = nullptr;
  Label* _info = nullptr;
  std::vector<Button*> _end_buttons;
  /// A fighter is followed (his handle may have gone since).
  bool _following = false;
  // The squad director.
  std::unordered_map<ObjectId, int> _half;
  std::array<int, 2> _moving{0, 0};
  std::array<float, 2> _moving_t{0.0f, 0.0f};
  std::array<Handle<ActiveRagdoll>, 2> _flanker;
  std::array<std::optional<glm::vec3>, 2> _flank_at;
  // Per-second scratch of the director, kept so that it allocates nothing once warm.
  std::vector<ActiveRagdoll*> _members, _rest, _seen;
  // The deathmatch.
  std::array<int, 2> _score{0, 0};
  /// Sums of tick lengths, in double so that 600 ticks make 5 s to the last digit that matters.
  std::vector<double> _dead_t, _down_t;
  std::vector<Handle<ActiveRagdoll>> _corpses;
  std::unordered_map<ObjectId, Handle<WeaponPickup>> _guns;
};
