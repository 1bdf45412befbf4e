#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "game/core/layers.h"
#include "platform/scene/node.h"
#include "platform/system/system.h"

class AudioPlayer3D;
class AudioStream;
class Camera3D;

/// The room sound of positional effects. For each sound it finds the direct route to the
/// listener (a clear line, a path bent around an obstacle, or blocked) and schedules room
/// echoes from mirror images of the source in the surfaces around it, first and second order,
/// each late by its extra path at the speed of sound. The listener is the active 3D camera.
/// Echoes are timed on the real-time microsecond clock (slow motion does not stretch them) and
/// released in the per-frame update, which waits while the game is paused.
class HallAcoustics : public Node {
 public:
  static constexpr float SPEED = 343.0f;  ///< of sound, m/s
  static constexpr int POOL_SIZE = 96;    ///< echo players
  static constexpr float REACH = 60.0f;   ///< how far the surface rays look, m
  /// Loss per reflection, dB (first order once, second order twice).
  static constexpr float LOSS_DB = -2.0f;
  /// The directions in which reflecting surfaces are sought, in this order.
  inline static const glm::vec3 DIRS[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, -1},
                                          {0, 0, 1}, {0, -1, 0}, {0, 1, 0}};
  /// Every ray tests only the arena's static geometry: bodies, props and guns are no obstacles.
  static constexpr uint32_t MASK = Layers::WORLD;
  /// Tolerance of the visibility test of a reflection point, m.
  static constexpr float FIT = 0.35f;
  /// Echoes later than the direct sound by less than this merge with it and are dropped, s.
  static constexpr float MIN_LATE = 0.02f;
  /// Radii of the rings of bend points, m, tried in this order.
  static constexpr float BEND_RADII[] = {0.6f, 1.2f, 2.0f, 3.0f, 4.5f};
  /// Bend points per ring.
  static constexpr int BEND_STEPS = 12;
  static constexpr float BEND_DB = -4.0f;        ///< gain of any bent route
  static constexpr float BEND_DB_PER_M = -2.0f;  ///< further gain per metre of extra path
  static constexpr float BLOCKED_DB = -20.0f;    ///< gain of a blocked route
  static constexpr const char* DIRECT_BUS = "Sfx";
  static constexpr const char* SHADE_BUS = "SfxShaded";     ///< a slightly bent route (low-pass 2500 Hz)
  static constexpr const char* MUFFLED_BUS = "SfxMuffled";  ///< strongly bent or blocked (low-pass 900 Hz)
  /// Extra path below which a bent route counts as slightly bent, m.
  static constexpr float SHADE_M = 0.5f;
  /// The ray from the source to a bend point reaches this far past it, m. Bend points stand in
  /// the planes of the obstacle's faces, and a ray that merely ends on a face (or starts on it)
  /// does not hit it: without the overshoot a point on the face itself would pass for a way
  /// around, and every wall would sound bent instead of blocked.
  static constexpr float BEND_PROBE = 0.01f;
  /// Bend points lower than this would lie in the floor, m.
  static constexpr float MIN_BEND_H = 0.05f;
  /// A point within this of a plane counts as lying on it, m.
  static constexpr float ON_PLANE = 0.01f;
  /// Reflection points nearer than this to the viewer need no ray; a second-order check starts
  /// this far in front of the first wall, m.
  static constexpr float NEAR = 0.05f;
  /// Echoes waiting beyond this many are dropped oldest first, so a long pause (or a burst of
  /// gunfire) cannot pile them up.
  static constexpr int MAX_PENDING = 4 * POOL_SIZE;

  /// How a sound reaches the listener.
  struct SoundRoute {
    glm::vec3 position{0.0f};      ///< where the positional player is put
    float gain_db = 0.0f;          ///< added to the caller's volume
    const char* bus = DIRECT_BUS;  ///< "Sfx", "SfxShaded" or "SfxMuffled"
  };

  /// One scheduled echo.
  struct Echo {
    int64_t due_usec = 0;  ///< on `clock_usec`
    std::shared_ptr<const AudioStream> sound;
    glm::vec3 position{0.0f};  ///< the mirror image of the source
    float volume_db = 0.0f;
    float pitch = 1.0f;
  };

  /// Outdoors there are no echoes and sound may bend over the ceiling height. Every arena sets
  /// it as it enters the scene; it keeps the value of the last one.
  static inline bool outdoors = false;

  HallAcoustics();
  ~HallAcoustics() override;

  /// The route of a sound at world point `src` to the listener.
  SoundRoute direct(const glm::vec3& src) const;
  /// Schedules the room echoes of `sound` emitted at `src`, with the same take and pitch.
  void reflect(const std::shared_ptr<const AudioStream>& sound, const glm::vec3& src, float volume_db,
               float pitch);
  /// The active 3D camera, whose position is the listener; null when there is none.
  const Camera3D* ear() const;

  /// The echoes waiting for their time, oldest first.
  const std::vector<Echo>& pending() const { return _pending; }
  /// The echo players.
  AudioPlayer3D* pool(int i) const { return _pool[size_t(i)]; }
  /// The microsecond clock echoes are timed on (tests put a clock of their own here).
  int64_t (*clock_usec)() = &System::ticks_usec;

 protected:
  /// Plays the echoes that have fallen due.
  void frame_update(double dt) override;

 private:
  /// A reflecting surface.
  struct Plane {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
  };
  struct Hit {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
  };
  /// One sound being reflected: what, from where, heard where, and when.
  struct Emission {
    const std::shared_ptr<const AudioStream>& sound;
    glm::vec3 src;
    glm::vec3 ear;
    float direct_m;  ///< length of the direct path
    int64_t now;     ///< usec
    float volume_db;
    float pitch;
  };

  /// The first hit of static geometry from `from` to `to`; false when the line is clear.
  bool _ray(const glm::vec3& from, const glm::vec3& to, Hit& hit) const;
  bool _clear(const glm::vec3& from, const glm::vec3& to) const;
  /// The surface met from `src` along `dir`; upwards the ceiling when nothing is met.
  bool _surface(const glm::vec3& src, const glm::vec3& dir, Plane& plane) const;
  /// Whether the reflection point `h` is seen from `f`: the first surface on the way is the
  /// reflecting one.
  bool _sees(const glm::vec3& f, const glm::vec3& h) const;
  /// The echoes off plane i, first order and then, through each other plane, second order.
  void _reflect_in(const Emission& e, const Plane* planes, int count, int i);
  /// Queues an echo heard from `image`, late by its extra path; too early an echo is dropped.
  void _schedule(const Emission& e, const glm::vec3& image, float loss_db);
  /// Plays an echo on the first idle echo player, else on the one at the rotating index.
  void _play(const Echo& echo);

  std::vector<AudioPlayer3D*> _pool;
  int _idx = 0;
  std::vector<Echo> _pending;  // capacity MAX_PENDING, reserved once
};
