#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/lan/lan_controller.h"
#include "game/lan/lan_entity.h"
#include "game/lan/lan_fx_stream.h"
#include "game/lan/lan_player_state.h"
#include "game/lan/lan_snapshot_chunk.h"
#include "game/lan/lan_spawn_record.h"
#include "game/player/remote_input.h"
#include "platform/physics/physics_query.h"
#include "platform/random/rng.h"
#include "platform/scene/handle.h"
#include "platform/scene/signal.h"

class ActiveRagdoll;
struct LanSlowState;
class Label3D;
class Player;
class SpatialNode;

/// The host's match node: the host's simulation is the only one, so every player of the match
/// (the host's own, and one full `Player` for every remote peer), every bot, gun and corpse
/// lives here. It seats players, turns the remotes' input frames into their input records,
/// gives each life its loadout, brings the dead back at a fresh spot, keeps the bots at their
/// number and on their targets, clears old corpses and loose guns, and keeps the players list.
///
/// The rules run in the 120 Hz tick (`lan_host.cpp`, `lan_host_bots.cpp`, `lan_host_spots.cpp`,
/// `lan_host_cleanup.cpp`); the name tags follow their players every frame. A remote's frame is
/// checked whole before it becomes his input (`lan_host_input.cpp`): a frame that breaks a rule
/// is dropped and counted, never trusted.
class LanHost : public LanController {
 public:
  /// s a killed bot is replaced after it left the bot list.
  static constexpr double BOT_BACK = 4.0;
  /// s a corpse may lie before it is removed.
  static constexpr double CORPSE_T = 30.0;
  /// At most this many corpses lie about (the players' current corpses not counted).
  static constexpr size_t CORPSES = 8;
  /// s a gun must have lain loose before it may be removed.
  static constexpr double LOOSE_GUN_T = 45.0;
  /// Loose guns are removed only while there are more than this many.
  static constexpr size_t LOOSE_GUNS = 14;
  /// m: a spawn spot's starting clearance from players (and, at night, bots).
  static constexpr float SPAWN_CLEAR = 9.0f;
  /// Attempts at a spot on the navigation map; the clearance shrinks over `SPAWN_SHRINK`
  /// attempts, so the last of the 60 still asks for about 2.4 m.
  static constexpr int SPAWN_TRIES = 60;
  static constexpr float SPAWN_SHRINK = 80.0f;
  /// m: at night only the cemetery's ground level is a spot; graves and walls stand higher.
  static constexpr float NIGHT_SPOT_MAX_Y = 0.3f;
  /// The standing capsule a spot must leave free (m): radius, height, its centre above the
  /// point; and how far the spot is raised so the feet do not start in the floor.
  static constexpr float SPOT_RADIUS = 0.35f;
  static constexpr float SPOT_HEIGHT = 1.7f;
  static constexpr float SPOT_CENTRE_UP = 1.0f;
  static constexpr float SPOT_RAISE = 0.05f;
  /// s between two target choices of the bots.
  static constexpr double RETARGET = 0.75;
  /// m added to the distance of a player the bot cannot see.
  static constexpr float UNSEEN_PENALTY = 1000.0f;
  /// s a life must have lasted before a voluntary respawn.
  static constexpr double RESPAWN_CD = 30.0;
  /// Frag grenades and C4 charges a life.
  static constexpr int GRENADES = 1;
  static constexpr int C4S = 1;
  /// s between two slow steps: the players list, and the slow state to the peers.
  static constexpr double SLOW_EVERY = 0.5;
  /// A bot's coin flips for the newer look of its vest and helmet.
  static constexpr float NEW_LOOK_CHANCE = 0.5f;
  /// The bots' belt ("belt" 1 of a kit: the full one).
  static constexpr int BOT_BELT = 1;

  // The name tag over a remote player.
  static constexpr int TAG_FONT = 40;
  static constexpr float TAG_PIXEL = 0.004f;
  static constexpr int TAG_OUTLINE = 10;
  /// How far the tag's colour is lightened toward white.
  static constexpr float TAG_LIGHTEN = 0.3f;
  /// m above the head.
  static constexpr float TAG_UP = 0.42f;

  // An input frame: its entries, the held actions by bit, the tap actions by counter.
  static constexpr size_t FRAME_ENTRIES = 14;
  static constexpr std::array<const char*, 5> HELD_ACTIONS{"fire", "aim", "sprint", "crouch", "grab"};
  static constexpr std::array<const char*, 8> TAP_ACTIONS{"fire", "jump", "reload",   "grenade",
                                                          "c4",   "kick", "weapon_1", "weapon_2"};
  /// The largest counter an input frame may carry: beyond it a double no longer holds every
  /// whole number, so two different counters could read as one.
  static constexpr double MAX_COUNTER = 9007199254740992.0;  // 2^53

