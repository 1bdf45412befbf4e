#include "platform/physics/island_finder.h"

#include <btBulletCollisionCommon.h>

namespace {
// Objects or pairs ahead of the current one whose memory, and half as far ahead whose bodies,
// are asked for: far enough for a read from memory to arrive in time.
constexpr int kAhead = 8;
constexpr int kAheadBodies = kAhead / 2;

const btCollisionObject* object_of(const btBroadphaseProxy* proxy) {
  return static_cast<const btCollisionObject*>(proxy->m_clientObject);
}

// Bytes at the end of a contact pair's manifold, after its points: its two bodies, point count
// and thresholds.
constexpr size_t kManifoldTail = 40;
constexpr size_t kCacheLine = 64;  // bytes fetched from memory at a time

// Asks for the end of a manifold, where its bodies are named.
void fetch_tail(const btPersistentManifold* manifold) {
  const char* tail = reinterpret_cast<const char*>(manifold) + sizeof(btPersistentManifold) - kManifoldTail;
  __builtin_prefetch(tail);
  __builtin_prefetch(tail + kManifoldTail - 1);
}

// Asks for a body's flags, island and activation: in Bullet's layout, from its anisotropic
// friction on.
void fetch_state(const btCollisionObject* body) {
  const char* from = reinterpret_cast<const char*>(&body->getAnisotropicFriction());
  __builtin_prefetch(from);
  __builtin_prefetch(from + kCacheLine);
}

// The island a contact pair is solved with: its first body's, or the second's when the first
// belongs to none (static or kinematic), as Bullet's island manager decides it.
int island_of(const btPersistentManifold* m) {
  const int a = m->getBody0()->getIslandTag();
  return a >= 0 ? a : m->getBody1()->getIslandTag();
}

struct ByIsland {
  bool operator()(const IslandFinder::Keyed& l, const IslandFinder::Keyed& r) const {
    return l.island < r.island;
  }
};
}  // namespace

void IslandFinder::updateActivationState(btCollisionWorld* world, btDispatcher*) {
  // Each moving body is numbered as Bullet numbers it: its place among the moving bodies.
  btCollisionObjectArray& objects = world->getCollisionObjectArray();
  const int count = objects.size();
  int index = 0;
  for (int i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(objects[i + kAhead], 1);
    btCollisionObject* object = objects[i];
    if (!object->isStaticOrKinematicObject()) object->setIslandTag(index++);
    object->setCompanionId(-1);
    object->setHitFraction(btScalar(1));
  }
  initUnionFind(index);
  join_pairs(*world);
}

void IslandFinder::join_pairs(btCollisionWorld& world) {
  btOverlappingPairCache* cache = world.getPairCache();
  const int count = cache->getNumOverlappingPairs();
  if (count == 0) return;
  const btBroadphasePair* pairs = cache->getOverlappingPairArrayPtr();
  btUnionFind& unions = getUnionFind();
  for (int i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      __builtin_prefetch(pairs[i + kAhead].m_pProxy0);
      __builtin_prefetch(pairs[i + kAhead].m_pProxy1);
    }
    if (i + kAheadBodies < count) {
      __builtin_prefetch(object_of(pairs[i + kAheadBodies].m_pProxy0));
      __builtin_prefetch(object_of(pairs[i + kAheadBodies].m_pProxy1));
    }
    const btCollisionObject* a = object_of(pairs[i].m_pProxy0);
    const btCollisionObject* b = object_of(pairs[i].m_pProxy1);
    if (a && a->mergesSimulationIslands() && b && b->mergesSimulationIslands())
      unions.unite(a->getIslandTag(), b->getIslandTag());
  }
}

void IslandFinder::build_and_process(btDispatcher* dispatcher, btCollisionWorld* world,
                                     IslandCallback* callback) {
  // Deterministic pairs sort by more than the island, and unsplit islands need no sort: Bullet's.
  if (!getSplitIslands() || world->getDispatchInfo().m_deterministicOverlappingPairs) {
    buildAndProcessIslands(dispatcher, world, callback);
    return;
  }
  getUnionFind().sortIslands();
  settle_islands(*world);
  gather_pairs(*dispatcher);
  // Bullet's own sort on the same islands: its comparisons come out alike, so the order (which the
  // solver's results depend on) is the one Bullet's island manager gives.
  keyed_.quickSort(ByIsland());
  pairs_.resize(keyed_.size());
  for (int i = 0; i < keyed_.size(); ++i) pairs_[i] = keyed_[i].manifold;
  process(*world, *callback);
}

