#include "platform/scene/world3d.h"

World3D::~World3D() {
  // Services go in reverse creation order: later ones may refer to earlier ones.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    for (auto& [type, svc] : services_) {
      if (svc.get() == *it) {
        svc.reset();
        break;
      }
    }
  }
}

void World3D::after_tick(double dt, bool paused) {
  for (WorldService* s : order_) paused ? s->after_paused_tick(dt) : s->after_tick(dt);
}

void World3D::before_draw(double fraction) {
  for (WorldService* s : order_) s->before_draw(fraction);
}