  // What the user reads.
  static constexpr const char* TITLE = "LAN  \xC2\xB7  %s  \xC2\xB7  HOST%s";
  static constexpr const char* NIGHT_SUFFIX = "  \xC2\xB7  HALLOWEEN";
  static constexpr const char* UP_LINE = "%s's game is up on the LAN";
  static constexpr const char* JOINED_LINE = "%s joined the game";
  static constexpr const char* LEFT_LINE = "%s left the game";
  static constexpr const char* REMOTE_NAME = "Player_%d";

  /// A seated player: its peer id, and whether it was dead at the previous tick.
  struct Seat {
    int peer = 0;
    Handle<Player> player;
    bool was_dead = false;
  };
  /// One entry of the players list: name, colour id, dead, is the host.
  struct ListEntry {
    std::string name;
    int color = 0;
    bool dead = false;
    bool host = false;
  };

  explicit LanHost(ModeHost* host);
  ~LanHost() override;

  // For the pause menu.
  /// s until the host's own player may respawn: 0 now, infinite while it is dead or missing.
  float respawn_wait() const override;
  /// Asks `respawn` for the host's own player (peer 1).
  void request_respawn() override;

  // Match traffic from the session.
  /// Seats a ready peer: a new `Player` of its own, its events, its name tag.
  void add_remote(int peer) override;
  /// A peer left: its katana, body and `Player` go; a gun it held and its corpse stay.
  void remove_remote(int peer) override;
  /// A checked frame becomes the player's input record; a bad one is dropped and counted.
  void on_input(int peer, const nlohmann::json& frame) override;
  /// A voluntary respawn; nothing while the wait runs, while dead or for no seated player.
  void respawn(int peer) override;

  /// s before the player may respawn on request: infinite when missing, freed or dead, else
  /// the larger of 0 and `RESPAWN_CD` less the time its life has lasted.
  double wait_of(const Player* p) const;
  /// The players list text of the HUD: "PLAYERS %d", then a line per entry.
  static std::string _players_text(const std::vector<ListEntry>& entries);
  /// A frame of a remote as its input record, or none when it breaks the frame's rules: at
  /// least 14 entries; 0 to 3 finite numbers; 4 a whole number (bits above the fifth ignored);
  /// 5 to 12 whole numbers within 2^53; 13 a flag, 0 or 1. The move is clamped to -1..1 per
  /// axis, the yaw wrapped into (-pi, pi], the pitch clamped to 1.5 rad either way.
  static std::optional<RemoteInput> read_frame(const nlohmann::json& frame);

  // Readouts (tests and the probe).
  /// The seated players by peer id, the host's own (1) first.
  const std::vector<Seat>& players() const { return _players; }
  Player* player_of(int peer) const;
  /// The living bots.
  const std::vector<Handle<ActiveRagdoll>>& bots() const { return _bots; }
  /// True once the navigation map is ready and the bots are spawned.
  bool started() const { return _started; }
  /// s since the match node entered the scene (the sum of its physics steps).
  double match_time() const { return _match_time; }
  /// Frames dropped for breaking the frame's rules.
  uint64_t bad_frames() const { return _bad_frames; }
  /// The players list as it stands.
  std::vector<ListEntry> list_entries() const;
  /// The name tag over a remote player, or null.
  Label3D* tag_of(const Player* p) const;
  /// A spawn spot: clear of the living players (and, with `clear_of_bots`, of the living
  /// bots), free for a standing body, on the walk map; an arena spawn point when none is found.
  glm::vec3 spawn_spot(bool clear_of_bots);

  /// A bot came (event "spawn") or left the bot list (event "gone"): the bot (null when it
  /// was freed) and where it stood.
  Signal<const std::string&, const ActiveRagdoll*, const glm::vec3&> bot_event;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void tick(double dt) override;
  void frame_update(double dt) override;

 private:
  struct Countdown {
    double left = 0.0;
  };
  struct Timed {
    Handle<Node> node;
    double t = 0.0;
  };

  // Seating and lives (lan_host.cpp).
  void _seat(Player* p, int peer, const std::string& name, int color);
  void _new_life(Player* p);
  void _bind_events(Player* p, int peer);
  void _make_tag(Player* p, int color);
  void _deaths_and_returns();
  void _update_list();
  /// The players list, then (with a ready peer) the slow state to every ready peer.
  void _slow_step();
  Seat* _seat_of(const Player* p);
  void _send_event(int peer, const std::string& kind, const nlohmann::json& args);
  void _send_log(const std::string& line);
  bool _night_spots() const;

