#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/lan/lan_controller.h"
#include "game/lan/lan_entity_ref.h"
#include "game/lan/lan_entity_type.h"
#include "game/lan/lan_fx_entry.h"
#include "game/lan/lan_host.h"
#include "game/lan/lan_input_frame.h"
#include "game/lan/lan_katana_copy.h"
#include "game/lan/lan_player_state.h"
#include "game/lan/lan_snapshot_chunk.h"
#include "platform/scene/handle.h"
#include "platform/scene/spatial_node.h"

class Label3D;
class LanPuppet;
class Material;
class Player;
class RigidBody;

/// The client's match node. A client simulates nothing: every body it shows is a frozen copy of
/// one of the host's entities, built from its spawn record and placed from the host's snapshots
/// a small adaptive delay behind the host's time, interpolated between them. The own player is
/// a view only: the camera sits in the head the host reports, the capsule where the host has
/// it. The client's own input goes to the host as one frame a physics tick.
///
/// Entering and the input frames live in `lan_client.cpp`; the copies, their spawn records and
/// their removal in `lan_client_copies.cpp`; the chunks, the time base, the delay and the
/// placing in `lan_client_place.cpp`.
///
/// Nothing the host sends is trusted: a spawn record that breaks its type's rules gives no
/// copy, a block with a number that is not finite or a position beyond `FAR` is skipped, and
/// each refusal is counted.
class LanClient : public LanController {
 public:
  /// Seconds of a respawn wait not known yet: the host tells it with the player state.
  static constexpr float UNKNOWN_WAIT = 999.0f;

  // The render delay (s) and how it follows the measured lateness.
  static constexpr double DELAY_MIN = 0.075;
  static constexpr double DELAY_MAX = 0.25;
  /// Added to the measured need.
  static constexpr double DELAY_MARGIN = 0.012;
  /// s of delay gained per second while it rises, and lost per second while it falls: a
  /// late burst is covered at once, a quiet spell gives the time back slowly.
  static constexpr double DELAY_UP = 0.35;
  static constexpr double DELAY_DOWN = 0.02;
  /// The delay and its target before the first measure.
  static constexpr double DELAY_START = 0.1;
  /// s between two target computations.
  static constexpr double DELAY_EVERY = 0.25;
  /// Age of the lateness samples that count (s), and the share they must cover.
  static constexpr double LATE_WINDOW = 4.0;
  static constexpr double LATE_SHARE = 0.98;
  /// A frame this long (s) or longer took the time itself: the chunks behind it are not late.
  static constexpr double SLOW_FRAME = 0.05;
  /// Longest extrapolation beyond the newest sample (s).
  static constexpr double EXTRAP = 0.05;
  /// Samples kept per entity.
  static constexpr size_t KEEP = 12;
  /// How far the time offset relaxes per received chunk (s).
  static constexpr double OFFSET_EASE = 0.0005;
  /// A sample this close to the newest host time (s) is the newest snapshot's.
  static constexpr double NEWEST_EPS = 0.001;
  /// Smallest gaps between two samples (s) the blends divide by.
  static constexpr double EXTRAP_GAP_MIN = 0.001;
  static constexpr double LERP_GAP_MIN = 0.0001;
  /// Snapshot intervals of silence after which a moving entity gets a hold sample.
  static constexpr double HOLD_AFTER = 3.0;
  /// The host's rate when the game record has none (ticks a second).
  static constexpr int DEFAULT_RATE = 120;

  // What a host may send.
  /// m from the origin: anything farther is no place in an arena.
  static constexpr float FAR = 10000.0f;
  /// Copies at most; records beyond are dropped.
  static constexpr size_t MAX_COPIES = 4096;
  /// A ragdoll's part names at most.
  static constexpr size_t MAX_NAMES = 16;
  /// A piece's look box: each side within these (m), its centre within `BOX_CENTER` of its origin.
  static constexpr float BOX_MIN = 0.02f;
  static constexpr float BOX_MAX = 4.0f;
  static constexpr float BOX_CENTER = 4.0f;
  static constexpr float BOX_ROUGHNESS = 0.6f;
  /// Gun kinds and katana models a copy may be.
  static constexpr int MAX_KIND = 5;
  static constexpr int MAX_MELEE = 0;
  /// A player's name on its tag (characters).
  static constexpr size_t NAME_CHARS = 16;

  // What an effect may ask for.
  /// dB and pitch factor of a sound.
  static constexpr float SFX_DB_MIN = -80.0f;
  static constexpr float SFX_DB_MAX = 24.0f;
  static constexpr float SFX_PITCH_MIN = 0.25f;
  static constexpr float SFX_PITCH_MAX = 4.0f;
  /// The host's decal ids kept mapped before those of vanished decals are forgotten.
  static constexpr size_t DECALS_KEPT = 400;

