#pragma once
#include <glm/glm.hpp>

/// One foot's procedural step: where the foot is held now and the ends of the step it takes.
struct FootStep {
  glm::vec3 target{0.0f};  ///< where the foot is held now (world)
  glm::vec3 from{0.0f};    ///< start of the current step
  glm::vec3 to{0.0f};      ///< end of the current step
  float t = 1.0f;          ///< step progress 0..1
  bool stepping = false;
  float dur = 0.24f;  ///< s, set once a step is taken
  bool run = false;   ///< a running stride
  bool turn = false;  ///< a turning step
};