  // Bots and their targets (lan_host_bots.cpp).
  void _spawn_bot();
  void _bots_step(double dt);
  void _retarget();
  /// The player a bot should walk to, or none.
  SpatialNode* _target_for(const ActiveRagdoll& bot) const;

  // Spawn spots (lan_host_spots.cpp).
  std::optional<glm::vec3> _try_spot(const glm::vec3& p, int attempt, bool clear_of_bots);
  glm::vec3 _arena_spawn_point();

  // Clean-up (lan_host_cleanup.cpp).
  void _clean_corpses(double dt);
  void _clean_guns(double dt);
  bool _is_current_corpse(const ActiveRagdoll* r) const;

  std::vector<Seat> _players;
  std::vector<Handle<ActiveRagdoll>> _bots;
  std::vector<Countdown> _bot_back;
  std::vector<Timed> _dead_times;
  std::vector<Timed> _loose_times;
  std::vector<std::pair<Handle<Player>, Handle<Label3D>>> _tags;
  double _retarget_t = 0.0;
  double _slow_t = 0.0;
  bool _started = false;
  bool _entered = false;
  bool _halloween = false;
  double _match_time = 0.0;
  uint64_t _ticks = 0;
  uint64_t _bad_frames = 0;
  Rng _rng;
  // Scratch of the clean-up and the spot test, reused.
  std::vector<Timed*> _order;
  std::vector<ShapeHit> _spot_hits;

  // Replication
 public:
  /// Physics ticks between snapshots: 40 snapshots a second at 120 ticks a second (a client
  /// derives its snapshot interval from it).
  static constexpr uint32_t SNAP_TICKS = 3;

  /// Registers `node` as an entity of `type` under the next id (never reused in a match); the
  /// node keeps the id as its "net_id" metadata.
  LanEntity& register_entity(Node* node, LanEntityType type);
  /// Registers a seated player as "pl" (seating calls it).
  void register_player(Player* player);
  /// The own state of the player seated under `peer` as its peer hears it, or none.
  std::optional<LanPlayerState> player_state(int peer) const;
  /// The slow state as it would be sent now.
  LanSlowState slow_state() const;

  /// The catch-up of a newly seated peer: one `_s_spawn` with a fresh record of every alive
  /// entity already spawned, in id order, then the event "level" with the index of every alive
  /// arena body.
  void catch_up(int peer);

  /// The registry in id order.
  const std::vector<LanEntity>& entities() const { return _entities; }
  /// The entity of a node (by its "net_id"), or null.
  const LanEntity* entity_of(const Node* node) const;
  /// Physics ticks since the node entered the scene: every chunk's first four bytes.
  uint32_t net_tick() const { return _net_tick; }
  /// Snapshots taken so far (the first is number 1).
  uint64_t snapshots() const { return _snapshots; }

 private:
  /// Watches the scene for nodes entering, registers the arena's rigid bodies as "lvl" in child
  /// order.
  void _replication_enter();
  void _on_node_added(Node* node);
  void _register_arena();
  /// The tick's count, at its start: also while the match waits.
  void _count_net_tick() { ++_net_tick; }
  /// The snapshot step, on every tick that is a multiple of `SNAP_TICKS` once the match runs.
  void _replicate();
  void _snapshot();
  /// Drops the entities no longer alive (their ids despawned when they had been spawned) and
  /// builds the spawn records of those not spawned yet, into `_spawns`.
  void _sweep_registry();
  /// The seated players with their peer ids, in seating order.
  std::vector<LanSpawnRecord::Seat> _seats() const;
  /// The peer, when a player is seated under its id, gets its own player's state.
  void _send_player_state(int peer);
  /// The entity id of a live node (its "net_id"), 0 for none.
  static uint32_t _id_of(const Node* node);

  std::vector<LanEntity> _entities;
  uint32_t _next_id = 1;
  uint32_t _net_tick = 0;
  uint64_t _snapshots = 0;
  uint64_t _watching = 0;  ///< the node watcher's connection, 0 when none
  nlohmann::json _spawns = nlohmann::json::array();
  std::vector<uint32_t> _despawns;
  LanSnapshotChunk _chunks;

  // Effect stream
 public:
  /// The effects of the current interval, before the next snapshot sends them.
  const LanFxStream& fx() const { return _fx; }

 private:
  /// Installs the effect hook (lan_host_fx.cpp); removes it again only while it is still ours.
  void _fx_enter();
  void _fx_leave();
  /// The interval's effects as `_s_fx` slices; with no peer to send them to they are dropped.
  std::vector<nlohmann::json> _fx_slices(bool any_peer);
  bool _record_cut(uint32_t piece, nlohmann::json cut);

  LanFxStream _fx{[this](uint32_t piece, nlohmann::json cut) { return _record_cut(piece, std::move(cut)); }};
};
