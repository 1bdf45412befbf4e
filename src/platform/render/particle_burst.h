#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/math/aabb.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/signal.h"
#include "platform/scene/spatial_node.h"

class Material;
class Rng;
class RenderWorld;

/// A one-shot burst of camera-facing particles in world coordinates: `start` emits `amount`
/// particles from the node's global position, each flying from its own draws of direction,
/// speed, damping and scale, under gravity, for `lifetime` seconds; then `finished` fires once
/// and the burst costs nothing more. Simulated on the CPU every frame (so it also runs without a
/// GPU) and drawn as camera-facing squares, unshaded, with the material's colour, texture and
/// emission; a material with `vertex_color` takes the colour ramp too.
class ParticleBurst : public SpatialNode {
 public:
  /// The most particles one burst emits; more are not made.
  static constexpr int MAX_AMOUNT = 10000;
  /// The longest step the motion is integrated in (s); a longer frame takes several.
  static constexpr float MAX_STEP_S = 1.0f / 60.0f;

  /// One particle as it is this frame.
  struct Particle {
    glm::vec3 position{0.0f};  ///< world (m)
    glm::vec3 velocity{0.0f};  ///< world (m/s)
    float damping = 0.0f;      ///< speed lost per second (m/s)
    float scale = 1.0f;        ///< drawn from the scale range, before the scale curve
    float birth_s = 0.0f;      ///< after the start
    float size = 0.0f;         ///< side of its square now (m)
    glm::vec4 color{1.0f};     ///< the colour ramp now (sRGB with alpha)
    bool alive = false;        ///< born and not yet dead
  };

  explicit ParticleBurst(std::string name = "");

  // What the burst does, read by `start`.
  int amount = 8;
  /// 1: every particle is born at the start; 0: births spread evenly over the lifetime.
  float explosiveness = 1.0f;
  /// How long each particle lives (s).
  float lifetime = 1.0f;
  /// Side of a particle's square at scale 1 (m).
  float quad_size = 0.1f;
  /// Null: plain white.
  std::shared_ptr<Material> material;
  /// Centre of the emission cone, world space; a zero vector points up.
  glm::vec3 direction{0.0f, 1.0f, 0.0f};
  /// Half-angle of the emission cone (degrees), 0 to 180.
  float spread = 45.0f;
  float speed_min = 1.0f;  ///< initial speed range (m/s)
  float speed_max = 1.0f;
  /// m/s per second; the physics world's own by default.
  glm::vec3 gravity{0.0f, -PhysicsWorld::GRAVITY, 0.0f};
  /// Speed lost every second (m/s), drawn per particle; the speed never falls below 0.
  float damping_min = 0.0f;
  float damping_max = 0.0f;
  float scale_min = 1.0f;  ///< scale range, drawn per particle
  float scale_max = 1.0f;
  /// The scale curve: times the drawn scale, from birth to death.
  float scale_at_birth = 1.0f;
  float scale_at_death = 1.0f;
  /// The colour ramp, from birth to death (sRGB with alpha).
  glm::vec4 color_at_birth{1.0f};
  glm::vec4 color_at_death{1.0f};
  /// Render layer bits, matched against a camera's cull mask.
  uint32_t layers = 1;

  /// Emits from the current global position, drawing every particle's randomness from `rng`
  /// now. A burst with a negative amount or lifetime, or anything not finite (its transform,
  /// direction, speeds, ...), draws nothing and finishes on its next frame.
  void start(Rng& rng);
  /// Moves the burst on by `dt` seconds; the per-frame update calls this with game time.
  void advance(double dt);
  /// Started and not yet finished.
  bool is_running() const { return running_; }
  bool is_finished() const { return finished_; }
  /// Seconds since the start.
  double age() const { return age_s_; }
  const std::vector<Particle>& particles() const { return particles_; }
  int live_count() const { return live_; }
  /// World bounds of the live particles' squares (empty when none live).
  const Aabb& bounds() const { return bounds_; }

  /// The last particle has died (once per start).
  Signal<> finished;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void frame_update(double dt) override;

 private:
  bool settings_valid() const;
  void integrate(Particle& p, float dt) const;
  void refresh(Particle& p) const;

  std::vector<Particle> particles_;
  double age_s_ = 0.0;
  double end_s_ = 0.0;  // when the last particle dies
  int live_ = 0;
  Aabb bounds_;
  bool running_ = false;
  bool finished_ = false;
  RenderWorld* world_ = nullptr;
};
