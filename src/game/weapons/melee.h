#pragma once
#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "game/core/layers.h"
#include "game/weapons/melee_wielder.h"
#include "platform/math/transform3d.h"
#include "platform/random/rng.h"
#include "platform/scene/handle.h"

class Material;
class MeshInstance3D;
class PhysicsBody;
class RigidBody;
class SpatialNode;
struct RayHit;

/// The katana of one wielder: its pose clock, the two swings as keyed poses in the wielder's
/// camera space, the attack queue, the recoil when the blade is stopped, the blade sweep that
/// hands each cut to its receiver, and the blood on the blade and its trail. A plain object
/// owned by its wielder: the wielder calls `physics` every physics tick, `pose` to place the
/// katana and `trail` every frame.
class Melee {
 public:
  /// The swings; "" (none), "side" and "over" as text.
  enum class Swing { NONE, SIDE, OVER };
  /// Easing of the segment that ends at a key.
  enum class Ease { OUT, LIN, IO };
  /// One key of a swing: time from its start (s), the grip point (model z = `HILT_MID`) in camera
  /// space, where the blade points (model -Z) and where the edge faces (model -Y; unset means
  /// the swing's axis crossed with the blade direction).
  struct SwingKey {
    float time;
    glm::vec3 hilt;
    glm::vec3 blade;
    glm::vec3 edge;
    bool has_edge;
    Ease ease;
  };
  /// A swing: its axis, its keys after the implicit rest key (the last one returns to rest),
  /// the cut window [from, to] (s) and when its sound plays.
  struct SwingRecord {
    glm::vec3 axis;
    std::array<SwingKey, 5> keys;
    glm::vec2 cut;
    float sound_at;
    float end() const { return keys.back().time; }
  };
  struct WeaponRow {
    const char* name;
    const char* kind;
  };
  /// A point of the trail: age (s), the inner and the tip point in the trail node's frame.
  struct TrailPoint {
    float age;
    glm::vec3 inner;
    glm::vec3 tip;
  };
  static constexpr int BLOOD_BINS = 24;
  using Bins = std::array<float, BLOOD_BINS>;

  /// Melee weapons by melee index; the name names the model's root node.
  static constexpr std::array<WeaponRow, 1> WEAPONS{{{"Katana", "blade"}}};
  /// Model z (m) of the grip point that a pose's hilt point places.
  static constexpr float HILT_MID = 0.155f;
  /// The rest pose in camera space: hilt point, blade direction, edge direction.
  static constexpr std::array<glm::vec3, 3> IDLE{
      {{0.03f, -0.25f, -0.4f}, {0.02f, 0.72f, -0.69f}, {-0.6f, -0.3f, -0.75f}}};
  /// The rest hilt point with the first-person arms.
  static constexpr glm::vec3 IDLE_ARMS{0.19f, -0.21f, -0.38f};
  static constexpr int SAMPLES = 9;
  static constexpr int SUBSTEPS = 3;
  /// Layers the blade rays see: world, player capsule, ragdoll parts, props.
  static constexpr uint32_t MASK = Layers::WORLD | Layers::PLAYER | Layers::RAGDOLL | Layers::PROPS;
  static constexpr float HITSTOP = 0.06f;      ///< s the swing clock stands still after a cut of flesh
  static constexpr float HELD_LAG = 0.12f;     ///< s added to the cut window of a held katana
  static constexpr float BUMP = 4.0f;          ///< impulse per kg given to a loose body
  static constexpr float BUMP_KG = 20.0f;      ///< mass above which that impulse stops growing
  static constexpr float BOUNCE = 0.45f;       ///< s of recoil after the blade is stopped
  static constexpr float BOUNCE_BACK = 0.06f;  ///< m the blade is thrown back
  /// Share of the recovery, counted back from the swing's end, in which an attack is queued.
  static constexpr float QUEUE = 0.5f;
  /// s of slack in the clock's comparisons: a time that falls on a tick boundary (0.8 s is tick
  /// 96) counts as reached in that tick although the summed tick lengths round a little short.
  static constexpr float CLOCK_EPS = 1e-5f;
  /// Model z (m) of the right and the left hand on the grip.
  static constexpr std::array<float, 2> HILT_HANDS{0.07f, 0.24f};

  static constexpr float TRAIL_FROM = -0.2f;  ///< model z of the trail's inner edge
  static constexpr float TRAIL_T = 0.09f;     ///< s a trail point lives
  static constexpr float TRAIL_A = 0.55f;     ///< alpha of the newest point at the tip
  static constexpr glm::vec3 TRAIL_COLOR{0.55f, 0.6f, 0.72f};
  /// Model z of the first and the last blood bin; the last lies 1 cm beyond the tip.
  static constexpr std::array<float, 2> BLOOD_Z{-0.03f, -0.69f};
  static constexpr float BLOOD_HIT = 0.55f;     ///< blood a strike adds at its own point
  static constexpr float BLOOD_SPREAD = 0.08f;  ///< m, deviation of that blood along the blade
  static constexpr float BLOOD_DRY = 50.0f;     ///< s, time constant of drying
  static constexpr float BLOOD_DRIP = 2.0f;     ///< s, time constant of the drip urge
  static constexpr float BLOOD_DRIPS = 7.0f;    ///< drops per second at full urge

