#pragma once
#include "game/ragdoll/active_ragdoll.h"

/// The one door through which tests and the probe set up and read what no player can reach in a
/// ragdoll: the state its layers keep to themselves. Game code never uses it; it goes through the
/// layers' own calls.
class RagdollInspector {
 public:
  /// The walk asked of a body, to write as it stands (a script may drop the goal and keep the
  /// waypoints, which no intent call does).
  static Steering& steering(RagdollBody& body) { return body._steering; }
  /// The hand on a wound, to press one without the body choosing it.
  static WoundClutch& clutch(RagdollBody& body) { return body._clutch; }
};
