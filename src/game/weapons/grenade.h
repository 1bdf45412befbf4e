#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "game/core/layers.h"
#include "game/weapons/blast_report.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/handle.h"
#include "platform/scene/signal.h"

class RagdollPhysiology;
class Image;
class RenderWorld;
class SpatialNode;

/// The thrown frag grenade: a small ball that bounces through the arena and explodes `FUSE`
/// seconds after it entered the world. The explosion pushes the loose bodies and ragdoll parts
/// the arena does not shield from it, blasts the ragdolls caught, sends fragments, draws its
/// flash, fireball and smoke, scorches the floor, shakes the players' view, leaves a danger zone,
/// tells every ragdoll it heard a blast (and those who saw the throw where the thrower stood)
/// and logs how many it caught. A member of the group "grenade" until it explodes.
class Grenade : public RigidBody {
 public:
  static constexpr float RADIUS = 7.0f;  ///< m, blast radius of the frag grenade
  static constexpr float FUSE = 3.0f;    ///< s from entering the world
  static constexpr int SHRAPNEL = 40;    ///< fragments per explosion

  // The body.
  static constexpr float MASS = 0.45f;  ///< kg
  static constexpr uint32_t LAYER = Layers::PROPS;
  static constexpr uint32_t MASK = Layers::WORLD | Layers::RAGDOLL | Layers::PROPS;
  static constexpr float BOUNCE = 0.35f;
  static constexpr float FRICTION = 0.8f;
  static constexpr float BALL_R = 0.045f;  ///< m, the collision sphere and the look
  /// A sphere rolls on for ever on Bullet's floor. This rolling resistance (m, as long as the
  /// radius: the lever and the fuse's cap keep a real grenade from rolling far) stops a thrown
  /// one where it lands and slides out; thrown from the eye at 13 m/s it rests after about 2 s,
  /// 16 m ahead.
  static constexpr float ROLL_FRICTION = 0.045f;
  /// Damping of the spin (1/s) that rolling resistance leaves about the vertical, so a grenade
  /// at rest goes to sleep.
  static constexpr float SPIN_DAMP = 1.0f;
  static constexpr glm::vec3 BODY_COLOR{0.22f, 0.27f, 0.18f};
  static constexpr float BODY_ROUGHNESS = 0.6f;
  static constexpr glm::vec3 LEVER_SIZE{0.015f, 0.03f, 0.05f};
  static constexpr glm::vec3 LEVER_AT{0.0f, 0.05f, 0.0f};
  static constexpr glm::vec3 LEVER_COLOR{0.95f, 0.4f, 0.12f};

  // The explosion.
  static constexpr float CENTER_RAISE = 0.05f;   ///< m above the grenade's origin
  static constexpr int MAX_CAUGHT = 256;         ///< bodies one explosion's query returns at most
  static constexpr float PUSH_LIFT = 0.35f;      ///< added upward to each push direction
  static constexpr float FRAGMENT_REACH = 1.3f;  ///< fragment rays run radius x this
  static constexpr float FRAGMENT_RISE = 0.6f;   ///< the upward draw's share
  static constexpr float HOLE_CHANCE = 0.4f;
  static constexpr float SCORCH_SIZE = 2.6f;
  static constexpr float SCORCH_UP = 0.3f;    ///< m above the centre the ground ray starts
  static constexpr float SCORCH_DOWN = 1.5f;  ///< m below the centre it ends
  static constexpr float SHAKE_FULL = 1.3f;   ///< shake = clamp(SHAKE_FULL - d / SHAKE_FALL, 0, SHAKE_MAX)
  static constexpr float SHAKE_FALL = 14.0f;  ///< m
  static constexpr float SHAKE_MAX = 1.2f;
  static constexpr float BOOM_DB = 6.0f;
  static constexpr float DANGER_RADIUS = 8.5f;  ///< m of the "explosion" zone
  static constexpr float DANGER_INTENSITY = 1.4f;
  static constexpr float DANGER_LIFE = 28.0f;  ///< s
  static constexpr float LOUDNESS = 1.6f;      ///< of the blast, as the ragdolls hear it

  // Witnesses of the throw.
  static constexpr float THROWER_EYE = 1.5f;    ///< m above the thrower's origin when no eye is given
  static constexpr float WITNESS_NEAR = 4.0f;   ///< m: this near, a ragdoll sees the throw anyway
  static constexpr float WITNESS_ALERT = 1.5f;  ///< alertness above which it sees it anyway