  // The faces of a replayed cut: albedo and roughness of flesh and bone.
  static constexpr glm::vec3 FLESH_COLOR{0.45f, 0.04f, 0.05f};
  static constexpr float FLESH_ROUGHNESS = 0.35f;
  static constexpr glm::vec3 BONE_COLOR{0.93f, 0.89f, 0.8f};
  static constexpr float BONE_ROUGHNESS = 0.5f;

  // The name tag over another player.
  static constexpr int TAG_FONT = 40;
  static constexpr float TAG_PIXEL = 0.004f;
  static constexpr int TAG_OUTLINE = 10;
  /// How far the tag's colour is lightened toward white.
  static constexpr float TAG_LIGHTEN = 0.3f;
  /// m above the head.
  static constexpr float TAG_UP = 0.42f;

  /// The HUD's subtitle: the game's name and the night's mark.
  static constexpr const char* TITLE = "LAN  \xC2\xB7  %s%s";
  static constexpr const char* NIGHT_SUFFIX = "  \xC2\xB7  HALLOWEEN";

  /// One sample of an entity: the host time (s; minus infinity for the spawn sample), seven
  /// numbers a body and the visibility mask.
  struct Sample {
    double t = 0.0;
    std::vector<float> xf;
    uint32_t mask = 0;
    bool is_spawn() const { return t == -std::numeric_limits<double>::infinity(); }
  };
  /// The client's side of one of the host's entities.
  struct Entity {
    LanEntityType type = LanEntityType::BOX;
    Handle<Node> node;
    /// The nodes placed from the transforms, in the host's body order (null: an empty place).
    std::vector<Handle<SpatialNode>> bodies;
    /// Oldest first, at most `KEEP`.
    std::vector<Sample> samples;
    /// "pl": the player's peer id.
    int peer = -1;
    /// "pl": false while the player is dead.
    bool alive = true;
    /// "pl": the tag over another player.
    Handle<Label3D> tag;
    /// "kat": its trail and blade blood.
    std::unique_ptr<LanKatanaCopy> katana;
    /// "box": its meshes came from replaying its cut.
    bool cut = false;
  };
  /// What was refused: spawn records that break their rules, records beyond `MAX_COPIES`,
  /// blocks with a number that is no place, chunks too short to read.
  struct Refused {
    uint64_t records = 0;
    uint64_t over_limit = 0;
    uint64_t blocks = 0;
    uint64_t chunks = 0;
    /// Effect entries that are not of their kind's shape, or beyond `FX_ENTRIES` a call.
    uint64_t effects = 0;
  };

  explicit LanClient(ModeHost* host);
  ~LanClient() override;

  /// A host's log line is cut to this many characters (it reaches the HUD's log).
  static constexpr size_t LOG_CHARS = 160;

  /// What of the host's own-state, slow-state and event calls was refused: whole player states,
  /// slow-state entries, and events of an unknown kind or with bad arguments.
  struct RefusedState {
    uint64_t states = 0;
    uint64_t slow = 0;
    uint64_t events = 0;
  };

  /// The last player state's "cw" (`UNKNOWN_WAIT` before the first).
  float respawn_wait() const override;
  /// Sends `_c_respawn` to the host.
  void request_respawn() override;

  // The host's streams.
  void on_spawn(const nlohmann::json& records) override;
  void on_despawn(const nlohmann::json& ids) override;
  void on_snap(const std::vector<uint8_t>& bytes) override;
  /// The own player's state (lan_client_state.cpp).
  void on_me(const nlohmann::json& state) override;
  /// The puppets' state and readout, the katanas' blood, the players list and the name tags.
  void on_slow(const nlohmann::json& state) override;
  /// "log", "hit", "hurt", "fired", "level"; any other kind is refused.
  void on_event(const std::string& kind, const nlohmann::json& args) override;
  /// Replays the host's effects entry by entry through the services that made them.
  void on_fx(const nlohmann::json& entries) override;

  /// The client's clock (s): the steady microsecond clock, or what `set_clock` gave.
  static double now();
  /// Replaces the clock for every client (tests and the probe run it on game time); an empty
  /// function restores the steady clock.
  static void set_clock(std::function<double()> now_s);

  /// Places every copy for the clock's `now` (once a frame, before the other nodes).
  void place(double now_s);

