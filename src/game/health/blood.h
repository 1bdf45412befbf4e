#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <memory_resource>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/core/enum_names.h"
#include "game/core/layers.h"
#include "platform/math/basis.h"
#include "platform/physics/physics_query.h"
#include "platform/random/rng.h"
#include "platform/scene/handle.h"
#include "platform/scene/object.h"

class BloodBurst;
class BloodDecal;
class BloodFilm;
class BloodNode;
class Image;
class InstancedMesh;
class Material;
class Node;
class ProjectedDecal;
class RenderWorld;
class RigidBody;
class Scene;
class SpatialNode;

/// The one process-wide service for blood and impact marks. It keeps a fixed pool of flying
/// drops moved every physics tick, lays projected decals (splats, streaks, runs, pools, puddles,
/// wound marks, hand and foot prints, bullet holes, blast scorches), fires short particle bursts,
/// forwards floor blood into the current arena's film and wipes floor decals into it. What other
/// peers must see is announced through `net_fx` of `Game` as one of the sixteen `Effect`s, whose
/// argument order peers rely on; a client replays them through `replay`.
///
/// It outlives views and scenes: its drop mesh, decal root and bursts hang under a node of the
/// current scene's root, made anew when another scene becomes the main one.
class Blood {
 public:
  static constexpr int MAX_DROPS = 1200;
  /// Drop rays see the arena and loose props (`L_WORLD` | `L_PROPS`).
  static constexpr uint32_t DROP_MASK = Layers::WORLD | Layers::PROPS;
  static constexpr glm::vec3 BLOOD_COLOR{0.55f, 0.02f, 0.03f};
  /// Share of a landed drop's sphere volume that goes into the film.
  static constexpr float DROP_ML = 0.15f;
  /// Stretch time of a flying drop (s): stretch = speed x STREAK_T.
  static constexpr float STREAK_T = 1.0f / 60.0f;
  static constexpr float FLOOR_BIN = 0.5f;  ///< side of a floor-index bin (m)
  /// Blood a wiped decal gives to the film, ml per square metre (x width squared x alpha).
  static constexpr float DECAL_ML = 58.0f;
  /// Wetness levels of the foot-print textures, wettest first.
  static constexpr std::array<float, 4> FOOT_LEVELS{1.0f, 0.7f, 0.45f, 0.25f};
  static constexpr float DROP_LIFE_S = 4.0f;
  /// Marks kept ready once the floor first reaches its cap: a tick that lays more new marks than
  /// the last one let go of takes them from here, so a busier tick than any before does not build
  /// nodes in the middle of play (a crowd of forty lays up to a few dozen in one tick).
  static constexpr size_t SPARES_AT_CAP = 64;
  /// Fades kept ready in the scene from then on, for the same reason: each new mark starts one.
  static constexpr size_t FADES_AT_CAP = 128;
  static constexpr float MERGE_CELL = 0.09f;  ///< side of a splat-merging cell (m)
  /// m from the origin on each axis to which a position is clamped before it becomes a cell or
  /// bin index: far beyond any arena (the largest is some tens of metres across), well inside
  /// what the cells' 21-bit keys and the bins' integers hold.
  static constexpr float WORLD_HALF = 50000.0f;
  static constexpr glm::vec3 DROP_COLOR{0.42f, 0.0f, 0.02f};

  // What a peer's replayed effect may ask for at most (local effects stay well inside).
  static constexpr int REPLAY_MIST_MAX = 256;     ///< particles
  static constexpr float REPLAY_SIZE_MAX = 4.0f;  ///< m, every size, width and length
  static constexpr float REPLAY_POUR_MAX_ML = 500.0f;
  static constexpr float REPLAY_DT_MAX = 0.1f;  ///< s, of a smear

  /// What a decal of the service is (splats and pools have no kind text).
  enum class DecalKind { SPLAT, POOL, PUDDLE, WOUND, RUN, HAND, FOOT, HOLE, SCORCH };
  /// The "kind" text of a decal kind, "" for splats and pools.
  static const char* kind_name(DecalKind kind);