  // The look of the explosion.
  static constexpr glm::vec3 FLASH_COLOR{1.0f, 0.7f, 0.35f};
  static constexpr float FLASH_ENERGY = 12.0f;
  static constexpr float FLASH_RANGE = 12.0f;  ///< m
  static constexpr float FLASH_RAISE = 0.5f;   ///< m
  static constexpr double FLASH_FADE = 0.35;   ///< s
  static constexpr float FIREBALL_R = 0.5f;    ///< m
  static constexpr float FIREBALL_RAISE = 0.3f;
  static constexpr glm::vec4 FIREBALL_COLOR{1.0f, 0.75f, 0.35f, 0.9f};
  static constexpr glm::vec4 FIREBALL_END{0.25f, 0.22f, 0.2f, 0.0f};
  static constexpr float FIREBALL_SCALE0 = 0.3f;
  static constexpr float FIREBALL_SCALE1 = 3.2f;
  static constexpr double FIREBALL_GROW = 0.25;  ///< s
  static constexpr double FIREBALL_FADE = 0.35;  ///< s
  static constexpr int SMOKE_AMOUNT = 40;
  static constexpr float SMOKE_EXPLOSIVENESS = 0.9f;
  static constexpr float SMOKE_LIFETIME = 2.5f;  ///< s
  static constexpr float SMOKE_QUAD = 0.9f;      ///< m
  static constexpr float SMOKE_SPREAD = 70.0f;   ///< degrees
  static constexpr glm::vec3 SMOKE_GRAVITY{0.0f, 0.6f, 0.0f};
  static constexpr glm::vec4 SMOKE_BIRTH{0.35f, 0.33f, 0.3f, 0.75f};
  static constexpr glm::vec4 SMOKE_DEATH{0.55f, 0.55f, 0.55f, 0.0f};
  static constexpr double SMOKE_FREE = 3.0;  ///< s
  static constexpr int SMOKE_TEX = 64;       ///< px
  static constexpr uint32_t SMOKE_SEED = 42;
  static constexpr float SMOKE_FREQ = 0.06f;

  Grenade();
  ~Grenade() override;

  /// The fuse clock (s).
  double _t = 0.0;
  /// Has exploded; the AI skips grenades whose `_done` is true.
  bool _done = false;
  float radius = RADIUS;         ///< m
  float power = 16.0f;           ///< m/s given at the centre of the blast
  float tear = 1.0f;             ///< passed to each ragdoll's blast
  std::string kind = "Grenade";  ///< names the charge in the log line
  Handle<SpatialNode> thrower;
  /// The thrower's eye; the zero vector stands for no position.
  glm::vec3 thrower_pos{0.0f};
  std::vector<Handle<RagdollPhysiology>> _throw_witnesses;

  /// Who threw it and from where (`pos` zero: the thrower's position raised by 1.5 m); then the
  /// ragdolls that saw the throw are recorded. Call it after the grenade is in the world.
  void set_thrower(SpatialNode* t, const glm::vec3& pos = glm::vec3(0.0f));
  /// s left on the fuse.
  virtual float time_left() const;

  /// The explosion's light, fireball and smoke at `c`, added under `root` (also the LAN
  /// client's replay of "boom").
  static void blast_look(Node* root, const glm::vec3& c);
  /// The smoke texture, built on first use and kept for the run.
  static std::shared_ptr<Image> get_smoke_texture();
  /// Lists the smoke texture with `world`, so that a renderer has it on the GPU before the
  /// first blast (the session calls it as it builds).
  static void prepare_looks(RenderWorld& world);
  /// The smoke texture's alpha at a pixel.
  static float smoke_alpha(int x, int y);

  /// Raised as the explosion ends (before the charge is freed) with what it did.
  Signal<const BlastReport&> exploded;
  /// The last explosion's record.
  const BlastReport& last_blast() const { return _report; }

 protected:
  void on_enter_tree() override;
  void tick(double dt) override;

  /// The body and its look, once, when it first enters the world.
  virtual void _setup();
  virtual void _explode();
  /// The explosion at `c` with this charge's numbers (push, blast, fragments, look, shake,
  /// sound, danger zone, alarm and log), filling in the report; the caller raises `exploded`
  /// and frees the charge.
  void _blast(const glm::vec3& c);
  void _record_throw_witnesses();

  BlastReport _report;

 private:
  void _push_and_blast(const glm::vec3& c);
  void _fragments(const glm::vec3& c);
  void _fx(const glm::vec3& c);
  bool _is_witness(const RagdollPhysiology* r) const;

  bool _set_up = false;
  static std::shared_ptr<Image> _smoke_tex;
};
