#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/scene/handle.h"
#include "platform/scene/object.h"

class Scene;

/// Stand-in for the one service for blood and impact marks: it clears the marks for views and
/// session commands, and keeps the hand prints it is asked for so that the bodies that leave them
/// can be watched.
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

  static Blood& get();

  /// A print of a hand at a point of a surface.
  void hand_print(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up, bool left,
                  float alpha, Object* carrier);
  /// Adds up to `count` flying drops from `origin` along `dir`.
  void spray(const glm::vec3& origin, const glm::vec3& dir, int count, float speed, float spread,
             float size = 0.02f, bool real = true, float jitter = 0.65f);
  void splat(const glm::vec3& pos, const glm::vec3& normal, float size,
             const glm::vec3& dir = glm::vec3(0.0f), Object* collider = nullptr);
  /// Removes every blood and impact mark; with `keep_living` the wound marks of living bodies
  /// stay.
  void clear(bool keep_living = true);

  /// Times `clear` ran, and with what, so the callers' behaviour can be checked.
  int clears = 0;
  bool last_keep_living = true;
  std::vector<HandPrint> prints;
};
