#pragma once
#include "platform/scene/handle.h"
#include "platform/ui/control.h"

class ActiveRagdoll;

/// The HUD's chart of a body: for now an empty slot of the chart's size that remembers which
/// body it shows; the figure with its part conditions and pulse comes with the physiology.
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
