#pragma once
#include <btBulletDynamicsCommon.h>

#include <memory>

/// Bullet's discrete dynamics world with continuous collision that sweeps only against static
/// bodies (floors, walls, ramps), under the game's pair rule. Bullet's own sweeps ask both
/// bodies' masks to agree, so they would miss the arena, whose mask is 0, and they would clamp
/// fast parts against moving bodies as well. A body whose step moves it farther than
/// its motion threshold gets a swept sphere of its swept radius: a contact ahead of it for the
/// solver (so the solver stops it at the surface), and, should it still reach past the surface,
/// its step is cut short there.
///
/// It solves the same islands in the same order as Bullet's world, but finds each island's
/// constraints by a binary search of the sorted list instead of scanning the whole list once per
/// island (a cost that grew with the square of the bodies in a crowd).
///
/// Its passes over the moving bodies (the motion each would make unhindered, the sweeps, the
/// motion after the solver) ask for the bodies a few places ahead as well; the sweeps take the
/// unhindered motion the first pass found instead of working it out again.
///
/// It finds the islands as Bullet's world does, in the same order, but asks for the memory of the
/// constraints and bodies a few places ahead while it joins the current ones (see `IslandFinder`).
/// It hands the solver the same islands, with their contact pairs in the same order, through
/// `IslandFinder::build_and_process`, which reads each pair's island once instead of on every
/// comparison of the sort.
///
/// It brings each body's bounds up to date as Bullet's world does, one body after another, but
/// asks for the memory of the bodies a few places ahead (their shapes, their broadphase entries
/// and those entries' neighbours) while it works on the current one. A crowd's thousands of parts
/// outgrow the caches, and one body's update waits on several scattered reads: fetched together
/// ahead of time, those waits overlap instead of adding up.
///
/// With a solver of Bullet's own kind, the islands' batches are solved on several threads at once
/// (see `BatchSolver`): each batch comes out as it would on one thread, to the bit.
class SweptDynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  /// Threads that solve a step's batches at once, the caller's included: enough to take the
  /// solver (half a crowd's step) off the main thread's critical path, few enough to leave the
  /// other cores to the rasteriser's threads; never more than the machine has.
  static int default_solver_lanes();

  SweptDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                     btCollisionConfiguration* config, int solver_lanes = default_solver_lanes());
  ~SweptDynamicsWorld() override;

  /// Swaps the places of two constraints in the order the solver takes them.
  void swap_constraints(btTypedConstraint* a, btTypedConstraint* b);

  /// Batches of islands the last step solved on several threads at once (0: all on the caller's).
  int shared_batches() const;

  /// A constraint beside its island, as the sort reads them.
  struct Keyed;

 protected:
  void calculateSimulationIslands() override;
  void createPredictiveContacts(btScalar step) override;
  void integrateTransforms(btScalar step) override;
  void predictUnconstraintMotion(btScalar step) override;
  void solveConstraints(btContactSolverInfo& info) override;
  void updateAabbs() override;

 private:
  /// The first static surface a fast body's sphere meets from its transform toward `to`; false
  /// when its step is not fast enough or meets nothing.
  bool sweep(btRigidBody& body, const btTransform& to, btScalar& fraction, btVector3& normal,
             const btCollisionObject*& hit) const;
  /// Where `c` stands among the constraints (the size when it is not there). Walking bodies swap
  /// their legs' joints every tick, so the last place found is kept in the constraint's user id
  /// and tried first instead of searching the whole list.
  int place_of(btTypedConstraint* c) const;
  /// Orders the constraints by island into the sorted list, their islands beside them.
  void sort_constraints();
  /// Asks the memory of the constraints and bodies a few places after `i` to be fetched.
  void fetch_constraint_ahead(int i) const;

  class IslandSolve;
  std::unique_ptr<IslandSolve> island_solve_;
  std::unique_ptr<btAlignedObjectArray<Keyed>> keyed_;  // the sorted list's islands, kept for reuse
  bool dbvt_ = false;  // the broadphase is Bullet's tree of bounds
};