  // Readouts (tests, the probe and the HUD).
  const std::map<uint32_t, Entity>& entities() const { return _entities; }
  const Entity* entity(uint32_t id) const;
  /// The render delay (s) and where it heads.
  double delay() const { return _delay; }
  double target_delay() const { return _target; }
  /// Host time minus local time (s); infinite before the first chunk.
  double offset() const { return _offset; }
  /// The host time shown by the last placing (s); minus infinity before it.
  double shown_time() const { return _rt; }
  /// The last placing showed a time later than the newest chunk.
  bool starving() const { return _starving; }
  /// Placings so far, and how many of them starved.
  uint64_t placings() const { return _placings; }
  uint64_t starved() const { return _starved; }
  double newest_time() const { return _newest; }
  /// The host's ticks a second.
  int rate() const { return _rate; }
  /// The id of the own player's entity, 0 while none.
  uint32_t own_entity() const { return _own; }
  /// The frame sent at the last physics tick.
  const LanInputFrame::Entries& last_frame() const { return _last_frame; }
  const Refused& refused() const { return _refused; }
  const RefusedState& refused_state() const { return _refused_state; }
  /// The newest player state, none before the first.
  const std::optional<LanPlayerState>& last_state() const { return _last_state; }
  /// The puppets whose head is hidden from the own camera (the own body and corpse).
  const std::vector<uint32_t>& hidden_heads() const { return _hidden_heads; }
  /// The indices of the arena's rigid bodies still there (their child order at entering).
  std::vector<int> arena_left() const;
  /// Lateness samples kept now.
  size_t lateness_samples() const { return _late.size(); }
  /// Effect entries replayed, and those skipped for a body that did not resolve.
  uint64_t effects_replayed() const { return _fx_replayed; }
  uint64_t effects_skipped() const { return _fx_skipped; }
  /// The node a reference names here: none for the world (`world` true) or for a body the
  /// client has no copy of (`world` false).
  SpatialNode* resolve(const LanEntityRef& ref, bool& world) const;

 protected:
  void on_enter_tree() override;
  void tick(double dt) override;
  void frame_update(double dt) override;

 private:
  struct Late {
    double at = 0.0;
    double late = 0.0;
  };

  // Entering and input (lan_client.cpp).
  void _enter();
  void _setup_player(const nlohmann::json& game);
  void _freeze_arena();
  Player* _player() const;

  // Copies (lan_client_copies.cpp).
  void _spawn(const nlohmann::json& record);
  bool _build_copy(const nlohmann::json& record, LanEntityType type, Entity& e);
  void _forget(uint32_t id);
  Node* _root() const;

  // The own state, the slow state and events (lan_client_state.cpp).
  void _hide_own_heads(const LanPlayerState& s);
  void _take_own_bodies(const LanPlayerState& s);
  /// The puppet of entity `id`, or null.
  LanPuppet* _puppet(uint32_t id) const;
  void _mark_tags(const std::vector<LanHost::ListEntry>& players);
  void _free_arena_except(const std::vector<int64_t>& kept);
  bool _event_ok(const std::string& kind, const nlohmann::json& args) const;

  // Effects, katanas and cut pieces (lan_client_fx.cpp).
  enum class FxResult { REPLAYED, SKIPPED, REFUSED };
  FxResult _replay(const nlohmann::json& entry);
  FxResult _replay_marked(LanFxEntry::Kind kind, const nlohmann::json& e);
  FxResult _replay_other(LanFxEntry::Kind kind, const nlohmann::json& e);
  LanKatanaCopy* _katana(const nlohmann::json& id);
  /// The katana step of every frame, after the copies are placed.
  void _katana_step(double now_s);
  /// Cuts the cut body's copy into the piece `into` as the host did; false when it cannot.
  bool _replay_cut(const nlohmann::json& cut, RigidBody* into);

  // Chunks, time base, delay, placing (lan_client_place.cpp).
  void _take_block(const LanSnapshotChunk::Read& read, const LanSnapshotChunk::Block& block, double t);
  void _push(Entity& e, double t, std::span<const float> xf, uint32_t mask);
  void _adapt_delay(double frame_s);
  void _target_from_lateness();
  void _place_entity(Entity& e, double rt);
  void _blend(Entity& e, const Sample& a, const Sample& b, double k);
  void _place_own_and_tags();
  /// Snapshot interval of the host (s).
  double _interval() const;

  std::map<uint32_t, Entity> _entities;
  int _rate = DEFAULT_RATE;
  uint32_t _own = 0;
  int _own_peer = -1;
  LanInputFrame _input;
  LanInputFrame::Entries _last_frame;
  bool _entered = false;

  double _offset = std::numeric_limits<double>::infinity();
  double _newest = -std::numeric_limits<double>::infinity();
  double _delay = DELAY_START;
  double _target = DELAY_START;
  double _countdown = 0.0;
  std::vector<Late> _late;
  std::vector<double> _late_sorted;  // scratch of the percentile
  double _last_frame_at = -1.0;
  double _frame_s = 0.0;
  double _rt = -std::numeric_limits<double>::infinity();
  bool _starving = false;
  uint64_t _placings = 0;
  uint64_t _starved = 0;

  Refused _refused;
  RefusedState _refused_state;
  std::optional<LanPlayerState> _last_state;
  std::vector<uint32_t> _hidden_heads;
  /// The arena's rigid bodies in child order, as every machine builds them.
  std::vector<Handle<RigidBody>> _arena;
  LanSnapshotChunk::Read _read;  // reused for every chunk
  LanSnapshotChunk::Dropped _dropped;
  std::vector<float> _xf;  // scratch of one block

  uint64_t _fx_replayed = 0;
  uint64_t _fx_skipped = 0;
  /// The faces of replayed cuts, made on first use.
  std::shared_ptr<Material> _flesh;
  std::shared_ptr<Material> _bone;

  inline static std::function<double()> _clock;
};
