#pragma once
#include <glm/glm.hpp>

#include "game/weapons/grenade.h"

class MeshInstance3D;
class OmniLight3D;

/// A charge that sticks to the first thing it touches (or is planted on a surface at once),
/// rides along with it if that moves, blinks and beeps for `FUSE_STUCK` seconds and explodes
/// as a stronger grenade. One still in flight after `LOST` seconds is removed silently.
class C4 : public Grenade {
 public:
  static constexpr float FUSE_STUCK = 5.0f;  ///< s from the moment it is fixed in place
  static constexpr float LOST = 15.0f;       ///< s of flight after which it is removed
  /// The collision box: length x thickness x width (m).
  static constexpr glm::vec3 SIZE{0.28f, 0.0784f, 0.1227f};
  /// Where the blinking light sits, on the light piece of the model.
  static constexpr glm::vec3 LED_AT{0.049f, 0.0632f, -0.008f};

  static constexpr float MASS = 0.6f;  ///< kg
  static constexpr int MAX_CONTACTS = 4;
  static constexpr float C4_RADIUS = 9.0f;
  static constexpr float C4_POWER = 24.0f;
  static constexpr float C4_TEAR = 3.0f;
  static constexpr float FLY_DIR_SPEED = 0.5f;  ///< m/s above which the flight direction follows
  /// An in-surface direction candidate shorter than this is passed over.
  static constexpr float BACK_MIN = 0.2f;
  static constexpr float LED_CUBE = 0.0064f;  ///< m
  static constexpr glm::vec3 LED_COLOR{1.0f, 0.25f, 0.2f};
  static constexpr glm::vec3 GLOW_COLOR{1.0f, 0.2f, 0.15f};
  static constexpr float GLOW_RANGE = 0.6f;  ///< m
  static constexpr float GLOW_ENERGY = 1.2f;
  static constexpr double BLINK_ON = 0.1;  ///< s
  static constexpr float BEEP_DB = -6.0f;
  static constexpr float STICK_DB = -10.0f;
  static constexpr float STICK_PITCH = 1.6f;
  static constexpr float SURFACE_UP = 0.1f;    ///< m above the charge the surface ray starts
  static constexpr float SURFACE_DOWN = 0.3f;  ///< m below the charge it ends
  static constexpr float WALL_UP_Y = 0.7f;     ///< an up axis below this is not a floor
  static constexpr float WALL_SCORCH = 2.0f;

  C4();

  /// Fixed in place.
  bool stuck = false;
  /// s in flight.
  double _fly_t = 0.0;
  /// The latest direction of flight (unit); the thrower sets its view direction.
  glm::vec3 _fly_dir{0.0f, 0.0f, -1.0f};
  /// The node the charge was first added to: its home for the explosion.
  Handle<Node> _root;
  Handle<MeshInstance3D> _led;
  Handle<OmniLight3D> _led_light;
  /// The number of the next blink due.
  int _blinks = 0;

  /// Plants the charge at once at `at` on a surface of normal `n` (the collider `on`, a rigid
  /// body or the arena). Refused (false, and the charge flies on) for a normal that is zero or
  /// not finite, a point not finite, or a charge already fixed or gone off.
  bool stick(const glm::vec3& at, const glm::vec3& n, Node* on);
  float time_left() const override;

 protected:
  void _setup() override;
  void tick(double dt) override;
  void _explode() override;

  /// The first contact of a free charge: fixes it in place once the physics step is over.
  void _on_contact(PhysicsBody* other);
  void _stick(const glm::vec3& at, const glm::vec3& n, Node* on);
  void _blink();

 private:
  /// Moves the charge under `to`, keeping its world transform.
  void _reparent(Node* to);
  bool _lost = false;
};
