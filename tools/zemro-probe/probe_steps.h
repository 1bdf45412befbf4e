#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/core/calibers.h"
#include "game/core/gun_build.h"
#include "game/health/ragdoll_physiology.h"
#include "game/modes/sandbox_setup.h"
#include "probe_arm_poses.h"
#include "probe_arm_rig.h"
#include "probe_battle.h"
#include "probe_blade.h"
#include "probe_arm_bench.h"
#include "probe_pose_rig.h"
#include "probe_cover.h"
#include "probe_editor.h"
#include "probe_lan.h"
#include "probe_lan_page.h"
#include "probe_maps.h"
#include "probe_menu.h"
#include "probe_mind.h"
#include "probe_night.h"
#include "probe_overlay.h"
#include "probe_player.h"
#include "probe_player_body.h"
#include "probe_player_combat.h"
#include "probe_touch.h"

class ProbeSession;
class StepReader;

/// The step table of a probe script: one record per step kind, each with its own reader (which
/// checks the step's fields before anything runs) and its own handler (which acts on the running
/// session). A new kind is a record with `read` and `run`, one alternative in `Args` and one row
/// in `table()`.
class ProbeSteps {
 public:
  /// The longest single wait: one simulated day (s). A longer one is a typo, not a run.
  static constexpr double MAX_WAIT_S = 86400.0;
  /// The strongest push (N s): far above any blow of the game, far below what turns a body's
  /// velocities into infinities.
  static constexpr float MAX_IMPULSE = 10000.0f;
  /// How far from the origin a spawn or a goal may lie on each axis (m).
  static constexpr float MAX_COORD_M = 10000.0f;
  /// The bodies a script may spawn unless it says otherwise: the most a sandbox session holds.
  static constexpr int DEFAULT_MAX_BODIES = SandboxSetup::MAX_COUNT;
  /// The most a script may raise that to with "max_bodies": every body costs some hundred KiB
  /// and its share of every tick, and ten thousand ran for hours in gigabytes.
  static constexpr int MAX_BODIES_LIMIT = 200;
  /// The largest wound rate a step may open (ml/s): the whole blood of a body in one second.
  static constexpr float MAX_WOUND_RATE = RagdollPhysiology::BLOOD_MAX;
  /// The most wheel notches and drag pixels one bench step may give.
  static constexpr int MAX_WHEEL_NOTCHES = 100;
  static constexpr float MAX_DRAG_PX = 10000.0f;

  /// What the readers know of the steps before the one they read.
  struct ReadContext {
    std::set<std::string> names;    ///< every body an earlier step spawned
    std::set<std::string> objects;  ///< every box and gun an earlier step made, and "player" once placed
    std::set<std::string> peers;    ///< every wire peer an earlier step made
    int bodies = 0;                 ///< bodies the spawn steps so far make
    int max_bodies = DEFAULT_MAX_BODIES;
  };

