#pragma once
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

/// Bullet's island manager, whose first pass (every body numbered, then joined with whatever its
/// broadphase pairs touch) asks for the memory of the bodies and pairs a few places ahead while
/// it works on the current one. It joins the same bodies in the same order as Bullet's, so the
/// islands and their numbers come out alike; only the waits on a crowd's scattered bodies,
/// fetched together ahead of time, overlap instead of adding up.
///
/// Its `build_and_process` hands the world's callback the same islands, with the same bodies and
/// contact pairs in the same order, as Bullet's `buildAndProcessIslands`. Bullet sorts the contact
/// pairs by island with a comparison that reads both bodies of each pair through the pair, again
/// on every comparison, and gathers them without asking for any memory ahead; a crowd's thousands
/// of pairs (most of them empty) and their scattered bodies made that pass grow faster than the
/// crowd. Here each pair's island is read once, while the pairs a few places ahead and their
/// bodies are fetched, and the same sort runs on the pairs beside their islands: its comparisons
/// come out alike, so the order is Bullet's.
class IslandFinder : public btSimulationIslandManager {
 public:
  void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override;

  /// Puts whole islands to sleep or keeps them awake, then hands every island that is awake to
  /// `callback` with its bodies and contact pairs, as Bullet's `buildAndProcessIslands` does.
  void build_and_process(btDispatcher* dispatcher, btCollisionWorld* world, IslandCallback* callback);

  /// A contact pair beside its island, as the sort reads them.
  struct Keyed {
    int island;
    btPersistentManifold* manifold;
  };

 private:
  /// Joins the islands of the two bodies of every broadphase pair that both merge islands.
  void join_pairs(btCollisionWorld& world);
  /// Puts to sleep every island whose bodies all wait to sleep; wakes the rest.
  void settle_islands(btCollisionWorld& world);
  /// Gathers the contact pairs the islands' solves take, beside their islands; wakes the bodies
  /// that kinematic bodies touch.
  void gather_pairs(btDispatcher& dispatcher);
  /// Hands each island that is awake to `callback`.
  void process(btCollisionWorld& world, IslandCallback& callback);

  btAlignedObjectArray<Keyed> keyed_;                  // this step's contact pairs, then sorted
  btAlignedObjectArray<btPersistentManifold*> pairs_;  // the sorted pairs, as the callback takes them
  btAlignedObjectArray<btCollisionObject*> bodies_;    // the island being handed out
};
