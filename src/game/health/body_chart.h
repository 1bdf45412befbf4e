#pragma once
#include "platform/scene/handle.h"
#include "platform/ui/control.h"

class ActiveRagdoll;

/// Stand-in for the HUD's chart of a body: an empty slot of the chart's size that remembers which
/// body it shows.
class BodyChart : public Control {
 public:
  static constexpr float WIDTH = 96.0f;    ///< px
  static constexpr float HEIGHT = 180.0f;  ///< px

  BodyChart();

  /// The body shown, or none.
  void set_body(ActiveRagdoll* body);
  ActiveRagdoll* body() const;

 private:
  Handle<ActiveRagdoll> body_;
};