  /// {"spawn": {"as": name, "pos": [x, y, z], "yaw": rad = 0, "geared": bool = false,
  /// "kit": a kit record such as {"vest": true}, "team": -1 | 0 | 1 = -1, "target": "player" |
  /// null = "player"}}
  struct Spawn {
    std::string as;
    glm::vec3 pos{0.0f};
    float yaw = 0.0f;
    bool geared = false;
    /// A body of the player's kind, which the player may take over.
    bool player_body = false;
    /// -1 (no team), 0 or 1; set as the body enters, with its team eye (its shirt keeps its own
    /// colour).
    int team = -1;
    /// Watches the player (as every spawned body does), or nothing.
    bool target_player = true;
    nlohmann::json kit;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Spawn& out);
    void run(ProbeSession& s) const;
  };
  /// {"sample": {"who": name or [names], "every": s, "parts": [part names]}}: samples now and then every `every`
  /// seconds (0: once, now; "frame": after every frame); a later sample step for the same body
  /// replaces its rhythm. The name "player" samples the player.
  struct Sample {
    std::vector<std::string> who;
    double every = 0.0;       ///< below 0: every frame
    bool arena_guns = false;  ///< "arena_guns": true samples the arena's own guns too, by node name
    std::vector<int> parts;   ///< "parts": [names]: a spawned body's parts printed under "parts"
    static std::string read(const nlohmann::json& v, ReadContext& cx, Sample& out);
    void run(ProbeSession& s) const;
  };
  /// {"goal": {"who": name, "pos": [x, y, z], "speed": m/s = 0.9, "stop": m = 0.5}}
  struct Goal {
    std::string who;
    glm::vec3 pos{0.0f};
    float speed = 0.9f;
    float stop = 0.5f;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Goal& out);
    void run(ProbeSession& s) const;
  };
  /// {"wait": s}: runs the session for that much game time.
  struct Wait {
    double seconds = 0.0;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Wait& out);
    void run(ProbeSession& s) const;
  };
  /// {"shove_off": {"who": name, "dir": [x, 0, z]}}: the ragdoll's own blow along a horizontal
  /// direction (taken as a unit vector).
  struct ShoveOff {
    std::string who;
    glm::vec3 dir{0.0f};
    static std::string read(const nlohmann::json& v, ReadContext& cx, ShoveOff& out);
    void run(ProbeSession& s) const;
  };
  /// {"push": {"who": name, "part": part name, "impulse": [x, y, z]}}: a raw impulse (N s) at
  /// the part's centre of mass.
  struct Push {
    std::string who;
    int part = 0;
    glm::vec3 impulse{0.0f};
    static std::string read(const nlohmann::json& v, ReadContext& cx, Push& out);
    void run(ProbeSession& s) const;
  };
  /// {"set": {"who": name, "field": name, "value": v}}: writes one of the fields of
  /// `BodyFields`; a per-side field takes {"r": v, "l": v} (either side alone too).
  struct Set {
    std::string who;
    std::string field;
    nlohmann::json value;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Set& out);
    void run(ProbeSession& s) const;
  };
  /// {"face": {"who": name, "yaw": rad}}: the heading the body keeps (0 faces -Z).
  struct Face {
    std::string who;
    float yaw = 0.0f;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Face& out);
    void run(ProbeSession& s) const;
  };

  /// {"wound": {"who": name, "part": part name, "rate": ml/s, "arterial": false, "at": [0, 0, 0],
  /// "normal": [0, 0, -1]}}: opens a wound as a round does, at a point and outward normal in the
  /// part's frame.
  struct Wound {
    std::string who;
    int part = 0;
    float rate = 0.0f;
    bool arterial = false;
    glm::vec3 at{0.0f};
    glm::vec3 normal{0.0f, 0.0f, -1.0f};
    static std::string read(const nlohmann::json& v, ReadContext& cx, Wound& out);
    void run(ProbeSession& s) const;
  };
  /// {"organs": {"who": name}}: prints {"t", "organs": {"who", "hp": {organ id: hp}}}.
  struct Organs {
    std::string who;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Organs& out);
    void run(ProbeSession& s) const;
  };

  /// {"shoot": {"who": name, "part": part name, "cal": "9mm", "at": [0, 0, 0], "dir": [x, y, z],
  /// "local": true, "point": [x, y, z], "normal": [x, y, z]}}: without "point" a ray from
  /// `at` - dir x 1 m along dir on the ragdoll layer hands the first part it meets to
  /// `bullet_hit`; with "point" and "normal" the round hits exactly there. With "local" every
  /// vector is in the part's frame. Prints {"t", "shot": {"who", "part", "exited", "pos", "pen"}}.
  struct Shoot {
    std::string who;
    int part = 0;
    std::string cal = "9mm";
    glm::vec3 at{0.0f};
    glm::vec3 dir{0.0f};
    bool local = true;
    bool has_point = false;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    static std::string read(const nlohmann::json& v, ReadContext& cx, Shoot& out);
    void run(ProbeSession& s) const;
  };
  /// {"blade": {"who", "part", "at": [0, 0, 0], "dir", "plane", "normal": -dir, "local": true}}:
  /// the katana at a point of a part. Prints {"t", "blade": {"who", "part", "result", "spawned"}}.
  struct Blade {
    std::string who;
    int part = 0;
    glm::vec3 at{0.0f};
    glm::vec3 dir{0.0f};
    glm::vec3 plane{0.0f};
    bool has_normal = false;
    glm::vec3 normal{0.0f};
    bool local = true;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Blade& out);
    void run(ProbeSession& s) const;
  };
  /// {"blow": {"who", "part", "impulse": [x, y, z], "at": [0, 0, 0]}}: a kick (N s) at a point in
  /// the part's frame.
  struct Blow {
    std::string who;
    int part = 0;
    glm::vec3 impulse{0.0f};
    glm::vec3 at{0.0f};
    static std::string read(const nlohmann::json& v, ReadContext& cx, Blow& out);
    void run(ProbeSession& s) const;
  };
  /// {"blast": {"who": name or [names], "origin": [x, y, z], "k": 0..1, "tear": 1}}: an
  /// explosion reaching each of the bodies with strength k.
  struct Blast {
    std::vector<std::string> who;
    glm::vec3 origin{0.0f};
    float k = 0.0f;
    float tear = 1.0f;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Blast& out);
    void run(ProbeSession& s) const;
  };

  /// {"tear": {"who": name, "part": part name, "amount": tissue >= 0, "from": [x, y, z]}}: tears
  /// a part as a round or a blast does; "from" (a world point, optional) is where the force came
  /// from and lets the part shred. Prints {"t", "tear": {"who", "part", "integrity", "stage"}}.
  struct Tear {
    std::string who;
    int part = 0;
    float amount = 0.0f;
    bool has_from = false;
    glm::vec3 from{0.0f};
    static std::string read(const nlohmann::json& v, ReadContext& cx, Tear& out);
    void run(ProbeSession& s) const;
  };

  /// {"gun_info": {"gun": index or name, "build": {slot: id} or [[slot, id], ...] = {},
  /// "hands": false, "clash": {"slot": slot, "id": id}}}: prints what the game makes of a gun
  /// with that build (its record, problems, model, frame and slot points); a build the gun
  /// cannot take is printed with its problems, as the gun as it comes.
  struct GunInfo {
    int gun = 0;
    GunBuild build;
    bool hands = false;
    bool ask_clash = false;
    std::string clash_slot;
    std::string clash_id;
    static std::string read(const nlohmann::json& v, ReadContext& cx, GunInfo& out);
    void run(ProbeSession& s) const;
  };

  /// {"store": "load" | "read" | {"save_preset": {"gun": name, "name": text, "build": build}}
  /// | {"delete_preset": {"gun": name, "name": text}}}: acts on the workbench's store and
  /// prints its result, the player's six builds and every preset.
  struct Store {
    enum class Op { LOAD, READ, SAVE_PRESET, DELETE_PRESET };
    Op op = Op::READ;
    std::string gun;
    std::string name;
    GunBuild build;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Store& out);
    void run(ProbeSession& s) const;
  };
  /// {"bench": "read" | "cancel" | {"open": gun} | {"pick": {"slot": slot, "id": id}}
  /// | {"save_as": text} | {"load_preset": name} | {"delete": name}}: drives the session's
  /// workbench and prints what its column shows.
  struct Bench {
    enum class Op {
      READ,
      CANCEL,
      OPEN,
      PICK,
      SAVE_AS,
      LOAD_PRESET,
      DELETE,
      APPLY,
      AS_IT_COMES,
      TAB,
      CARD,
      CARD_RIGHT,
      POPUP,
      DRAG,
      WHEEL,
      KEY
    };
    Op op = Op::READ;
    int gun = 0;       ///< the gun of "open", the tab of "tab", the notches of "wheel"
    std::string slot;  ///< the slot of "pick", "card" and "card_right"
    /// The part id, the typed name, the preset's name, or the key's name.
    std::string text;
    float dx = 0, dy = 0;  ///< the motion of "drag"
    static std::string read(const nlohmann::json& v, ReadContext& cx, Bench& out);
    void run(ProbeSession& s) const;
  };

  /// {"gib": {"at": [x, y, z], "size": [x, y, z] = 0.1 each, "vel": [x, y, z] = 0, "count": n = 1,
  /// "kept": false}}: box-chunk gibs of plain skin and flesh (no bone) in the arena, laid 0.15 m
  /// apart along +x from `at`, each flying at `vel`.
  struct MakeGib {
    glm::vec3 at{0.0f};
    glm::vec3 size{0.1f};
    glm::vec3 vel{0.0f};
    int count = 1;
    bool kept = false;
    static std::string read(const nlohmann::json& v, ReadContext& cx, MakeGib& out);
    void run(ProbeSession& s) const;
  };
  /// {"gibs": {}}: prints {"gibs": {"loose", "vanishing", "kept"}}, the gibs of the session.
  struct CountGibs {
    static std::string read(const nlohmann::json& v, ReadContext& cx, CountGibs& out);
    void run(ProbeSession& s) const;
  };
  /// {"spray": {"origin": [x, y, z], "dir": [x, y, z], "count": n, "speed": m/s, "spread": 0.3,
  /// "size": 0.02, "real": true}}: flying blood drops.
  struct Spray {
    glm::vec3 origin{0.0f};
    glm::vec3 dir{0.0f};
    int count = 0;
    float speed = 0.0f;
    float spread = 0.3f;
    float size = 0.02f;
    bool real = true;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Spray& out);
    void run(ProbeSession& s) const;
  };
  /// {"splat": {"pos": [x, y, z], "normal": [0, 1, 0], "size": m, "dir": [0, 0, 0]}}: a blood
  /// splat on whatever lies there.
  struct Splat {
    glm::vec3 pos{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float size = 0.0f;
    glm::vec3 dir{0.0f};
    static std::string read(const nlohmann::json& v, ReadContext& cx, Splat& out);
    void run(ProbeSession& s) const;
  };
  /// {"blood_clear": {"keep_living": true}}: removes the blood marks (with `keep_living`, not
  /// those on living bodies).
  struct BloodClear {
    bool keep_living = true;
    static std::string read(const nlohmann::json& v, ReadContext& cx, BloodClear& out);
    void run(ProbeSession& s) const;
  };
  /// {"blood_stats": {"list": false}}: prints {"blood": {"drops", "decals", "kinds"}}, with
  /// `list` every decal's kind, position, size, alpha and foot level too.
  struct BloodStats {
    bool list = false;
    static std::string read(const nlohmann::json& v, ReadContext& cx, BloodStats& out);
    void run(ProbeSession& s) const;
  };
  /// {"chart": {"who": name, "every": s = 0}}: shows that body on the HUD's body chart and
  /// prints {"t", "chart": {"who", "shown": {part: k}, "flash": {part: f}}} now and then every
  /// `every` seconds (0: once).
  struct Chart {
    std::string who;
    double every = 0.0;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Chart& out);
    void run(ProbeSession& s) const;
  };
  /// {"time_scale": {"scale": k}}: the session's time scale (1 normal, 0.25 slow motion).
  struct TimeScale {
    double scale = 1.0;
    static std::string read(const nlohmann::json& v, ReadContext& cx, TimeScale& out);
    void run(ProbeSession& s) const;
  };

  /// {"pour": {"at": [x, y, z], "ml": ml, "radius": 0.05}}: blood poured into the floor film
  /// through the blood service; prints {"t", "pour": accepted}.
  struct Pour {
    glm::vec3 at{0.0f};
    float ml = 0.0f;
    float radius = 0.05f;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Pour& out);
    void run(ProbeSession& s) const;
  };
  /// {"film": {"at": [x, y, z]}}: prints {"t", "film": {"n", "origin", "ready", "ground",
  /// "depth_mm", "total_ml"}}, the film's grid, whether it runs, the floor height and depth of
  /// the cell under `at` and the blood in the whole film (read back without advancing time).
  struct Film {
    glm::vec3 at{0.0f};
    static std::string read(const nlohmann::json& v, ReadContext& cx, Film& out);
    void run(ProbeSession& s) const;
  };
  /// {"katana_info": {"z": [model z, ...] = []}}: prints the katana mesh's pieces and surfaces
  /// (triangles each) and the blade's `yc` and `w_blade_at` at each z.
  struct KatanaInfo {
    std::vector<float> z;
    static std::string read(const nlohmann::json& v, ReadContext& cx, KatanaInfo& out);
    void run(ProbeSession& s) const;
  };
  /// {"props": {"mesh": name}}: prints a night prop's mesh: its surfaces (finish and
  /// triangles), its box, a hash of its vertex data and whether an earlier request got the
  /// same object.
  struct Props {
    std::string mesh;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Props& out);
    void run(ProbeSession& s) const;
  };
  /// {"arsenal": "open" | "close" | "read" | {"select": i} | {"select_melee": i}
  /// | {"modify": i}}: drives the session's weapon chooser and prints its tiles and the
  /// player's weapon in hand.
  struct ArsenalStep {
    enum class Op { OPEN, CLOSE, READ, SELECT, SELECT_MELEE, MODIFY };
    Op op = Op::READ;
    int index = 0;
    static std::string read(const nlohmann::json& v, ReadContext& cx, ArsenalStep& out);
    void run(ProbeSession& s) const;
  };
  /// {"wielder": {"as": name, "pos": eye [x, y, z], "yaw": 0, "pitch": 0, "arms": false}}: a
  /// camera that holds a posed katana, ticked every tick; it prints its swings' events and
  /// answers "sample" with its katana's state.
  struct Wielder {
    std::string as;
    glm::vec3 pos{0.0f};
    float yaw = 0.0f;
    float pitch = 0.0f;
    bool arms = false;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Wielder& out);
    void run(ProbeSession& s) const;
  };
  /// {"swing": {"who": wielder, "kind": "side" | "over"}}: the wielder's katana attacks.
  struct Swing {
    std::string who;
    std::string kind;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Swing& out);
    void run(ProbeSession& s) const;
  };
  /// A probe wielder's sample (false when `name` is none).
  static bool sample_wielder(ProbeSession& s, const std::string& name);
  /// {"throw": {"as": name, "kind": "grenade" | "c4", "pos": [x, y, z], "vel": [x, y, z],
  /// "spin": [0, 0, 0], "thrower_eye": [x, y, z]}}: a live charge in the arena, known as `as`
  /// from then on (the "sample" step takes it); with "thrower_eye" the player threw it from
  /// there. Its explosion prints {"t", "blast": {"as", "kind", "center", "caught", "pushed",
  /// "fragments", "scorch", "heard"}}.
  struct Throw {
    std::string as;
    bool c4 = false;
    glm::vec3 pos{0.0f};
    glm::vec3 vel{0.0f};
    glm::vec3 spin{0.0f};
    bool has_eye = false;
    glm::vec3 eye{0.0f};
    static std::string read(const nlohmann::json& v, ReadContext& cx, Throw& out);
    void run(ProbeSession& s) const;
  };
  /// {"plant": {"as": name, "from": [x, y, z], "dir": [x, y, z]}}: the player's C4 from an eye
  /// at `from` looking along `dir`: stuck where a 2.5 m ray meets something, else thrown.
  struct Plant {
    std::string as;
    glm::vec3 from{0.0f};
    glm::vec3 dir{0.0f};
    static std::string read(const nlohmann::json& v, ReadContext& cx, Plant& out);
    void run(ProbeSession& s) const;
  };

  /// {"joints": {"who": name}}: prints {"t", "joints": {"who", "gap": {part: m}, "severed": [part],
  /// "lowest", "farthest", "gibs", "gibs_lowest", "gibs_farthest", "gibs_farthest_at"}}: how far each joined
  /// part's joint anchor has come apart from its parent's, and where the parts and the loose gibs are (lowest
  /// height; farthest out: the largest |x| or |z|, the arena being a square about the origin).
  struct Joints {
    std::string who;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Joints& out);
    void run(ProbeSession& s) const;
  };

  /// What the blood service holds now: live drops, live decals and their count per kind.
  static nlohmann::ordered_json blood_record(bool list);

  /// The calibre of that name, null for none.
  static const CaliberRecord* caliber(std::string_view name);
  /// A gun given by index or by name; -1 and a recorded problem for anything else.
  static bool read_gun(StepReader& r, const nlohmann::json& v, const char* key, int& out);
  /// A build as an object of texts or a list of [slot, id] pairs (which keeps their order), of
  /// no more entries than a gun has slots.
  static bool read_build(StepReader& r, const nlohmann::json& v, GunBuild& out);
  /// A build as `read_build` takes it that also suits the gun (`Guns::check`): no unknown slot
  /// or part, no parts that exclude each other. Checked only once the gun is known (`gun` >= 0).
  static bool read_fitted_build(StepReader& r, const nlohmann::json& v, int gun, GunBuild& out);

  /// {"box": {"as", "pos", "size", "yaw": 0, "mass": 0}}: static structure (the world layer) at
  /// mass 0, else a loose prop of that mass (the props layer).
  struct Box {
    std::string as;
    glm::vec3 pos{0.0f};
    glm::vec3 size{1.0f};
    float yaw = 0.0f;
    float mass = 0.0f;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Box& out);
    void run(ProbeSession& s) const;
  };
  /// {"gun": {"as", "gun", "build": {}, "pos", "yaw": 0, "side": false, "held_by": name}}: a
  /// world gun lying loose at `pos` (on its side as the arena lays them with "side"), or frozen
  /// at that ragdoll's right hand and held by it.
  struct Gun {
    std::string as;
    int gun = 0;
    GunBuild build;
    glm::vec3 pos{0.0f};
    float yaw = 0.0f;
    bool side = false;
    std::string held_by;
    static std::string read(const nlohmann::json& v, ReadContext& cx, Gun& out);
    void run(ProbeSession& s) const;
  };
  /// {"fire": {"gun", "build": {}, "from", "at": point | {"who"} | {"who", "part"}, or "dir",
  /// "shooter": "npc" | "player", "spread": 0, "exclude": [names]}}: one bullet ray per pellet
  /// and its tracer from `from`; prints {"t", "fire": {"gun", "pellets": [{"pos", "killed",
  /// "ragdoll", "player", "steps": [...]}]}}.
  struct Fire {
    int gun = 0;
    GunBuild build;
    glm::vec3 from{0.0f};
    bool has_dir = false;
    glm::vec3 dir{0.0f};
    glm::vec3 at{0.0f};
    std::string at_who;  ///< aims at a named object's origin (or its part) instead of `at`
    bool at_ragdoll = false;
    int at_part = -1;
    bool player = false;  ///< the player's mask instead of a ragdoll's (which meets the player too)
    float spread = 0.0f;  ///< times the record's spread
    std::vector<std::string> exclude;
    std::vector<std::string> exclude_ragdolls;  ///< those of `exclude` that are ragdolls
    static std::string read(const nlohmann::json& v, ReadContext& cx, Fire& out);
    void run(ProbeSession& s) const;
  };
  using Args = std::variant<
      Spawn, Sample, Goal, Wait, ShoveOff, Push, Set, Face, Wound, Organs, GunInfo, Store, Bench, MakeGib,
      CountGibs, Spray, Splat, BloodClear, BloodStats, Shoot, Blade, Blow, Blast, Chart, TimeScale, Box, Gun,
      Fire, Tear, Pour, Film, ProbePlayer::PlacePlayer, ProbePlayer::Look, ProbePlayer::Hold,
      ProbePlayer::Release, ProbePlayer::Tap, ProbePlayer::Click, ProbePlayer::Pointer, KatanaInfo, Props,
      Wielder, Swing, Throw, Plant, Joints, ArsenalStep, ProbePlayerCombat::SetPlayer,
      ProbePlayerCombat::Zones, ProbePlayerBody::Possess, ProbeTouch::Touch, ProbeTouch::TouchDrag,
      ProbeTouch::TouchEditor, ProbeTouch::TouchLayoutStep, ProbeTouch::BattleTouchStep, ProbeTouch::Actions, ProbePlayerBody::ReleaseBody,
      ProbePlayerBody::ArmsView, ProbeCover::CoverBox, ProbeCover::Query, ProbeCover::Queries,
      ProbeMaps::Maps, ProbeMaps::LevelStep, ProbeLan::Status, ProbeLan::Listen, ProbeLan::Leave,
      ProbeLan::Peer, ProbeLan::PeerSend, ProbeLan::PeerRaw, ProbeLan::PeerClose, ProbeLan::PeerLog,
      ProbeLan::Entities, ProbeLan::PeerInput, ProbeLan::Respawn, ProbeLan::PeerStream,
      ProbeLan::Copies, ProbeEditor::EditorStep, ProbeEditor::PressStep, ProbeMenu::Ui, ProbeLanPage::Step, ProbeArmPoses::ArmPoseStep,
      ProbeArmPoses::ArmPresetsStep, ProbeArmRig::ArmRigStep, ProbeBlade::Spawner,
      ProbePoseRig::PoseRigStep, ProbePoseRig::KeyStep, ProbePoseRig::CalibrateStep, ProbeBattle::Step,
      ProbeNight::Free, ProbeNight::Night, ProbeArmBench::Step, ProbeMind::PlayerFire, ProbeMind::HeardShot,
      ProbeMind::NearMiss, ProbeMind::Point, ProbeMind::Drop, ProbeMind::OrderStep, ProbeMind::ObjectiveStep,
      ProbeOverlay::Overlay>;

  struct Step;

  /// One row of the table.
  struct Kind {
    const char* name;
    std::string (*read)(const nlohmann::json& v, ReadContext& cx, Args& out);
    void (*run)(ProbeSession& s, const Args& args);
  };

  static const std::vector<Kind>& table();
  /// The row of a kind's name, null for a kind the table does not hold.
  static const Kind* find(std::string_view name);
  /// Reads one entry of "steps" (an object with exactly one key, the kind); "" when it is sound.
  static std::string read(const nlohmann::json& entry, int index, ReadContext& cx, Step& out);
  static void run(ProbeSession& s, const Step& step);
  /// The kinds in table order, for messages.
  static std::string kind_names();

 private:
  template <class T>
  static Kind row(const char* name) {
    return {name,
            [](const nlohmann::json& v, ReadContext& cx, Args& out) {
              T t;
              std::string problem = T::read(v, cx, t);
              out = std::move(t);
              return problem;
            },
            [](ProbeSession& s, const Args& args) { std::get<T>(args).run(s); }};
  }
};

/// One step of a script, as read (defined here, where its records are complete types).
struct ProbeSteps::Step {
  int index = 0;     ///< its place in "steps", from 0
  std::string kind;  ///< the table's name of it
  Args args;
};