  /// One bloody hand print, kept so that the bodies that leave them can be watched.
  struct HandPrint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec3 up{0.0f};  ///< the print's fingers point this way
    bool left = false;
    float alpha = 1.0f;
    Handle<Object> carrier;  ///< what the print sticks to, or none
  };

  /// The generated textures, made once per run.
  struct Textures {
    std::array<std::shared_ptr<Image>, 3> round;
    std::array<std::shared_ptr<Image>, 3> streak;
    std::shared_ptr<Image> hole;  ///< also the scorch
    std::shared_ptr<Image> wound;
    std::array<std::shared_ptr<Image>, 3> run;
    std::array<std::shared_ptr<Image>, 2> hand;  ///< right, left
    std::array<std::shared_ptr<Image>, 2> sole;  ///< right, left: one float channel
    /// [right, left][level of FOOT_LEVELS]
    std::array<std::array<std::shared_ptr<Image>, 4>, 2> foot;
    std::shared_ptr<Image> soft_dot;
  };

  static Blood& get();
  Blood(const Blood&) = delete;
  Blood& operator=(const Blood&) = delete;

  // ------------------------------------------------------------------ operations
  /// Adds up to `count` flying drops from `origin` along `dir`.
  void spray(const glm::vec3& origin, const glm::vec3& dir, int count, float speed, float spread,
             float size = 0.02f, bool real = true, float jitter = 0.65f);
  /// One drop falling from a point.
  void drip(const glm::vec3& origin, float size = 0.015f);
  /// Blood into the floor film; false without a film that takes it (or below blood level "HIGH").
  bool pour(const glm::vec3& pos, float ml, float radius = 0.05f);
  /// A body part sliding through the film; when the film takes it, the floor decals along the
  /// segment are wiped into the film too.
  bool smear(RigidBody* body, const glm::vec3& a, const glm::vec3& e, float r, const glm::vec3& vel,
             float feed_ml, float dt);
  /// A film exists, blood is at "HIGH" and the film can run.
  bool has_film() const;
  void splat(const glm::vec3& pos, const glm::vec3& normal, float size,
             const glm::vec3& dir = glm::vec3(0.0f), Object* collider = nullptr);
  /// A round splat that grows to `final_size` over `time` s.
  void pool(const glm::vec3& pos, const glm::vec3& normal, float final_size, float time);
  /// A floor puddle; its decal (null without a scene).
  Object* puddle(const glm::vec3& pos, const glm::vec3& normal, float size);
  /// Sets a puddle's width and length; nothing for a freed decal.
  void grow_puddle(Object* decal, float size);
  /// A wound mark on a body.
  void wound(RigidBody* body, const glm::vec3& pos, const glm::vec3& normal, float size = 0.09f);
  /// A run of blood down a surface from `pos`, 0.02 m long at first; its decal.
  Object* run(Object* parent, const glm::vec3& pos, const glm::vec3& normal, const glm::vec3& down,
              float width, int layer = 1);
  /// Lays a run from its start down its downhill direction over `length` m; nothing for a
  /// freed decal.
  void set_run_length(Object* decal, float length);
  /// A print of a hand at a point of a surface, fingers toward `up`.
  void hand_print(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up, bool left,
                  float alpha = 1.0f, Object* carrier = nullptr);
  /// A foot print, toe toward `forward`, its texture by wetness 0..1.
  void foot_print(const glm::vec3& pos, const glm::vec3& normal, const glm::vec3& forward, bool left,
                  float wet);
  void bullet_hole(const glm::vec3& pos, const glm::vec3& normal, Object* collider);
  /// A blast scorch; its decal (null without a scene).
  Object* scorch(const glm::vec3& pos, const glm::vec3& normal, float size = 2.6f,
                 Object* collider = nullptr);
  /// A burst of blood mist.
  void mist(const glm::vec3& pos, const glm::vec3& dir, int amount = 24, float speed = 3.0f);
  /// A burst of sparks with dust.
  void sparks(const glm::vec3& pos, const glm::vec3& normal);
  /// Pours the flat floor decals that the segment a-b of radius r passes into the film and
  /// fades them out.
  void wipe(const glm::vec3& a, const glm::vec3& b, float r);
  /// Removes drops and decals and clears the film; with `keep_living` the marks on attached
  /// parts of living bodies stay.
  void clear(bool keep_living = true);

  /// The sixteen effects announced to peers, each under its name in `EFFECT_NAMES`.
  enum class Effect {
    SPRAY,
    POUR,
    SMEAR,
    SPLAT,
    POOL,
    PUDDLE,
    DSIZE,
    DLEN,
    WOUND,
    RUN,
    HAND,
    FOOT,
    HOLE,
    SCORCH,
    MIST,
    SPARKS
  };
  static constexpr std::array<std::string_view, 16> EFFECT_NAMES{
      "spray", "pour", "smear", "splat", "pool", "puddle", "dsize", "dlen",
      "wound", "run",  "hand",  "foot",  "hole", "scorch", "mist",  "sparks"};
  static constexpr std::string_view name_of(Effect e) { return enum_name(EFFECT_NAMES, e); }
  static constexpr std::optional<Effect> parse_effect(std::string_view text) {
    return enum_parse<Effect>(EFFECT_NAMES, text);
  }

  /// Replays an effect a host announced, with the host's arguments. Effects whose numbers are
  /// not finite or whose object no longer resolves are dropped (false); amounts and sizes are
  /// bounded. The host's decal ids map to this side's decals for "dsize" and "dlen".
  bool replay(Effect effect, const nlohmann::json& args);
  /// The same for an effect named as it arrived; a name outside `EFFECT_NAMES` is dropped.
  bool replay(std::string_view kind, const nlohmann::json& args);
  /// Forgets the host's decal ids whose decal no longer exists, once more than `above` are mapped.
  void forget_vanished_peer_decals(size_t above);
  /// The host's decal ids mapped to decals of this side.
  size_t peer_decal_count() const { return _peer_decals.size(); }

  /// Restarts the service's generator from `seed` (reproducible runs).
  void reseed(uint64_t seed) { _rng.set_seed(seed); }
  /// Moves the drops one physics tick of `dt` s (the service's node calls it).
  void step(float dt);

  // ------------------------------------------------------------------ state
  /// The current arena's film, or none; the film sets and resets it.
  Handle<BloodFilm> film;
  /// Live drops.
  int drop_count() const { return _count; }
  glm::vec3 drop_position(int i) const { return _pos[size_t(i)]; }
  glm::vec3 drop_velocity(int i) const { return _vel[size_t(i)]; }
  float drop_size(int i) const { return _size[size_t(i)]; }
  /// The tracked decals, oldest first (entries of freed decals included until they leave).
  const std::vector<Handle<ProjectedDecal>>& decals() const { return _decals; }
  /// The tracked decals that are still alive and not being freed.
  int live_decal_count() const;
  /// The kind text of one of the service's decals ("splat" for none).
  static std::string decal_kind(const ProjectedDecal& decal);
  /// Which foot-print level (index of FOOT_LEVELS) a decal shows, -1 for none.
  int foot_level_of(const ProjectedDecal& decal) const;
  /// The foot-print level a wetness takes.
  static int foot_level(float wet);
  const Textures& textures() const { return _tex; }
  /// Lists the decal images and the mist's texture with `world`, so that a renderer has them on
  /// the GPU before the first blood shows (the session calls it as it builds).
  void prepare_looks(RenderWorld& world) const;
  /// The node everything hangs under in the main scene (made on demand; null without a scene).
  SpatialNode* node();
  /// The parent of decals that belong to no rigid body (null without a scene).
  SpatialNode* decal_root();
  InstancedMesh* drop_mesh() const;
  /// Decals counted so far (never reset).
  uint64_t serial() const { return _serial; }

  /// An object as announced: {"id": [index, generation]}, null for none.
  static nlohmann::json object_arg(const Object* o);
  static nlohmann::json vec_arg(const glm::vec3& v) { return {v.x, v.y, v.z}; }

  /// Times `clear` ran, and with what, so the callers' behaviour can be checked.
  int clears = 0;
  bool last_keep_living = true;
  /// The latest hand prints (at most MAX_PRINTS), cleared with the marks.
  std::vector<HandPrint> prints;
  static constexpr size_t MAX_PRINTS = 256;

  // ------------------------------------------------------------------ helpers (public for tests)
  /// A frame whose y is `y` (unit): x = y cross z, z = normalize(reference cross y).
  static Basis _basis_from_y(const glm::vec3& y);
  /// The frame of a decal: y the normal, x the tangent without its normal part, or a random
  /// roll where that is shorter than 0.01.
  Basis _decal_basis(const glm::vec3& normal, const glm::vec3& tangent);
  /// Whether a decal sits on an attached part of a living ragdoll.
  static bool _is_on_living_ragdoll(const ProjectedDecal& decal);

 private:
  friend class BloodNode;
  Blood();

  // Announcing. `args` builds the effect's arguments only when a LAN hook listens, so a session
  // that shares nothing builds no JSON.
  template <class Args>
  static void _announce(Effect effect, Args&& args) {
    if (_announcing()) _send(effect, args());
  }
  static bool _announcing();
  static void _send(Effect effect, const nlohmann::json& args);

  // Drops.
  void _drop_into_film(const glm::vec3& point, const glm::vec3& normal, float size, const glm::vec3& vel,
                       PhysicsBody* collider);
  void _remove_drop(int i);
  void _draw_drop(int i, const glm::vec3& cam, bool has_cam);
  glm::vec3 _rand_unit();

  // Decals.
  BloodDecal* _make_decal(Node* parent, std::shared_ptr<Image> texture, const glm::vec3& size, uint32_t layer,
                          const Basis& basis, const glm::vec3& pos);
  void _splat(const glm::vec3& pos, const glm::vec3& normal, float size, const glm::vec3& dir,
              Object* collider);
  Object* _run(Object* parent, const glm::vec3& pos, const glm::vec3& normal, const glm::vec3& down,
               float width, int layer, bool announce);
  void _lay_run(BloodDecal& decal, float length);
  void _track(BloodDecal* decal);
  void _release_cell(BloodDecal& decal);
  /// Takes a decal the cap let go of out of use, to be stowed among the spares once the tick or
  /// frame ends (no tree is changed under a running walk).
  void _retire(BloodDecal& decal);
  /// Stows the decals let go of this tick, then keeps the marks and the scene's fades ready.
  void _stow_retired(Scene& scene);
  /// The parent for a decal on `collider`: the collider when it is a rigid body, else the root.
  Node* _parent_for(Object* collider);
  Basis _print_basis(const glm::vec3& normal, const glm::vec3& dir) const;
  static float _flat_dist(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b);
  void _fade_and_free(ProjectedDecal& decal, double seconds);
  /// Wipes the floor decals of one bin that the segment a-b of radius r passes at height `low`.
  void _wipe_bin(uint64_t bin, const glm::vec3& a, const glm::vec3& b, float r, float low, BloodFilm& film);
  /// Forgets everything that belonged to another scene.
  void _forget_scene();

  // Textures and bursts.
  void _make_textures();
  std::shared_ptr<Image> _make_splat(bool streak);
  std::shared_ptr<Image> _make_hole();
  std::shared_ptr<Image> _make_wound();
  std::shared_ptr<Image> _make_run();
  std::shared_ptr<Image> _make_hand(bool left);
  std::shared_ptr<Image> _make_sole(bool left);
  std::shared_ptr<Image> _print_of(const Image& sole, float level);
  std::shared_ptr<Image> _make_soft_dot();
  uint32_t _noise_seed() { return _rng.next_u32(); }
  void _add_burst(const glm::vec3& pos, int amount, float explosiveness, float lifetime, float quad,
                  const std::shared_ptr<Material>& material, const glm::vec3& dir, float spread,
                  float speed_min, float speed_max, const glm::vec3& gravity, float damping_min,
                  float damping_max, float scale_min, float scale_max, float scale_birth, float scale_death,
                  const glm::vec4& color_birth, const glm::vec4& color_death);
  struct KeptBurst;
  /// A retired burst under `n` to start again, or a new one added to it.
  KeptBurst& _next_burst(SpatialNode& n);
  /// Retires the bursts whose time is up.
  void _retire_bursts();

  Rng _rng;
  Textures _tex;
  std::shared_ptr<Material> _mist_material;
  std::shared_ptr<Material> _spark_material;

  // The drop pool: parallel arrays, live entries first.
  std::vector<glm::vec3> _pos;
  std::vector<glm::vec3> _vel;
  std::vector<float> _size;
  std::vector<float> _life;
  std::vector<uint8_t> _seen_only;
  std::vector<uint8_t> _fresh;
  int _count = 0;
  // Per-tick scratch, reused.
  std::vector<glm::vec3> _next;
  std::vector<RayQuery> _queries;
  std::vector<RayHit> _hits;

  Handle<BloodNode> _node;
  Handle<SpatialNode> _root;
  // Every burst made under the node, running or retired, and the game time (s) each running one
  // retires at: a burst lives its particles' lifetime and a grace after.
  struct KeptBurst {
    BloodBurst* burst;
    Handle<BloodBurst> alive;
    double retire_at_s;
    bool retired;
  };
  std::vector<KeptBurst> _bursts;
  Handle<InstancedMesh> _mesh;

  std::vector<Handle<ProjectedDecal>> _decals;  // oldest first
  std::vector<Handle<BloodDecal>> _retired;     // taken out of use, still in the tree
  std::vector<std::unique_ptr<Node>> _spare;    // out of the tree, each a BloodDecal
  bool _stow_queued = false;
  uint64_t _serial = 0;
  // Storage of the two tables below: what a table lets go of is reused by its next entry, so a
  // steady stream of marks allocates nothing once the tables have grown to the crowd's size.
  std::pmr::unsynchronized_pool_resource _table_pool;
  std::pmr::unordered_map<uint64_t, Handle<ProjectedDecal>> _cells{&_table_pool};
  std::pmr::unordered_map<uint64_t, std::pmr::vector<Handle<ProjectedDecal>>> _floor{&_table_pool};
  int64_t _net_serial = 0;
  /// A client's map from the host's decal ids to its own decals.
  std::unordered_map<int64_t, Handle<ProjectedDecal>> _peer_decals;
};
