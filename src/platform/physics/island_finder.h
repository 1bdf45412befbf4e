#pragma once
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

/// Bullet's island manager, whose first pass (every body numbered, then joined with whatever its
/// broadphase pairs touch) asks for the memory of the bodies and pairs a few places ahead while
/// it works on the current one. It joins the same bodies in the same order as Bullet's, so the
/// islands and their numbers come out alike; only the waits on a crowd's scattered bodies,
/// fetched together ahead of time, overlap instead of adding up.
class IslandFinder : public btSimulationIslandManager {
 public:
  void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override;

 private:
  /// Joins the islands of the two bodies of every broadphase pair that both merge islands.
  void join_pairs(btCollisionWorld& world);
};
