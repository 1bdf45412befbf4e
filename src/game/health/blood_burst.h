#pragma once
#include "platform/render/particle_burst.h"

/// A burst of blood mist or sparks that the blood service keeps once it has run its course, to
/// start again as the next burst: a fight then throws bursts without building a node for each.
class BloodBurst : public ParticleBurst {
 public:
  BloodBurst() : ParticleBurst("Burst") {}
  /// Done with: every handle to it reads as gone, as if it had been freed, while it waits,
  /// finished and drawing nothing, to be started again.
  void retire() { renew_id(); }
};