  /// The two swings, "side" then "over".
  static const std::array<SwingRecord, 2> SWINGS;
  static const SwingRecord& record(Swing kind);
  static std::string_view swing_name(Swing kind);
  /// "side" or "over"; NONE for any other text.
  static Swing swing_named(std::string_view name);

  explicit Melee(MeleeWielder& wielder);
  ~Melee();
  Melee(const Melee&) = delete;
  Melee& operator=(const Melee&) = delete;

  /// The katana model of melee index `i`: a root named for the weapon with its mesh as "Model";
  /// with hands also the hidden grip box "Hilt" (metadata "blocks") and the two "Hand" markers
  /// (metadata "hands", right first).
  static std::unique_ptr<SpatialNode> build_model(int i, bool with_hands = false);
  /// The katana placed by a hilt point, a blade direction and an edge direction.
  static Transform3D frame(const glm::vec3& hilt, const glm::vec3& blade, const glm::vec3& edge);
  static Transform3D idle(const glm::vec3& hilt = IDLE[0]);
  /// The katana at time `s` of a swing that starts from and returns to `rest_at`.
  static Transform3D pose_at(Swing kind, float s, const glm::vec3& rest_at = IDLE[0]);
  /// Model z of blade sample k (0 at the guard end, 8 at the tip).
  static float sample_z(int k);

  /// Starts the swing, queues it, or ignores it (NONE is always ignored).
  void attack(Swing kind);
  /// One physics tick (s).
  void physics(float delta);
  /// Where the katana is now in camera space; `ahead` is the time since the last tick (s).
  Transform3D pose(float ahead = 0.0f) const;
  /// A swing or a recoil runs.
  bool busy() const;
  /// Drops the swing, the queue, the recoil, the hit-stop and the trail points.
  void reset();

  /// Once per frame: `xf` is the model's transform in the camera's frame, `delta` the frame time.
  void trail(const Transform3D& xf, float delta);
  /// A new, empty trail node "BladeTrail".
  static std::unique_ptr<MeshInstance3D> trail_mesh();
  /// Ages the points, adds one while cutting (none for a non-finite `xf`), redraws `mi`.
  static void trail_step(MeshInstance3D& mi, std::vector<TrailPoint>& pts, const Transform3D& xf, float delta,
                         bool cutting);
  /// Blood at model z with strength k.
  void bloody(float z, float k = 1.0f);
  /// Wipes the blade.
  void clean();
  /// Redraws the blood overlay on the current model.
  void _show_blood();
  /// The wetness after `delta` s of drying.
  static Bins dried(const Bins& wet, float delta);
  /// Puts the blood overlay on a katana model and fills it; arrays of another length than 24
  /// read as zeros, values are clamped to 0..1. Gives the overlay material (made when `mat` is null).
  static std::shared_ptr<Material> show_blood_on(SpatialNode* model, std::shared_ptr<Material> mat,
                                                 std::span<const float> amount, std::span<const float> wet);
  /// Model z of blood bin i.
  static float bin_z(int i);

  // Readable state.
  MeleeWielder& player;
  /// The katana model; made, replaced and parented by the wielder.
  Handle<SpatialNode> model;
  /// The physical katana the wielder's hands hold, or none.
  Handle<RigidBody> held;
  /// Index into `WEAPONS`.
  int index = 0;
  /// The rest hilt point (`IDLE_ARMS` while the first-person arms show).
  glm::vec3 rest = IDLE[0];
  Swing swing = Swing::NONE;
  /// s since the swing started, hit-stops excluded.
  float t = 0.0f;
  Bins blood{};
  Bins blood_wet{};
  /// The drip urge 0..1.
  float _drip = 0.0f;

 private:
  void _start(Swing kind);
  void _report(MeleeWielder::SwingEvent event, TraceResult::What what = TraceResult::What::STATIC,
               const std::string& name = "", int part = -1, float z = 0.0f) const;
  /// Sweeps the blade over swing times a..b; true when it was stopped.
  bool _sweep(float a, float b);
  /// The rays of one sweep step to `pts`; true when the blade was stopped.
  bool _rays(const std::array<glm::vec3, SAMPLES>& pts, const glm::vec3& plane);
  /// One body the blade met; true when it stops the blade.
  bool _strike(const RayHit& hit, const glm::vec3& dir, const glm::vec3& plane, float z);
  void _bounce_off(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& dir, bool wall);
  void _blood_tick(float delta);
  void _drop();
  void _announce_blood();
  Transform3D _cam_xf() const;

  float _stop = 0.0f;  ///< s of hit-stop left
  Swing _queued = Swing::NONE;
  /// The blade's sample points (world) after the last sweep step; empty at a swing's start.
  std::vector<glm::vec3> _prev;
  std::vector<Handle<PhysicsBody>> _struck;
  float _bounce = -1.0f;  ///< the recoil clock (s), -1 when none
  Transform3D _bounce_from;
  Rng _rng;
  Handle<MeshInstance3D> _trail;
  std::vector<TrailPoint> _trail_pts;
  std::shared_ptr<Material> _blood_mat;
  // Per-tick scratch, kept to allocate nothing while sweeping.
  std::vector<const PhysicsBody*> _own;
  std::vector<const PhysicsBody*> _exclude;
};
