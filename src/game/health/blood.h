#pragma once
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/scene/handle.h"
#include "platform/scene/object.h"

class RigidBody;
class Scene;

/// Stand-in for the one service for blood and impact marks. It takes every operation with its
/// real arguments, keeps a record of each call, announces to LAN peers what a host must mirror
/// (in the sixteen kinds and argument orders the client replays), and keeps the hand prints it
/// is asked for; it draws nothing yet. There is no floor film, so `pour` and `smear` refuse.
class Blood {
 public:
  /// One bloody hand print.
  struct HandPrint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec3 up{0.0f};  ///< the print's fingers point this way
    bool left = false;
    float alpha = 1.0f;
    Handle<Object> carrier;  ///< what the print sticks to, or none
  };
  /// One recorded call: the operation's name and its arguments as announced.
  struct Call {
    std::string op;
    nlohmann::json args;
  };

  static Blood& get();

  /// Adds up to `count` flying drops from `origin` along `dir`.
  void spray(const glm::vec3& origin, const glm::vec3& dir, int count, float speed, float spread,
             float size = 0.02f, bool real = true, float jitter = 0.65f);
  /// One drop falling from a point.
  void drip(const glm::vec3& origin, float size = 0.015f);
  /// Blood into the floor film; false without a film that takes it.
  bool pour(const glm::vec3& pos, float ml, float radius = 0.05f);
  /// A body part sliding through the film; false without a film that takes it.
  bool smear(RigidBody* body, const glm::vec3& a, const glm::vec3& e, float r, const glm::vec3& vel,
             float feed_ml, float dt);
  bool has_film() const;
  void splat(const glm::vec3& pos, const glm::vec3& normal, float size,
             const glm::vec3& dir = glm::vec3(0.0f), Object* collider = nullptr);
  /// A round splat that grows to `final_size` over `time` s.
  void pool(const glm::vec3& pos, const glm::vec3& normal, float final_size, float time);
  /// A floor puddle; its decal (none yet).
  Object* puddle(const glm::vec3& pos, const glm::vec3& normal, float size);
  void grow_puddle(Object* decal, float size);
  /// A wound mark on a body.
  void wound(RigidBody* body, const glm::vec3& pos, const glm::vec3& normal, float size = 0.09f);
  /// A run of blood down a surface from `pos`; its decal (none yet).
  Object* run(Object* parent, const glm::vec3& pos, const glm::vec3& normal, const glm::vec3& down,
              float width, int layer = 1);
  void set_run_length(Object* decal, float length);
  /// A print of a hand at a point of a surface.
  void hand_print(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up, bool left,
                  float alpha = 1.0f, Object* carrier = nullptr);
  void foot_print(const glm::vec3& pos, const glm::vec3& normal, const glm::vec3& forward, bool left,
                  float wet);
  void bullet_hole(const glm::vec3& pos, const glm::vec3& normal, Object* collider);
  /// A blast scorch; its decal (none yet).
  Object* scorch(const glm::vec3& pos, const glm::vec3& normal, float size = 2.6f,
                 Object* collider = nullptr);
  /// A burst of blood mist.
  void mist(const glm::vec3& pos, const glm::vec3& dir, int amount = 24, float speed = 3.0f);
  void sparks(const glm::vec3& pos, const glm::vec3& normal);
  /// Pours the floor decals along a segment into the film.
  void wipe(const glm::vec3& a, const glm::vec3& b, float r);
  /// Removes every blood and impact mark; with `keep_living` the wound marks of living bodies
  /// stay.
  void clear(bool keep_living = true);

  /// An object as announced: {"id": [index, generation]}, null for none.
  static nlohmann::json object_arg(const Object* o);
  static nlohmann::json vec_arg(const glm::vec3& v) { return {v.x, v.y, v.z}; }

  /// Times `clear` ran, and with what, so the callers' behaviour can be checked.
  int clears = 0;
  bool last_keep_living = true;
  std::vector<HandPrint> prints;
  /// Every call since the last `forget_calls`, oldest first.
  std::vector<Call> calls;
  void forget_calls() { calls.clear(); }
  /// Whether calls are recorded (a long run may switch it off).
  bool recording = true;

 private:
  /// Records the call and, for a kind peers mirror, announces it.
  void _note(const char* op, nlohmann::json args, bool announce = true);
  int _net_serial = 0;  ///< ids of networked decals, from 1, never reset
};
