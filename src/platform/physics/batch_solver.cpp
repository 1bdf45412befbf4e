/*
 * Gathers a step's islands into flat arrays, cut into batches by offset and count, and solves them
 * on one solver or on several lanes. The call order is begin, then add and close as often as
 * needed, then solve, which closes the last batch itself. Kinematic bodies are noted with their
 * batch as islands arrive; solve links batches through these notes into chains, and a lane walks
 * one chain at a time.
 */
#include "platform/physics/batch_solver.h"

#include <algorithm>

#include "platform/physics/worker_crew.h"

/// Bullet's solver, whose working memory another lane's can be matched to.
class BatchSolver::LaneSolver : public btSequentialImpulseConstraintSolver {
 public:
  /// Grows this solver's memory to at least `other`'s.
  void grow_to(const LaneSolver& other) {
    grow(m_tmpSolverBodyPool, other.m_tmpSolverBodyPool);
    grow(m_tmpSolverContactConstraintPool, other.m_tmpSolverContactConstraintPool);
    grow(m_tmpSolverNonContactConstraintPool, other.m_tmpSolverNonContactConstraintPool);
    grow(m_tmpSolverContactFrictionConstraintPool, other.m_tmpSolverContactFrictionConstraintPool);
    grow(m_tmpSolverContactRollingFrictionConstraintPool, other.m_tmpSolverContactRollingFrictionConstraintPool);
    grow(m_orderTmpConstraintPool, other.m_orderTmpConstraintPool);
    grow(m_orderNonContactConstraintPool, other.m_orderNonContactConstraintPool);
    grow(m_orderFrictionConstraintPool, other.m_orderFrictionConstraintPool);
    grow(m_tmpConstraintSizesPool, other.m_tmpConstraintSizesPool);
    grow(m_kinematicBodyUniqueIdToSolverBodyTable, other.m_kinematicBodyUniqueIdToSolverBodyTable);
  }

 private:
  template <class T>
  static void grow(btAlignedObjectArray<T>& mine, const btAlignedObjectArray<T>& theirs) {
    if (mine.capacity() < theirs.capacity()) mine.reserve(theirs.capacity());
  }
};

BatchSolver::BatchSolver(int lanes) : lanes_(std::max(lanes, 1)) {}

BatchSolver::~BatchSolver() = default;

void BatchSolver::begin(btConstraintSolver* solver, btDispatcher* dispatcher, btContactSolverInfo* info,
                        btIDebugDraw* draw) {
  solver_ = solver;
  dispatcher_ = dispatcher;
  info_ = info;
  draw_ = draw;
  // Emptying with resize(0) keeps each array's allocation, so later steps fill the same memory.
  bodies_.resize(0);
  manifolds_.resize(0);
  constraints_.resize(0);
  batches_.resize(0);
  touches_.resize(0);
  jobs_.resize(0);
  open_ = Batch{};
}

void BatchSolver::touch(const btCollisionObject* body) {
  if (!body || !body->isKinematicObject()) return;
  // The open batch isn't in batches_ yet, but close will push it at this index; touch runs only
  // after a manifold or constraint was added, so close can't drop the batch as empty.
  const int batch = batches_.size();
  // A body touched again by the same batch is listed once (its contacts and joints come together).
  if (touches_.size() && touches_[touches_.size() - 1].body == body && touches_[touches_.size() - 1].batch == batch)
    return;
  touches_.push_back({body, batch});
}

void BatchSolver::add(btCollisionObject** bodies, int body_count, btPersistentManifold** manifolds,
                      int manifold_count, btTypedConstraint** constraints, int constraint_count) {
  for (int i = 0; i < body_count; ++i) bodies_.push_back(bodies[i]);
  int touching = 0;
  for (int i = 0; i < manifold_count; ++i) {
    btPersistentManifold* m = manifolds[i];
    if (m->getNumContacts() == 0) continue;
    ++touching;
    manifolds_.push_back(m);
    touch(m->getBody0());
    touch(m->getBody1());
  }
  for (int i = 0; i < constraint_count; ++i) {
    btTypedConstraint* c = constraints[i];
    constraints_.push_back(c);
    touch(&c->getRigidBodyA());
    touch(&c->getRigidBodyB());
  }
  open_.bodies += body_count;
  open_.manifolds += touching;
  // Pairs without points still count here: 5 pairs of which 2 touch, plus 1 constraint, add 2 to
  // manifolds and 6 to handed.
  open_.handed += manifold_count + constraint_count;
  open_.constraints += constraint_count;
}

