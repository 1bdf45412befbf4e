/*
 * Reserves a fixed-size slot that ignores the mouse and holds a handle to one body for later
 * lookup.
 */
#include "game/health/body_chart.h"

#include "game/body/active_ragdoll.h"

BodyChart::BodyChart() : Control("BodyChart") {
  set_custom_minimum_size({WIDTH, HEIGHT});
  set_mouse_filter(MouseFilter::IGNORE);
}

void BodyChart::set_body(ActiveRagdoll* body) {
  body_ = Handle<ActiveRagdoll>(body);
}

ActiveRagdoll* BodyChart::body() const {
  return body_.get();
}
