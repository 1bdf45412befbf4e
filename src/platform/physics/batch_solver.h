#pragma once
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

class WorkerCrew;

/// The solver's batches of one step (islands with their contacts and constraints, gathered as
/// the world hands them out), solved once all are known. Batches share no moving body, so each
/// comes out the same whichever solver takes it and in whatever order: with more than one lane,
/// they are solved at once on a crew of threads, each lane with a solver of its own.
///
/// A kinematic body (a frozen part, a player's capsule) belongs to no island and may touch several
/// batches; the solver marks it, and writes its transform back, while it works on each. The
/// batches that share a kinematic body, directly or through others, so form one job, taken by one
/// lane in the order the world handed them out: each comes out as it would on one thread.
///
/// A batch leaves out the contact pairs without points (pairs whose bounds overlap, most of a
/// crowd's): the solver would only read each to find nothing to do.
///
/// Each lane's solver keeps its working memory from step to step; after a step every lane grows
/// to the largest any of them needed, so that a batch moving to another lane later finds the room
/// it had and the step allocates no more than one solver would.
class BatchSolver {
 public:
  /// `lanes`: threads that may solve at once, the caller's included (1: every batch in order by
  /// the world's solver, on the calling thread).
  explicit BatchSolver(int lanes);
  ~BatchSolver();
  BatchSolver(const BatchSolver&) = delete;
  BatchSolver& operator=(const BatchSolver&) = delete;

  /// Starts a step: `solver` is the world's, used on the calling thread.
  void begin(btConstraintSolver* solver, btDispatcher* dispatcher, btContactSolverInfo* info,
             btIDebugDraw* draw);
  /// Adds an island's share to the open batch.
  void add(btCollisionObject** bodies, int body_count, btPersistentManifold** manifolds, int manifold_count,
           btTypedConstraint** constraints, int constraint_count);
  /// Contact pairs (touching or not) and constraints handed to the open batch: what the world's
  /// batching counts, so the batches hold the islands Bullet's world would give them.
  int open_size() const;
  /// Ends the open batch (nothing when it is empty).
  void close();
  /// Solves every batch of the step and forgets them.
  void solve();
  /// Jobs the last `solve` shared out among the lanes (0: it took every batch in order itself).
  int shared() const { return jobs_.size(); }

 private:
  struct Batch {
    int first_body, bodies;
    int first_manifold, manifolds;
    int first_constraint, constraints;
    int handed;  // contact pairs and constraints handed in, touching or not
  };
  /// A kinematic body a batch touches.
  struct Touch {
    const btCollisionObject* body;
    int batch;
  };
  class LaneSolver;

  void touch(const btCollisionObject* body);
  void solve_batch(const Batch& b, btConstraintSolver& solver);
  // Joins the batches that share a kinematic body into jobs, each listing its batches in order.
  void form_jobs();
  int root_of(int batch);
  static void solve_job(void* self, int index, int lane);
  // Every lane's memory grown to the largest of them.
  void match_lanes();

  int lanes_;
  btConstraintSolver* solver_ = nullptr;
  btDispatcher* dispatcher_ = nullptr;
  btContactSolverInfo* info_ = nullptr;
  btIDebugDraw* draw_ = nullptr;
  btAlignedObjectArray<btCollisionObject*> bodies_;
  btAlignedObjectArray<btPersistentManifold*> manifolds_;
  btAlignedObjectArray<btTypedConstraint*> constraints_;
  btAlignedObjectArray<Batch> batches_;
  btAlignedObjectArray<Touch> touches_;
  btAlignedObjectArray<int> root_;      // per batch: the first batch of its job (as it stands)
  btAlignedObjectArray<int> next_;      // per batch: the next batch of its job, -1 after the last
  btAlignedObjectArray<int> last_;      // per batch heading a job: its last batch so far
  btAlignedObjectArray<int> jobs_;      // the first batch of each job
  Batch open_{};
  std::vector<std::unique_ptr<LaneSolver>> lane_solvers_;
  std::unique_ptr<WorkerCrew> crew_;
};
