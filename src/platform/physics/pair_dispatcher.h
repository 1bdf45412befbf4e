#pragma once
#include <btBulletDynamicsCommon.h>

/// Bullet's collision dispatcher, walking the overlapping pairs in the same order with the same
/// near callback, but asking for the memory of the pairs a few places ahead (their broadphase
/// entries, then their bodies and algorithms) while the current pair is handled. A crowd's
/// pairs, bodies and manifolds outgrow the caches, and each pair waited on several scattered
/// reads in turn; fetched together ahead of time, those waits overlap.
class PairDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;

  void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                 btDispatcher* dispatcher) override;
};