void IslandFinder::settle_islands(btCollisionWorld& world) {
  btCollisionObjectArray& objects = world.getCollisionObjectArray();
  btUnionFind& unions = getUnionFind();
  const int count = unions.getNumElements();
  for (int start = 0, end = 0; start < count; start = end) {
    const int island = unions.getElement(start).m_id;
    for (end = start + 1; end < count && unions.getElement(end).m_id == island; ++end) {
    }
    bool all_sleeping = true;
    for (int k = start; k < end && all_sleeping; ++k) {
      const btCollisionObject* body = objects[unions.getElement(k).m_sz];
      if (body->getIslandTag() != island) continue;
      const int state = body->getActivationState();
      all_sleeping = state != ACTIVE_TAG && state != DISABLE_DEACTIVATION;
    }
    for (int k = start; k < end; ++k) {
      btCollisionObject* body = objects[unions.getElement(k).m_sz];
      if (body->getIslandTag() != island) continue;
      if (all_sleeping) {
        body->setActivationState(ISLAND_SLEEPING);
      } else if (body->getActivationState() == ISLAND_SLEEPING) {
        body->setActivationState(WANTS_DEACTIVATION);
        body->setDeactivationTime(btScalar(0));
      }
    }
  }
}

void IslandFinder::gather_pairs(btDispatcher& dispatcher) {
  keyed_.resize(0);
  const int count = dispatcher.getNumManifolds();
  btPersistentManifold** manifolds = count ? dispatcher.getInternalManifoldPointer() : nullptr;
  for (int i = 0; i < count; ++i) {
    if (i + kAhead < count) fetch_tail(manifolds[i + kAhead]);
    if (i + kAheadBodies < count) {
      fetch_state(manifolds[i + kAheadBodies]->getBody0());
      fetch_state(manifolds[i + kAheadBodies]->getBody1());
    }
    btPersistentManifold* manifold = manifolds[i];
    // Bullet's casts: the solver may wake the bodies a manifold names.
    auto* a = const_cast<btCollisionObject*>(manifold->getBody0());
    auto* b = const_cast<btCollisionObject*>(manifold->getBody1());
    if (!((a && a->getActivationState() != ISLAND_SLEEPING) ||
          (b && b->getActivationState() != ISLAND_SLEEPING)))
      continue;
    // A kinematic body merges no islands, but wakes whatever it touches.
    if (a->isKinematicObject() && a->getActivationState() != ISLAND_SLEEPING && a->hasContactResponse())
      b->activate();
    if (b->isKinematicObject() && b->getActivationState() != ISLAND_SLEEPING && b->hasContactResponse())
      a->activate();
    if (dispatcher.needsResponse(a, b)) keyed_.push_back({island_of(manifold), manifold});
  }
}

void IslandFinder::process(btCollisionWorld& world, IslandCallback& callback) {
  btCollisionObjectArray& objects = world.getCollisionObjectArray();
  btUnionFind& unions = getUnionFind();
  const int count = unions.getNumElements();
  const int pairs = keyed_.size();
  int first_pair = 0;
  for (int start = 0, end = 0; start < count; start = end) {
    const int island = unions.getElement(start).m_id;
    bool sleeping = true;
    for (end = start; end < count && unions.getElement(end).m_id == island; ++end) {
      btCollisionObject* body = objects[unions.getElement(end).m_sz];
      bodies_.push_back(body);
      if (body->isActive()) sleeping = false;
    }
    // The island's contact pairs follow those of the islands before it (none when the next pair
    // belongs to another island).
    int island_pairs = 0;
    if (first_pair < pairs && keyed_[first_pair].island == island) {
      int last = first_pair + 1;
      while (last < pairs && keyed_[last].island == island) ++last;
      island_pairs = last - first_pair;
    }
    if (!sleeping)
      callback.processIsland(&bodies_[0], bodies_.size(), island_pairs ? &pairs_[first_pair] : nullptr,
                             island_pairs, island);
    first_pair += island_pairs;
    bodies_.resize(0);
  }
}