int BatchSolver::open_size() const {
  return open_.handed;
}

void BatchSolver::close() {
  if (open_.bodies + open_.manifolds + open_.constraints > 0) batches_.push_back(open_);
  open_ = Batch{};
  open_.first_body = bodies_.size();
  open_.first_manifold = manifolds_.size();
  open_.first_constraint = constraints_.size();
}

void BatchSolver::solve_batch(const Batch& b, btConstraintSolver& solver) {
  // Pointers are formed only now because the arrays may move while add grows them; an empty range
  // passes null, as its offset may lie one past the end.
  solver.solveGroup(b.bodies ? &bodies_[b.first_body] : nullptr, b.bodies,
                    b.manifolds ? &manifolds_[b.first_manifold] : nullptr, b.manifolds,
                    b.constraints ? &constraints_[b.first_constraint] : nullptr, b.constraints, *info_, draw_,
                    dispatcher_);
}

int BatchSolver::root_of(int batch) {
  while (root_[batch] != batch) {
    // Pointing each visited batch at its grandparent shortens the path for later lookups.
    root_[batch] = root_[root_[batch]];
    batch = root_[batch];
  }
  return batch;
}

namespace {
struct ByBody {
  template <class T>
  bool operator()(const T& l, const T& r) const {
    // Ordering by body puts a shared body's entries side by side, so form_jobs need only compare
    // neighbours.
    return l.body < r.body || (l.body == r.body && l.batch < r.batch);
  }
};
}  // namespace

void BatchSolver::form_jobs() {
  const int count = batches_.size();
  root_.resize(count);
  next_.resize(count);
  last_.resize(count);
  for (int i = 0; i < count; ++i) {
    root_[i] = i;
    next_[i] = -1;
    last_[i] = i;
  }
  // Batches listed under the same kinematic body join; a job is headed by its first batch.
  touches_.quickSort(ByBody());
  for (int i = 1; i < touches_.size(); ++i) {
    if (touches_[i].body != touches_[i - 1].body) continue;
    const int a = root_of(touches_[i - 1].batch), b = root_of(touches_[i].batch);
    // The lower root wins, so a root is the first batch of its job. With touches (K,0), (K,2),
    // (M,1), (M,2), batch 2 goes under 0, then 1 goes under 0 as well, giving one job of 0, 1, 2.
    if (a != b) root_[a < b ? b : a] = a < b ? a : b;
  }
  jobs_.resize(0);
  for (int i = 0; i < count; ++i) {
    const int head = root_of(i);
    if (head == i) {
      jobs_.push_back(i);
    } else {
      // Since i rises, a head is met before its followers, and appending at the tail keeps the
      // batches in order.
      next_[last_[head]] = i;
      last_[head] = i;
    }
  }
}

void BatchSolver::solve_job(void* self, int index, int lane) {
  auto* me = static_cast<BatchSolver*>(self);
  LaneSolver& solver = *me->lane_solvers_[size_t(lane)];
  for (int b = me->jobs_[index]; b >= 0; b = me->next_[b]) me->solve_batch(me->batches_[b], solver);
}

void BatchSolver::solve() {
  close();
  if (lanes_ > 1 && batches_.size() > 1) form_jobs();
  // With form_jobs skipped, jobs_ is still empty from begin; a single job would gain nothing from
  // more lanes.
  if (jobs_.size() < 2) {
    // Nothing to share out: every batch in order, as one solver takes them.
    jobs_.resize(0);
    for (int i = 0; i < batches_.size(); ++i) solve_batch(batches_[i], *solver_);
    batches_.resize(0);
    return;
  }
  // Threads and lane solvers are made at the first step with two jobs or more and kept afterwards.
  if (!crew_) {
    crew_ = std::make_unique<WorkerCrew>(lanes_);
    for (int i = 0; i < lanes_; ++i) lane_solvers_.push_back(std::make_unique<LaneSolver>());
  }
  crew_->run(jobs_.size(), &BatchSolver::solve_job, this);
  match_lanes();
  batches_.resize(0);
}

void BatchSolver::match_lanes() {
  for (const auto& from : lane_solvers_)
    for (const auto& to : lane_solvers_)
      if (to != from) to->grow_to(*from);
}
