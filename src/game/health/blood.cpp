#include "game/health/blood.h"

Blood& Blood::get() {
  static Blood blood;
  return blood;
}

void Blood::hand_print(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up, bool left,
                       float alpha, Object* carrier) {
  prints.push_back({point, normal, up, left, alpha, Handle<Object>(carrier)});
}

void Blood::clear(bool keep_living) {
  ++clears;
  last_keep_living = keep_living;
  prints.clear();
}
